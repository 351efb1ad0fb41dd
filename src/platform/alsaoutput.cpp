#include "platform/audiooutputs.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace platform::audio {

namespace {

using std::chrono::milliseconds;

// A PCM just opened (through ALSA's pulse plugin, say) loses the first milliseconds it is
// given: silence ahead of its first sound is lost instead.
constexpr int kLeadMs = 10;
// While a voice PCM has no sound it is kept this far ahead with silence: enough to ride out a
// late wake-up of its thread, little enough that the next sound is heard soon.
constexpr int kSilenceAheadMs = 8;
// A sound goes in as far ahead as the buffer takes, so that a thread kept waiting under load
// does not leave a hole in it.
constexpr unsigned kVoiceLatencyUs = 250000;
// A caller waits for one sound before it hands in the next (a song, syllable after syllable).
// Its sound is handed back this long before what follows the end is due, and the next one, if
// it comes in time, is queued this far behind the end: no silence written while waiting lies
// between them.
constexpr int kHandOffMs = 20;
constexpr int kGapMs = 5;
// Where nothing came in time, silence behind the end, this long before it is due: a server that
// takes a whole cycle at a time (PipeWire's: 512 samples at 48 kHz for a stream that asks for
// as little as this one does) holds back a last part shorter than a cycle, playing silence
// instead, until more comes.
constexpr int kTailAtMs = 10;
constexpr int kTailMs = 12;
// A server's delay need not count what it took into its cycle and resampler (PipeWire's,
// through the pulse plugin: up to about 32 ms where the graph runs at its longest cycle, 2048
// samples at 48 kHz), which a process that exits once the delay says its sound's end was heard
// cuts off. The wait at exit, and a one-off stream (below) before it closes, last this much
// longer.
constexpr int kEndHeardAfterMs = 35;
constexpr unsigned kVoicePeriodUs = 5000;
// PipeWire's ALSA plugin asks the graph for cycles no longer than a PCM's avail_min (rounded
// down to a power of two frames). The voice period's 5 ms would run the graph at 128 frames
// (2.7 ms), where a server woken late under load runs its missed cycles back to back, faster
// than a client in another process can follow: a whole cycle of the sound is lost. 8 ms gives
// 256 frames at 44.1 or 48 kHz, the least its PulseAudio server asks for its own streams.
// (The pulse plugin does not read avail_min.)
constexpr unsigned kMinCycleUs = 8000;
// A feeding thread kept from running (a heavy load) past what it had written ahead between
// sounds has likely let its PCM run dry, whether or not the PCM says so yet. The pulse plugin is
// told of such an underrun a little later, and then drops what was written meanwhile (the next
// sound); untold, the server loses the next sound's head. So nothing more goes in for a moment,
// for an underrun to be told, and then the lead. (Nothing written is dropped on a guess: a
// machine that stopped altogether, the server with it, still has it all to play.)
constexpr int kDryAfterMs = 5;
constexpr int kSettleMs = 20;
// A sink that had been rendering far ahead before our stream came (an idle null sink, whose
// rewind shrinks to what our stream asks) takes nothing of the new stream until it is through
// that, up to its longest latency (2 s): a sound may wait that much longer before it counts as lost.
constexpr auto kHeldAtMost = std::chrono::seconds(3);
// The pulse plugin's delay runs down by the clock from the stream's start, taken or not, and
// does not catch up on a stream the server held back longer than this: it is read as no less
// than what the server has not taken, for as long as the stream runs.
constexpr auto kHeldLongerThan = milliseconds(20);
// A server whose stream ran dry may count the silence it played meanwhile against what comes
// after (PipeWire's, through the pulse plugin: its delay reads 0 after a stall of a few hundred
// ms, a sound just written whole counting as heard, and the idle silence filling the buffer).
// For this long after a stall its delay is checked against what was written since, less what
// the clock lets it have played; one that reads less is read as a held stream's.
constexpr auto kCheckedAfterStall = std::chrono::seconds(1);
// How often a resting line looks whether its server is still there.
constexpr auto kRestingLook = milliseconds(200);
// A sink that idles far ahead (an idle null sink renders up to its longest latency, 2 s, of
// silence ahead) and has no stream of ours to keep it near now holds a new stream that asks
// little behind all that: it takes back no more than the latency asked. A lead of a new line the
// server has not begun to take by now tells such a sink. (PipeWire takes a new stream's first
// frames within two of its cycles: up to 43 ms beside a client that asks no latency, as a
// desktop's players and recorders do. That is no such sink, and the one-off stream, which
// loses a cycle or two of its head there, is not for it.)
constexpr auto kFarAheadAfter = milliseconds(60);
// A graph whose cycle is held longer than a line keeps ahead while idle (PipeWire's
// clock.force-quantum: 1024 or 2048 frames at 48 kHz, 43 ms) goes on with a stream only once
// it holds a whole cycle, and would keep a sound's last part however long it waited. A line
// keeps as much ahead as its server was seen to take at a time, up to this.
constexpr auto kLongestCycle = milliseconds(50);
// Two reads further apart (a thread kept from running) may see two takes as one.
constexpr auto kTakenWithin = milliseconds(4);
// A sound for such a sink goes on a stream of its own whose period (what the pulse plugin asks
// as the sink's latency) is that longest latency, so that the sink takes back all it rendered
// and plays the sound at once. Behind it, silence for a server that takes a whole cycle at a
// time (as long as PipeWire's longest); the stream closes as soon as the sound's end is heard.
constexpr unsigned kOncePeriodUs = 2000000;
constexpr unsigned kOnceBufferUs = 3 * kOncePeriodUs;
constexpr int kOnceTailMs = 200;
constexpr unsigned kPullLatencyUs = 40000;
constexpr unsigned kPullPeriodUs = 10000;

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// A deadline that stands still while the server holds the stream back, up to kHeldAtMost.
struct HeldDeadline {
    explicit HeldDeadline(Clock::time_point d) : at(d), latest(d + kHeldAtMost), slack(d - Clock::now()) {}
    void held() { at = std::min(latest, std::max(at, Clock::now() + slack)); }
    Clock::time_point at, latest;
    Clock::duration slack;
};

snd_pcm_t* openPcm(int rate, int channels, unsigned latencyUs, unsigned periodUs)
{
    snd_pcm_t* h = nullptr;
    if (snd_pcm_open(&h, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    unsigned r = unsigned(rate), buffer = latencyUs, period = periodUs;
    snd_pcm_uframes_t periodFrames = 0;
    int dir = 0;
    // The period is what the pulse plugin asks the server to take at a time: a server that
    // holds back less than that keeps a sound's tail until more comes.
    // Started by the first frames written: a PCM kept only a little ahead never fills its
    // buffer, which is where it would start otherwise.
    if (snd_pcm_hw_params_any(h, hw) < 0 || snd_pcm_hw_params_set_access(h, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0
        || snd_pcm_hw_params_set_format(h, hw, SND_PCM_FORMAT_FLOAT_LE) < 0
        || snd_pcm_hw_params_set_channels(h, hw, unsigned(channels)) < 0
        || snd_pcm_hw_params_set_rate_resample(h, hw, 1) < 0 || snd_pcm_hw_params_set_rate(h, hw, r, 0) < 0
        || snd_pcm_hw_params_set_buffer_time_near(h, hw, &buffer, &dir) < 0
        || snd_pcm_hw_params_set_period_time_near(h, hw, &period, &dir) < 0 || snd_pcm_hw_params(h, hw) < 0
        || snd_pcm_sw_params_current(h, sw) < 0 || snd_pcm_sw_params_set_start_threshold(h, sw, 1) < 0
        || snd_pcm_hw_params_get_period_size(hw, &periodFrames, &dir) < 0
        || snd_pcm_sw_params_set_avail_min(h, sw, std::max(periodFrames, snd_pcm_uframes_t(rate) * kMinCycleUs / 1000000)) < 0
        || snd_pcm_sw_params(h, sw) < 0) {
        snd_pcm_close(h);
        return nullptr;
    }
    return h;
}

// Writes what the PCM takes now; the frames written, or -1 when it failed for good.
snd_pcm_sframes_t writeSome(snd_pcm_t* h, const float* frames, snd_pcm_uframes_t n)
{
    const snd_pcm_sframes_t r = snd_pcm_writei(h, frames, n);
    if (r >= 0 || r == -EAGAIN)
        return std::max<snd_pcm_sframes_t>(r, 0);
    return snd_pcm_recover(h, int(r), 1) < 0 ? -1 : 0;
}

// Writes the lead on a new PCM; whether the server behind it (a plugin's) leaves it all untaken
// for kFarAheadAfter. `led`: the frames written.
bool heldBack(snd_pcm_t* h, int rate, uint64_t* led)
{
    *led = 0;
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (snd_pcm_type(h) != SND_PCM_TYPE_IOPLUG || snd_pcm_get_params(h, &buffer, &period) < 0)
        return false;
    const std::vector<float> lead(size_t(rate) * kLeadMs / 1000, 0.0f);
    const snd_pcm_sframes_t w = writeSome(h, lead.data(), lead.size());
    if (w <= 0)
        return false;
    *led = uint64_t(w);
    const auto until = Clock::now() + kFarAheadAfter;
    while (Clock::now() < until) {
        const snd_pcm_sframes_t avail = snd_pcm_avail(h);
        if (avail < 0 || snd_pcm_sframes_t(*led) + avail > snd_pcm_sframes_t(buffer))
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// One sound on a PCM of its own at the sink's longest latency (see kOncePeriodUs), heard to its
// end before the PCM closes. `opened`: called once the sound is playing.
Played playOnce(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel,
                Clock::time_point until, const std::function<void()>& opened)
{
    snd_pcm_t* h = openPcm(rate, 1, kOnceBufferUs, kOncePeriodUs);
    if (!h)
        return Played::Lost;
    const snd_pcm_sframes_t tail = snd_pcm_sframes_t(rate) * kOnceTailMs / 1000,
                            heardAfter = snd_pcm_sframes_t(rate) * kEndHeardAfterMs / 1000;
    std::vector<float> all(size_t(rate) * kLeadMs / 1000, 0.0f);
    all.insert(all.end(), samples.begin(), samples.end());
    all.resize(all.size() + size_t(tail), 0.0f);
    // Held back by a sink that could not take back all it rendered, it is still waited for.
    const auto deadline = until + kHeldAtMost;
    Played result = Played::Lost;
    size_t at = 0;
    bool called = false;
    while (Clock::now() < deadline) {
        if (cancelled(cancel)) {
            result = Played::Cancelled;
            break;
        }
        if (at < all.size()) {
            const snd_pcm_sframes_t w = writeSome(h, all.data() + at, all.size() - at);
            if (w < 0)
                break;
            at += size_t(w);
        }
        if (at > 0 && !called) {
            called = true;
            if (opened)
                opened();
        }
        snd_pcm_sframes_t delay = 0;
        const int r = snd_pcm_delay(h, &delay);
        // Run dry with all of it written: all of it was heard. (As the line's, its delay may
        // not count what the server took into its cycle: see kEndHeardAfterMs.)
        if (at == all.size() && (r == -EPIPE || (r >= 0 && delay <= tail - heardAfter))) {
            result = Played::Whole;
            break;
        }
        if (r < 0 && r != -EPIPE)
            break;
        std::this_thread::sleep_for(milliseconds(2));
    }
    snd_pcm_drop(h);
    snd_pcm_close(h);
    return result;
}

// A PCM and the thread that feeds it; the thread is started by the one that derives.
class Fed {
protected:
    explicit Fed(snd_pcm_t* h) : m_h(h) {}
    // Ends the thread and closes the PCM if it is still open.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
        if (m_h)
            snd_pcm_close(m_h);
        m_h = nullptr;
    }

    snd_pcm_t* m_h; // null once closed
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class Line;

// Every open line, for the wait at exit.
struct Lines {
    std::mutex mutex;
    std::vector<Line*> all;
};
Lines& lines()
{
    // Never destroyed: lines may still close as the process ends.
    static auto* l = new Lines;
    return *l;
}

// One voice PCM, kept running by its own thread: the sound in hand, or silence while there is
// none, so that no sound starts a new stream (whose head would be lost). After kRestAfter with
// nothing to play it rests: paused where a sound server is behind it (the server corks its
// stream, which still holds the sink's latency down, so that the next sound is taken at once
// and not behind seconds of silence an idle sink renders ahead), else closed.
class Line : Fed {
public:
    // `led`: frames of silence already written on h.
    Line(snd_pcm_t* h, int rate, uint64_t led = 0) : Fed(h), m_rate(rate), m_led(led)
    {
        {
            std::lock_guard<std::mutex> lock(lines().mutex);
            lines().all.push_back(this);
        }
        m_thread = std::thread([this] { run(); });
    }
    ~Line()
    {
        {
            std::lock_guard<std::mutex> lock(lines().mutex);
            lines().all.erase(std::find(lines().all.begin(), lines().all.end(), this));
        }
        finish();
    }

    int rate() const { return m_rate; }

    // Takes the line for one sound; false once it has closed.
    bool take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || m_busy || m_stop)
            return false;
        m_busy = true;
        return true;
    }
    bool closed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed || m_stop;
    }

    // Until the end of the last sound handed back early has been heard (or the line closed).
    void waitHeard(Clock::time_point until)
    {
        HeldDeadline deadline(until);
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_unheard && !m_closed && Clock::now() < deadline.at) {
            m_cv.wait_until(lock, std::min(deadline.at, Clock::now() + milliseconds(5)));
            if (m_held)
                deadline.held();
        }
    }

    // By `deadline`, later by as long as the server holds the stream back (up to kHeldAtMost).
    // `untried`: lost because the line closed before it took any of the sound.
    Played play(const std::vector<float>& samples, const std::atomic<bool>* cancel, Clock::time_point until,
                bool* untried)
    {
        *untried = false;
        HeldDeadline deadline(until);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_sound = &samples;
        m_at = 0;
        m_state = State::Writing;
        m_cv.notify_all();
        Played result = Played::Whole;
        while (m_state != State::HandedBack) {
            if (m_closed) {
                result = Played::Lost;
                *untried = m_at == 0;
                break;
            }
            if (cancelled(cancel)) {
                result = Played::Cancelled;
                break;
            }
            if (m_held)
                deadline.held();
            if (Clock::now() >= deadline.at) {
                result = Played::Lost;
                break;
            }
            // A cancel is an atomic of the caller's: look at it now and then.
            m_cv.wait_until(lock, std::min(deadline.at, Clock::now() + milliseconds(5)));
        }
        // A line that lost a sound is not trusted with the next; one whose sound was stopped
        // drops what it holds at once as it closes (the next sound opens a line of its own).
        if (result != Played::Whole)
            m_stop = true;
        // The sound is the caller's again once the thread has let go of it.
        m_cv.wait(lock, [&] { return !m_inWrite; });
        m_sound = nullptr;
        m_state = State::Idle;
        m_busy = false;
        m_idleSince = Clock::now();
        m_cv.notify_all();
        return result;
    }

private:
    enum class State { Idle, Writing, Draining, HandedBack };

    void run()
    {
        const auto frames = [&](int ms) { return snd_pcm_sframes_t(m_rate) * ms / 1000; };
        const std::vector<float> silence(size_t(frames(std::max(kLeadMs, kTailMs))), 0.0f);
        snd_pcm_uframes_t buffer = 0, period = 0;
        if (snd_pcm_get_params(m_h, &buffer, &period) < 0) {
            buffer = snd_pcm_uframes_t(m_rate) * kVoiceLatencyUs / 1000000;
            period = snd_pcm_uframes_t(m_rate) * kVoicePeriodUs / 1000000;
        }
        // A plugin (a sound server's) that can pause is paused to rest; a device is closed.
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        const bool pauses = snd_pcm_type(m_h) == SND_PCM_TYPE_IOPLUG && snd_pcm_hw_params_current(m_h, hw) >= 0
                            && snd_pcm_hw_params_can_pause(hw) == 1;
        // Never less than the server takes at a time, or the tail of a sound waits for more: as it
        // asks (the period), and as it was seen to take, by what its room grew between two reads
        // a moment apart.
        const snd_pcm_sframes_t asksAhead = std::max(frames(kSilenceAheadMs), snd_pcm_sframes_t(period) * 3 / 2);
        snd_pcm_sframes_t takes = 0, availAfter = -1; // the room as the last round's writes left it
        Clock::time_point readAt{};
        const auto idleAhead = [&] { return std::max(asksAhead, takes); };
        // Where the last sound ends in the stream; open while that end was handed back and
        // nothing but (some of) the gap has been written behind it yet.
        uint64_t written = m_led, soundEnd = m_led;
        bool open = false;
        // Writes up to n frames of silence; false when the PCM failed for good.
        const auto writeSilence = [&](snd_pcm_sframes_t n) {
            n = std::min<snd_pcm_sframes_t>(n, snd_pcm_sframes_t(silence.size()));
            const snd_pcm_sframes_t w = n > 0 ? writeSome(m_h, silence.data(), snd_pcm_uframes_t(n)) : 0;
            written += uint64_t(std::max<snd_pcm_sframes_t>(w, 0));
            return w >= 0;
        };
        // A PCM that starts (again) gets silence first, for it to lose instead of a sound.
        const auto lead = [&] { return writeSilence(frames(kLeadMs)); };
        // One that already holds some (a lead written before the line was made, to tell a sink
        // that runs far ahead; what was left as it paused) has had it partly played out by the
        // time a sound comes, the more so under load: topped up (to a whole lead, and to what a
        // running line keeps ahead), so that the sound does not come after the stream ran dry
        // and lose its head.
        const auto topUp = [&](snd_pcm_sframes_t to) {
            snd_pcm_sframes_t d = 0;
            if (snd_pcm_delay(m_h, &d) < 0)
                d = 0;
            return d >= to || writeSilence(to - std::max<snd_pcm_sframes_t>(d, 0));
        };
        // Where and when the stream (re)started; it is held back until the server has let in
        // more than the buffer since, that is, taken some of it.
        uint64_t startedAt = 0;
        auto startedTime = Clock::now();
        bool held = true, heldLong = false;
        bool failed = written == 0 ? !lead() : !topUp(frames(kLeadMs));
        // By when all that was written will have been heard, as last read; unknown (the
        // epoch) after a restart until it is read again. After a stall, nothing is written
        // until `settled`.
        Clock::time_point heardBy{}, settled{};
        // Where and when the last stall was found (see kCheckedAfterStall).
        uint64_t resumedAt = 0;
        Clock::time_point resumedTime{};
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idleSince = Clock::now();
        while (!m_stop && !failed) {
            if (m_state == State::Idle && !m_busy && !m_unheard && Clock::now() - m_idleSince >= kRestAfter) {
                lock.unlock();
                const bool paused = pauses && snd_pcm_pause(m_h, 1) >= 0;
                lock.lock();
                if (!paused)
                    break;
                // Looked at now and then: a server that went away meanwhile closes the line,
                // and the next sound opens one of its own.
                bool gone = false;
                while (!gone && !m_stop && m_state != State::Writing) {
                    if (!m_cv.wait_for(lock, kRestingLook, [&] { return m_stop || m_state == State::Writing; })) {
                        lock.unlock();
                        snd_pcm_sframes_t d = 0;
                        gone = snd_pcm_delay(m_h, &d) < 0;
                        lock.lock();
                    }
                }
                if (gone)
                    break;
                lock.unlock();
                // (A sound follows at once, to make up the server's cycle.)
                availAfter = -1;
                failed = snd_pcm_pause(m_h, 0) < 0 || !topUp(asksAhead);
                lock.lock();
                heardBy = settled = {};
                m_idleSince = Clock::now();
                continue;
            }
            const auto now = Clock::now();
            if (!held && heardBy != Clock::time_point{} && now > heardBy + milliseconds(kDryAfterMs)) {
                resumedAt = written;
                resumedTime = now;
                // (Not in the middle of a sound, which is best written on at once.)
                if (m_state != State::Writing || m_at == 0) {
                    settled = now + milliseconds(kSettleMs);
                    heardBy = {};
                }
            }
            snd_pcm_sframes_t delay = 0, avail = 0;
            if (const int r = snd_pcm_avail_delay(m_h, &avail, &delay); r < 0)
                avail = r;
            if (availAfter >= 0 && avail > availAfter && now - readAt < kTakenWithin)
                takes = std::min(std::max(takes, avail - availAfter), frames(int(kLongestCycle.count())));
            availAfter = -1;
            readAt = now;
            if (avail < 0) {
                // An underrun (the thread was kept from running): started again, on a PCM of
                // its own opened before this one closes where that can be, so that the sink is
                // never left without a stream of ours (it would go back to its longest latency
                // and render that far ahead, holding the new stream back behind it).
                lock.unlock();
                startedAt = written;
                startedTime = Clock::now();
                held = true;
                heldLong = false;
                if (snd_pcm_t* again = openPcm(m_rate, 1, kVoiceLatencyUs, kVoicePeriodUs)) {
                    snd_pcm_drop(m_h);
                    snd_pcm_close(m_h);
                    m_h = again;
                } else {
                    failed = snd_pcm_recover(m_h, int(avail), 1) < 0;
                }
                failed = failed || !lead();
                lock.lock();
                m_held = true;
                open = false;
                heardBy = settled = resumedTime = {};
                m_cv.wait_until(lock, Clock::now() + milliseconds(1));
                continue;
            }
            if (resumedTime != Clock::time_point{} && now - resumedTime > kCheckedAfterStall) {
                resumedTime = {};
            } else if (resumedTime != Clock::time_point{}) {
                const auto played = snd_pcm_sframes_t(std::chrono::duration<double>(now - resumedTime).count() * m_rate);
                // (A period of slack for a delay that is read between the server's updates.)
                if (delay + snd_pcm_sframes_t(period) < snd_pcm_sframes_t(written - resumedAt) - played) {
                    heldLong = true;
                    resumedTime = {};
                }
            }
            if (held && snd_pcm_sframes_t(written - startedAt) + avail > snd_pcm_sframes_t(buffer))
                held = m_held = false;
            else if (held && now - startedTime > kHeldLongerThan)
                heldLong = true;
            if (held || heldLong)
                delay = std::max(delay, snd_pcm_sframes_t(buffer) - avail);
            // What is yet to be heard; the plugin's room for more need not match its buffer.
            const snd_pcm_sframes_t queued = std::max<snd_pcm_sframes_t>(std::min(snd_pcm_sframes_t(buffer) - avail, delay), 0);
            // Frames until the last sound's end is heard (read before this round's writes).
            const auto toEnd = snd_pcm_sframes_t(soundEnd) - snd_pcm_sframes_t(written) + std::max<snd_pcm_sframes_t>(delay, 0);
            // A server may take a sound well ahead of playing it, and holds back a last part
            // shorter than it takes at a time: what follows the end is due by the sooner of
            // the end being heard and the server having nearly all of it. (The room it tells
            // lags what it took by up to a request, and some servers never tell it.)
            const auto left = snd_pcm_sframes_t(soundEnd) - snd_pcm_sframes_t(written) + snd_pcm_sframes_t(buffer) - avail;
            const auto due = std::min(toEnd, left);
            if (m_unheard && toEnd <= -frames(kEndHeardAfterMs)) {
                m_unheard = false;
                m_cv.notify_all();
            }
            if (settled != Clock::time_point{}) {
                if (now < settled) {
                    m_cv.wait_until(lock, Clock::now() + milliseconds(1));
                    continue;
                }
                settled = {};
                lock.unlock();
                failed = !lead();
                lock.lock();
                open = false;
                continue;
            }
            const uint64_t writtenBefore = written;
            const State state = m_state;
            const std::vector<float>* sound = state == State::Writing ? m_sound : nullptr;
            const size_t at = m_at;
            m_inWrite = sound != nullptr; // the sound stays the caller's to keep until this is done
            lock.unlock();
            bool ok = true;
            State next = state;
            size_t took = 0;
            if (sound) {
                snd_pcm_sframes_t room = avail;
                // Behind a sound handed back early, the gap first.
                if (open) {
                    const uint64_t before = written;
                    ok = writeSilence(std::min(frames(kGapMs) - snd_pcm_sframes_t(written - soundEnd), room));
                    room -= snd_pcm_sframes_t(written - before);
                    open = written - soundEnd < uint64_t(frames(kGapMs));
                }
                if (ok && !open) {
                    const auto n = snd_pcm_uframes_t(std::min<size_t>(sound->size() - at, size_t(room)));
                    const snd_pcm_sframes_t w = n > 0 ? writeSome(m_h, sound->data() + at, n) : 0;
                    ok = w >= 0;
                    took = size_t(std::max<snd_pcm_sframes_t>(w, 0));
                    written += took;
                    if (at + took == sound->size()) {
                        soundEnd = written;
                        next = State::Draining;
                    }
                }
            } else if (state == State::Draining) {
                // Handed back a little before its end, for the next to follow in time, behind
                // the gap written now: if the caller, or this thread, is then kept from running
                // (a heavy load), the server still has something after the end, and plays the
                // end's last part in its cycle instead of a cycle of silence before it. (Where
                // the server takes more at a time, as soon as the end is within what it takes:
                // it would wait for the rest of its cycle.)
                if (due <= std::max(frames(kHandOffMs), takes)) {
                    next = State::HandedBack;
                    ok = writeSilence(std::min(frames(kGapMs), avail));
                    open = true;
                }
            } else if (open) {
                // Nothing came in time: silence behind the end (the gap already there), before
                // the server's last cycle of it.
                if (due <= frames(kTailAtMs)) {
                    ok = writeSilence(std::min(frames(kTailMs) - snd_pcm_sframes_t(written - soundEnd), avail));
                    open = false;
                }
            } else if (const auto ahead = heldLong ? idleAhead() + snd_pcm_sframes_t(period) : idleAhead(); queued < ahead) {
                // (What the server has not taken lags what it took by up to a request.)
                ok = writeSilence(std::min(ahead - queued, avail));
            }
            heardBy = now + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(double(queued + snd_pcm_sframes_t(written - writtenBefore)) / m_rate));
            availAfter = avail - snd_pcm_sframes_t(written - writtenBefore);
            lock.lock();
            if (sound) {
                m_inWrite = false;
                m_at = at + took;
                if (next == State::Draining)
                    m_unheard = true;
            }
            if (next != state && m_state == state) {
                m_state = next;
                m_cv.notify_all();
            } else if (sound) {
                m_cv.notify_all();
            }
            if (!ok) {
                failed = true;
                break;
            }
            m_cv.wait_until(lock, Clock::now() + milliseconds(1));
        }
        m_closed = true;
        m_unheard = false;
        m_cv.notify_all();
        lock.unlock();
        snd_pcm_drop(m_h);
        snd_pcm_close(m_h);
        m_h = nullptr;
    }

    const int m_rate;
    const uint64_t m_led;
    // Under m_mutex.
    bool m_busy = false, m_closed = false, m_inWrite = false;
    bool m_unheard = false; // the last sound's end is yet to be heard
    bool m_held = true;     // the server has taken nothing of the stream yet
    State m_state = State::Idle;
    const std::vector<float>* m_sound = nullptr;
    size_t m_at = 0;
    Clock::time_point m_idleSince{};
};

// What was handed back early, heard to its end (the output's wait at exit).
void waitForLines()
{
    const auto deadline = Clock::now() + milliseconds(kHandOffMs) + kDrainMargin;
    std::lock_guard<std::mutex> lock(lines().mutex);
    for (Line* l : lines().all)
        l->waitHeard(deadline);
}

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

