#include "platform/audioout.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::atomic<AudioOut::Route> g_preferred{AudioOut::Route::Server};

enum class Played { Whole, Cancelled, Lost };

// How long past a sound's own length a wait may go before the output counts as stuck: a
// server that never answers a drain must not hold the song.
constexpr auto kDrainMargin = milliseconds(500);
constexpr auto kConnectTimeout = milliseconds(3000);
constexpr int kIdleStreams = 4;

Clock::duration lengthOf(size_t frames, int rate)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames) / rate));
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

} // namespace

struct AudioOut::Backend {
    virtual ~Backend() = default;
    virtual AudioOut::Route route() const = 0;
    virtual bool alive() const = 0;
    virtual Played play(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel) = 0;
    virtual std::unique_ptr<AudioOut::Pull> pull(const std::shared_ptr<Backend>& self, int rate, int channels,
                                                 std::function<void(float*, int)> fill) = 0;
};

namespace {

// ---- Silent sink --------------------------------------------------------------------------

class SilentBackend : public AudioOut::Backend {
public:
    AudioOut::Route route() const override { return AudioOut::Route::Silent; }
    bool alive() const override { return true; }
    Played play(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel) override
    {
        const auto until = Clock::now() + lengthOf(samples.size(), rate);
        while (Clock::now() < until) {
            if (cancelled(cancel))
                return Played::Cancelled;
            std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), milliseconds(10)));
        }
        return Played::Whole;
    }
    std::unique_ptr<AudioOut::Pull> pull(const std::shared_ptr<Backend>&, int, int,
                                         std::function<void(float*, int)>) override
    {
        return nullptr;
    }
};

// ---- The sound server ---------------------------------------------------------------------
//
// One threaded main loop and one context. Callbacks run on the loop's thread with its lock
// held; they only set flags and wake the waiters, who wait on a condition variable of ours
// (with deadlines, which the loop's own wait lacks) and never hold our mutex while taking the
// loop's lock.

class PulseBackend : public AudioOut::Backend, public std::enable_shared_from_this<PulseBackend> {
public:
    struct Stream {
        PulseBackend* owner = nullptr;
        pa_stream* s = nullptr;
        int rate = 0;
        std::atomic<bool> failed{false};
        std::atomic<bool> ready{false};
        std::function<void(float*, int)> fill; // pull streams only
        int channels = 1;
    };

    static std::shared_ptr<PulseBackend> connect()
    {
        auto b = std::shared_ptr<PulseBackend>(new PulseBackend);
        if (!b->start())
            return nullptr;
        return b;
    }

    ~PulseBackend() override
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        for (Stream* st : m_idle)
            destroyLocked(st);
        m_idle.clear();
        if (m_ctx) {
            pa_context_set_state_callback(m_ctx, nullptr, nullptr);
            pa_context_disconnect(m_ctx);
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        if (m_ctx)
            pa_context_unref(m_ctx);
        pa_threaded_mainloop_free(m_loop);
    }

    AudioOut::Route route() const override { return AudioOut::Route::Server; }
    bool alive() const override { return !m_dead; }

