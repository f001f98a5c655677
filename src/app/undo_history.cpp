#include "app/undo_history.h"

#include "doc/animation.h"

#include <utility>

namespace zarn {

void undo_history::set_limits(size_t levels, size_t bytes)
{
    levels_ = levels < 1 ? 1 : levels;
    budget_ = bytes;
    trim();
}

void undo_history::record(const animation &doc, std::string name)
{
    std::shared_ptr<const doc_state> before = capture_document(doc, latest_);
    // The saved state was ahead of the document: this edit leaves it behind.
    if (saved_ > static_cast<long>(undo_.size()))
        saved_ = -1;
    hold(before);
    for (const step &s : redo_)
        release(s.state);
    redo_.clear();
    undo_.push_back({before, std::move(name)});
    set_latest(before);
    trim();
}

bool undo_history::undo(animation &doc)
{
    if (undo_.empty())
        return false;
    std::shared_ptr<const doc_state> now = capture_document(doc, latest_);
    animation rebuilt{};
    if (!rebuild_document(*undo_.back().state, &rebuilt))
        return false;
    anim_destroy(&doc);
    doc = rebuilt;
    hold(now);
    step back = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back({now, back.name});
    set_latest(back.state);
    release(back.state);
    trim();
    return true;
}

bool undo_history::redo(animation &doc)
{
    if (redo_.empty())
        return false;
    std::shared_ptr<const doc_state> now = capture_document(doc, latest_);
    animation rebuilt{};
    if (!rebuild_document(*redo_.back().state, &rebuilt))
        return false;
    anim_destroy(&doc);
    doc = rebuilt;
    hold(now);
    step ahead = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back({now, ahead.name});
    set_latest(ahead.state);
    release(ahead.state);
    trim();
    return true;
}

const std::string &undo_history::undo_name() const
{
    static const std::string none;
    return undo_.empty() ? none : undo_.back().name;
}

const std::string &undo_history::redo_name() const
{
    static const std::string none;
    return redo_.empty() ? none : redo_.back().name;
}

void undo_history::clear()
{
    undo_.clear();
    redo_.clear();
    latest_.reset();
    pieces_.clear();
    bytes_ = 0;
    saved_ = 0;
}

void undo_history::mark_saved() { saved_ = static_cast<long>(undo_.size()); }

void undo_history::hold(const std::shared_ptr<const doc_state> &state)
{
    if (!state)
        return;
    for_each_piece(*state, [this](const void *piece, size_t bytes) {
        piece_use &use = pieces_[piece];
        if (use.references++ > 0)
            return false;
        use.bytes = bytes;
        bytes_ += bytes;
        return true;
    });
}

void undo_history::release(const std::shared_ptr<const doc_state> &state)
{
    if (!state)
        return;
    for_each_piece(*state, [this](const void *piece, size_t) {
        auto found = pieces_.find(piece);
        if (found == pieces_.end() || --found->second.references > 0)
            return false;
        bytes_ -= found->second.bytes;
        pieces_.erase(found);
        return true;
    });
}

void undo_history::set_latest(std::shared_ptr<const doc_state> state)
{
    hold(state);
    release(latest_);
    latest_ = std::move(state);
}

void undo_history::trim()
{
    while (steps() > 1 && (steps() > levels_ || bytes_ > budget_)) {
        if (undo_.size() > 1 || redo_.empty()) {
            release(undo_.front().state);
            undo_.erase(undo_.begin());
            // The saved state was the one dropped, or is one step nearer.
            saved_ = saved_ > 0 ? saved_ - 1 : -1;
        } else {
            if (saved_ == static_cast<long>(steps()))
                saved_ = -1;
            release(redo_.front().state);
            redo_.erase(redo_.begin());
        }
    }
}

std::string edit_name_of(const char *menu_text)
{
    std::string name;
    for (const char *p = menu_text ? menu_text : ""; *p && *p != '\t'; ++p) {
        if (*p == '&') {
            if (p[1] != '&')
                continue;
            ++p;
        }
        name += *p;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name;
}

std::string menu_escaped(const std::string &name)
{
    std::string text;
    for (char c : name) {
        if (c == '&')
            text += '&';
        text += c;
    }
    return text;
}

} // namespace zarn
