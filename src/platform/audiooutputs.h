#pragma once
// The outputs behind AudioOut, one file each: the sound server, ALSA and the silent sink.
#include "platform/audioout.h"

#include <atomic>
#include <chrono>
#include <cstdint>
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

// A stream with nothing to play for this long stops (is corked or closed), so that the sink
// can rest; well inside two seconds of its last sound.
constexpr auto kRestAfter = std::chrono::milliseconds(1500);

// Counts how long a pulled stream has been silent to the ear: a synthesizer with no note
// still writes a tiny constant, not zeros.
class QuietCount {
public:
    // Counts the block; true once it has been quiet for kRestAfter.
    bool add(const float* samples, int frames, int channels, int rate)
    {
        const size_t n = size_t(frames) * size_t(channels);
        for (size_t i = 0; i < n; ++i)
            if (samples[i] > 1e-5f || samples[i] < -1e-5f) {
                m_frames = 0;
                return false;
            }
        m_frames += frames;
        return m_frames >= int64_t(std::chrono::duration<double>(kRestAfter).count() * rate);
    }
    void reset() { m_frames = 0; }

private:
    int64_t m_frames = 0;
};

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
    // Until a sound handed back before its end has been heard to its end.
    virtual void waitHeard() {}
};

namespace audio {

// Null where there is no such output.
std::shared_ptr<AudioOut::Backend> connectServer();
std::shared_ptr<AudioOut::Backend> openAlsa();
std::shared_ptr<AudioOut::Backend> makeSilent();

} // namespace audio

} // namespace platform
