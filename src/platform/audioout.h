#pragma once
// Sound out: through the desktop's sound server (libpulse), straight to ALSA where no server
// answers, and a silent sink that still takes the audio's real time where neither exists, so
// waiting callers keep their pace. Each sound gets a stream of its own from a small pool, so
// overlapping sounds mix; a song, one sound after the other, runs on one stream.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class AudioOut {
public:
    enum class Route { Server, Alsa, Silent };

    static AudioOut& instance();

    // Plays the samples (mono, any rate) and returns once the last one has been heard (through
    // ALSA or a sound server a few tens of milliseconds before, so that a sound handed in at
    // once follows right behind it; the process waits for that end as it exits). Returns early when `cancel` turns true (what is
    // left is dropped at once) or when the output goes away; a wait never outlasts the sound's
    // length by much. True when the sound was heard whole (or took its time on the silent sink).
    bool playAndWait(const std::vector<float>& samples, int sampleRate, const std::atomic<bool>* cancel = nullptr);

    // A stream the output pulls from while it plays, for sound made as it goes (the note
    // player). `fill` writes `frames` interleaved frames; it runs on the output's own thread.
    // After a while of silence from `fill` the stream stops, so that the sink can rest.
    class Pull {
    public:
        virtual ~Pull() = default;
        // False once its output has gone away.
        virtual bool alive() const = 0;
        // Before new sound: a stream that stopped plays again, heard from its first sample.
        virtual void wake() = 0;
    };
    // Null on the silent sink.
    std::unique_ptr<Pull> openPull(int sampleRate, int channels, std::function<void(float*, int)> fill);

    // Opens a stream for sounds at this rate ahead of the first, where none is open yet, so
    // that the first sound does not wait for one.
    void warm(int sampleRate);
    // The same on a thread of its own, for a program starting up: a sink that idled far
    // ahead of what it plays has come down to the stream's latency by the first sound.
    void warmSoon(int sampleRate);

    // The output in use (found on first use, and again after the one in use went away).
    Route route();
    bool hasDevice() { return route() != Route::Silent; }

    // Tests and benchmarks choose the output before the first use: the silent sink, or a route
    // tried first (a route that cannot be opened falls back as usual).
    static void forceSilent(bool silent);
    static void preferRoute(Route route);
    // How long a sound server may take to answer before it counts as gone (3 s unless set).
    static void setConnectTimeout(std::chrono::milliseconds timeout);

    struct Backend;

private:
    AudioOut() = default;
    std::shared_ptr<Backend> backend();
};

} // namespace platform
