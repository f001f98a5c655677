#include "files/format_table.h"

#include "formats/generic/generic_image.h"
#include "formats/generic/gimp_palette.h"
#include "formats/generic/palette_files.h"
#include "formats/quake/quake_handlers.h"
#include "formats/sprite/sprite_handlers.h"

// The dispatch tries the rows in this order, so the Quake formats come first;
// the texts are those the file dialogs show, kept as users know them.
// clang-format off
const format_entry format_table[format_table_rows + 1] = {
    {spr32_load, spr32_save, nullptr, nullptr, "Darkplaces Sprite (*.spr32)", "*.spr32"},
    {spr_load, spr_save, nullptr, nullptr, "Quake Sprite (*.spr)", "*.spr"},
    {wad_load, wad_save, nullptr, nullptr, "Quake WAD2 (*.wad)", "*.wad"},
    {lmp_load, lmp_save, nullptr, nullptr, "Quake Lmp (*.lmp)", "*.lmp"},
    {mip_load, mip_save, nullptr, nullptr, "Quake Mip (*.mip)", "*.mip"},
    {nullptr, nullptr, palette_lmp_load, palette_lmp_save, "Quake Palette (palette.lmp)", "palette.lmp"},
    {generic_load, generic_save, image_palette_load, nullptr, "Windows or OS/2 Bitmap (*.bmp)", "*.bmp"},
    {generic_load, nullptr, nullptr, nullptr, "Dr. Halo Bitmap (*.cut)", "*.cut"},
    {generic_load, nullptr, nullptr, nullptr, "Windows Cursor (*.cur)", "*.cur"},
    {generic_load, nullptr, nullptr, nullptr, "Multipage PCX Bitmap (*.dcx)", "*.dcx"},
    {generic_load, generic_save, nullptr, nullptr, "DirectX Direct Draw Surface (*.dds)", "*.dds"},
    {generic_load, generic_save, image_palette_load, nullptr, "Device Independant Bitmap (*.dib)", "*.dib"},
    {generic_load, nullptr, nullptr, nullptr, "Windows Icon (*.ico)", "*.ico"},
    {generic_load, generic_save, nullptr, nullptr, "Truevision Targa Bitmap (*.icb)", "*.icb"},
    {generic_load, nullptr, image_palette_load, nullptr, "Graphic Interchange Format (*.gif)", "*.gif"},
    {generic_load, generic_save, nullptr, nullptr, "JPEG/JIFF Image (*.jpg)", "*.jpg"},
    {generic_load, generic_save, nullptr, nullptr, "JPEG/JIFF Image (*.jpe)", "*.jpe"},
    {generic_load, generic_save, nullptr, nullptr, "JPEG/JIFF Image (*.jpeg)", "*.jpeg"},
    {generic_load, nullptr, nullptr, nullptr, "JPEG Network Graphic (*.jng)", "*.jng"},
    {generic_load, nullptr, image_palette_load, nullptr, "Amiga Interleaved Bitmap Format (*.lbm)", "*.lbm"},
    {generic_load, nullptr, nullptr, nullptr, "Homeworld Layered Image Format File (*.lif)", "*.lif"},
    {generic_load, nullptr, nullptr, nullptr, "Mighty Draw (*.mdl)", "*.mdl"},
    {generic_load, nullptr, nullptr, nullptr, "Multi-image Network Graphics (*.mng)", "*.mng"},
    {generic_load, nullptr, nullptr, nullptr, "Photo CD Image (*.pcd)", "*.pcd"},
    {generic_load, generic_save, image_palette_load, nullptr, "PC Paintbrush Bitmap Graphic (*.pcx)", "*.pcx"},
    {generic_load, nullptr, nullptr, nullptr, "Macintosh PICT drawing (*.pic)", "*.pic"},
    {generic_load, generic_save, image_palette_load, nullptr, "Portable Network Graphic (*.png)", "*.png"},
    {generic_load, generic_save, nullptr, nullptr, "Portable Any Map Graphic Bitmap (*.pnm)", "*.pnm"},
    {generic_load, nullptr, nullptr, nullptr, "Phostoshop Document (*.psd)", "*.psd"},
    {generic_load, nullptr, nullptr, nullptr, "Paint Shop Pro Image (*.psp)", "*.psp"},
    {generic_load, generic_save, nullptr, nullptr, "RAW RGB 24-bit Graphic (*.raw)", "*.raw"},
    {generic_load, nullptr, nullptr, nullptr, "Silicon Graphics IRIS Graphic File (*.sgi)", "*.sgi"},
    {generic_load, generic_save, nullptr, nullptr, "Truevision Targa Graphic (*.tga)", "*.tga"},
    {generic_load, generic_save, nullptr, nullptr, "Tagged Image Format File (*.tif)", "*.tif"},
    {generic_load, generic_save, nullptr, nullptr, "Truevision Targa Bitmap (*.vda)", "*.vda"},
    {generic_load, generic_save, nullptr, nullptr, "Truevision Targa Bitmap (*.vst)", "*.vst"},
    {generic_load, nullptr, nullptr, nullptr, "Quake 2 Texture File (*.wal)", "*.wal"},
    {generic_load, nullptr, nullptr, nullptr, "X Pixmap Graphic (*.xpm)", "*.xpm"},
    {nullptr, nullptr, palette_file_load, nullptr, "Photoshop Color Table (*.act)", "*.act"},
    {nullptr, nullptr, palette_file_load, nullptr, "Autodesk Color Palette (*.col)", "*.col"},
    {nullptr, nullptr, palette_file_load, palette_file_save, "Dr. Halo / Jasc Palette (*.pal)", "*.pal"},
    {nullptr, nullptr, gimp_palette_load, gimp_palette_save, "GIMP Palette (*.gpl)", "*.gpl"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on
