// The live sound path through a private sound server, heard from its null sink's monitor:
// holes of exact silence inside sung notes, each syllable's onset against its render, gaps
// between syllables (before low whole notes too), call to first sample, how soon velmora-say returns after its sound has ended, and
// whether any stream of ours still plays two seconds after the last sound.
// Three runs idle and three with the machine loaded (stress-ng --cpu, one worker a core).
//   bench_soundpath [--runs N] [--syllables N] [--say N] [--alsa] [--no-rewinds] [--defaults] [--pipewire]
//                   [--second-client] [--no-prepare] [--no-load] [--soon] [--server ADDRESS] [--record-rate HZ]
//     --syllables   the song sung on (it starts again from the top) until N syllables, once through unless given
//     --say         velmora-say calls a run (20)
//     --alsa        through ALSA's default device (its pulse plugin, or PipeWire's own where
//                   pipewire-alsa is installed) instead of the server's own protocol; velmora-say
//                   too, which then finds no server through libpulse and the pulse plugin at this one
//     --no-rewinds  the private server's sink without rewinds (a desktop's sink rewinds)
//     --defaults    the private server's sink with the null sink's defaults (16-bit stereo at 44.1 kHz, far
//                   ahead while idle), recorded as parec does, asking no latency of it
//     --pipewire    a private PipeWire with its PulseAudio server (skipped where not installed);
//                   it resamples, so in the song below 1e-6 counts as silence. The monitor is also
//                   recorded by pw-record, in a process of its own, to tell which holes the sink played
//     --second-client  a second client beside ours plays a steady level into the sink all along: a
//                   hole of ours where that level is still there is ours alone, one where the sink
//                   played nothing at all the server's for every client (its stream keeps playing,
//                   so it is one of the streams counted as playing 2 s after the last sound)
//     --no-prepare  without rendering the next syllables ahead
//     --server      a server already running (PipeWire's, say) with a sink "velmora_test"
//                   of float32le, 22050 Hz, mono, instead of a private one
//     --record-rate its monitor recorded at this rate (the rate the server mixes at)
//     --soon        instead: a tone played 0.2, 0.5, 1 and 2 s after the output was opened as the
//                   window opens it, each on a fresh private server (with --defaults, --no-rewinds
//                   as above), `--runs` times: call to first sample heard
#include "app/app.h"
#include "platform/audiofile.h"
#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/speech.h"
#include "singing/speechport.h"
#include "singing/tables.h"
#include "window/mw.h"

#include "soundserver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using soundtest::MonitorRecorder;
using soundtest::PrivateServer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = PrivateServer::kRate;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The window's speech, counting what has been sung; prepare passed on unless switched off.
class CountingSpeech : public SpeechPort {
public:
    bool forwardPrepare = true;
    int sung = 0;
    Clock::time_point firstCall{};
    std::vector<Clock::time_point> calls, dones; // of each syllable
    bool sayThen(const QString& voice, const QString& text, std::function<void()> done) override
    {
        if (firstCall == Clock::time_point{})
            firstCall = Clock::now();
        calls.push_back(Clock::now());
        platform::speech().sayThen(voice, text, [this, done] {
            dones.push_back(Clock::now());
            ++sung;
            done();
        });
        return true;
    }
    void sayBackground(const QString& voice, const QString& text) override { platform::speech().sayBackground(voice, text); }
    void prepare(const QString& voice, const QString& text) override
    {
        if (forwardPrepare)
            platform::speech().prepare(voice, text);
    }
};

struct Cell {
    int note;
    const char* dr;
    const char* words;
};

// Long, short and low notes; "0" is a whole note.
const Cell kSong[] = {
    {64, "3", "lAA"}, {67, "5", "kyAA"}, {69, "7", "SIY"}, {71, "5", "UHn"},  {72, "3", "mAA"},  {67, "1", "nIY"},
    {64, "7", "tOW"}, {62, "7", "sUW"},  {43, "0", "mAA"}, {60, "5", "lAA"},  {62, "5", "kyAA"}, {64, "3", "SIY"},
    {55, "2", "UHn"}, {67, "7", "nIY"},  {65, "5", "tOW"}, {40, "0", "lAA"},  {64, "3", "sUW"},  {72, "7", "mAA"},
    {71, "7", "nIY"}, {48, "1", "tOW"},  {60, "5", "SIY"}, {62, "3", "lAA"},  {45, "0", "UHn"},  {60, "3", "mAA"},
};
constexpr int kSyllables = int(sizeof(kSong) / sizeof(kSong[0]));

bool lowWhole(const Cell& c) { return QByteArray(c.dr) == "0" && c.note < 50; }

QString textOf(const Cell& c)
{
    return singing::sayCommandText(QString::number(c.note), QStringLiteral("4"), MW::ChangeDraToRate(QString::fromLatin1(c.dr)),
                                   QString::fromLatin1(c.words));
}

struct Span {
    size_t first = 0, last = 0; // first and last sounding sample
};

Span soundingSpan(const std::vector<float>& s, size_t from = 0, size_t to = size_t(-1))
{
    Span sp;
    to = std::min(to, s.size());
    size_t i = from;
    while (i < to && s[i] == 0.0f)
        ++i;
    sp.first = i;
    size_t j = to;
    while (j > i && s[j - 1] == 0.0f)
        --j;
    sp.last = j > 0 ? j - 1 : 0;
    return sp;
}

// Where the server resamples (PipeWire), digital silence comes back as a noise floor near 1e-7:
// what lies below this counts as silence there.
constexpr float kResampledFloor = 1e-6f;

// The record with its resampler's noise floor taken as the silence it was.
std::vector<float> floored(std::vector<float> s, float floor)
{
    for (float& x : s)
        if (std::fabs(x) < floor)
            x = 0.0f;
    return s;
}

// Runs of exact silence longer than a hole (1 ms at `rate`), as (start, length).
std::vector<std::pair<size_t, size_t>> zeroRuns(const std::vector<float>& s, size_t from, size_t to, int rate = kRate)
{
    return soundtest::holes(s, from, to, size_t(rate / 1000));
}

struct Hole {
    int syllable;  // which one sung, from 0
    double intoMs; // how far into it
    double ms;
    size_t sample = 0;  // where it starts in the record
    double clock = 0;   // when it was heard, in seconds of the monotonic clock (as PulseAudio logs)
    double raw = 0;     // the same on the raw monotonic clock (as PipeWire logs; it drifts apart)
    int second = -1;    // in the second record too (1), there sound instead (0), not placed there (-1)
    int everyone = -1;  // with --second-client: the other client's level lost there too (1), or there (0)
};

