// zarn-cli list: the entries of a PAK or PK3 archive, or of one of its
// folders (ARCHIVE/inner/folder), a line each.
#include "cli/cli_commands.h"
#include "cli/info_json.h"
#include "desktop/desktop.h"
#include "formats/archive/archive.h"
#include "formats/archive/archive_path.h"
#include "formats/handler_failure.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace zarn {

int run_list(const std::string &file, bool json)
{
    std::string archive_file = file;
    std::string folder;
    if (std::optional<archive_location> where = locate_in_archive(file)) {
        archive_file = where->archive;
        folder = where->inner.empty() ? std::string() : where->inner + "/";
    }
    std::string why;
    std::unique_ptr<archive> a = open_archive(archive_file, why);
    if (!a) {
        current_desktop().show_warning(failure_message(archive_file, false, why));
        return 1;
    }
    bool any = folder.empty();
    bool first = true;
    if (json)
        std::fputs("[", stdout);
    for (const archive_entry &e : a->entries()) {
        if (e.name.compare(0, folder.size(), folder) != 0)
            continue;
        any = true;
        if (json) {
            std::printf("%s{\"name\":%s,\"size\":%" PRIu64 "}", first ? "" : ",",
                        json_string(e.name.c_str()).c_str(), e.size);
        } else {
            std::printf("%s\t%" PRIu64 "\n", e.name.c_str(), e.size);
        }
        first = false;
    }
    if (json)
        std::fputs("]\n", stdout);
    if (!any) {
        current_desktop().show_warning(failure_message(
            file, false, archive_file + " holds no folder " + folder.substr(0, folder.size() - 1)));
        return 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zarn-cli: could not write the list: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace zarn