    AudioOut::Route route() const override { return AudioOut::Route::Alsa; }
    bool alive() const override { return !m_dead; }
    void waitHeard() override { waitForLines(); }

    Played play(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel) override
    {
        const auto deadline = Clock::now() + lengthOf(samples.size(), rate) + milliseconds(kLeadMs) + kDrainMargin;
        // A line that rested may find its server gone as it wakes: the sound goes to a new one.
        for (int tries = 0;; ++tries) {
            bool farAhead = false;
            const std::shared_ptr<Line> line = acquire(rate, &farAhead);
            // A line opened ahead of the next sound, as the sound plays, keeps the sink near now.
            if (farAhead)
                return playOnce(samples, rate, cancel, deadline, [&] { warm(rate); });
            if (!line)
                return Played::Lost;
            bool untried = false;
            const Played p = line->play(samples, cancel, deadline, &untried);
            if (p != Played::Lost || !untried || tries > 0)
                return p;
        }
    }

    void warm(int rate) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sweep();
        if (m_lines.empty() && !m_dead)
            if (snd_pcm_t* h = openPcm(rate, 1, kVoiceLatencyUs, kVoicePeriodUs))
                m_lines.push_back(std::make_shared<Line>(h, rate));
    }

    class AlsaPull : public AudioOut::Pull, Fed {
    public:
        AlsaPull(snd_pcm_t* h, int rate, int channels, std::function<void(float*, int)> fill)
            : Fed(h), m_rate(rate), m_channels(channels), m_fill(std::move(fill))
        {
            m_thread = std::thread([this] { run(); });
        }
        ~AlsaPull() override { finish(); }
        bool alive() const override { return !m_failed; }
        void wake() override
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_wake = true;
            }
            m_cv.notify_all();
        }

    private:
        void run()
        {
            QuietCount quiet;
            // The first PCM, opened with the first note, gets its lead as a reopened one does.
            int lead = m_rate * kLeadMs / 1000;
            snd_pcm_uframes_t buffer = 0, period = 0;
            std::vector<float> buf;
            size_t have = 0, at = 0; // frames made and frames written of them
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    if (!m_h) {
                        // Resting until the next sound.
                        m_cv.wait(lock, [&] { return m_stop || m_wake; });
                        if (m_stop)
                            return;
                        m_h = openPcm(m_rate, m_channels, kPullLatencyUs, kPullPeriodUs);
                        if (!m_h) {
                            m_failed = true;
                            return;
                        }
                        lead = m_rate * kLeadMs / 1000;
                        quiet.reset();
                        have = at = 0;
                    }
                    if (m_stop)
                        return;
                    // A wake from now on is for sound this block may not hold yet.
                    if (at == have)
                        m_wake = false;
                }
                if (buf.empty()) {
                    if (snd_pcm_get_params(m_h, &buffer, &period) < 0 || period == 0)
                        period = 256;
                    buf.resize(size_t(period) * size_t(m_channels));
                }
                bool rest = false;
                if (at == have) {
                    std::fill(buf.begin(), buf.end(), 0.0f);
                    const int frames = int(buf.size()) / m_channels;
                    const int l = std::min(lead, frames);
                    lead -= l;
                    if (frames > l)
                        m_fill(buf.data() + size_t(l) * size_t(m_channels), frames - l);
                    rest = quiet.add(buf.data(), frames, m_channels, m_rate);
                    have = size_t(frames);
                    at = 0;
                }
                while (at < have && !m_stop) {
                    const snd_pcm_sframes_t n = writeSome(m_h, buf.data() + at * size_t(m_channels), have - at);
                    if (n < 0) {
                        m_failed = true;
                        return;
                    }
                    at += size_t(n);
                    if (at < have)
                        snd_pcm_wait(m_h, 20);
                }
                if (rest) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    snd_pcm_close(m_h);
                    m_h = nullptr;
                }
            }
        }

        // m_h is null while resting.
        const int m_rate;
        const int m_channels;
        std::function<void(float*, int)> m_fill;
        bool m_wake = false; // under m_mutex
        std::atomic<bool> m_failed{false};
    };

    std::unique_ptr<AudioOut::Pull> pull(const std::shared_ptr<Backend>&, int rate, int channels,
                                         std::function<void(float*, int)> fill) override
    {
        snd_pcm_t* h = openPcm(rate, channels, kPullLatencyUs, kPullPeriodUs);
        if (!h)
            return nullptr;
        return std::make_unique<AlsaPull>(h, rate, channels, std::move(fill));
    }