// Whether a hole of the record `a` is in `b` too, a record of the same monitor made beside it.
// The two are laid side by side by a stretch of sound a little before the hole (or after it),
// found in `b` sample for sample near where their first sounds put them; `b` has the hole too when
// it has exact silence over 1 ms within a cycle or two of that place (a recorder that was late
// itself may have shifted what it got by a cycle). 1: in both, 0: `b` has sound there, -1: the
// records could not be laid side by side there.
int inSecondRecord(const std::vector<float>& a, size_t start, size_t len, const std::vector<float>& b, long long shift,
                   int rate)
{
    constexpr size_t kStretch = 96;
    const size_t away = size_t(rate / 50), near = size_t(rate / 80); // 20 ms; 12.5 ms, two cycles and more
    auto place = [&](size_t from) -> long long { // where a's sample `from` lies in b
        if (from + kStretch > a.size())
            return -1;
        const std::vector<float> stretch(a.begin() + long(from), a.begin() + long(from + kStretch));
        const long long expect = (long long)from + shift;
        // Within a second: a record may have gained or lost cycles on the way.
        const long long lo = std::clamp(expect - rate, 0LL, (long long)b.size());
        const long long hi = std::clamp(expect + rate + (long long)kStretch, lo, (long long)b.size());
        const long long at = soundtest::findWhole(std::vector<float>(b.begin() + long(lo), b.begin() + long(hi)), stretch, 0, 1e-6f);
        return at < 0 ? -1 : lo + at;
    };
    long long p = start >= away + kStretch ? place(start - away - kStretch) : -1;
    if (p >= 0)
        p += (long long)(away + kStretch);
    else if ((p = place(start + len + away)) >= 0)
        p -= (long long)(len + away);
    if (p < 0)
        return -1;
    const size_t from = size_t(std::max(0LL, p - (long long)near)), to = std::min(b.size(), size_t(p) + len + near);
    return soundtest::holes(b, from, to, size_t(rate / 1000)).empty() ? 0 : 1;
}

// The sink's monitor recorded by PipeWire's own recorder, a process of its own. The record
// through its PulseAudio server is made in that server's process, whose recording stream,
// when the process is held up for a cycle or more, fills what it missed with silence: a hole
// the sink never played. A hole in both records is the sink's.
class NativeRecorder {
public:
    ~NativeRecorder()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            m_proc.waitForFinished(5000);
        }
    }
    bool start(int rate)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pw-record"));
        if (program.isEmpty() || !m_dir.isValid())
            return false;
        m_path = m_dir.filePath(QStringLiteral("monitor.wav"));
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.setStandardOutputFile(QProcess::nullDevice());
        soundtest::endsWithUs(m_proc);
        m_proc.start(program, {QStringLiteral("--target"), QString::fromLatin1(PrivateServer::kSink), QStringLiteral("-P"),
                               QStringLiteral("{ stream.capture.sink=true }"), QStringLiteral("--rate"), QString::number(rate),
                               QStringLiteral("--channels"), QStringLiteral("1"), QStringLiteral("--format"),
                               QStringLiteral("f32"), m_path});
        if (!m_proc.waitForStarted(5000))
            return false;
        // Recording once a tenth of a second has come in.
        for (int i = 0; i < 150; ++i) {
            if (QFileInfo(m_path).size() > 44 + rate / 10 * 4)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    std::vector<float> stop()
    {
        m_proc.terminate();
        m_proc.waitForFinished(5000);
        platform::AudioFileInfo info;
        std::vector<float> samples;
        if (!platform::readAudioFile(m_path, &info, &samples))
            samples.clear();
        return samples;
    }

private:
    QTemporaryDir m_dir{soundtest::runFolder()};
    QString m_path;
    QProcess m_proc;
};

// A second client of the server beside ours, in a connection of its own: a steady level at
// the rate the server mixes at (nothing resamples it), written far ahead. Where our sound has
// a hole and the level is there, the hole is ours alone; where the sink played nothing at all,
// the server lost that stretch for every client.
class SteadyClient {
public:
    static constexpr float kLevel = 1.0f / 64;

    ~SteadyClient()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        if (m_stream) {
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        pa_context_disconnect(m_ctx);
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_context_unref(m_ctx);
        pa_threaded_mainloop_free(m_loop);
    }
    bool start(const QString& address, int rate)
    {
        m_loop = pa_threaded_mainloop_new();
        m_ctx = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "steady");
        const QByteArray addr = address.toLocal8Bit();
        if (pa_context_connect(m_ctx, addr.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
            || pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        for (int i = 0; i < 500; ++i) {
            pa_threaded_mainloop_lock(m_loop);
            const pa_context_state_t st = pa_context_get_state(m_ctx);
            if (st == PA_CONTEXT_READY && !m_stream) {
                const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(rate), 1};
                pa_buffer_attr attr{};
                attr.maxlength = uint32_t(-1);
                // Far ahead, but in small requests: the server's cycle stays as short as ours asks.
                attr.tlength = uint32_t(pa_usec_to_bytes(200 * 1000, &format));
                attr.prebuf = uint32_t(-1);
                attr.minreq = uint32_t(pa_usec_to_bytes(5 * 1000, &format));
                attr.fragsize = uint32_t(-1);
                m_stream = pa_stream_new(m_ctx, "steady", &format, nullptr);
                pa_stream_set_write_callback(m_stream, &SteadyClient::onWrite, this);
                pa_stream_connect_playback(m_stream, PrivateServer::kSink, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr);
            }
            const bool ready = m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
            const bool failed = !PA_CONTEXT_IS_GOOD(st) || (m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)));
            pa_threaded_mainloop_unlock(m_loop);
            if (ready)
                return true;
            if (failed)
                return false;
            QThread::msleep(10);
        }
        return false;
    }

