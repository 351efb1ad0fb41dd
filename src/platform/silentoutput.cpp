/*
 * Provides an audio backend that makes no sound: play blocks for the length of the samples or
 * until cancelled, and no pull stream is offered.
 */
#include "platform/audiooutputs.h"

#include <algorithm>
#include <thread>

namespace platform::audio {

namespace {

// Where no output exists: the sound takes its real time, so waiting callers keep their pace.
class SilentBackend : public AudioOut::Backend {
public:
    AudioOut::Route route() const override { return AudioOut::Route::Silent; }
    bool alive() const override { return true; }
    Played play(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel) override
    {
        // The deadline is fixed once, so oversleeping in one slice does not add up over the loop.
        const auto until = Clock::now() + lengthOf(samples.size(), rate);
        while (Clock::now() < until) {
            if (cancelled(cancel))
                return Played::Cancelled;
            // Slices of at most 10 ms keep the cancel flag checked often; the last slice shrinks
            // to what remains.
            std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(10)));
        }
        return Played::Whole;
    }
    std::unique_ptr<AudioOut::Pull> pull(const std::shared_ptr<Backend>&, int, int,
                                         std::function<void(float*, int)>) override
    {
        return nullptr;
    }
};

} // namespace

std::shared_ptr<AudioOut::Backend> makeSilent() { return std::make_shared<SilentBackend>(); }

} // namespace platform::audio