private:
    // Under m_mutex: lines that closed themselves go.
    void sweep()
    {
        m_lines.remove_if([](const std::shared_ptr<Line>& l) { return l->closed(); });
    }

    // A running line at this rate that is free, or a new one; none, and `farAhead`, where the
    // sink runs far ahead with no line of ours to hold it (see kFarAheadAfter).
    std::shared_ptr<Line> acquire(int rate, bool* farAhead)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sweep();
        for (const auto& l : m_lines)
            if (l->rate() == rate && l->take())
                return l;
        snd_pcm_t* h = openPcm(rate, 1, kVoiceLatencyUs, kVoicePeriodUs);
        if (!h) {
            m_dead = true; // the device went away: look for an output again
            return nullptr;
        }
        uint64_t led = 0;
        if (m_lines.empty() && heldBack(h, rate, &led)) {
            snd_pcm_drop(h);
            snd_pcm_close(h);
            *farAhead = true;
            return nullptr;
        }
        auto l = std::make_shared<Line>(h, rate, led);
        l->take();
        m_lines.push_back(l);
        return l;
    }

    std::mutex m_mutex;
    std::list<std::shared_ptr<Line>> m_lines; // under m_mutex
    std::atomic<bool> m_dead{false};
};

} // namespace

std::shared_ptr<AudioOut::Backend> openAlsa() { return AlsaBackend::open(); }

} // namespace platform::audio