private:
    static void onWrite(pa_stream* s, size_t n, void*)
    {
        const std::vector<float> level(n / sizeof(float), kLevel);
        pa_stream_write(s, level.data(), level.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_ctx = nullptr;
    pa_stream* m_stream = nullptr;
};

struct SongResult {
    int found = 0;
    int holes = 0;
    double holeMs = 0;
    std::vector<Hole> where;
    std::vector<double> gaps;    // ms, between consecutive syllables
    struct Gap {
        int after;                 // the syllable it follows
        size_t from, to;           // in the record
    };
    std::vector<Gap> gapAt;      // where each of `gaps` lies
    std::vector<double> lowGaps; // ms, before a low whole note
    std::vector<size_t> starts;  // each syllable's first sample
    int merged = 0;              // gaps with no silence over 1 ms (the next syllable right behind)
    double silentShare = 0;      // exact zeros from the song's first sounding sample to its last
};

// Walks the song in the record (at `rate`): each syllable is as long as its own render (what
// it sounds from first to last sample, in record samples); exact silence that starts before
// that length is up is a hole, the first that starts after it is the gap to the next syllable.
// A hole is taken to keep the length (a server cycle that played silence instead of the sound
// moves on over that much of it); one that put the rest off instead shows its gap a hole's
// length later, within what the search allows. The song starts again from the top after its
// last syllable. Where the next follows with no silence at all between them (a resampler
// rings over a gap of a few samples), `onset`, where given, finds the next by its own sound
// near where this one ends: a stray near-zero sample in the tail taken for the gap would put
// every syllable after it off by as much, and nothing later would bring the walk back.
using OnsetFinder = std::function<long long(const std::vector<float>& rec, int cell, size_t from, size_t to)>;
SongResult analyseSong(const std::vector<float>& rec, const std::vector<size_t>& core, int count, int rate,
                       const OnsetFinder& onset = {})
{
    SongResult r;
    const size_t margin = size_t(rate * 0.001);
    size_t pos = soundingSpan(rec).first;
    {
        const Span all = soundingSpan(rec);
        if (all.last > all.first)
            r.silentShare = double(std::count(rec.begin() + long(all.first), rec.begin() + long(all.last), 0.0f))
                            / double(all.last - all.first);
    }
    const auto runs = zeroRuns(rec, pos, rec.size(), rate);
    size_t ri = 0;
    for (int k = 0; k < count && pos < rec.size(); ++k) {
        const int cell = k % kSyllables, next = (k + 1) % kSyllables;
        const size_t begin = pos;
        size_t end = pos + core[size_t(cell)];
        ++r.found;
        r.starts.push_back(pos);
        for (;;) {
            while (ri < runs.size() && runs[ri].first < pos)
                ++ri;
            const size_t start = ri < runs.size() ? runs[ri].first : size_t(-1);
            const size_t len = ri < runs.size() ? runs[ri].second : 0;
            if (end >= rec.size())
                break;
            if (ri < runs.size() && start + margin < end) { // inside the note
                ++r.holes;
                r.holeMs += 1000.0 * double(len) / rate;
                r.where.push_back({k, 1000.0 * double(start - begin) / rate, 1000.0 * double(len) / rate, start});
                ++ri;
                continue;
            }
            if (start > end + 10 * margin) { // the next one followed within 1 ms: the silence between
                size_t best = 0, bestEnd = end, run = 0;
                const long long found
                    = onset && k + 1 < count ? onset(rec, next, end > 10 * margin ? end - 10 * margin : 0, end + 20 * margin) : -1;
                if (found >= 0) {
                    bestEnd = size_t(found);
                    while (best < bestEnd && rec[bestEnd - best - 1] == 0.0f)
                        ++best;
                }
                for (size_t i = end > margin ? end - margin : 0; found < 0 && i < std::min(rec.size(), end + 10 * margin); ++i) {
                    run = rec[i] == 0.0f ? run + 1 : 0;
                    if (run > best) {
                        best = run;
                        bestEnd = i + 1;
                    }
                }
                const double gap = 1000.0 * double(best) / rate;
                if (k + 1 < count) {
                    ++r.merged;
                    r.gaps.push_back(gap);
                    r.gapAt.push_back({k, bestEnd - best, bestEnd});
                    if (lowWhole(kSong[next]))
                        r.lowGaps.push_back(gap);
                }
                pos = bestEnd;
                break;
            }
            const double gap = 1000.0 * double(len) / rate;
            if (k + 1 < count) {
                r.gaps.push_back(gap);
                r.gapAt.push_back({k, start, start + len});
                if (lowWhole(kSong[next]))
                    r.lowGaps.push_back(gap);
            }
            pos = start + len;
            ++ri;
            break;
        }
    }
    return r;
}

// How each syllable's onset was heard, against what was written.
struct Onsets {
    int whole = 0, tried = 0;
    const char* how = "";
    std::vector<std::pair<int, double>> bad; // syllable, and its first millisecond's correlation (1: exact)
    std::vector<double> headLost;            // of each bad one, ms of its head missing (the rest of its first 10 ms exact), or -1
};

constexpr double kOnsetMs = 10;

// Each syllable's onset in the record from where the song walk found it: its first 10 ms
// sample for sample where the server keeps the rate; where it resamples, its first millisecond
// by correlation against the same render played whole through that server, to 0.999 (as the
// sound tests compare; the rest of it is for the hole count). One that follows the one before
// with no silence between is looked for from where the walk found it, not a little before,
// where the sound before still is.
Onsets checkOnsets(const std::vector<float>& rec, int rate, const SongResult& song,
                   const std::vector<std::vector<float>>& renders, const std::vector<std::vector<float>>& played)
{
    Onsets o;
    const std::vector<size_t>& starts = song.starts;
    std::vector<bool> behind(starts.size(), false);
    for (const SongResult::Gap& g : song.gapAt)
        if (size_t(g.after) + 1 < behind.size())
            behind[size_t(g.after) + 1] = g.to - g.from < size_t(rate / 1000);
    const auto len = size_t(kRate * kOnsetMs / 1000);
    o.how = played.empty() ? "the first 10 ms sample for sample" : "the first millisecond to 0.999";
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t cell = k % size_t(kSyllables);
        const std::vector<float>& own = renders[cell];
        const size_t first = size_t(std::find_if(own.begin(), own.end(), [](float x) { return x != 0.0f; }) - own.begin());
        ++o.tried;
        if (played.empty()) {
            size_t i = 0;
            while (i < len && first + i < own.size() && starts[k] + i < rec.size()
                   && std::fabs(rec[starts[k] + i] - own[first + i]) <= 1e-4f)
                ++i;
            if (i == len || first + i == own.size()) {
                ++o.whole;
                continue;
            }
            o.bad.push_back({int(k), double(i) / len});
            // A head lost: the record from here on is the render from a little later. (A
            // syllable found late by that much ends early by as much, and the gap after it
            // then counts as a hole at its end.)
            double lost = -1;
            for (size_t d = 1; d < len && lost < 0; ++d) {
                size_t j = 0;
                while (j < len && first + d + j < own.size() && starts[k] + j < rec.size()
                       && std::fabs(rec[starts[k] + j] - own[first + d + j]) <= 1e-4f)
                    ++j;
                if (j == len)
                    lost = 1000.0 * double(d) / kRate;
            }
            o.headLost.push_back(lost);
            continue;
        }
        const std::vector<float> head(own.begin(), own.begin() + long(std::min(own.size(), first + len)));
        const size_t early = behind[k] ? 0 : size_t(rate * 3 / 1000);
        const soundtest::Match m
            = soundtest::findRecorded(rec, rate, played[cell], head, kRate, starts[k] > early ? starts[k] - early : 0);
        if (m.at >= 0 && m.head >= 0.999) {
            ++o.whole;
        } else {
            o.bad.push_back({int(k), m.head});
            o.headLost.push_back(-1);
        }
    }
    return o;
}