    Played play(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel) override
    {
        const auto leadIn = milliseconds(m_leadIn ? 8 : 0);
        const auto deadline = Clock::now() + lengthOf(samples.size(), rate) + leadIn + kDrainMargin;
        Stream* st = acquire(rate, deadline);
        if (!st)
            return Played::Lost;

        // The sound goes to the server whole, into its default buffer, so that its prebuffering
        // keeps playback from starting before it has it all; the drain starts it and tells when
        // the last sample has been heard. Only a sound longer than that buffer is written in
        // parts, as the server makes room.
        std::vector<float> padded;
        const std::vector<float>* sound = &samples;
        if (m_leadIn) {
            padded.assign(size_t(rate) * size_t(leadIn.count()) / 1000, 0.0f);
            padded.insert(padded.end(), samples.begin(), samples.end());
            sound = &padded;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(sound->data());
        size_t left = sound->size() * sizeof(float);
        DrainWait drained{this};
        pa_operation* drain = nullptr;
        bool lost = false;
        while (!drain && !lost) {
            pa_threaded_mainloop_lock(m_loop);
            const size_t room = st->failed || m_dead ? size_t(-1) : pa_stream_writable_size(st->s);
            size_t n = 0;
            if (room == size_t(-1)) {
                lost = true;
            } else {
                n = std::min(left, room);
                n -= n % sizeof(float);
                if (n > 0 && pa_stream_write(st->s, bytes, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    lost = true;
                bytes += n;
                left -= n;
                if (!lost && left == 0) {
                    drain = pa_stream_drain(st->s, &PulseBackend::drainDone, &drained);
                    lost = !drain;
                }
            }
            pa_threaded_mainloop_unlock(m_loop);
            if (drain || lost)
                break;
            if (!waitUntil(st, deadline, cancel, [&] { return pa_stream_writable_size(st->s) > 0; }, true))
                lost = true;
        }
        if (drain && !waitUntil(st, deadline, cancel, [&] { return drained.state.load() != 0; }, false))
            lost = true;
        if (drained.state.load() < 0)
            lost = true;
        const bool wasCancelled = lost && cancelled(cancel);

        pa_threaded_mainloop_lock(m_loop);
        if (drain) {
            // Gone by now unless we stop waiting early; then its reply must find no one.
            if (pa_operation_get_state(drain) == PA_OPERATION_RUNNING)
                pa_operation_cancel(drain);
            pa_operation_unref(drain);
        }
        const bool usable = !st->failed && !m_dead && pa_stream_get_state(st->s) == PA_STREAM_READY;
        if (wasCancelled && usable) {
            if (pa_operation* o = pa_stream_flush(st->s, nullptr, nullptr))
                pa_operation_unref(o);
        }
        // A stream whose drain never came back is not trusted with the next sound.
        if (usable && (!lost || wasCancelled))
            release(st);
        else
            destroyLocked(st);
        pa_threaded_mainloop_unlock(m_loop);
        if (wasCancelled)
            return Played::Cancelled;
        return lost ? Played::Lost : Played::Whole;
    }

    class PulsePull : public AudioOut::Pull {
    public:
        PulsePull(std::shared_ptr<PulseBackend> b, Stream* st) : m_b(std::move(b)), m_st(st) {}
        ~PulsePull() override
        {
            pa_threaded_mainloop_lock(m_b->m_loop);
            m_b->destroyLocked(m_st);
            pa_threaded_mainloop_unlock(m_b->m_loop);
        }
        bool alive() const override { return m_b->alive() && !m_st->failed; }

    private:
        std::shared_ptr<PulseBackend> m_b;
        Stream* m_st;
    };

    std::unique_ptr<AudioOut::Pull> pull(const std::shared_ptr<Backend>&, int rate, int channels,
                                         std::function<void(float*, int)> fill) override
    {
        auto* st = new Stream;
        st->owner = this;
        st->rate = rate;
        st->channels = channels;
        st->fill = std::move(fill);
        // Made as it goes, so a short buffer: a note sounds soon after it is asked for.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, uint32_t(rate), uint8_t(channels)};
        attr.tlength = uint32_t(pa_usec_to_bytes(40 * 1000, &sampleSpec));
        pa_threaded_mainloop_lock(m_loop);
        const bool ok = openLocked(st, "Notes", &attr, PA_STREAM_ADJUST_LATENCY);
        pa_threaded_mainloop_unlock(m_loop);
        if (!ok || !waitReady(st, Clock::now() + kConnectTimeout)) {
            pa_threaded_mainloop_lock(m_loop);
            destroyLocked(st);
            pa_threaded_mainloop_unlock(m_loop);
            return nullptr;
        }
        return std::make_unique<PulsePull>(shared_from_this(), st);
    }

private:
    PulseBackend() = default;

    bool start()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return false;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Velmora");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        m_ctx = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Velmora", props);
        pa_proplist_free(props);
        if (!m_ctx)
            return false;
        pa_context_set_state_callback(m_ctx, &PulseBackend::contextState, this);
        // No server answering is the sign to go to ALSA; never start one of our own.
        if (pa_context_connect(m_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait_until(lock, Clock::now() + kConnectTimeout, [&] { return m_ctxReady || m_dead; });
            if (!m_ctxReady || m_dead)
                return false;
        }
        // PipeWire's server drops up to a graph cycle from the head of a stream that starts
        // again, which would cut every syllable's onset: there the sound gets a few
        // milliseconds of silence in front of it to lose instead.
        pa_threaded_mainloop_lock(m_loop);
        pa_operation* o = pa_context_get_server_info(m_ctx, &PulseBackend::serverInfo, this);
        pa_threaded_mainloop_unlock(m_loop);
        if (o) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait_until(lock, Clock::now() + kConnectTimeout, [&] { return m_infoDone || m_dead; });
            lock.unlock();
            pa_threaded_mainloop_lock(m_loop);
            if (pa_operation_get_state(o) == PA_OPERATION_RUNNING)
                pa_operation_cancel(o);
            pa_operation_unref(o);
            pa_threaded_mainloop_unlock(m_loop);
        }
        return !m_dead;
    }

    static void serverInfo(pa_context*, const pa_server_info* info, void* user)
    {
        auto* self = static_cast<PulseBackend*>(user);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_leadIn = info && info->server_name && std::strstr(info->server_name, "PipeWire");
            self->m_infoDone = true;
        }
        self->m_cv.notify_all();
    }

