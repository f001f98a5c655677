#pragma once
// Waiting awake for the other end of the decoder's socket. On an idle
// machine an answer to a small picture comes within a fraction of a
// millisecond, sooner than a sleeping thread is woken, so looking for it
// awake for a moment halves the cost of the exchange. On a machine busy with
// other work the same looking takes a core from the very process that is to
// answer, and every exchange costs a time slice: as soon as the waiter finds
// it was taken off its core while looking, it sleeps at once for a while.
#include <chrono>
#include <cstdint>

namespace zarn {

class awake_wait {
  public:
    using clock = std::chrono::steady_clock;

    explicit awake_wait(std::chrono::microseconds longest) : longest_(longest) {}

    // Starts one wait; false when it should sleep at once.
    bool begin()
    {
        if (asleep_for_ > 0) {
            --asleep_for_;
            return false;
        }
        last_ = clock::now();
        until_ = last_ + longest_;
        return true;
    }

    // After a look that found nothing: whether to look again, awake.
    bool again()
    {
        const clock::time_point now = clock::now();
        // Two looks this far apart mean another thread had the core between them.
        if (now - last_ > taken_off) {
            asleep_for_ = sleeping_waits;
            return false;
        }
        last_ = now;
        if (now < until_)
            return true;
        // The other end did not answer in time: it waits for a core itself,
        // or has more work than a small picture; either way looking awake
        // did not pay.
        asleep_for_ = missed_waits;
        return false;
    }

  private:
    static constexpr std::chrono::microseconds taken_off{500};
    // Waits that sleep at once once the machine was found busy; past them,
    // looking awake is tried again.
    static constexpr int sleeping_waits = 512;
    static constexpr int missed_waits = 64;
    std::chrono::microseconds longest_;
    clock::time_point last_{}, until_{};
    int asleep_for_ = 0;
};

} // namespace zarn