// Finds a syllable in a record by its first 20 ms against the same syllable played whole
// through the server (`played`, at the record's rate): where that matches best, and its first
// sample above `floor` there; -1 where nothing in reach matches it well.
OnsetFinder onsetByReference(const std::vector<std::vector<float>>& played, int rate, float floor)
{
    return [&played, rate, floor](const std::vector<float>& rec, int cell, size_t from, size_t to) -> long long {
        if (size_t(cell) >= played.size())
            return -1;
        const std::vector<float>& own = played[size_t(cell)];
        float peak = 0;
        for (float x : own)
            peak = std::max(peak, std::fabs(x));
        size_t rise = 0, first = 0;
        while (rise < own.size() && std::fabs(own[rise]) < 1e-3f * peak)
            ++rise;
        while (first < rise && std::fabs(own[first]) < floor)
            ++first;
        const size_t len = size_t(rate / 50);
        if (peak == 0 || rise + len > own.size())
            return -1;
        const std::vector<float> head(own.begin() + long(rise), own.begin() + long(rise + len));
        double best = 0;
        long long at = -1;
        // `from` and `to` bound the sound's first sample; its rise lies a little after that.
        for (size_t i = from + (rise - first); i < to + (rise - first) && i + len <= rec.size(); ++i) {
            const double r = soundtest::correlation(rec, (long long)i, head, 0, len);
            if (r > best) {
                best = r;
                at = (long long)i;
            }
        }
        return best >= 0.8 ? at - (long long)(rise - first) : -1;
    };
}

void runLoop(const std::function<bool()>& until, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (until())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(2);
    loop.exec();
}

void waitMs(int t)
{
    const auto until = Clock::now() + std::chrono::milliseconds(t);
    runLoop([&] { return Clock::now() >= until; }, t + 1000);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double worst(const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); }

struct RunResult {
    SongResult song;
    Onsets onsets;
    std::vector<double> firstSample; // ms from the call to the first sample heard
    std::vector<double> returnAfter; // ms from the last sample heard to the call's return
    std::vector<double> sayAfter;    // ms from the last sample heard to velmora-say's exit
    std::vector<double> sayBack;     // ms from velmora-say's first sample heard to its exit, less its length
    std::vector<double> sayFirst;    // ms from velmora-say's start to its first sample heard
    int sayWhole = 0, sayTries = 0;  // heard from first to last sample, with no hole
    int sayRecorderHoles = 0;        // whole in PipeWire's own record, with holes in the other alone
    std::vector<std::string> sayMisses; // each call not heard whole: how
    int playingAfterRest = -1;        // streams not corked 2 s after the last sound (-1: not asked)
    double songSeconds = 0;
    size_t recordHoles = 0; // samples the server sent the song's record as holes
    int secondHoles = -1;   // holes in PipeWire's own record of the song (-1: none made)
    // The longest gaps, taken apart: the syllable before heard to its return, the return to
    // the next call, and that call to its first sample heard (ms).
    struct LongGap {
        int after;
        double gap, back, next, heard;
    };
    std::vector<LongGap> longGaps;
    double clickToFirst = 0, tickToFirst = 0; // ms, the song's first sample
    std::vector<double> tickToEach;           // ms, each later syllable's call to its first sample
};

} // namespace

