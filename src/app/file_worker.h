#pragma once
// The one background thread that opens or saves the document. It is started
// and its end is handled on the window thread: `busy` is set by `start` and
// cleared only when the worker's "finished" has reached the window thread
// and the thread has been joined there.
#include <functional>
#include <thread>

namespace zarn {

class file_worker {
public:
    file_worker() = default;
    file_worker(const file_worker &) = delete;
    file_worker &operator=(const file_worker &) = delete;
    ~file_worker();

    bool busy() const { return busy_; }
    // Runs `work` on a new thread, then `finished` on the window thread
    // (through the desktop's post). False, and nothing started, while busy.
    bool start(std::function<void()> work, std::function<void()> finished);
    // Joins a running worker (at teardown; its "finished" then never runs).
    void wait();

private:
    std::thread thread_;
    bool busy_ = false;
};

} // namespace zarn
