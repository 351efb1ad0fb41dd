#include "platform/audioout.h"

#include "platform/audiooutputs.h"

#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using audio::Clock;

std::atomic<AudioOut::Route> g_preferred{AudioOut::Route::Server};
std::atomic<Clock::rep> g_connectTimeout{std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(3)).count()};

struct Outputs {
    std::mutex mutex;
    std::shared_ptr<AudioOut::Backend> current;
    Clock::time_point found{};
};

// On the silent sink for want of an output, look again now and then: a server that was
// restarted brings the sound back.
constexpr auto kLookAgain = std::chrono::seconds(1);

Outputs& outputs()
{
    // Never destroyed: threads of the speech service may still be sounding at exit.
    static auto* o = new Outputs;
    return *o;
}

// At exit, a sound handed back before its end is heard to its end first (velmora-say ends
// right after its sound).
void waitHeard()
{
    std::shared_ptr<AudioOut::Backend> b;
    {
        std::lock_guard<std::mutex> lock(outputs().mutex);
        b = outputs().current;
    }
    if (b)
        b->waitHeard();
}

} // namespace

Clock::duration audio::connectTimeout() { return Clock::duration(g_connectTimeout.load()); }

AudioOut& AudioOut::instance()
{
    static auto* a = new AudioOut;
    return *a;
}

void AudioOut::forceSilent(bool silent) { g_preferred = silent ? Route::Silent : Route::Server; }

void AudioOut::preferRoute(Route route) { g_preferred = route; }

void AudioOut::setConnectTimeout(std::chrono::milliseconds timeout)
{
    g_connectTimeout = std::chrono::duration_cast<Clock::duration>(timeout).count();
}

std::shared_ptr<AudioOut::Backend> AudioOut::backend()
{
    Outputs& o = outputs();
    std::lock_guard<std::mutex> lock(o.mutex);
    const Route preferred = g_preferred;
    if (o.current && o.current->alive()
        && (o.current->route() != Route::Silent || preferred == Route::Silent || Clock::now() - o.found < kLookAgain))
        return o.current;
    o.current.reset();
    o.found = Clock::now();
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(&waitHeard); });
    if (preferred == Route::Server)
        o.current = audio::connectServer();
    if (!o.current && preferred != Route::Silent)
        o.current = audio::openAlsa();
    if (!o.current)
        o.current = audio::makeSilent();
    return o.current;
}

AudioOut::Route AudioOut::route() { return backend()->route(); }

bool AudioOut::playAndWait(const std::vector<float>& samples, int sampleRate, const std::atomic<bool>* cancel)
{
    if (samples.empty() || sampleRate <= 0)
        return true;
    return backend()->play(samples, sampleRate, cancel) == audio::Played::Whole;
}

void AudioOut::warm(int sampleRate)
{
    if (sampleRate > 0)
        backend()->warm(sampleRate);
}

void AudioOut::warmSoon(int sampleRate)
{
    // The output is never destroyed, so the thread may outlive anything that asked for it.
    std::thread([this, sampleRate] { warm(sampleRate); }).detach();
}

std::unique_ptr<AudioOut::Pull> AudioOut::openPull(int sampleRate, int channels, std::function<void(float*, int)> fill)
{
    if (sampleRate <= 0 || channels <= 0 || !fill)
        return nullptr;
    std::shared_ptr<Backend> b = backend();
    return b->pull(b, sampleRate, channels, std::move(fill));
}

} // namespace platform
