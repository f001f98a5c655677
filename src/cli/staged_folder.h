#pragma once
// The folder an extraction writes into. A name that is free is created there
// exclusively (never through a link someone left in the folder); a file that
// is there already is replaced only when asked, by one written in a private
// folder inside it and moved in by name once all was written. A failed
// extraction leaves the folder as it found it (or not there at all, when it
// made it).
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace zarn {

class staged_folder {
  public:
    // `replace`: a name already in the folder (a file or a link, never a
    // folder) is replaced by the new file rather than refused.
    explicit staged_folder(bool replace) : replace_(replace) {}
    // Takes back everything unless placed: the files it wrote, the private
    // folder, and the folders it made.
    ~staged_folder();
    staged_folder(const staged_folder &) = delete;
    staged_folder &operator=(const staged_folder &) = delete;

    // Makes `dir` (and its missing parents, as mkdir -p) and the private
    // folder in it. False with the reason in `why`.
    bool open(const std::string &dir, std::string &why);

    // Whether the folder's `name` may be taken; false with the reason.
    bool may_take(const std::string &name, std::string &why) const;
    // Where the file the folder will hold as `name` is to be written; it is
    // one to move in at place(), by `order`.
    std::string stage(const std::string &name, size_t order);

    struct outcome {
        enum { written, refused, failed } kind = written;
        std::string why; // refused: the reason, as may_take gives it
        int error = 0;   // failed: the system's error code (0: none known)
    };
    // Writes `data` as the folder's `name`: created in place when the name is
    // free, else (when replacing) staged as by stage(name, order). A failed
    // write leaves no part of the file. Safe on several threads at once.
    outcome write(const std::string &name, const void *data, size_t size, size_t order);

    // Moves every staged file in, by order; false with the name it failed on
    // (taken as a path in the folder) and the reason, and what was moved in
    // is taken out again.
    bool place(std::string &failed_path, std::string &why);

  private:
    void take_back();

    outcome replace(const std::string &name, const void *data, size_t size, size_t order);

    bool replace_;
    bool placed_ = false;
    std::string dir_, private_dir_;
    int dir_fd_ = -1;               // the folder as opened, whatever its path names later
    std::vector<std::string> made_; // the folders open() made, outermost first
    struct moved {
        std::string name;
        bool fresh; // the name was free before
    };
    struct staged {
        size_t order;
        std::string name;
    };
    std::mutex lock_; // over staged_ and created_, which writes on other threads add to
    std::vector<staged> staged_;
    std::vector<std::string> created_; // made in place, in no particular order
    std::vector<moved> moved_;
};

} // namespace zarn
