#pragma once
// Sound out: one PortAudio stream that mixes whatever plays; with no device, a silent sink
// that still takes the audio's real time, so waiting callers keep their pace.
#include <atomic>
#include <memory>
#include <vector>

namespace platform {

class AudioOut {
public:
    static AudioOut& instance();

    // Plays the samples (mono, any rate) and returns when the last one has been heard, or
    // when `cancel` turns true.
    void playAndWait(const std::vector<float>& samples, int sampleRate, const std::atomic<bool>* cancel = nullptr);

    // True when a sound device is in use; false for the silent sink.
    bool hasDevice();

    // Tests and the bench can force the silent sink before the first use.
    static void forceSilent(bool silent);

    struct Impl;

private:
    AudioOut();
    ~AudioOut();
    std::unique_ptr<Impl> d;
};

} // namespace platform
