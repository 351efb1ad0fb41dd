#include "platform/audiooutputs.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace platform::audio {

namespace {

using std::chrono::milliseconds;

// Idle streams go back to the server after this long, so that a silent program keeps no
// stream running on the sink; one voice stream is corked instead, and kept.
constexpr auto kIdleClose = kRestAfter;

// What a voice stream asks of the server: little played ahead, so that a sound written now is
// heard soon and its end is heard soon after the server has it all.
constexpr pa_usec_t kVoiceLatencyUs = 30 * 1000;

// Silence ahead of a stream's first sound where the server drops the head of a stream that
// starts (again).
constexpr int kLeadInMs = 8;

// A caller waits for one sound before it hands in the next (a song, syllable after syllable).
// Its sound is handed back this long before the server takes the last of it, and the next,
// where it comes while the server has at least kFollowMs of the one before still to take (a
// cycle it takes at once and a little more), is written right behind it: nothing but the two
// sounds in between. (PipeWire's server takes a stream a cycle at a time and plays silence in a
// cycle where it has less than one.)
constexpr int kHandOffMs = 30;
constexpr int kFollowMs = 10;

// A sink whose latency is longer than this may have rendered that much silence ahead.
constexpr pa_usec_t kFarAheadUs = 100 * 1000;

// Where a stream is opened ahead of any sound, a sink that idles far ahead is brought back to
// this far ahead of now: time for the server to take two requests in turn (see prime()).
constexpr auto kCatchUp = milliseconds(100);

// ---- The sound server ---------------------------------------------------------------------
//
// One threaded main loop and one context. Callbacks run on the loop's thread with its lock
// held; they only set flags and wake the waiters, who wait on a condition variable of ours
// (with deadlines, which the loop's own wait lacks) and never hold our mutex while taking the
// loop's lock.
//
// A voice stream never prebuffers: while it has nothing it plays silence, its read index
// moving on, so the server never sees it start again after an underrun. (A server that
// rewinds restarts an underrun stream by rewinding and flushing what it had rendered, which
// loses the tail of one sound and the head of the next, and answers a drain late or never.)
// A sound that comes while the one before is still being taken is written whole right behind
// that one's last sample, so that nothing lies between them; one that comes after silence is
// written whole at the read index, right after what the server has already taken (never
// where the server has taken silence already: a sink that rewinds would rewind into what it
// played). The call returns shortly before the server takes the last sample (kHandOffMs), for
// the next to follow in time; by the server's own counters. What is still to be heard then is
// waited for at exit, and a cancel drops it with the rest.
//
// A sink's latency is the least its streams ask, and a sink that idled at a long one (a null
// sink's is two seconds) has rendered that far ahead: a stream that comes then is heard only
// after that silence, which a sink that lowers its latency does not take back. So one voice
// stream rests corked rather than closed, and keeps the latency asked for as long as the
// output lives; its next sound is heard as soon as a running stream's. Opened ahead of any
// sound (as the window opens) on a sink that idles far ahead, it first takes back what the
// sink rendered ahead but a moment (prime()), which the sink's lower latency alone would not.
//
// Where no stream of ours holds the sink down yet and it runs far ahead, the first sound goes
// on a stream that asks the sink's own latency: the sink then takes back what it rendered
// ahead and plays the sound at once (where it can rewind). Such a stream is closed after its
// sound, which was written that far ahead of the next, and a voice stream of the usual
// latency opened for what follows.

class PulseBackend : public AudioOut::Backend, public std::enable_shared_from_this<PulseBackend> {
public:
    struct Stream {
        PulseBackend* owner = nullptr;
        pa_stream* s = nullptr;
        int rate = 0;
        std::atomic<bool> failed{false};
        std::atomic<bool> ready{false};
        bool oneShot = false; // at the sink's own latency, for one sound
        std::function<void(float*, int)> fill; // pull streams only
        int channels = 1;
        Clock::time_point idleSince{};
        // Under the loop's lock: corked (voice streams after a while idle, pull streams after
        // a while of silence), and for pull streams the silence to write ahead of the first
        // sound after that.
        QuietCount quiet;
        bool resting = false;
        int lead = 0;
        // A voice stream's last sound, handed back before the server took all of it, with
        // nothing written behind it yet: where it ends, and by when the server takes that.
        bool open = false;
        int64_t end = 0;
        Clock::time_point takenBy{};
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
        if (m_idleTimer)
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_idleTimer);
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
        auto deadline = Clock::now() + lengthOf(samples.size(), rate) + milliseconds(kLeadInMs) + kDrainMargin;
        Stream* st = acquire(rate, deadline, true);
        if (!st)
            return Played::Lost;
        // Right behind the sound before, where it was handed back early and the server will
        // not have taken all of it before this one is in; else, once it has all been heard,
        // at the read index as after any silence.
        bool behind = false;
        if (st->open) {
            st->open = false;
            behind = Clock::now() + milliseconds(kFollowMs) <= st->takenBy;
            if (!behind) {
                int64_t end = st->end;
                const Waited w = waitEnd(st, end, Clock::duration::zero(), deadline, deadline, cancel);
                if (w != Waited::Done)
                    return finish(st, w == Waited::Cancelled ? Played::Cancelled : Played::Lost);
            }
        }
        // A stream with no silence written ahead of its sound ends its underrun on the sound.
        const auto leadIn = milliseconds(!behind && (m_leadIn || st->oneShot) ? kLeadInMs : 0);
        const auto length = lengthOf(samples.size(), rate) + leadIn;