    static void contextState(pa_context* c, void* user)
    {
        auto* self = static_cast<PulseBackend*>(user);
        const pa_context_state_t s = pa_context_get_state(c);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            if (s == PA_CONTEXT_READY)
                self->m_ctxReady = true;
            else if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED)
                self->m_dead = true;
        }
        self->m_cv.notify_all();
    }

    static void streamState(pa_stream* s, void* user)
    {
        auto* st = static_cast<Stream*>(user);
        const pa_stream_state_t state = pa_stream_get_state(s);
        {
            std::lock_guard<std::mutex> lock(st->owner->m_mutex);
            if (state == PA_STREAM_READY)
                st->ready = true;
            else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
                st->failed = true;
        }
        st->owner->m_cv.notify_all();
    }

    static void streamWake(pa_stream*, size_t, void* user)
    {
        auto* st = static_cast<Stream*>(user);
        { std::lock_guard<std::mutex> lock(st->owner->m_mutex); }
        st->owner->m_cv.notify_all();
    }

    static void pullWrite(pa_stream* s, size_t nbytes, void* user)
    {
        auto* st = static_cast<Stream*>(user);
        const size_t frame = sizeof(float) * size_t(st->channels);
        while (nbytes >= frame) {
            void* buf = nullptr;
            size_t n = nbytes;
            if (pa_stream_begin_write(s, &buf, &n) < 0 || !buf || n < frame)
                return;
            n -= n % frame;
            const int frames = int(n / frame);
            std::fill_n(static_cast<float*>(buf), size_t(frames) * size_t(st->channels), 0.0f);
            st->fill(static_cast<float*>(buf), frames);
            if (pa_stream_write(s, buf, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            nbytes -= n;
        }
    }

    struct DrainWait {
        PulseBackend* owner;
        std::atomic<int> state{0}; // 1 heard, -1 failed
    };

    static void drainDone(pa_stream*, int success, void* user)
    {
        auto* w = static_cast<DrainWait*>(user);
        {
            std::lock_guard<std::mutex> lock(w->owner->m_mutex);
            w->state = success ? 1 : -1;
        }
        w->owner->m_cv.notify_all();
    }

    bool openLocked(Stream* st, const char* name, const pa_buffer_attr* attr, pa_stream_flags_t flags)
    {
        const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, uint32_t(st->rate), uint8_t(st->channels)};
        st->s = pa_stream_new(m_ctx, name, &sampleSpec, nullptr);
        if (!st->s)
            return false;
        pa_stream_set_state_callback(st->s, &PulseBackend::streamState, st);
        if (st->fill)
            pa_stream_set_write_callback(st->s, &PulseBackend::pullWrite, st);
        else
            pa_stream_set_write_callback(st->s, &PulseBackend::streamWake, st);
        return pa_stream_connect_playback(st->s, nullptr, attr, flags, nullptr, nullptr) >= 0;
    }

    void destroyLocked(Stream* st)
    {
        if (st->s) {
            pa_stream_set_state_callback(st->s, nullptr, nullptr);
            pa_stream_set_write_callback(st->s, nullptr, nullptr);
            if (pa_stream_get_state(st->s) == PA_STREAM_READY || pa_stream_get_state(st->s) == PA_STREAM_CREATING)
                pa_stream_disconnect(st->s);
            pa_stream_unref(st->s);
        }
        delete st;
    }

    bool waitReady(Stream* st, Clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_until(lock, deadline, [&] { return st->ready || st->failed || m_dead; });
        return st->ready && !st->failed && !m_dead;
    }

    // A stream for a sound at this rate: an idle one, or a new one.
    Stream* acquire(int rate, Clock::time_point deadline)
    {
        pa_threaded_mainloop_lock(m_loop);
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if ((*it)->rate == rate) {
                Stream* st = *it;
                m_idle.erase(it);
                pa_threaded_mainloop_unlock(m_loop);
                return st;
            }
        }
        auto* st = new Stream;
        st->owner = this;
        st->rate = rate;
        const bool ok = !m_dead && openLocked(st, "Voice", nullptr, PA_STREAM_NOFLAGS);
        pa_threaded_mainloop_unlock(m_loop);
        if (!ok || !waitReady(st, std::min(deadline, Clock::now() + kConnectTimeout))) {
            pa_threaded_mainloop_lock(m_loop);
            destroyLocked(st);
            pa_threaded_mainloop_unlock(m_loop);
            return nullptr;
        }
        return st;
    }

    void release(Stream* st)
    {
        if (int(m_idle.size()) >= kIdleStreams) {
            destroyLocked(m_idle.front());
            m_idle.erase(m_idle.begin());
        }
        m_idle.push_back(st);
    }

    // Waits (without the loop's lock) until `done`, checked under the loop's lock when
    // `needsLock`, the stream fails, the output goes away, a cancel or the deadline.
    template <class Pred>
    bool waitUntil(Stream* st, Clock::time_point deadline, const std::atomic<bool>* cancel, Pred done, bool needsLock)
    {
        for (;;) {
            bool ok;
            if (needsLock) {
                pa_threaded_mainloop_lock(m_loop);
                ok = done();
                pa_threaded_mainloop_unlock(m_loop);
            } else {
                ok = done();
            }
            if (ok)
                return true;
            if (st->failed || m_dead || cancelled(cancel) || Clock::now() >= deadline)
                return false;
            std::unique_lock<std::mutex> lock(m_mutex);
            // A cancel is an atomic of the caller's: look at it now and then.
            m_cv.wait_until(lock, std::min(deadline, Clock::now() + milliseconds(5)));
        }
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_ctx = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ctxReady = false;
    bool m_infoDone = false;
    std::atomic<bool> m_leadIn{false};
    std::atomic<bool> m_dead{false};
    std::vector<Stream*> m_idle; // under the loop's lock
};


