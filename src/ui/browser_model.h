#pragma once
// The texture browser's list: which groups it shows, in which order, for a
// filter text and a sort key. Tens of thousands of entries: every change is
// one pass over lowered names kept from the last `set_entries`.
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

// A group as the browser lists it: its name and its first frame's size
// (0 × 0 for a group without frames).
struct browser_entry {
    std::string name;
    int width = 0, height = 0;
};

enum class browser_sort { order, name, size };

// "64×64", or "empty" for a group without a frame.
std::string browser_size_text(const browser_entry &entry);

class browser_model {
  public:
    void set_entries(std::vector<browser_entry> entries);
    // A case-insensitive part of the name; empty: every entry.
    void set_filter(std::string_view text);
    void set_sort(browser_sort key);

    const std::vector<browser_entry> &entries() const { return entries_; }
    const std::string &filter() const { return filter_; }
    browser_sort sort() const { return sort_; }
    // The group shown at each row.
    const std::vector<int> &rows() const { return rows_; }
    // The row showing `group`; -1 when it is filtered out or unknown.
    int row_of(int group) const;

  private:
    void recompute();

    std::vector<browser_entry> entries_;
    std::vector<std::string> lowered_;
    std::string filter_;
    browser_sort sort_ = browser_sort::order;
    std::vector<int> rows_;
    std::vector<int> row_of_group_;
};

} // namespace zarn