        std::vector<float> padded;
        const std::vector<float>* sound = &samples;
        if (leadIn.count() > 0) {
            padded.assign(size_t(rate) * size_t(leadIn.count()) / 1000, 0.0f);
            padded.insert(padded.end(), samples.begin(), samples.end());
            sound = &padded;
        }
        if (!write(st, *sound, deadline, cancel, behind))
            return finish(st, cancelled(cancel) ? Played::Cancelled : Played::Lost);

        // A sound on a stream of its own is heard to its end before the stream goes; one on a
        // voice stream is handed back shortly before the server takes its last sample, for
        // the next to be written behind it.
        int64_t end = -1;
        Timing t;
        const auto latest = Clock::now() + length + kDrainMargin + std::chrono::seconds(3);
        const Waited w = waitEnd(st, end, st->oneShot ? Clock::duration::zero() : milliseconds(kHandOffMs), deadline,
                                 latest, cancel, &t);
        if (w != Waited::Done)
            return finish(st, w == Waited::Cancelled ? Played::Cancelled : Played::Lost);
        return finish(st, Played::Whole, end, t.at + t.queued(end));
    }

    void waitHeard() override
    {
        for (;;) {
            pa_threaded_mainloop_lock(m_loop);
            const auto it = std::find_if(m_idle.begin(), m_idle.end(), [](const Stream* st) { return st->open; });
            Stream* st = it != m_idle.end() ? *it : nullptr;
            if (st)
                m_idle.erase(it);
            pa_threaded_mainloop_unlock(m_loop);
            if (!st)
                return;
            st->open = false;
            int64_t end = st->end;
            auto deadline = Clock::now() + milliseconds(kHandOffMs) + kDrainMargin;
            const Waited w = waitEnd(st, end, Clock::duration::zero(), deadline, deadline, nullptr);
            pa_threaded_mainloop_lock(m_loop);
            if (w == Waited::Done)
                release(st);
            else
                destroyLocked(st);
            pa_threaded_mainloop_unlock(m_loop);
        }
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
        void wake() override
        {
            pa_threaded_mainloop_lock(m_b->m_loop);
            if (m_st->resting && !m_st->failed && !m_b->m_dead) {
                m_st->resting = false;
                m_st->quiet.reset();
                // A stream that starts again may lose its first milliseconds (PipeWire drops
                // up to a graph cycle; a rewinding sink takes back into the last it rendered).
                m_st->lead = m_st->rate * kLeadInMs / 1000;
                // What it held is silence; the new sound goes in at once.
                m_b->operate(pa_stream_flush(m_st->s, nullptr, nullptr));
                m_b->operate(pa_stream_cork(m_st->s, 0, nullptr, nullptr));
            }
            pa_threaded_mainloop_unlock(m_b->m_loop);
        }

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
        const pa_buffer_attr attr = bufferAttr(*st, 40 * 1000, uint32_t(-1));
        pa_threaded_mainloop_lock(m_loop);
        const bool ok = openLocked(st, "Notes", &attr);
        pa_threaded_mainloop_unlock(m_loop);
        if (!ok || !waitReady(st, Clock::now() + connectTimeout())) {
            pa_threaded_mainloop_lock(m_loop);
            destroyLocked(st);
            pa_threaded_mainloop_unlock(m_loop);
            return nullptr;
        }
        return std::make_unique<PulsePull>(shared_from_this(), st);
    }

private:
    PulseBackend() = default;

