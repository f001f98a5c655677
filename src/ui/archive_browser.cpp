#include "ui/archive_browser.h"

#include <algorithm>

namespace zarn {
namespace {

std::vector<std::string> name_parts(const std::string &name)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= name.size()) {
        size_t slash = name.find('/', at);
        if (slash == std::string::npos)
            slash = name.size();
        if (slash > at)
            parts.push_back(name.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

archive_folder &child(archive_folder &parent, const std::string &name)
{
    for (archive_folder &f : parent.folders)
        if (f.name == name)
            return f;
    parent.folders.push_back({name, {}, {}});
    return parent.folders.back();
}

void sort_tree(archive_folder &folder, const std::vector<archive_item> &items)
{
    std::sort(folder.folders.begin(), folder.folders.end(),
              [](const archive_folder &a, const archive_folder &b) { return a.name < b.name; });
    std::stable_sort(folder.files.begin(), folder.files.end(), [&](size_t a, size_t b) {
        return archive_leaf_name(items[a].name) < archive_leaf_name(items[b].name);
    });
    for (archive_folder &f : folder.folders)
        sort_tree(f, items);
}

} // namespace

std::string archive_leaf_name(const std::string &name)
{
    std::vector<std::string> parts = name_parts(name);
    return parts.empty() ? name : parts.back();
}

archive_folder archive_tree(const std::vector<archive_item> &items)
{
    archive_folder root;
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<std::string> parts = name_parts(items[i].name);
        if (parts.empty())
            continue;
        archive_folder *folder = &root;
        for (size_t p = 0; p + 1 < parts.size(); ++p)
            folder = &child(*folder, parts[p]);
        folder->files.push_back(i);
    }
    sort_tree(root, items);
    return root;
}

std::string archive_size_text(uint64_t size)
{
    std::string digits = std::to_string(size);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return out + (size == 1 ? " byte" : " bytes");
}

} // namespace zarn
