#include "ui/browser_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn;

namespace {

std::vector<browser_entry> textures()
{
    return {{"sky1", 256, 128}, {"+0button", 64, 64}, {"SKY4", 256, 128}, {"wall", 32, 64},
            {"floor", 64, 32},  {"Door", 64, 64},     {"empty", 0, 0},    {"door", 16, 16}};
}

struct shown_case {
    const char *filter;
    browser_sort sort;
    std::vector<int> rows;
};

TEST(browser_model, filters_by_any_case_part_of_the_name_and_sorts_stably)
{
    const shown_case cases[] = {
        {"", browser_sort::order, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"sky", browser_sort::order, {0, 2}},
        {"SkY", browser_sort::order, {0, 2}},
        {"oo", browser_sort::order, {4, 5, 7}},
        {"nothing", browser_sort::order, {}},
        // "Door" and "door" are equal without case: the document's order stays.
        {"", browser_sort::name, {1, 5, 7, 6, 4, 0, 2, 3}},
        {"o", browser_sort::name, {1, 5, 7, 4}},
        // By area, then by width: 32×64 before 64×32, equal sizes in order.
        {"", browser_sort::size, {6, 7, 3, 4, 1, 5, 0, 2}},
    };
    for (const shown_case &c : cases) {
        browser_model m;
        m.set_entries(textures());
        m.set_sort(c.sort);
        m.set_filter(c.filter);
        EXPECT_EQ(m.rows(), c.rows)
            << "filter \"" << c.filter << "\", sort " << static_cast<int>(c.sort);
        for (size_t row = 0; row < c.rows.size(); ++row)
            EXPECT_EQ(m.row_of(c.rows[row]), static_cast<int>(row));
    }
}

TEST(browser_model, row_of_says_where_a_group_is_and_minus_one_when_hidden)
{
    browser_model m;
    m.set_entries(textures());
    m.set_filter("sky");
    EXPECT_EQ(m.row_of(2), 1);
    EXPECT_EQ(m.row_of(3), -1);
    EXPECT_EQ(m.row_of(-1), -1);
    EXPECT_EQ(m.row_of(8), -1);
    // New entries keep the filter and the sort.
    m.set_sort(browser_sort::name);
    m.set_entries({{"SKY9", 8, 8}, {"base", 8, 8}, {"sky0", 8, 8}});
    EXPECT_EQ(m.rows(), (std::vector<int>{2, 0}));
    m.set_filter("");
    EXPECT_EQ(m.rows(), (std::vector<int>{1, 2, 0}));
}

TEST(browser_model, size_text_names_width_and_height_or_says_empty)
{
    EXPECT_EQ(browser_size_text({"a", 64, 32}), "64\u00d732");
    EXPECT_EQ(browser_size_text({"a", 0, 0}), "empty");
}

// Twenty thousand names filtered and sorted: what typing in the box costs.
TEST(browser_model, twenty_thousand_entries_filter_and_sort)
{
    std::vector<browser_entry> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back({(i % 10 == 0 ? "sky" : "tex") + std::to_string(19999 - i), 64 + i % 3, 64});
    browser_model m;
    m.set_entries(std::move(many));
    m.set_filter("SKY");
    ASSERT_EQ(m.rows().size(), 2000u);
    m.set_sort(browser_sort::name);
    EXPECT_EQ(m.entries()[static_cast<size_t>(m.rows().front())].name, "sky10009");
    m.set_sort(browser_sort::size);
    EXPECT_EQ(m.rows().front(), 0);
    EXPECT_EQ(m.entries()[static_cast<size_t>(m.rows().back())].width, 66);
}

} // namespace
