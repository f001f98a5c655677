#pragma once
// The editor's undo and redo steps: snapshots of the whole document that
// share what their edits did not change, kept within a count and a memory
// budget, and which of them is the state last saved.
#include "doc/doc_state.h"

#include <zarn/plugin.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarn {

class undo_history {
  public:
    // The oldest steps go first once there are more than `levels` or their
    // pieces hold more than `bytes`; the newest step always stays.
    void set_limits(size_t levels, size_t bytes);

    // Before an edit: the document as it is becomes the newest undo step,
    // called `name`; the redo steps go.
    void record(const animation &doc, std::string name);
    // The document goes back to the newest undo step (or forward to the
    // next redo step), and what it was becomes a step the other way. False,
    // and nothing changed, when there is none or it could not be rebuilt.
    bool undo(animation &doc);
    bool redo(animation &doc);

    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    // What Undo would take back and Redo do again; "" when nothing or unnamed.
    const std::string &undo_name() const;
    const std::string &redo_name() const;

    // No steps: a new, opened or emptied document, which counts as saved.
    void clear();
    // The document as it is now is the one on disk.
    void mark_saved();
    // Whether the document is the saved one; false when none is known (the
    // document was never opened or saved, or that state was dropped).
    bool at_saved() const { return saved_ == static_cast<long>(undo_.size()); }

    // The bytes held by the steps' pieces, each shared piece counted once.
    size_t memory() const { return bytes_; }
    size_t steps() const { return undo_.size() + redo_.size(); }

  private:
    struct step {
        std::shared_ptr<const doc_state> state;
        std::string name;
    };
    struct piece_use {
        size_t references = 0;
        size_t bytes = 0;
    };

    void hold(const std::shared_ptr<const doc_state> &state);
    void release(const std::shared_ptr<const doc_state> &state);
    void set_latest(std::shared_ptr<const doc_state> state);
    void trim();

    // Oldest first; the back is the next to undo.
    std::vector<step> undo_;
    // Farthest first; the back is the next to redo.
    std::vector<step> redo_;
    // What the document was last recorded as or rebuilt from: the next
    // snapshot shares its pieces.
    std::shared_ptr<const doc_state> latest_;
    // The count of undo steps at which the document is the saved one; -1: none.
    long saved_ = -1;
    size_t levels_ = 100;
    size_t budget_ = size_t{512} << 20;
    std::unordered_map<const void *, piece_use> pieces_;
    size_t bytes_ = 0;
};

// A command's menu text as the name of its edit: "F&lip" is "Flip",
// "Resize..." "Resize", "&Delete Frame\tDel" "Delete Frame".
std::string edit_name_of(const char *menu_text);
// A name inside a menu text again: "&" doubled.
std::string menu_escaped(const std::string &name);

} // namespace zarn