// ---- ALSA, where no server answers ---------------------------------------------------------

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaBackend : public AudioOut::Backend {
public:
    static std::shared_ptr<AlsaBackend> open()
    {
        // ALSA names on stderr every card and plugin it cannot find; none of that is ours.
        static std::once_flag once;
        std::call_once(once, [] { snd_lib_error_set_handler(&quietAlsa); });
        snd_pcm_t* h = nullptr;
        if (snd_pcm_open(&h, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return nullptr;
        snd_pcm_close(h);
        return std::make_shared<AlsaBackend>();
    }

    ~AlsaBackend() override
    {
        for (const Pcm& p : m_idle)
            snd_pcm_close(p.h);
    }

    AudioOut::Route route() const override { return AudioOut::Route::Alsa; }
    bool alive() const override { return !m_dead; }

    Played play(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel) override
    {
        const auto deadline = Clock::now() + lengthOf(samples.size(), rate) + kDrainMargin;
        snd_pcm_t* h = acquire(rate);
        if (!h)
            return Played::Lost;
        Played result = Played::Whole;
        const float* p = samples.data();
        snd_pcm_uframes_t left = samples.size();
        while (left > 0 && result == Played::Whole) {
            snd_pcm_sframes_t n = snd_pcm_writei(h, p, left);
            if (n == -EAGAIN) {
                snd_pcm_wait(h, 10);
            } else if (n < 0) {
                if (snd_pcm_recover(h, int(n), 1) < 0)
                    result = Played::Lost;
            } else {
                p += n;
                left -= snd_pcm_uframes_t(n);
            }
            if (cancelled(cancel))
                result = Played::Cancelled;
            else if (Clock::now() >= deadline)
                result = Played::Lost;
        }
        // The drain, in non-blocking mode so that it keeps a deadline: it starts a sound
        // shorter than the buffer, and the state leaves DRAINING once all has been played.
        if (result == Played::Whole) {
            const int r = snd_pcm_drain(h);
            if (r < 0 && r != -EAGAIN)
                result = Played::Lost;
        }
        while (result == Played::Whole && snd_pcm_state(h) == SND_PCM_STATE_DRAINING) {
            if (cancelled(cancel))
                result = Played::Cancelled;
            else if (Clock::now() >= deadline)
                result = Played::Lost;
            else
                std::this_thread::sleep_for(milliseconds(1));
        }
        snd_pcm_drop(h);
        if (result == Played::Lost) {
            snd_pcm_close(h);
        } else {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (int(m_idle.size()) >= kIdleStreams) {
                snd_pcm_close(m_idle.front().h);
                m_idle.erase(m_idle.begin());
            }
            m_idle.push_back({h, rate});
        }
        return result;
    }

    class AlsaPull : public AudioOut::Pull {
    public:
        AlsaPull(snd_pcm_t* h, int channels, std::function<void(float*, int)> fill)
            : m_h(h), m_channels(channels), m_fill(std::move(fill))
        {
            m_thread = std::thread([this] { run(); });
        }
        ~AlsaPull() override
        {
            m_stop = true;
            m_thread.join();
            snd_pcm_close(m_h);
        }
        bool alive() const override { return !m_failed; }

    private:
        void run()
        {
            snd_pcm_uframes_t buffer = 0, period = 0;
            if (snd_pcm_get_params(m_h, &buffer, &period) < 0 || period == 0)
                period = 256;
            std::vector<float> buf(size_t(period) * size_t(m_channels));
            size_t have = 0, at = 0; // frames made and frames written of them
            while (!m_stop) {
                if (at == have) {
                    std::fill(buf.begin(), buf.end(), 0.0f);
                    m_fill(buf.data(), int(period));
                    have = period;
                    at = 0;
                }
                const snd_pcm_sframes_t n = snd_pcm_writei(m_h, buf.data() + at * size_t(m_channels), have - at);
                if (n == -EAGAIN) {
                    snd_pcm_wait(m_h, 20);
                } else if (n < 0) {
                    if (snd_pcm_recover(m_h, int(n), 1) < 0) {
                        m_failed = true;
                        return;
                    }
                } else {
                    at += size_t(n);
                }
            }
        }

        snd_pcm_t* m_h;
        int m_channels;
        std::function<void(float*, int)> m_fill;
        std::atomic<bool> m_stop{false};
        std::atomic<bool> m_failed{false};
        std::thread m_thread;
    };

    std::unique_ptr<AudioOut::Pull> pull(const std::shared_ptr<Backend>&, int rate, int channels,
                                         std::function<void(float*, int)> fill) override
    {
        snd_pcm_t* h = openPcm(rate, channels, 40000);
        if (!h)
            return nullptr;
        return std::make_unique<AlsaPull>(h, channels, std::move(fill));
    }

private:
    struct Pcm {
        snd_pcm_t* h;
        int rate;
    };

    static snd_pcm_t* openPcm(int rate, int channels, unsigned latencyUs)
    {
        snd_pcm_t* h = nullptr;
        if (snd_pcm_open(&h, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return nullptr;
        if (snd_pcm_set_params(h, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                               unsigned(rate), 1, latencyUs) < 0) {
            snd_pcm_close(h);
            return nullptr;
        }
        return h;
    }

    snd_pcm_t* acquire(int rate)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
                if (it->rate == rate) {
                    snd_pcm_t* h = it->h;
                    m_idle.erase(it);
                    if (snd_pcm_prepare(h) == 0)
                        return h;
                    snd_pcm_close(h);
                    break;
                }
            }
        }
        snd_pcm_t* h = openPcm(rate, 1, 60000);
        if (!h)
            m_dead = true; // the device went away: look for an output again
        return h;
    }

    std::mutex m_mutex;
    std::vector<Pcm> m_idle;
    std::atomic<bool> m_dead{false};
};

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

} // namespace

AudioOut& AudioOut::instance()
{
    static auto* a = new AudioOut;
    return *a;
}

void AudioOut::forceSilent(bool silent) { g_preferred = silent ? Route::Silent : Route::Server; }

void AudioOut::preferRoute(Route route) { g_preferred = route; }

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
    if (preferred == Route::Server)
        o.current = PulseBackend::connect();
    if (!o.current && preferred != Route::Silent)
        o.current = AlsaBackend::open();
    if (!o.current)
        o.current = std::make_shared<SilentBackend>();
    return o.current;
}

AudioOut::Route AudioOut::route() { return backend()->route(); }

bool AudioOut::playAndWait(const std::vector<float>& samples, int sampleRate, const std::atomic<bool>* cancel)
{
    if (samples.empty() || sampleRate <= 0)
        return true;
    return backend()->play(samples, sampleRate, cancel) == Played::Whole;
}

std::unique_ptr<AudioOut::Pull> AudioOut::openPull(int sampleRate, int channels, std::function<void(float*, int)> fill)
{
    if (sampleRate <= 0 || channels <= 0 || !fill)
        return nullptr;
    std::shared_ptr<Backend> b = backend();
    return b->pull(b, sampleRate, channels, std::move(fill));
}

} // namespace platform