    struct Timing {
        bool ok = false;
        int64_t writeIndex = 0, readIndex = 0;
        pa_usec_t aheadUs = 0; // rendered by the sink, not yet heard
        int rate = 0;
        Clock::time_point at{};
        // How long from `at` until the server has taken the byte at `index`, and until it has
        // been heard.
        Clock::duration queued(int64_t index) const
        {
            return std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(double(index - readIndex) / (sizeof(float) * double(rate))));
        }
        Clock::duration left(int64_t index) const
        {
            return queued(index) + std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(aheadUs));
        }
    };

    struct TimingWait {
        PulseBackend* owner;
        std::atomic<int> state{0}; // 1 answered, -1 failed
        Timing t;
    };

    static pa_buffer_attr bufferAttr(const Stream& st, pa_usec_t latencyUs, uint32_t prebuf)
    {
        const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, uint32_t(st.rate), uint8_t(st.channels)};
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(latencyUs, &sampleSpec));
        attr.prebuf = prebuf;
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        return attr;
    }

    // Writes the sound whole at the stream's read index, or `behind` what was written last;
    // only a sound longer than the stream's whole buffer is written in parts, the rest as the
    // server makes room.
    bool write(Stream* st, const std::vector<float>& sound, Clock::time_point deadline, const std::atomic<bool>* cancel,
               bool behind)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(sound.data());
        size_t left = sound.size() * sizeof(float);
        bool first = true;
        while (left > 0) {
            pa_threaded_mainloop_lock(m_loop);
            bool lost = st->failed || m_dead;
            size_t n = 0;
            if (!lost) {
                const pa_buffer_attr* attr = pa_stream_get_buffer_attr(st->s);
                const size_t room = first ? (attr ? size_t(attr->maxlength) - size_t(attr->tlength) : left)
                                          : pa_stream_writable_size(st->s);
                if (room == size_t(-1)) {
                    lost = true;
                } else {
                    n = std::min(left, room);
                    n -= n % sizeof(float);
                    if (n > 0 && pa_stream_write(st->s, bytes, n, nullptr, 0,
                                                 first && !behind ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE) < 0)
                        lost = true;
                }
            }
            if (n > 0)
                first = false;
            bytes += n;
            left -= n;
            pa_threaded_mainloop_unlock(m_loop);
            if (lost)
                return false;
            if (left > 0 && !waitUntil(st, deadline, cancel, [&] { return pa_stream_writable_size(st->s) > 0; }, true))
                return false;
        }
        return true;
    }

    // An operation waited for: done by now unless we stopped waiting early, and then its reply
    // must find no one.
    void letGo(pa_operation* o)
    {
        pa_threaded_mainloop_lock(m_loop);
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING)
            pa_operation_cancel(o);
        pa_operation_unref(o);
        pa_threaded_mainloop_unlock(m_loop);
    }

    enum class Waited { Done, Cancelled, Lost };

    // Until the server is within `early` of taking the last sample written up to `end` (the
    // write index where -1), or, with `early` zero, until it has taken it and it has been heard.
    // By the server's counters: asked again once the server should be there, until it is. From
    // there only the sink's latency is left, waited out here (an answer asked for after the
    // end would come late under load). A server far ahead (one that had been rendering
    // silence far ahead before we came) moves the deadline with it, up to `latest`.
    Waited waitEnd(Stream* st, int64_t& end, Clock::duration early, Clock::time_point& deadline,
                   Clock::time_point latest, const std::atomic<bool>* cancel, Timing* last = nullptr)
    {
        const auto failed = [&] {
            return cancelled(cancel) ? Waited::Cancelled : Waited::Lost;
        };
        for (;;) {
            const Timing t = timing(st, deadline, cancel);
            if (!t.ok)
                return failed();
            if (last)
                *last = t;
            if (end < 0) {
                end = t.writeIndex;
                deadline = std::min(latest, std::max(deadline, t.at + t.left(end) + kDrainMargin));
            }
            const bool taken = t.readIndex >= end;
            Clock::time_point until;
            if (early > Clock::duration::zero()) {
                if (t.queued(end) <= early)
                    return Waited::Done;
                until = std::max(t.at + t.queued(end) - early, Clock::now() + milliseconds(1));
            } else {
                if (taken && t.left(end) <= milliseconds(1))
                    return Waited::Done;
                until = taken ? t.at + t.left(end) : std::max(t.at + t.queued(end), Clock::now() + milliseconds(1));
            }
            if (!waitUntil(st, std::min(deadline, until), cancel, [] { return false; }, false)
                && (st->failed || m_dead || cancelled(cancel) || Clock::now() >= deadline))
                return failed();
            if (taken && early == Clock::duration::zero())
                return Waited::Done;
        }
    }

    // The stream back to the pool after a sound (or closed), and how the sound went. A sound
    // handed back before its end leaves its `end` and by when the server takes it.
    Played finish(Stream* st, Played how, int64_t end = -1, Clock::time_point takenBy = {})
    {
        const int rate = st->rate;
        pa_threaded_mainloop_lock(m_loop);
        const bool usable = !st->failed && !m_dead && pa_stream_get_state(st->s) == PA_STREAM_READY;
        const bool oneShot = st->oneShot;
        if (how == Played::Cancelled && usable)
            operate(pa_stream_flush(st->s, nullptr, nullptr));
        // A stream that stopped answering is not trusted with the next sound.
        if (usable && how != Played::Lost && !oneShot) {
            st->open = how == Played::Whole && end >= 0;
            st->end = end;
            st->takenBy = takenBy;
            release(st);
        } else {
            destroyLocked(st);
        }
        pa_threaded_mainloop_unlock(m_loop);
        if (oneShot && usable)
            warm(rate);
        return how;
    }

    // The stream's counters, fresh from the server.
    Timing timing(Stream* st, Clock::time_point deadline, const std::atomic<bool>* cancel)
    {
        TimingWait w{this, {}, {}};
        w.t.rate = st->rate;
        pa_threaded_mainloop_lock(m_loop);
        pa_operation* o = st->failed || m_dead ? nullptr : pa_stream_update_timing_info(st->s, &PulseBackend::timingDone, &w);
        pa_threaded_mainloop_unlock(m_loop);
        if (!o)
            return {};
        const bool answered = waitUntil(st, deadline, cancel, [&] { return w.state.load() != 0; }, false);
        letGo(o);
        if (!answered || w.state.load() < 0)
            return {};
        return w.t;
    }

    static void timingDone(pa_stream* s, int success, void* user)
    {
        auto* w = static_cast<TimingWait*>(user);
        const pa_timing_info* ti = success ? pa_stream_get_timing_info(s) : nullptr;
        const bool ok = ti && !ti->write_index_corrupt && !ti->read_index_corrupt;
        {
            std::lock_guard<std::mutex> lock(w->owner->m_mutex);
            if (ok) {
                w->t.ok = true;
                w->t.writeIndex = ti->write_index;
                w->t.readIndex = ti->read_index;
                w->t.aheadUs = ti->sink_usec + ti->transport_usec;
                w->t.at = Clock::now();
            }
            w->state = ok ? 1 : -1;
        }
        w->owner->m_cv.notify_all();
    }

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
            m_cv.wait_until(lock, Clock::now() + connectTimeout(), [&] { return m_ctxReady || m_dead; });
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
            m_cv.wait_until(lock, Clock::now() + connectTimeout(), [&] { return m_infoDone || m_dead; });
            lock.unlock();
            letGo(o);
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
        if (st->resting) // a request from before the cork
            return;
        const size_t frame = sizeof(float) * size_t(st->channels);
        while (nbytes >= frame) {
            void* buf = nullptr;
            size_t n = nbytes;
            if (pa_stream_begin_write(s, &buf, &n) < 0 || !buf || n < frame)
                return;
            n -= n % frame;
            const int frames = int(n / frame);
            auto* f = static_cast<float*>(buf);
            std::fill_n(f, size_t(frames) * size_t(st->channels), 0.0f);
            const int lead = std::min(frames, st->lead);
            st->lead -= lead;
            if (frames > lead)
                st->fill(f + size_t(lead) * size_t(st->channels), frames - lead);
            const bool quiet = st->quiet.add(f, frames, st->channels, st->rate);
            if (pa_stream_write(s, buf, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            nbytes -= n;
            if (quiet) {
                st->resting = true;
                operate(pa_stream_cork(s, 1, nullptr, nullptr));
                return;
            }
        }
    }

    static void operate(pa_operation* o)
    {
        if (o)
            pa_operation_unref(o);
    }

    bool openLocked(Stream* st, const char* name, const pa_buffer_attr* attr)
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
        return pa_stream_connect_playback(st->s, nullptr, attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) >= 0;
    }

    void destroyLocked(Stream* st)
    {
        if (!st->fill)
            --m_voiceStreams;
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

    // A stream for a sound at this rate: an idle one (a running one first), or a new one.
    Stream* acquire(int rate, Clock::time_point deadline, bool forSound = false)
    {
        // The sink as it runs where no stream of ours keeps it.
        const SinkState sink = m_voiceStreams == 0 ? sinkState(deadline) : SinkState{};
        const pa_usec_t sinkUs = forSound ? sink.latency : 0;
        pa_threaded_mainloop_lock(m_loop);
        auto found = m_idle.end();
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it)
            if ((*it)->rate == rate && (found == m_idle.end() || (*found)->resting))
                found = it;
        if (found != m_idle.end()) {
            Stream* st = *found;
            m_idle.erase(found);
            const bool resting = st->resting;
            if (resting) {
                st->resting = false;
                operate(pa_stream_cork(st->s, 0, nullptr, nullptr));
            }
            pa_threaded_mainloop_unlock(m_loop);
            // Running again, it starts as a new stream does.
            if (resting && !prime(st, deadline)) {
                pa_threaded_mainloop_lock(m_loop);
                destroyLocked(st);
                pa_threaded_mainloop_unlock(m_loop);
                return acquire(rate, deadline, forSound);
            }
            return st;
        }
        auto* st = new Stream;
        st->owner = this;
        st->rate = rate;
        ++m_voiceStreams;
        // Half the stream's latency is asked of the sink, less two requests (20 ms each).
        st->oneShot = sinkUs > kFarAheadUs;
        // One opened ahead of any sound, where the sink idles far ahead, brings it back to near
        // now first (see prime()).
        const Clock::time_point catchUpAt = Clock::now() + kCatchUp;
        const pa_usec_t rewindUs
            = !forSound && sink.aheadUntil > catchUpAt
                  ? pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(sink.aheadUntil - catchUpAt).count())
                  : 0;
        const bool catchUp = rewindUs > kFarAheadUs;
        const pa_buffer_attr attr = bufferAttr(*st, st->oneShot ? 2 * sinkUs + 100 * 1000
                                                    : catchUp   ? 2 * rewindUs + 40 * 1000
                                                                : kVoiceLatencyUs,
                                               0);
        const bool ok = !m_dead && openLocked(st, "Voice", &attr);
        pa_threaded_mainloop_unlock(m_loop);
        if (!ok || !waitReady(st, std::min(deadline, Clock::now() + connectTimeout()))
            || (!st->oneShot && !prime(st, deadline, catchUp))) {
            pa_threaded_mainloop_lock(m_loop);
            destroyLocked(st);
            pa_threaded_mainloop_unlock(m_loop);
            return nullptr;
        }
        return st;
    }

    // The latency the default sink runs at, and until when (on our clock) it has rendered;
    // nothing where the server does not say.
    struct SinkState {
        pa_usec_t latency = 0;
        Clock::time_point aheadUntil{};
    };
    SinkState sinkState(Clock::time_point deadline)
    {
        struct Ask {
            PulseBackend* owner;
            std::atomic<bool> done{false};
            SinkState sink;
        } ask{this, {}, {}};
        pa_threaded_mainloop_lock(m_loop);
        pa_operation* o = m_dead ? nullptr
                                 : pa_context_get_sink_info_by_name(
                                       m_ctx, "@DEFAULT_SINK@",
                                       [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                                           auto* a = static_cast<Ask*>(user);
                                           {
                                               std::lock_guard<std::mutex> lock(a->owner->m_mutex);
                                               if (info) {
                                                   a->sink.latency = info->configured_latency;
                                                   a->sink.aheadUntil = Clock::now() + std::chrono::microseconds(info->latency);
                                               }
                                               if (eol)
                                                   a->done = true;
                                           }
                                           a->owner->m_cv.notify_all();
                                       },
                                       &ask);
        pa_threaded_mainloop_unlock(m_loop);
        if (!o)
            return {};
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait_until(lock, std::min(deadline, Clock::now() + connectTimeout()), [&] { return ask.done || m_dead; });
        }
        letGo(o);
        std::lock_guard<std::mutex> lock(m_mutex);
        return ask.done ? ask.sink : SinkState{};
    }

    // A new stream's first data ends its "underrun" since creation, and a server that rewinds
    // answers that by flushing what it had already taken of it: let that fall on a little
    // silence, and wait until the server has had it, before the first sound goes in.
    //
    // A stream opened to `catchUp` asks the sink's latency down to where the sink has rendered
    // silence until, less kCatchUp: that first flush then takes back all the sink had rendered
    // but that much, and its usual latency is asked right behind it, before the sink renders
    // again. (A sink takes back no more than its latency; one asked to lower its latency does
    // not take back what it rendered at the longer one, and would play that silence first.)
    bool prime(Stream* st, Clock::time_point deadline, bool catchUp = false)
    {
        const std::vector<float> silence(size_t(st->rate / 100), 0.0f);
        pa_threaded_mainloop_lock(m_loop);
        bool ok = pa_stream_write(st->s, silence.data(), silence.size() * sizeof(float), nullptr, 0,
                                  PA_SEEK_RELATIVE) >= 0;
        pa_operation* o = nullptr;
        if (ok && catchUp) {
            const pa_buffer_attr attr = bufferAttr(*st, kVoiceLatencyUs, 0);
            o = pa_stream_set_buffer_attr(st->s, &attr, nullptr, nullptr);
            ok = o != nullptr;
        }
        pa_threaded_mainloop_unlock(m_loop);
        if (o) {
            ok = waitUntil(st, deadline, nullptr, [&] { return pa_operation_get_state(o) != PA_OPERATION_RUNNING; }, true);
            letGo(o);
        }
        return ok && timing(st, deadline, nullptr).ok;
    }

    void warm(int rate) override
    {
        if (m_dead || (m_voiceStreams > 0 && !onlyResting(rate)))
            return;
        if (Stream* st = acquire(rate, Clock::now() + connectTimeout())) {
            pa_threaded_mainloop_lock(m_loop);
            release(st);
            pa_threaded_mainloop_unlock(m_loop);
        }
    }

    // Whether every voice stream open is idle and corked, one of them at this rate.
    bool onlyResting(int rate)
    {
        pa_threaded_mainloop_lock(m_loop);
        const bool resting = int(m_idle.size()) == m_voiceStreams
                             && std::all_of(m_idle.begin(), m_idle.end(), [](const Stream* st) { return st->resting; })
                             && std::any_of(m_idle.begin(), m_idle.end(), [&](const Stream* st) { return st->rate == rate; });
        pa_threaded_mainloop_unlock(m_loop);
        return resting;
    }

    // Under the loop's lock.
    void release(Stream* st)
    {
        if (int(m_idle.size()) >= kIdleStreams) {
            destroyLocked(m_idle.front());
            m_idle.erase(m_idle.begin());
        }
        st->idleSince = Clock::now();
        m_idle.push_back(st);
        armIdleTimer(kIdleClose);
    }

    void armIdleTimer(Clock::duration after)
    {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
        timeval tv;
        pa_gettimeofday(&tv);
        pa_timeval_add(&tv, pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(after).count()));
        if (m_idleTimer)
            api->time_restart(m_idleTimer, &tv);
        else
            m_idleTimer = api->time_new(api, &tv, &PulseBackend::idleTimer, this);
    }

    static void idleTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* user)
    {
        auto* self = static_cast<PulseBackend*>(user);
        const auto now = Clock::now();
        auto& idle = self->m_idle;
        bool kept = std::any_of(idle.begin(), idle.end(), [](const Stream* st) { return st->resting; });
        // The latest used is the one kept.
        for (auto it = idle.end(); it != idle.begin();) {
            --it;
            Stream* st = *it;
            if (st->resting || now - st->idleSince < kIdleClose - milliseconds(10))
                continue;
            if (!kept && !st->failed && pa_stream_get_state(st->s) == PA_STREAM_READY) {
                kept = true;
                st->resting = true;
                st->open = false;
                operate(pa_stream_cork(st->s, 1, nullptr, nullptr));
                continue;
            }
            self->destroyLocked(st);
            it = idle.erase(it);
        }
        const auto running = std::find_if(idle.begin(), idle.end(), [](const Stream* st) { return !st->resting; });
        if (running != idle.end()) {
            Clock::time_point oldest = (*running)->idleSince;
            for (const Stream* st : idle)
                if (!st->resting)
                    oldest = std::min(oldest, st->idleSince);
            self->armIdleTimer(kIdleClose - (now - oldest));
        }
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
    std::atomic<int> m_voiceStreams{0}; // open, idle or playing
    pa_time_event* m_idleTimer = nullptr; // under the loop's lock
};

} // namespace

std::shared_ptr<AudioOut::Backend> connectServer() { return PulseBackend::connect(); }

} // namespace platform::audio
