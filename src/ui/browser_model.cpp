#include "ui/browser_model.h"

#include <algorithm>
#include <cstdint>

namespace zarn {
namespace {

// Texture names are ASCII; bytes past it compare as they are.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int64_t area(const browser_entry &e) { return int64_t{e.width} * int64_t{e.height}; }

} // namespace

std::string browser_size_text(const browser_entry &entry)
{
    if (entry.width <= 0 || entry.height <= 0)
        return "empty";
    return std::to_string(entry.width) + "\u00d7" + std::to_string(entry.height);
}

void browser_model::set_entries(std::vector<browser_entry> entries)
{
    entries_ = std::move(entries);
    lowered_.clear();
    lowered_.reserve(entries_.size());
    for (const browser_entry &e : entries_)
        lowered_.push_back(lowered(e.name));
    recompute();
}

void browser_model::set_filter(std::string_view text)
{
    std::string wanted = lowered(text);
    if (wanted == filter_)
        return;
    filter_ = std::move(wanted);
    recompute();
}

void browser_model::set_sort(browser_sort key)
{
    if (key == sort_)
        return;
    sort_ = key;
    recompute();
}

int browser_model::row_of(int group) const
{
    if (group < 0 || static_cast<size_t>(group) >= row_of_group_.size())
        return -1;
    return row_of_group_[static_cast<size_t>(group)];
}

void browser_model::recompute()
{
    rows_.clear();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (filter_.empty() || lowered_[i].find(filter_) != std::string::npos)
            rows_.push_back(static_cast<int>(i));
    // Stable: equal names or sizes keep the document's order.
    if (sort_ == browser_sort::name)
        std::stable_sort(rows_.begin(), rows_.end(), [this](int a, int b) {
            return lowered_[static_cast<size_t>(a)] < lowered_[static_cast<size_t>(b)];
        });
    else if (sort_ == browser_sort::size)
        std::stable_sort(rows_.begin(), rows_.end(), [this](int a, int b) {
            const browser_entry &x = entries_[static_cast<size_t>(a)],
                                &y = entries_[static_cast<size_t>(b)];
            if (area(x) != area(y))
                return area(x) < area(y);
            return x.width < y.width;
        });
    row_of_group_.assign(entries_.size(), -1);
    for (size_t row = 0; row < rows_.size(); ++row)
        row_of_group_[static_cast<size_t>(rows_[row])] = static_cast<int>(row);
}

} // namespace zarn
