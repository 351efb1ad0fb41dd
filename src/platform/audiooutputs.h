#pragma once
// The outputs behind AudioOut, one file each: the sound server, ALSA and the silent sink.
#include "platform/audioout.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

namespace audio {

using Clock = std::chrono::steady_clock;

enum class Played { Whole, Cancelled, Lost };

// How long past a sound's own length a wait may go before the output counts as stuck: a
// server that never answers must not hold the song.
constexpr auto kDrainMargin = std::chrono::milliseconds(500);
constexpr int kIdleStreams = 4;

// How long a sound server may take to answer a connection or a new stream.
Clock::duration connectTimeout();

inline Clock::duration lengthOf(size_t frames, int rate)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames) / rate));
}

inline bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

} // namespace audio

struct AudioOut::Backend {
    virtual ~Backend() = default;
    virtual AudioOut::Route route() const = 0;
    virtual bool alive() const = 0;
    virtual audio::Played play(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel) = 0;
    virtual std::unique_ptr<AudioOut::Pull> pull(const std::shared_ptr<Backend>& self, int rate, int channels,
                                                 std::function<void(float*, int)> fill) = 0;
    virtual void warm(int rate) { (void)rate; }
};

namespace audio {

// Null where there is no such output.
std::shared_ptr<AudioOut::Backend> connectServer();
std::shared_ptr<AudioOut::Backend> openAlsa();
std::shared_ptr<AudioOut::Backend> makeSilent();

} // namespace audio

} // namespace platform
