#include "app/file_worker.h"

#include "desktop/desktop.h"

namespace zarn {

file_worker::~file_worker() { wait(); }

void file_worker::wait()
{
    if (!thread_.joinable())
        return;
    // A desktop without a window runs posted calls at once, on the worker
    // itself, which cannot join itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

bool file_worker::start(std::function<void()> work, std::function<void()> finished)
{
    if (busy_)
        return false;
    busy_ = true;
    thread_ = std::thread([this, work = std::move(work), finished = std::move(finished)]() mutable {
        work();
        current_desktop().post([this, finished = std::move(finished)] {
            wait();
            busy_ = false;
            finished();
        });
    });
    return true;
}

} // namespace zarn
