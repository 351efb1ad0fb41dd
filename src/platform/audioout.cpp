#include "platform/audioout.h"

#include <portaudio.h>
#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<bool> g_forceSilent{false};
}

// ALSA reports every missing card on stderr while PortAudio probes; that is no error of ours.
PaError quietPaInitialize()
{
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0)
        dup2(null, 2);
    const PaError e = Pa_Initialize();
    if (saved >= 0 && null >= 0) {
        std::fflush(stderr);
        dup2(saved, 2);
    }
    if (null >= 0)
        close(null);
    if (saved >= 0)
        close(saved);
    return e;
}

struct AudioOut::Impl {
    struct Voice {
        std::vector<float> samples;
        size_t pos = 0;
        bool finished = false;   // all samples handed to the device
        double lastDacTime = 0;  // stream time at which the last sample is heard
        bool cancelled = false;
    };

    std::mutex mutex;
    std::condition_variable cv;
    std::list<std::shared_ptr<Voice>> voices;
    PaStream* stream = nullptr;
    int rate = 0;
    bool initialised = false;
    bool device = false;

    void open()
    {
        if (initialised)
            return;
        initialised = true;
        if (g_forceSilent)
            return;
        if (quietPaInitialize() != paNoError)
            return;
        const PaDeviceIndex dev = Pa_GetDefaultOutputDevice();
        if (dev == paNoDevice) {
            Pa_Terminate();
            return;
        }
        const PaDeviceInfo* info = Pa_GetDeviceInfo(dev);
        PaStreamParameters out{};
        out.device = dev;
        out.channelCount = 1;
        out.sampleFormat = paFloat32;
        out.suggestedLatency = info ? info->defaultLowOutputLatency : 0.02;
        rate = info && info->defaultSampleRate > 0 ? int(info->defaultSampleRate) : 48000;
        if (Pa_OpenStream(&stream, nullptr, &out, rate, paFramesPerBufferUnspecified, paNoFlag, &Impl::callback,
                          this) != paNoError ||
            Pa_StartStream(stream) != paNoError) {
            if (stream)
                Pa_CloseStream(stream);
            stream = nullptr;
            Pa_Terminate();
            return;
        }
        device = true;
    }

    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        PaStreamCallbackFlags, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        float* outp = static_cast<float*>(output);
        std::fill(outp, outp + frames, 0.0f);
        bool any = false;
        {
            std::unique_lock<std::mutex> lock(self->mutex, std::try_to_lock);
            if (!lock.owns_lock())
                return paContinue; // a moment of silence rather than a blocked audio thread
            for (auto& v : self->voices) {
                if (v->finished)
                    continue;
                const size_t n = std::min<size_t>(frames, v->samples.size() - v->pos);
                for (size_t i = 0; i < n; ++i)
                    outp[i] += v->samples[v->pos + i];
                v->pos += n;
                if (v->pos >= v->samples.size() || v->cancelled) {
                    v->finished = true;
                    v->lastDacTime = time->outputBufferDacTime + double(n) / self->rate;
                    any = true;
                }
            }
        }
        for (unsigned long i = 0; i < frames; ++i)
            outp[i] = std::clamp(outp[i], -1.0f, 1.0f);
        if (any)
            self->cv.notify_all();
        return paContinue;
    }
};

AudioOut& AudioOut::instance()
{
    static AudioOut a;
    return a;
}

AudioOut::AudioOut() : d(std::make_unique<Impl>()) {}

AudioOut::~AudioOut()
{
    if (d->stream) {
        Pa_AbortStream(d->stream);
        Pa_CloseStream(d->stream);
        Pa_Terminate();
    }
}

void AudioOut::forceSilent(bool silent) { g_forceSilent = silent; }

bool AudioOut::hasDevice()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->open();
    return d->device;
}

static std::vector<float> toRate(const std::vector<float>& in, int from, int to)
{
    if (from == to || in.empty())
        return in;
    std::vector<float> out(size_t(double(in.size()) * to / from) + 16);
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = long(in.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = double(to) / from;
    if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0)
        return {};
    out.resize(size_t(data.output_frames_gen));
    return out;
}

void AudioOut::playAndWait(const std::vector<float>& samples, int sampleRate, const std::atomic<bool>* cancel)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    bool device;
    int rate;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->open();
        device = d->device;
        rate = d->rate;
    }
    if (samples.empty() || sampleRate <= 0)
        return;
    if (!device) {
        // Silent sink: the time the audio would take, in small steps to notice a cancel.
        const auto until = start + std::chrono::microseconds(static_cast<long long>(1e6 * double(samples.size()) / sampleRate));
        while (clock::now() < until) {
            if (cancel && *cancel)
                return;
            std::this_thread::sleep_for(std::min<clock::duration>(until - clock::now(), std::chrono::milliseconds(20)));
        }
        return;
    }
    auto v = std::make_shared<Impl::Voice>();
    v->samples = toRate(samples, sampleRate, rate);
    // A stream that stops calling back (a device gone) must not hold the caller for ever.
    const auto giveUp = start + std::chrono::milliseconds(2000 + long(1000.0 * double(samples.size()) / sampleRate));
    std::unique_lock<std::mutex> lock(d->mutex);
    d->voices.push_back(v);
    while (!v->finished) {
        d->cv.wait_for(lock, std::chrono::milliseconds(20));
        if (cancel && *cancel)
            v->cancelled = true;
        if (clock::now() > giveUp) {
            d->voices.remove(v);
            return;
        }
    }
    d->voices.remove(v);
    const double wait = v->lastDacTime - Pa_GetStreamTime(d->stream);
    lock.unlock();
    if (wait > 0 && wait < 2.0 && !(cancel && *cancel))
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(wait * 1e6)));
    // A device that takes samples faster than it plays them (a null sink) must not make the
    // song race: never back before the audio's own length has passed.
    const auto least = start + std::chrono::microseconds(static_cast<long long>(1e6 * double(samples.size()) / sampleRate));
    while (clock::now() < least && !(cancel && *cancel))
        std::this_thread::sleep_for(std::min<clock::duration>(least - clock::now(), std::chrono::milliseconds(20)));
}

} // namespace platform
