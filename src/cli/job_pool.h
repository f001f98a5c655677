#pragma once
// A few threads that take jobs in the order given. Each job's result comes
// back through its own future, so the caller reads them in its own order
// whatever order the threads finish in.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace zarn {

class job_pool {
  public:
    explicit job_pool(unsigned threads)
    {
        for (unsigned i = 0; i < std::max(threads, 1u); ++i)
            threads_.emplace_back([this] { serve(); });
    }
    // Every job given is run before the threads end.
    ~job_pool()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closing_ = true;
        }
        ready_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    job_pool(const job_pool &) = delete;
    job_pool &operator=(const job_pool &) = delete;

    template <typename job> auto submit(job &&work) -> std::future<decltype(work())>
    {
        using result = decltype(work());
        auto task = std::make_shared<std::packaged_task<result()>>(std::forward<job>(work));
        std::future<result> done = task->get_future();
        {
            std::lock_guard<std::mutex> hold(lock_);
            jobs_.emplace_back([task] { (*task)(); });
        }
        ready_.notify_one();
        return done;
    }

    // Threads for work of this process's own: all cores but the one that
    // feeds them, and no more than four: files made in one folder queue on
    // its lock, and past four threads an extraction gets slower, not faster.
    static unsigned default_threads()
    {
        unsigned cores = std::thread::hardware_concurrency();
        return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
    }

  private:
    void serve()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                ready_.wait(hold, [this] { return closing_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace zarn
