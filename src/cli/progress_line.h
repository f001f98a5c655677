#pragma once
// One line of progress on stderr, rewritten in place: for a person watching
// a terminal, so it stays silent when stderr is not one (a script's log).
#include <chrono>
#include <cstddef>
#include <string>

namespace zarn {

class progress_line {
  public:
    explicit progress_line(bool on) : on_(on) {}
    // "[done/total] what"; drawn at most every 50 ms.
    void show(size_t done, size_t total, const std::string &what);
    // Takes the line away, so that a message can be printed in its place.
    void clear();

  private:
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace zarn