// What it is asked, before anything runs: an option it does not know (mistyped, or --help)
// would otherwise start a run of many minutes with a load on every core.
bool knownOptions(int argc, char** argv)
{
    const std::vector<std::string> flags = {"--alsa",        "--no-rewinds", "--defaults", "--pipewire", "--second-client",
                                            "--no-prepare",  "--no-load",    "--soon"},
                                   valued = {"--runs", "--syllables", "--say", "--server", "--record-rate"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (std::find(valued.begin(), valued.end(), a) != valued.end() && i + 1 < argc)
            ++i;
        else if (std::find(flags.begin(), flags.end(), a) == flags.end())
            return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (!knownOptions(argc, argv)) {
        std::fprintf(stderr, "usage: bench_soundpath [--runs N] [--syllables N] [--say N] [--alsa] [--no-rewinds] [--defaults]\n"
                             "                       [--pipewire] [--second-client] [--no-prepare] [--no-load] [--soon]\n"
                             "                       [--server ADDRESS] [--record-rate HZ]\n"
                             "(each is told in bench/bench_soundpath.cpp's opening comment)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InitFileTypes();
    App* app = NewAppInstance(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int runs = 3;
    if (const int i = int(args.indexOf(QStringLiteral("--runs"))); i > 0 && i + 1 < args.size())
        runs = args.at(i + 1).toInt();
    const bool alsa = args.contains(QStringLiteral("--alsa"));
    const float floor = args.contains(QStringLiteral("--pipewire")) ? kResampledFloor : 0.0f;
    const bool load = !args.contains(QStringLiteral("--no-load"));
    int syllables = kSyllables;
    if (const int i = int(args.indexOf(QStringLiteral("--syllables"))); i > 0 && i + 1 < args.size())
        syllables = std::max(1, args.at(i + 1).toInt());
    int sayTries = 20;
    if (const int i = int(args.indexOf(QStringLiteral("--say"))); i > 0 && i + 1 < args.size())
        sayTries = args.at(i + 1).toInt();

    QString address;
    if (const int i = int(args.indexOf(QStringLiteral("--server"))); i > 0 && i + 1 < args.size())
        address = args.at(i + 1);
    const bool defaults = args.contains(QStringLiteral("--defaults"));
    PrivateServer server(!args.contains(QStringLiteral("--no-rewinds")), defaults);
    // The monitor is recorded at the rate the server mixes at, where a lost cycle is exact
    // silence (resampled once more, its edges would ring into it).
    int recordRate = server.recordRate();
    if (const int i = int(args.indexOf(QStringLiteral("--record-rate"))); i > 0 && i + 1 < args.size())
        recordRate = args.at(i + 1).toInt();
    soundtest::PrivatePipeWire pipewire;
    if (address.isEmpty() && args.contains(QStringLiteral("--pipewire"))) {
        if (!soundtest::PrivatePipeWire::installed()) {
            std::printf("PipeWire (pipewire, wireplumber, pipewire-pulse, dbus-daemon) is not installed: skipped\n");
            return 0;
        }
        if (!pipewire.start()) {
            std::printf("the private PipeWire did not start: %s\n", qPrintable(pipewire.log()));
            return 1;
        }
        address = pipewire.address();
        pipewire.pointClientsHere();
        recordRate = pipewire.recordRate();
    }
    if (address.isEmpty()) {
        if (PrivateServer::program().isEmpty()) {
            std::printf("pulseaudio is not installed: nothing to measure\n");
            return 1;
        }
        if (!server.start()) {
            std::printf("the private sound server did not start: %s\n", qPrintable(server.log()));
            return 1;
        }
        address = server.address();
    }
    if (args.contains(QStringLiteral("--soon"))) {
        std::vector<float> tone(size_t(kRate / 4));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / kRate));
        for (const int after : {200, 500, 1000, 2000}) {
            std::vector<double> heard, second;
            for (int run = 0; run < runs; ++run) {
                // A sink left to itself a while, as a desktop's before the program starts.
                PrivateServer fresh(!args.contains(QStringLiteral("--no-rewinds")), defaults);
                if (!fresh.start()) {
                    std::printf("the private sound server did not start: %s\n", qPrintable(fresh.log()));
                    return 1;
                }
                qputenv("PULSE_SERVER", fresh.address().toLocal8Bit());
                MonitorRecorder rec;
                rec.start(fresh.address(), fresh.recordRate(), !defaults);
                runLoop([] { return platform::AudioOut::instance().route() == platform::AudioOut::Route::Server; }, 15000);
                platform::AudioOut::instance().warmSoon(kRate);
                waitMs(after);
                const auto called = Clock::now();
                Clock::time_point calledNext{};
                std::thread t([&] {
                    platform::AudioOut::instance().playAndWait(tone, kRate);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    calledNext = Clock::now();
                    platform::AudioOut::instance().playAndWait(tone, kRate);
                });
                waitMs(4000);
                t.join();
                const std::vector<float> v = rec.samples();
                const Span sp = soundingSpan(v);
                heard.push_back(sp.first < v.size() ? ms(rec.timeOfSample(sp.first) - called) : NAN);
                // The second after the first's end and a silence.
                size_t next = v.size();
                for (const auto& [start, len] : zeroRuns(v, sp.first, v.size(), fresh.recordRate()))
                    if (len > size_t(fresh.recordRate() / 20)) {
                        next = start + len;
                        break;
                    }
                second.push_back(next < v.size() ? ms(rec.timeOfSample(next) - calledNext) : NAN);
                rec.stop();
                fresh.stop();
            }
            std::printf("played %4d ms after the output was opened: call to first sample median %7.1f worst %7.1f ms (",
                        after, median(heard), worst(heard));
            for (double h : heard)
                std::printf(" %.1f", h);
            std::printf(" ); the next, 0.1 s after the first was back: median %7.1f worst %7.1f ms\n", median(second),
                        worst(second));
            std::fflush(stdout);
        }
        return 0;
    }
    qputenv("PULSE_SERVER", address.toLocal8Bit());
    if (alsa)
        platform::AudioOut::preferRoute(platform::AudioOut::Route::Alsa);
    const auto route = platform::AudioOut::instance().route();
    // As the program does at start-up, seconds before anyone can click play.
    platform::AudioOut::instance().warmSoon(kRate);
    std::printf("output: %s\n", route == platform::AudioOut::Route::Server ? "sound server (libpulse)"
                                : route == platform::AudioOut::Route::Alsa ? "ALSA"
                                                                           : "silent sink");
    if (!platform::VoiceEngine::instance().available()) {
        std::printf("voice engine not available\n");
        return 1;
    }

    // Each syllable's own length from first to last sounding sample, and exact silence of
    // its own inside it (which the record would show as holes that are none).
    std::vector<size_t> core;
    int ownHoles = 0;
    size_t lengthSpread = 0; // between two renders of one text, in samples
    double songAudio = 0;
    size_t ownZeros = 0, ownLength = 0;
    double worstEdge = -1e9; // dB of the first or last two samples against the syllable's peak
    std::vector<size_t> renderLength;
    std::vector<std::vector<float>> renders;
    for (const Cell& c : kSong) {
        platform::Audio a, b;
        platform::VoiceEngine::instance().render(QStringLiteral("Agnes"), textOf(c), &a);
        platform::VoiceEngine::instance().render(QStringLiteral("Agnes"), textOf(c), &b);
        renders.push_back(a.samples);
        a.samples = floored(std::move(a.samples), floor);
        const Span s = soundingSpan(a.samples), t = soundingSpan(b.samples);
        lengthSpread = std::max(lengthSpread, s.last - s.first > t.last - t.first ? s.last - s.first - (t.last - t.first)
                                                                                   : t.last - t.first - (s.last - s.first));
        core.push_back(size_t(double(s.last - s.first + 1) * recordRate / kRate));
        ownHoles += int(zeroRuns(a.samples, s.first, s.last + 1).size());
        ownZeros += size_t(std::count(a.samples.begin() + long(s.first), a.samples.begin() + long(s.last) + 1, 0.0f));
        ownLength += s.last - s.first + 1;
        float peak = 0;
        for (float x : a.samples)
            peak = std::max(peak, std::fabs(x));
        const size_t n = a.samples.size();
        if (peak > 0 && n >= 2)
            for (float e : {a.samples[0], a.samples[1], a.samples[n - 2], a.samples[n - 1]})
                worstEdge = std::max(worstEdge, 20 * std::log10(std::max(1e-9, double(std::fabs(e)) / peak)));
        renderLength.push_back(size_t(double(s.last - s.first + 1) * recordRate / kRate));
        songAudio += a.seconds();
    }
    std::printf("renders: %.2f%% exact silence of their own; edges (first and last two samples) at worst %.1f dB "
                "of the syllable's peak\n",
                100.0 * double(ownZeros) / double(std::max<size_t>(1, ownLength)), worstEdge);
    std::printf("song: %d syllables, %.1f s of audio, exact silence of their own over 1 ms: %d, renders of one "
                "text differ by up to %zu samples\n",
                kSyllables, songAudio, ownHoles, lengthSpread);

    // Where the server resamples, each syllable as it makes of it, played whole on a stream
    // of its own.
    std::vector<std::vector<float>> played;
    if (recordRate != kRate) {
        MonitorRecorder rec;
        rec.start(address, recordRate);
        waitMs(300);
        for (const std::vector<float>& r : renders) {
            const size_t from = rec.size();
            if (!soundtest::playWhole(address, r, kRate)) {
                std::printf("a syllable could not be played whole for a reference: onsets not checked\n");
                played.clear();
                break;
            }
            waitMs(250);
            const std::vector<float> all = rec.samples();
            played.emplace_back(all.begin() + long(from), all.end());
        }
    }
    const bool onsets = recordRate == kRate || !played.empty();
    const OnsetFinder findOnset = played.empty() ? OnsetFinder{} : onsetByReference(played, recordRate, floor);

    // With a second client's level beside ours, the record less that level as the sink gives
    // it back; where the sink played nothing at all it stays silence.
    SteadyClient steady;
    float level = 0;
    if (args.contains(QStringLiteral("--second-client"))) {
        MonitorRecorder rec;
        if (!steady.start(address, recordRate) || !rec.start(address, recordRate)) {
            std::printf("the second client could not play\n");
            return 1;
        }
        waitMs(500);
        std::vector<float> v = rec.samples();
        v.erase(v.begin(), v.begin() + long(v.size() / 2));
        std::sort(v.begin(), v.end());
        if (v.empty() || v.front() == 0.0f) {
            std::printf("the second client's level was not heard steady\n");
            return 1;
        }
        level = v[v.size() / 2];
        std::printf("second client: its level heard as %.9g, spread %.3g to %.3g about it\n", level, v.front() - level,
                    v.back() - level);
    }
    auto ours = [&](std::vector<float> v) {
        if (level != 0)
            for (float& x : v)
                x = x == 0.0f ? 0.0f : x - level;
        return v;
    };
    // What is left of the level comes back as a noise floor, as silence resampled does.
    auto oursAlone = [&](std::vector<float> v) { return level != 0 ? floored(ours(std::move(v)), floor) : v; };

    MW* w = MW::instance();
    CountingSpeech speech;
    speech.forwardPrepare = !args.contains(QStringLiteral("--no-prepare"));
    setSpeechPort(&speech);
    for (int i = 0; i < kSyllables; ++i) {
        NoteCV* c = w->NewICV();
        c->SetLeft(152 + 48 * i);
        c->noteNo = kSong[i].note;
        c->words = QString::fromLatin1(kSong[i].words);
        c->ve = QStringLiteral("4");
        c->dr = QString::fromLatin1(kSong[i].dr);
        c->SetVisible(true);
    }
    const QString say = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/velmora-say");
    QTemporaryDir sayDir;

    auto oneRun = [&]() {
        RunResult rr;
        // The song, once through, from the window's play button.
        {
            MonitorRecorder rec;
            NativeRecorder rec2;
            rec.start(address, recordRate, !defaults);
            const bool second = floor > 0 && rec2.start(recordRate);
            waitMs(300);
            speech.sung = 0;
            speech.firstCall = {};
            speech.calls.clear();
            speech.dones.clear();
            EventArgs press;
            const auto t0 = Clock::now();
            w->PlayCV(0)->fire(Event::MouseDown, press);
            runLoop([&] { return speech.sung >= syllables; }, 120000 + 3000 * syllables);
            rr.songSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
            w->PlayCV(1)->fire(Event::MouseDown, press);
            runLoop([&] { return speech.sung > syllables; }, 10000); // the one already begun ends
            waitMs(300);
            const std::vector<float> raw = rec.samples();
            rr.song = analyseSong(floored(ours(raw), floor), core, syllables, recordRate, findOnset);
            if (level != 0)
                for (Hole& h : rr.song.where) {
                    const size_t end = std::min(raw.size(), h.sample + size_t(std::lround(h.ms * recordRate / 1000.0)));
                    h.everyone = std::all_of(raw.begin() + long(h.sample), raw.begin() + long(end), [](float x) { return x == 0.0f; });
                }
            if (onsets)
                rr.onsets = checkOnsets(ours(raw), recordRate, rr.song, renders, played);
            rr.recordHoles = rec.holesInRecord();
            if (second) {
                const std::vector<float> a = floored(ours(raw), floor), b = floored(ours(rec2.stop()), floor);
                const long long shift = (long long)soundingSpan(b).first - (long long)soundingSpan(a).first;
                for (Hole& h : rr.song.where)
                    h.second = inSecondRecord(a, h.sample, size_t(std::lround(h.ms * recordRate / 1000.0)), b, shift, recordRate);
                const SongResult other = analyseSong(b, core, syllables, recordRate, findOnset);
                rr.secondHoles = other.holes;
                for (const Hole& h : other.where)
                    if (inSecondRecord(b, h.sample, size_t(std::lround(h.ms * recordRate / 1000.0)), a, -shift, recordRate) == 0)
                        std::printf("       PipeWire's own record alone has a hole of %.2f ms %.1f ms into syllable %d\n",
                                    h.ms, h.intoMs, h.syllable);
            }
            {
                std::vector<size_t> order(rr.song.gaps.size());
                for (size_t g = 0; g < order.size(); ++g)
                    order[g] = g;
                std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rr.song.gaps[a] > rr.song.gaps[b]; });
                for (size_t g = 0; g < std::min<size_t>(5, order.size()); ++g) {
                    const auto& at = rr.song.gapAt[order[g]];
                    const size_t k = size_t(at.after);
                    if (k + 1 >= speech.calls.size() || k >= speech.dones.size())
                        continue;
                    rr.longGaps.push_back({at.after, rr.song.gaps[order[g]], ms(speech.dones[k] - rec.timeOfSample(at.from)),
                                           ms(speech.calls[k + 1] - speech.dones[k]),
                                           ms(rec.timeOfSample(at.to) - speech.calls[k + 1])});
                }
            }
            {
                timespec mono, raw;
                clock_gettime(CLOCK_MONOTONIC, &mono);
                clock_gettime(CLOCK_MONOTONIC_RAW, &raw);
                const double rawAhead = double(raw.tv_sec - mono.tv_sec) + 1e-9 * double(raw.tv_nsec - mono.tv_nsec);
                for (Hole& h : rr.song.where) {
                    h.clock = std::chrono::duration<double>(rec.timeOfSample(h.sample).time_since_epoch()).count();
                    h.raw = h.clock + rawAhead;
                }
            }
            {
                const std::vector<float> v = oursAlone(raw);
                const Span sp = soundingSpan(v);
                if (sp.first < v.size()) {
                    rr.clickToFirst = ms(rec.timeOfSample(sp.first) - t0);
                    rr.tickToFirst = ms(rec.timeOfSample(sp.first) - speech.firstCall);
                }
                for (size_t k = 1; k < rr.song.starts.size() && k < speech.calls.size(); ++k)
                    rr.tickToEach.push_back(ms(rec.timeOfSample(rr.song.starts[k]) - speech.calls[k]));
            }
            if (qEnvironmentVariableIsSet("BENCH_DUMP")) {
                // Into the folder named, or /tmp: the record, each syllable's render and
                // reference, and the walk's and the calls' places in the record.
                QString dir = qEnvironmentVariable("BENCH_DUMP");
                if (!QFileInfo(dir).isDir())
                    dir = QStringLiteral("/tmp");
                const auto v = ours(raw);
                static int dumped = 0;
                const int n = dumped++;
                auto put = [&](const QString& name, const std::vector<float>& x) {
                    FILE* f = std::fopen(qPrintable(dir + QLatin1Char('/') + name), "wb");
                    std::fwrite(x.data(), 4, x.size(), f);
                    std::fclose(f);
                };
                put(QStringLiteral("bench_song%1.raw").arg(n), v);
                for (size_t c = 0; c < renders.size() && n == 0; ++c) {
                    put(QStringLiteral("bench_render%1.raw").arg(c), renders[c]);
                    if (c < played.size())
                        put(QStringLiteral("bench_played%1.raw").arg(c), played[c]);
                }
                FILE* f = std::fopen(qPrintable(dir + QStringLiteral("/bench_core.txt")), "w");
                for (size_t c : core)
                    std::fprintf(f, "%zu\n", c);
                std::fclose(f);
                f = std::fopen(qPrintable(dir + QStringLiteral("/bench_walk%1.txt").arg(n)), "w");
                const auto origin = rec.timeOfSample(0);
                for (size_t k = 0; k < speech.calls.size(); ++k)
                    std::fprintf(f, "%zu %ld %.1f %.1f\n", k, k < rr.song.starts.size() ? long(rr.song.starts[k]) : -1L,
                                 ms(speech.calls[k] - origin) * recordRate / 1000.0,
                                 k < speech.dones.size() ? ms(speech.dones[k] - origin) * recordRate / 1000.0 : -1.0);
                std::fclose(f);
            }
        }
        // Call to first sample and last sample to return, on plain tones.
        {
            MonitorRecorder rec;
            rec.start(address, recordRate, !defaults);
            waitMs(300);
            std::vector<Clock::time_point> called, returned;
            std::thread t([&] {
                std::vector<float> tone(size_t(kRate * 0.25));
                for (size_t i = 0; i < tone.size(); ++i)
                    tone[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / kRate));
                for (int j = 0; j < 8; ++j) {
                    called.push_back(Clock::now());
                    platform::AudioOut::instance().playAndWait(tone, kRate);
                    returned.push_back(Clock::now());
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
            });
            runLoop([&] { return returned.size() >= 8; }, 60000);
            t.join();
            waitMs(200);
            const std::vector<float> s = oursAlone(rec.samples());
            size_t from = 0;
            for (size_t j = 0; j < called.size(); ++j) {
                const Span sp = soundingSpan(s, from);
                if (sp.first >= s.size())
                    break;
                // A tone ends at the first long silence.
                size_t last = soundingSpan(s, sp.first).last;
                for (const auto& [start, len] : zeroRuns(s, sp.first, s.size(), recordRate))
                    if (len > size_t(recordRate / 20)) {
                        last = start - 1;
                        break;
                    }
                rr.firstSample.push_back(ms(rec.timeOfSample(sp.first) - called[j]));
                if (qEnvironmentVariableIsSet("BENCH_DUMP"))
                    std::printf("tone %zu: %zu..%zu (%zu of %zu, begins %.4f %.4f) first %.1f return %.1f\n", j, sp.first,
                                last, last - sp.first + 1, size_t(recordRate * 0.25) - 1, s[sp.first], s[sp.first + 1],
                                ms(rec.timeOfSample(sp.first) - called[j]), ms(returned[j] - rec.timeOfSample(last + 1)));
                rr.returnAfter.push_back(ms(returned[j] - rec.timeOfSample(last + 1)));
                from = last + 1;
            }
        }
        // velmora-say, as a command: heard whole, and how soon it is back after its sound has ended.
        for (int j = 0; j < sayTries; ++j) {
            MonitorRecorder rec;
            NativeRecorder rec2;
            rec.start(address, recordRate, !defaults);
            const bool second = floor > 0 && rec2.start(recordRate);
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PULSE_SERVER"), address);
            // With --alsa, through ALSA as the song goes: libpulse finds no server there.
            if (alsa)
                for (const QString& kv : soundtest::alsaRouteEnvironment(address, sayDir.path()))
                    env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
            p.setProcessEnvironment(env);
            const int k = (j * 4) % kSyllables;
            const auto started = Clock::now();
            p.start(say, {QStringLiteral("-v"), QStringLiteral("Agnes"), QStringLiteral("--"), textOf(kSong[k])});
            p.waitForFinished(60000);
            const auto exited = Clock::now();
            waitMs(200);
            const std::vector<float> s = oursAlone(rec.samples());
            const Span sp = soundingSpan(s);
            ++rr.sayTries;
            if (sp.first >= s.size()) {
                rr.sayMisses.push_back(QStringLiteral("call %1: nothing heard").arg(j).toStdString());
                continue;
            }
            const size_t heard = sp.last - sp.first + 1;
            const auto holes = zeroRuns(s, sp.first, sp.last + 1, recordRate);
            const bool longEnough = heard + size_t(recordRate / 200) >= renderLength[size_t(k)];
            bool whole = false;
            if (longEnough) {
                if (holes.empty()) {
                    ++rr.sayWhole;
                    whole = true;
                } else if (second) {
                    const std::vector<float> b = oursAlone(rec2.stop());
                    const long long shift = (long long)soundingSpan(b).first - (long long)sp.first;
                    if (std::all_of(holes.begin(), holes.end(), [&](const std::pair<size_t, size_t>& h) {
                            return inSecondRecord(s, h.first, h.second, b, shift, recordRate) == 0;
                        })) {
                        ++rr.sayRecorderHoles;
                        whole = true;
                    }
                }
            }
            if (!whole) {
                const double perMs = recordRate / 1000.0;
                QString how = QStringLiteral("call %1 (\"%2\"): heard %3 of %4 ms")
                                  .arg(j)
                                  .arg(QString::fromUtf8(kSong[k].words))
                                  .arg(double(heard) / perMs, 0, 'f', 1)
                                  .arg(double(renderLength[size_t(k)]) / perMs, 0, 'f', 1);
                for (const auto& [at, len] : holes)
                    how += QStringLiteral("; a hole of %1 ms %2 ms in")
                               .arg(double(len) / perMs, 0, 'f', 2)
                               .arg(double(at - sp.first) / perMs, 0, 'f', 1);
                rr.sayMisses.push_back(how.toStdString());
            }
            rr.sayAfter.push_back(ms(exited - rec.timeOfSample(sp.last + 1)));
            rr.sayFirst.push_back(ms(rec.timeOfSample(sp.first) - started));
            rr.sayBack.push_back(ms(exited - rec.timeOfSample(sp.first)) - 1000.0 * double(renderLength[size_t(k)]) / recordRate);
        }
        // Two seconds after the last sound, as the server tells it: every stream of ours
        // corked or gone.
        {
            waitMs(2000);
            bool asked = false;
            const auto inputs = soundtest::sinkInputs(address, &asked);
            if (asked)
                rr.playingAfterRest = int(std::count_if(inputs.begin(), inputs.end(),
                                                        [](const soundtest::SinkInput& in) { return !in.corked; }));
        }
        return rr;
    };

    auto report = [](const char* what, const RunResult& r) {
        std::printf("%-6s song %4.1f s: syllables %2d, holes %d (%.1f ms), gaps median %5.1f worst %5.1f ms "
                    "(none over 1 ms: %d), before low whole notes worst %5.1f ms, exact silence %.2f%%; click to first "
                    "sample %5.1f ms, tick to first sample %5.1f ms (later syllables median %5.1f worst %5.1f ms); call to first sample median %4.1f worst "
                    "%4.1f ms; return after end median %5.1f worst %5.1f ms; velmora-say whole %d/%d, after end "
                    "median %5.1f worst %5.1f ms, back after first sample less length median %5.1f worst %5.1f ms, first sample after "
                    "start median %5.1f worst %5.1f ms; "
                    "streams playing 2 s after the last sound %d\n",
                    what, r.songSeconds, r.song.found, r.song.holes, r.song.holeMs, median(r.song.gaps),
                    worst(r.song.gaps), r.song.merged, worst(r.song.lowGaps), 100 * r.song.silentShare,
                    r.clickToFirst, r.tickToFirst, median(r.tickToEach), worst(r.tickToEach), median(r.firstSample), worst(r.firstSample),
                    median(r.returnAfter), worst(r.returnAfter), r.sayWhole, r.sayTries, median(r.sayAfter),
                    worst(r.sayAfter), median(r.sayBack), worst(r.sayBack), median(r.sayFirst), worst(r.sayFirst),
                    r.playingAfterRest);
        if (r.onsets.tried > 0)
            std::printf("       onsets heard whole (%s) %d/%d\n", r.onsets.how, r.onsets.whole, r.onsets.tried);
        for (size_t i = 0; i < std::min<size_t>(5, r.onsets.bad.size()); ++i)
            std::printf("       onset of syllable %d (\"%s\") not whole: %.5f%s\n", r.onsets.bad[i].first,
                        kSong[r.onsets.bad[i].first % kSyllables].words, r.onsets.bad[i].second,
                        r.onsets.headLost[i] > 0 ? qPrintable(QStringLiteral("; its first %1 ms lost, the rest exact")
                                                                 .arg(r.onsets.headLost[i], 0, 'f', 2))
                                                 : "");
        if (r.recordHoles > 0)
            std::printf("       the record itself had holes: %zu samples\n", r.recordHoles);
        if (r.sayRecorderHoles > 0)
            std::printf("       velmora-say: %d more whole in PipeWire's own record, with holes in the other record alone\n",
                        r.sayRecorderHoles);
        for (const std::string& m : r.sayMisses)
            std::printf("       velmora-say not heard whole: %s\n", m.c_str());
        if (r.secondHoles >= 0)
            std::printf("       holes in PipeWire's own record of the song: %d; of the first record's %d, in both: %d\n",
                        r.secondHoles, r.song.holes,
                        int(std::count_if(r.song.where.begin(), r.song.where.end(), [](const Hole& h) { return h.second == 1; })));
        for (const RunResult::LongGap& g : r.longGaps)
            std::printf("       gap of %.1f ms after syllable %d: it was back %.1f ms after its end, the next called %.1f ms "
                        "later and heard %.1f ms after its call\n",
                        g.gap, g.after, g.back, g.next, g.heard);
        for (const Hole& h : r.song.where)
            std::printf("       hole of %.2f ms %.1f ms into syllable %d (\"%s\"), heard at %.3f s (raw clock %.3f s); %s%s\n",
                        h.ms, h.intoMs, h.syllable, kSong[h.syllable % kSyllables].words, h.clock, h.raw,
                        h.second == 1   ? "in PipeWire's own record too"
                        : h.second == 0 ? "PipeWire's own record has sound there"
                                        : "not placed in PipeWire's own record",
                        h.everyone == 1   ? "; the second client's lost there too"
                        : h.everyone == 0 ? "; ours alone: the second client's there"
                                          : "");
        std::fflush(stdout);
    };
    // All runs of one load together.
    auto summary = [](const char* what, const std::vector<RunResult>& rs) {
        RunResult all;
        std::vector<double> ticks;
        int found = 0, holes = 0, both = 0, playing = 0, alone = 0, everyone = 0;
        for (const RunResult& r : rs) {
            found += r.song.found;
            holes += r.song.holes;
            both += int(std::count_if(r.song.where.begin(), r.song.where.end(), [](const Hole& h) { return h.second == 1; }));
            alone += int(std::count_if(r.song.where.begin(), r.song.where.end(), [](const Hole& h) { return h.everyone == 0; }));
            everyone += int(std::count_if(r.song.where.begin(), r.song.where.end(), [](const Hole& h) { return h.everyone == 1; }));
            all.onsets.whole += r.onsets.whole;
            all.onsets.tried += r.onsets.tried;
            all.tickToEach.insert(all.tickToEach.end(), r.tickToEach.begin(), r.tickToEach.end());
            all.song.gaps.insert(all.song.gaps.end(), r.song.gaps.begin(), r.song.gaps.end());
            all.firstSample.insert(all.firstSample.end(), r.firstSample.begin(), r.firstSample.end());
            all.sayAfter.insert(all.sayAfter.end(), r.sayAfter.begin(), r.sayAfter.end());
            all.sayFirst.insert(all.sayFirst.end(), r.sayFirst.begin(), r.sayFirst.end());
            all.sayWhole += r.sayWhole;
            all.sayRecorderHoles += r.sayRecorderHoles;
            all.sayTries += r.sayTries;
            ticks.push_back(r.tickToFirst);
            playing = std::max(playing, r.playingAfterRest);
        }
        std::printf("%-6s all %zu runs: syllables %d, holes %d (in both records %d), gaps median %5.1f worst %5.1f ms; tick to first sample "
                    "median %5.1f worst %5.1f ms (later syllables median %5.1f worst %5.1f ms); call to first sample "
                    "median %4.1f worst %4.1f ms; onsets whole %d/%d; velmora-say whole "
                    "%d/%d (and %d with holes in the first record alone), after end median %5.1f worst %5.1f ms, first sample "
                    "after start median %5.1f worst %5.1f ms; streams playing 2 s after, at most %d\n",
                    what, rs.size(), found, holes, both, median(all.song.gaps), worst(all.song.gaps), median(ticks),
                    worst(ticks), median(all.tickToEach), worst(all.tickToEach), median(all.firstSample),
                    worst(all.firstSample), all.onsets.whole, all.onsets.tried, all.sayWhole, all.sayTries,
                    all.sayRecorderHoles, median(all.sayAfter), worst(all.sayAfter), median(all.sayFirst), worst(all.sayFirst),
                    playing);
        if (alone + everyone > 0)
            std::printf("%-6s holes ours alone (the second client's level there) %d, lost for the second client too %d\n", what,
                        alone, everyone);
        std::fflush(stdout);
    };

    std::vector<RunResult> idle, loaded;
    for (int i = 0; i < runs; ++i) {
        idle.push_back(oneRun());
        report("idle", idle.back());
    }
    if (runs > 1)
        summary("idle", idle);
    if (load) {
        const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
        if (stress.isEmpty()) {
            std::printf("stress-ng is not installed: no loaded runs\n");
        } else {
            QProcess s;
            s.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            s.setStandardOutputFile(QProcess::nullDevice());
            soundtest::endsWithUs(s, SIGTERM); // it ends its workers
            s.start(stress, {QStringLiteral("--cpu"), QString::number(std::thread::hardware_concurrency()), QStringLiteral("--timeout"),
                             QString::number(runs * (300 + 3 * syllables))});
            s.waitForStarted();
            waitMs(1000);
            for (int i = 0; i < runs; ++i) {
                loaded.push_back(oneRun());
                report("loaded", loaded.back());
            }
            if (runs > 1)
                summary("loaded", loaded);
            s.terminate();
            s.waitForFinished(10000);
        }
    }
    setSpeechPort(nullptr);
    MW::shutdown();
    delete app;
    return 0;
}
