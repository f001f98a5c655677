// What the preview is handed of transparency, the grid toggles kept in the
// settings, and the readout of the pixel under the pointer.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/document_state.h"
#include "app/pixel_readout.h"
#include "app/preview.h"
#include "doc/animation.h"
#include "formats/quake/game_palette.h"
#include "imaging/host_api.h"
#include "support/scripted_desktop.h"
#include "support/sprite_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::testing;

namespace {

uint32_t opaque_rgb(const rgba_palette &c)
{
    return 0xFF000000u | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

class shell_transparency : public ::testing::Test {
  protected:
    // One 4 × 1 indexed frame, indices 1, 255, 230, 7, with `palette`.
    void add_indexed_frame(const rgba_palette *palette)
    {
        anim_group *group = anim_append_group(&e.document, "g");
        group_set_frame_count(group, 1);
        zarn_api.bind_image(group->frames[0].image);
        zarn_api.convert(ZARN_PIXEL_INDEX);
        zarn_api.enlarge_canvas(4, 1);
        zarn_api.set_data(indices.data());
        zarn_api.set_palette(palette, 256);
        refresh_group_list(e, 0);
        update_menus(e);
    }
    // One 2 × 1 RGBA frame, the second pixel partly transparent.
    void add_rgba_frame()
    {
        anim_group *group = anim_append_group(&e.document, "g");
        group_set_frame_count(group, 1);
        zarn_api.bind_image(group->frames[0].image);
        zarn_api.convert(ZARN_PIXEL_RGBA);
        zarn_api.enlarge_canvas(2, 1);
        const std::vector<uint8_t> rgba = {10, 20, 30, 255, 50, 60, 70, 200};
        zarn_api.set_data(rgba.data());
        refresh_group_list(e, 0);
        update_menus(e);
    }

    const std::vector<uint8_t> indices = {1, 255, 230, 7};
    desktop_scope desk;
    game_palette_scope palette; // 255 transparent, every colour distinct
    editor e;
};

TEST_F(shell_transparency, index_255_is_see_through_with_the_grid_and_opaque_without)
{
    const rgba_palette *game = game_palette();
    add_indexed_frame(game);
    preview_refresh(e);
    ASSERT_TRUE(desk->last_picture);
    EXPECT_TRUE(desk->last_picture->transparency);
    EXPECT_EQ(desk->last_picture->pixels,
              (std::vector<uint32_t>{opaque_rgb(game[1]), opaque_rgb(game[255]) & 0xFFFFFFu,
                                     opaque_rgb(game[230]), opaque_rgb(game[7])}));

    e.config.transparency_grid = 0;
    preview_refresh(e);
    EXPECT_FALSE(desk->last_picture->transparency);
    EXPECT_EQ(desk->last_picture->pixels,
              (std::vector<uint32_t>{opaque_rgb(game[1]), opaque_rgb(game[255]),
                                     opaque_rgb(game[230]), opaque_rgb(game[7])}));
}

// Only a palette with a see-through entry makes index 255 transparent; the
// alpha of the other entries does not count, as the game ignores it.
TEST_F(shell_transparency, a_palette_without_a_clear_entry_keeps_index_255_opaque)
{
    std::vector<rgba_palette> solid(game_palette(), game_palette() + 256);
    solid[255].alpha = 255;
    solid[1].alpha = 128;
    add_indexed_frame(solid.data());
    preview_refresh(e);
    ASSERT_TRUE(desk->last_picture);
    EXPECT_FALSE(desk->last_picture->transparency);
    for (uint32_t pixel : desk->last_picture->pixels)
        EXPECT_EQ(pixel >> 24, 0xFFu);
}

// A paletted PNG marks its own clear colour, anywhere in its palette: that
// entry is see-through, and its index 255 is a colour like any other.
TEST_F(shell_transparency, the_clear_entry_is_see_through_wherever_it_is)
{
    std::vector<rgba_palette> png(game_palette(), game_palette() + 256);
    png[255].alpha = 255;
    png[7].alpha = 0;
    add_indexed_frame(png.data());
    preview_refresh(e);
    ASSERT_TRUE(desk->last_picture);
    const preview_picture &p = *desk->last_picture;
    EXPECT_TRUE(p.transparency);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        EXPECT_EQ(p.pixels[i] >> 24, p.indices[i] == 7 ? 0u : 0xFFu) << "index " << int(p.indices[i]);
}

TEST_F(shell_transparency, a_true_colour_frame_keeps_its_alpha_unless_the_grid_is_off)
{
    add_rgba_frame();
    preview_refresh(e);
    ASSERT_TRUE(desk->last_picture);
    EXPECT_TRUE(desk->last_picture->transparency);
    EXPECT_EQ(desk->last_picture->pixels, (std::vector<uint32_t>{0xFF0A141Eu, 0xC8323C46u}));

    run_command(e, cmd::view_transparency_grid);
    EXPECT_FALSE(desk->last_picture->transparency);
    EXPECT_EQ(desk->last_picture->pixels, (std::vector<uint32_t>{0xFF0A141Eu, 0xFF323C46u}));
}

TEST_F(shell_transparency, the_toggles_flip_and_are_kept_in_the_settings)
{
    add_indexed_frame(game_palette());
    preview_refresh(e);
    EXPECT_TRUE(desk->checked.at(cmd::view_transparency_grid));
    EXPECT_TRUE(desk->checked.at(cmd::view_pixel_grid));
    EXPECT_TRUE(desk->pixel_grid);

    run_command(e, cmd::view_transparency_grid);
    run_command(e, cmd::view_pixel_grid);
    EXPECT_FALSE(desk->checked.at(cmd::view_transparency_grid));
    EXPECT_FALSE(desk->checked.at(cmd::view_pixel_grid));
    EXPECT_FALSE(desk->pixel_grid);
    EXPECT_FALSE(desk->last_picture->transparency);

    ini_text ini;
    settings_into(e.config, ini);
    EXPECT_EQ(ini.value(settings_section, "TransparencyGrid"), "0");
    EXPECT_EQ(ini.value(settings_section, "PixelGrid"), "0");

    // A later run starts from what was kept.
    editor next;
    next.config = settings_from(ini);
    update_menus(next);
    preview_refresh(next);
    EXPECT_FALSE(desk->checked.at(cmd::view_transparency_grid));
    EXPECT_FALSE(desk->checked.at(cmd::view_pixel_grid));
    EXPECT_FALSE(desk->pixel_grid);

    run_command(next, cmd::view_pixel_grid);
    EXPECT_TRUE(desk->pixel_grid);
    EXPECT_EQ(next.config.pixel_grid, 1);
    // Both are view commands: they work while a file operation runs.
    EXPECT_TRUE(find_command(cmd::view_transparency_grid)->while_busy);
    EXPECT_TRUE(find_command(cmd::view_pixel_grid)->while_busy);
}

TEST_F(shell_transparency, the_readout_names_the_pixel_under_the_pointer)
{
    add_indexed_frame(game_palette());
    preview_refresh(e);
    const auto game = desk->last_picture;
    // The same frame with one entry changed: no longer the game's palette.
    std::vector<rgba_palette> own(game_palette(), game_palette() + 256);
    own[0].red ^= 1;
    zarn_api.bind_image(e.document.groups[0].frames[0].image);
    zarn_api.set_palette(own.data(), 256);
    preview_refresh(e);
    const auto not_game = desk->last_picture;
    e.config.transparency_grid = 0;
    preview_refresh(e);
    const auto grid_off = desk->last_picture;

    anim_destroy(&e.document);
    add_rgba_frame();
    e.config.transparency_grid = 1;
    preview_refresh(e);
    const auto rgba = desk->last_picture;
    e.config.transparency_grid = 0;
    preview_refresh(e);
    const auto rgba_opaque = desk->last_picture;
    e.alpha_view = true;
    preview_refresh(e);
    const auto rgba_alpha_view = desk->last_picture;
    e.alpha_view = false;
    zarn_api.bind_image(e.document.groups[0].frames[0].image);
    zarn_api.convert(ZARN_PIXEL_RGB);
    preview_refresh(e);
    const auto rgb = desk->last_picture;

    struct {
        const char *name;
        std::shared_ptr<const preview_picture> picture;
        int x, y;
        std::string text;
    } cases[] = {
        {"index", game, 0, 0, "0, 0: index 1 (1, 97, 254)"},
        {"transparent", game, 1, 0, "1, 0: index 255 (255, 159, 0) transparent"},
        {"fullbright", game, 2, 0, "2, 0: index 230 (230, 38, 25) fullbright"},
        {"not the game palette", not_game, 2, 0, "2, 0: index 230 (230, 38, 25)"},
        {"grid off", grid_off, 1, 0, "1, 0: index 255 (255, 159, 0) transparent"},
        {"32-bit", rgba, 1, 0, "1, 0: 50, 60, 70, 200"},
        {"32-bit drawn opaque", rgba_opaque, 1, 0, "1, 0: 50, 60, 70, 200"},
        {"32-bit in the alpha view", rgba_alpha_view, 1, 0, "1, 0: 50, 60, 70, 200"},
        {"24-bit", rgb, 1, 0, "1, 0: 50, 60, 70"},
        {"right of the picture", game, 4, 0, ""},
        {"below the picture", game, 0, 1, ""},
        {"left of the picture", game, -1, 0, ""},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.picture) << c.name;
        EXPECT_EQ(pixel_readout_text(*c.picture, c.x, c.y), c.text) << c.name;
    }
}

TEST_F(shell_transparency, the_status_bar_shows_the_readout_only_over_the_picture)
{
    add_indexed_frame(game_palette());
    preview_refresh(e);
    preview_pointer_moved(e, image_point{2, 0});
    EXPECT_EQ(desk->pointer_readout, "2, 0: index 230 (230, 38, 25) fullbright");
    preview_pointer_moved(e, std::nullopt);
    EXPECT_EQ(desk->pointer_readout, "");
    EXPECT_EQ(desk->status_text, "Frame 1 of 1");
}

} // namespace
