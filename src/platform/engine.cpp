#include "platform/engine.h"

#include "platform/cachedir.h"
#include "platform/phonemes.h"
#include "platform/speechtext.h"
#include "platform/voices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <espeak-ng/speak_lib.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <QHash>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

// espeak's band in which its duration follows the rate one way; beyond it we stretch.
constexpr int kMinEspeakRate = 85;
constexpr int kMaxEspeakRate = 340;
// Above this espeak shortens a sung vowel far faster than the rate rises (at 500 a sixteenth
// note kept 40 ms, too short to hold a pitch); a note is sung here and shortened by the rate.
constexpr int kMaxSungEspeakRate = 200;
// espeak's flat f0 is (B - 9) * kEspeakPitchScale for a voice file "pitch B B".
constexpr double kEspeakPitchOffset = 9.0;
constexpr double kEspeakPitchScale = 0.99985;
constexpr double kMinEspeakHz = 65.0;
// Above about this espeak's vowels have too few harmonics under their formants to sing.
constexpr double kMaxEspeakHz = 450.0;
// From here up the fundamental is strengthened, in full at twice this; below, a little of it
// keeps a voice whose second harmonic is its loudest from being heard an octave up.
constexpr double kFundamentalFromHz = 350.0;
constexpr double kFundamentalFloor = 0.25;
// The most of a sung syllable its consonant takes.
constexpr double kMaxConsonantShare = 0.25;
// espeak leaves the harmonics between two formants at next to nothing (-90 dB), where a voice
// never falls silent; a pitch reader then finds a period in the formants' beat instead. The
// floor adds every harmonic up to kSourceFloorHz at kSourceFloor/h of the grain's loudness.
constexpr double kSourceFloor = 0.25;
constexpr double kSourceFloorHz = 5000.0;

std::mutex g_mutex;

struct Collector {
    std::vector<short> pcm;
    struct Ph {
        int sample;
        QString name;
    };
    std::vector<Ph> phonemes;
};
Collector* g_collector = nullptr;

int synthCallback(short* wav, int n, espeak_EVENT* ev)
{
    if (!g_collector)
        return 0;
    if (wav && n > 0)
        g_collector->pcm.insert(g_collector->pcm.end(), wav, wav + n);
    for (; ev && ev->type != espeakEVENT_LIST_TERMINATED; ++ev) {
        if (ev->type == espeakEVENT_PHONEME) {
            char name[9] = {0};
            std::memcpy(name, ev->id.string, 8);
            g_collector->phonemes.push_back({ev->sample, QString::fromLatin1(name)});
        }
    }
    return 0;
}

QString systemDataDir()
{
    const QStringList candidates = {QStringLiteral("/usr/lib/x86_64-linux-gnu/espeak-ng-data"),
                                    QStringLiteral("/usr/lib/aarch64-linux-gnu/espeak-ng-data"),
                                    QStringLiteral("/usr/lib/espeak-ng-data"),
                                    QStringLiteral("/usr/share/espeak-ng-data"),
                                    QStringLiteral("/usr/local/share/espeak-ng-data")};
    for (const QString& c : candidates)
        if (QFileInfo::exists(c + QStringLiteral("/phontab")))
            return c;
    return {};
}

// Our own espeak data folder: the system's files linked in, plus voice files of our own.
class EspeakSetup {
public:
    bool ok = false;
    int sampleRate = 22050;
    QString root;     // folder holding espeak-ng-data
    QString variants; // our voices/!v
    QString currentVoice;

    EspeakSetup()
    {
        const QString sys = systemDataDir();
        if (sys.isEmpty())
            return;
        root = cachedir::espeakRoot(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
        // A cache that cannot be put right gives way to a fresh folder of this process.
        if (!root.isEmpty() && !cachedir::prepareEspeakData(root, sys)) {
            root = cachedir::espeakRoot(QString());
            if (!root.isEmpty() && !cachedir::prepareEspeakData(root, sys))
                root.clear();
        }
        if (root.isEmpty())
            return;
        variants = root + QStringLiteral("/espeak-ng-data/voices/!v");
        systemVariants = sys + QStringLiteral("/voices/!v");
        removeStaleVoiceFiles();

        const QByteArray path = QFile::encodeName(root);
        const int sr = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, path.constData(),
                                         espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
        if (sr <= 0)
            return;
        sampleRate = sr;
        espeak_SetSynthCallback(synthCallback);
        ok = true;
    }

    // Writes (once) the voice file of a voice at a pitch, and selects it.
    bool selectVoice(const VoiceInfo& v, const QString& language, int pitchB)
    {
        // espeak lists every voice file it can see and stops at a few hundred, so each
        // process keeps two files per voice and writes the pitch into one of them; the
        // other name makes espeak read the new file.
        VoiceSlots& vs = slotsOf[v.key];
        int slot = -1;
        for (int i = 0; i < 2; ++i)
            if (vs.pitch[i] == pitchB)
                slot = i;
        if (slot < 0) {
            slot = currentVoice.endsWith(QLatin1Char('+') + slotName(v, 0)) ? 1 : 0; // not the one in use
            if (!writeVoiceFile(v, variants + QLatin1Char('/') + slotName(v, slot), pitchB))
                return false;
            vs.pitch[slot] = pitchB;
        }
        const QString name = language + QLatin1Char('+') + slotName(v, slot);
        if (name == currentVoice)
            return true;
        if (espeak_SetVoiceByName(name.toLatin1().constData()) != EE_OK) {
            currentVoice.clear();
            return false;
        }
        currentVoice = name;
        return true;
    }

    // Voice files of processes that have ended are ours to remove.
    void removeStaleVoiceFiles() { cachedir::removeStaleVoiceFiles(variants); }

private:
    QString systemVariants;
    struct VoiceSlots {
        int pitch[2] = {-1, -1};
    };
    QHash<QString, VoiceSlots> slotsOf;

    static QString slotName(const VoiceInfo& v, int slot)
    {
        return QStringLiteral("vm%1-%2-%3").arg(qint64(getpid())).arg(v.key).arg(slot);
    }

    bool writeVoiceFile(const VoiceInfo& v, const QString& path, int pitchB)
    {
        QString body;
        QFile src(systemVariants + QLatin1Char('/') + v.variant);
        if (src.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(src.readAll()).split(QLatin1Char('\n'));
            for (const QString& l : lines) {
                const QString t = l.trimmed();
                static const QStringList dropped = {"name", "language", "pitch", "flutter", "gender", "intonation"};
                const QString word = t.section(QLatin1Char(' '), 0, 0);
                // Roughness alternates the size of successive periods: a note sung with it is
                // heard, and read, an octave low.
                const bool sung = pitchB > 0;
                if (t.isEmpty() || t.startsWith(QLatin1String("//")) || dropped.contains(word) ||
                    (sung && word == QLatin1String("roughness")))
                    continue;
                body += t + QLatin1Char('\n');
            }
        }
        QString text = QStringLiteral("language variant\nname %1\n").arg(QFileInfo(path).fileName());
        text += body + v.extra;
        if (pitchB > 0)
            text += QStringLiteral("flutter 0\npitch %1 %1\n").arg(pitchB);
        else
            text += QStringLiteral("pitch %1 %2\n").arg(v.speakingHz * 82 / 100).arg(v.speakingHz * 135 / 100);
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(text.toUtf8());
        return out.commit();
    }
};

EspeakSetup& setup()
{
    static EspeakSetup s;
    return s;
}

bool isJapanese(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF66 && u <= 0xFF9F);
}

bool hasJapanese(const QString& s) { return std::any_of(s.begin(), s.end(), isJapanese); }

// espeak-ng encodes a word of phoneme mnemonics into a buffer of 200 codes without a bound:
// past it the clause falls silent (from about 240 codes) or the process dies (from about 350).
// A code takes one character at least, so a word of this many characters always fits.
constexpr qsizetype kMaxPhonemeWord = 100;
// A sung syllable is the first this many characters of its phonemes, cut between words: half
// a minute of long vowels at the slowest rate, far past any note. A cell's thousands would be
// many minutes of espeak's voice, and seconds to render.
constexpr qsizetype kMaxSungPhonemes = 200;
// Its text words go through buffers of the same size, which an English word stacking
// suffixes overruns ("s's's'..." aborts from 140 bytes); no real word comes near this.
// Japanese is left as it is: a space there is heard, and no run of it was found to harm.
constexpr qsizetype kMaxTextWord = 64; // UTF-8 bytes

// The text with a space put into every run of non-blanks longer than `most` bytes. Phoneme
// mnemonics are split where one begins (a letter not after '_') once the run is within 8 of
// the bound (the longest mnemonic is 4), at the bound itself whatever follows.
QString boundedWords(const QString& text, qsizetype most, bool phonemes)
{
    QString out;
    out.reserve(text.size() + text.size() / most + 1);
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || (!phonemes && isJapanese(c))) {
            out += c;
            run = 0;
            continue;
        }
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype bytes = pair ? 4 : (c.unicode() < 0x80 ? 1 : (c.unicode() < 0x800 ? 2 : 3));
        const bool startsMnemonic = phonemes && c.isLetter() && !out.endsWith(QLatin1Char('_'));
        if (run > 0 && (run + bytes > most || (startsMnemonic && run + 8 > most))) {
            out += QLatin1Char(' ');
            run = 0;
        }
        out += c;
        if (pair)
            out += text.at(++i);
        run += bytes;
    }
    return out;
}

bool isPause(const QString& ph) { return ph.isEmpty() || ph.startsWith(QLatin1Char('_')); }

bool isVowelName(const QString& ph)
{
    if (ph.isEmpty())
        return false;
    static const QString starts = QStringLiteral("aeiouAEIOUV@3&0");
    return starts.contains(ph.at(0));
}

// Rubber Band, offline: the duration of plain speech by `time`.
std::vector<float> stretch(const std::vector<float>& in, int sr, double time)
{
    if (in.empty())
        return {};
    using RB = RubberBand::RubberBandStretcher;
    RB rb(size_t(sr), 1,
          RB::OptionProcessOffline | RB::OptionEngineFiner | RB::OptionThreadingNever, time, 1.0);
    rb.setExpectedInputDuration(in.size());
    const size_t block = 4096;
    for (size_t i = 0; i < in.size(); i += block) {
        const float* p = in.data() + i;
        const size_t n = std::min(block, in.size() - i);
        rb.study(&p, n, i + n >= in.size());
    }
    std::vector<float> out;
    out.reserve(size_t(double(in.size()) * time) + block);
    std::vector<float> buf(block);
    auto drain = [&] {
        int avail;
        while ((avail = rb.available()) > 0) {
            float* b = buf.data();
            const size_t got = rb.retrieve(&b, std::min<size_t>(size_t(avail), block));
            out.insert(out.end(), buf.begin(), buf.begin() + long(got));
        }
    };
    for (size_t i = 0; i < in.size(); i += block) {
        const float* p = in.data() + i;
        const size_t n = std::min(block, in.size() - i);
        rb.process(&p, n, i + n >= in.size());
        drain();
    }
    drain();
    return out;
}

// Movement for pmod: the voice holds the note and lifts off it at the end of the vowel, so
// that the voiced middle sings the note however it is framed (a low note's pitch needs a
// long stretch of it to be heard at all).
std::vector<float> pitchContour(size_t length, size_t from, size_t to, double pmod)
{
    std::vector<float> c(length, 0.0f);
    to = std::min(to, length);
    if (to <= from + 8 || pmod <= 0)
        return c;
    const double depth = std::min(pmod, 100.0) * 3.0; // cents at the end
    const double edge = 0.3;                          // of the voiced span
    for (size_t i = from; i < to; ++i) {
        const double u = double(i - from) / double(to - from);
        if (u > 1 - edge)
            c[i] = float(depth * (0.5 - 0.5 * std::cos(M_PI * (u - 1 + edge) / edge)));
    }
    return c;
}

// 4-point cubic interpolation of x at a fractional position, silence outside.
inline double sampleAt(const std::vector<float>& x, double pos)
{
    const long i = long(std::floor(pos));
    const double f = pos - double(i);
    auto v = [&](long k) { return (k >= 0 && k < long(x.size())) ? double(x[size_t(k)]) : 0.0; };
    const double y0 = v(i - 1), y1 = v(i), y2 = v(i + 1), y3 = v(i + 2);
    const double c1 = 0.5 * (y2 - y0), c2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3, c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
    return ((c3 * f + c2) * f + c1) * f + y1;
}

// Where each sample of a sung syllable reads espeak's: the consonant and the vowel each at a
// steady pace of their own.
struct TimeMap {
    size_t length = 0;                // output samples
    double inSplit = 0, outSplit = 0; // the vowel's first sample, in the input and the output
    double before = 1, after = 1;     // output samples per input sample, consonant and vowel
    double input(double t) const { return t < outSplit ? t / before : inSplit + (t - outSplit) / after; }
};

// A sung syllable lasts timeRatio times espeak's, and its consonant at most kMaxConsonantShare
// of that: espeak gives a consonant up to half the syllable, where a singer keeps it short
// and holds the vowel, so that even a sixteenth note is mostly a vowel on its pitch.
TimeMap singingTime(size_t inLength, size_t inVowel, double timeRatio)
{
    TimeMap m;
    m.length = size_t(std::lround(double(inLength) * timeRatio));
    m.before = m.after = timeRatio;
    if (inVowel == 0 || inVowel >= inLength || m.length == 0) {
        m.inSplit = double(std::min(inVowel, inLength));
        m.outSplit = m.inSplit * timeRatio;
        return m;
    }
    m.inSplit = double(inVowel);
    m.outSplit = std::min(m.inSplit * timeRatio, kMaxConsonantShare * double(m.length));
    m.before = m.outSplit / m.inSplit;
    m.after = (double(m.length) - m.outSplit) / (double(inLength) - m.inSplit);
    return m;
}

// One period (1024 points and the first again) of what the grains add to espeak's voice, per
// unit of their loudness: the fundamental of `hz` at `fundamental`, and the floor above it.
std::vector<float> addedSource(double hz, int sr, double phase, double fundamental)
{
    constexpr int points = 1024;
    std::vector<float> wave(points + 1, 0.0f);
    const int top = int(std::min(kSourceFloorHz, sr / 2.2) / hz);
    for (int i = 0; i <= points; ++i) {
        // cos(h a) by the Chebyshev recurrence: one cosine a point, not one a harmonic.
        const double a = 2 * M_PI * i / points - phase, c1 = std::cos(a);
        double before = 1, now = c1, v = 0;
        for (int h = 2; h <= top; ++h) {
            const double next = 2 * c1 * now - before;
            before = now;
            now = next;
            v += now / h;
        }
        wave[size_t(i)] = float(fundamental * c1 + kSourceFloor * v);
    }
    return wave;
}

// Pitch-synchronous overlap-add. The input sings one flat period (`inPeriod` samples, from
// espeak); each output period takes a grain of two input periods cut at the same phase of
// the input's cycle, so that the output repeats at exactly its own period whatever the voice
// does, and keeps the voice's spectral envelope. The output is `time.length` samples long, read
// from the input through `time`; `cents` moves the note over the output's samples.
std::vector<float> psola(const std::vector<float>& x, double inPeriod, double outHz, int sr, const TimeMap& time,
                         const std::vector<float>& cents, size_t voicedFrom, double fundamental)
{
    const size_t n = time.length;
    if (n == 0)
        return {};
    std::vector<double> y(n, 0.0), weight(n, 0.0);
    // Grains are cut about the loudest part of the input's cycle (its pulse), so that a
    // grain changing from one period to the next does not pull its own centre off the mark.
    double phase = 0, loudest = -1;
    const size_t start = std::min(x.size(), size_t(time.inSplit));
    for (int step = 0; step < 32; ++step) {
        const double ph = inPeriod * step / 32.0;
        double e = 0;
        for (double c = double(start) + ph; c + inPeriod < double(x.size()); c += inPeriod)
            for (long d = -long(inPeriod / 8); d <= long(inPeriod / 8); ++d) {
                const double v = sampleAt(x, c + double(d));
                e += v * v;
            }
        if (e > loudest) {
            loudest = e;
            phase = ph;
        }
    }
    struct Grain {
        double t, period;
        long from;
        std::vector<float> v;
        double level; // the grain's own amplitude, from the vowel on
    };
    std::vector<Grain> grains;
    double alongCos = 0, alongSin = 0; // the voice's own fundamental, over the vowel
    const double lead = 0.02 * sr * std::clamp((fundamental - kFundamentalFloor) / (1 - kFundamentalFloor), 0.0, 1.0);
    for (double t = 0; t < double(n) + inPeriod;) {
        const size_t here = std::min(n - 1, size_t(std::max(0.0, t)));
        const double period = sr / (outHz * std::exp2((here < cents.size() ? cents[here] : 0.0) / 1200.0));
        const double half = inPeriod; // two input periods: the voice's envelope, harmonic by harmonic
        // Each grain is a blend of the four input periods about its place, weighted by a
        // triangle two periods wide: a note raised repeats no grain pattern of its own, and a
        // syllable hurried through no pattern of pure and half-blended grains in turn (either
        // is heard as an octave below).
        const double at = std::max(0.0, (time.input(t) - phase) / inPeriod);
        const double m = std::floor(at), blend = at - m;
        Grain g{t, period, std::max(0L, long(std::ceil(t - half))), {}, 0};
        const long to = std::min(long(n) - 1, long(std::floor(t + half)));
        double energy = 0, windowSum = 0;
        for (long k = g.from; k <= to; ++k) {
            const double d = double(k) - t;
            const double w = 0.5 + 0.5 * std::cos(M_PI * d / half);
            const double v = (1 - blend) / 4 * sampleAt(x, phase + std::max(0.0, m - 1) * inPeriod + d) +
                             (2 - blend) / 4 * sampleAt(x, phase + m * inPeriod + d) +
                             (1 + blend) / 4 * sampleAt(x, phase + (m + 1) * inPeriod + d) +
                             blend / 4 * sampleAt(x, phase + (m + 2) * inPeriod + d);
            g.v.push_back(float(v));
            energy += w * v * v;
            windowSum += w;
            if (t >= double(voicedFrom)) {
                alongCos += w * v * std::cos(2 * M_PI * d / period);
                alongSin += w * v * std::sin(2 * M_PI * d / period);
            }
        }
        // The fundamental as strong as the rest of the voice at high notes, as a singer tunes a
        // formant onto the note; it follows the grain's loudness, in full from the vowel on. A
        // high note's rises over the consonant's last 20 ms, so that its vowel starts on the note.
        const double ramp = std::clamp((t - double(voicedFrom) + lead) / (0.02 * sr), 0.0, 1.0);
        g.level = ramp * std::sqrt(2 * energy / std::max(1e-12, windowSum));
        grains.push_back(std::move(g));
        t += period;
    }
    // In the phase of the voice's own fundamental, so that the two add up.
    const double toneAt = std::atan2(alongSin, alongCos);
    // Read by linear interpolation, at each grain's own period.
    const std::vector<float> added = addedSource(outHz, sr, toneAt, fundamental);
    const double tableSize = double(added.size() - 1);
    for (const Grain& g : grains) {
        const double half = inPeriod;
        for (size_t j = 0; j < g.v.size(); ++j) {
            const long k = g.from + long(j);
            const double d = double(k) - g.t;
            const double w = 0.5 + 0.5 * std::cos(M_PI * d / half);
            double cycle = d / g.period;
            cycle = (cycle - std::floor(cycle)) * tableSize;
            const size_t i = std::min(size_t(cycle), added.size() - 2);
            const double addedAt = added[i] + (cycle - double(i)) * (added[i + 1] - added[i]);
            y[size_t(k)] += w * (g.v[j] + g.level * addedAt);
            weight[size_t(k)] += w;
        }
    }
    // Overlapping grains add up; spaced ones (a note below the input) are left as they are.
    std::vector<float> out(n);
    for (size_t k = 0; k < n; ++k)
        out[k] = float(y[k] / std::max(1.0, weight[k]));
    return out;
}

struct SegmentPlan {
    QString espeakText;
    QString language;
    bool phonemes = false;
    int espeakRate = 175;
    double timeRatio = 1.0;
    double targetHz = 0;   // 0: the voice's own pitch
    int pitchB = 0;
    double espeakHz = 0;     // the flat pitch espeak sings at
};

// What espeak is asked for, and what is done to its output; false when there is nothing to say.
bool planSegment(const VoiceInfo& voice, const SpeechSegment& seg, SegmentPlan* plan)
{
    const SpeechSettings& st = seg.settings;
    plan->phonemes = st.phonemes;
    if (st.phonemes) {
        const QString ph = toEspeakPhonemes(seg.text);
        if (ph.isEmpty())
            return false;
        QString words = boundedWords(ph, kMaxPhonemeWord, true);
        if (st.pbas >= 0 && words.size() > kMaxSungPhonemes)
            words.truncate(std::max<qsizetype>(1, words.lastIndexOf(QLatin1Char(' '), kMaxSungPhonemes)));
        plan->espeakText = QStringLiteral("[[") + words + QStringLiteral("]]");
        plan->language = QStringLiteral("ja");
    } else {
        if (seg.text.trimmed().isEmpty())
            return false;
        plan->espeakText = boundedWords(seg.text, kMaxTextWord, false);
        plan->language = hasJapanese(seg.text) ? QStringLiteral("ja") : voice.language;
    }
    const int r = int(std::lround(st.rate));
    plan->espeakRate = std::clamp(r, kMinEspeakRate, st.pbas >= 0 ? kMaxSungEspeakRate : kMaxEspeakRate);
    plan->timeRatio = double(plan->espeakRate) / st.rate;
    if (std::abs(plan->timeRatio - 1.0) < 1e-6)
        plan->timeRatio = 1.0;
    if (st.pbas >= 0) {
        plan->targetHz = VoiceEngine::noteHz(st.pbas);
        // espeak sings the note, or an octave of it within the band where its vowels keep
        // their harmonics under the formants; the grains move it to the note.
        double synthHz = plan->targetHz;
        while (synthHz > kMaxEspeakHz)
            synthHz /= 2;
        while (synthHz < kMinEspeakHz)
            synthHz *= 2;
        plan->pitchB = int(std::lround(synthHz / kEspeakPitchScale + kEspeakPitchOffset));
        plan->espeakHz = (plan->pitchB - kEspeakPitchOffset) * kEspeakPitchScale;
    }
    return true;
}

struct Synthesized {
    std::vector<float> x;
    size_t voicedFrom = 0; // first sample of the first vowel
};

// espeak, under the engine's lock: the text at the plan's flat pitch, the pauses around it cut.
bool synthesize(EspeakSetup& es, const VoiceInfo& voice, const SegmentPlan& plan, double pmod, Synthesized* out)
{
    if (!es.selectVoice(voice, plan.language, plan.pitchB))
        return false;
    espeak_SetParameter(espeakRATE, plan.espeakRate, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    // At a given note the movement is ours; in plain speech pmod scales espeak's intonation.
    const int range = plan.targetHz > 0 ? 0 : (pmod < 0 ? 50 : std::clamp(int(std::lround(pmod * 2.5)), 0, 100));
    espeak_SetParameter(espeakRANGE, range, 0);

    Collector col;
    g_collector = &col;
    const QByteArray utf8 = plan.espeakText.toUtf8();
    const unsigned flags = espeakCHARS_UTF8 | (plan.phonemes ? espeakPHONEMES : 0);
    const espeak_ERROR err = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                          flags, nullptr, nullptr);
    espeak_Synchronize();
    g_collector = nullptr;
    if (err != EE_OK)
        return false;

    size_t begin = 0, end = col.pcm.size();
    size_t voicedFrom = 0;
    bool foundStart = false, foundVowel = false;
    for (const auto& p : col.phonemes) {
        if (!isPause(p.name) && !foundStart) {
            begin = size_t(std::max(0, p.sample));
            foundStart = true;
        }
        if (isVowelName(p.name) && !foundVowel) {
            voicedFrom = size_t(std::max(0, p.sample));
            foundVowel = true;
        }
    }
    for (auto it = col.phonemes.rbegin(); it != col.phonemes.rend(); ++it) {
        if (!isPause(it->name))
            break;
        end = std::min(end, size_t(std::max(0, it->sample)));
    }
    const short quiet = 24;
    while (begin < end && std::abs(col.pcm[begin]) < quiet)
        ++begin;
    while (end > begin && std::abs(col.pcm[end - 1]) < quiet)
        --end;
    out->x.clear();
    if (end <= begin)
        return true;
    out->x.resize(end - begin);
    for (size_t i = begin; i < end; ++i)
        out->x[i - begin] = col.pcm[i] / 32768.0f;
    out->voicedFrom = foundVowel && voicedFrom > begin ? std::min(voicedFrom - begin, out->x.size()) : 0;
    return true;
}

// Outside the lock: duration, octaves, the note and its movement, volume.
void finish(int sr, const SegmentPlan& plan, const SpeechSettings& st, Synthesized&& s, std::vector<float>& out)
{
    std::vector<float> x = std::move(s.x);
    if (x.empty())
        return;
    if (plan.targetHz > 0) {
        // The note is the grains' spacing: nothing here depends on reading the pitch back.
        const TimeMap time = singingTime(x.size(), s.voicedFrom, plan.timeRatio);
        const size_t n = time.length;
        const double pmod = st.pmod < 0 ? 0 : st.pmod;
        const size_t voicedFrom = std::min(n, size_t(time.outSplit));
        const double fundamental =
            std::max(kFundamentalFloor, std::clamp((plan.targetHz - kFundamentalFromHz) / kFundamentalFromHz, 0.0, 1.0));
        x = psola(x, sr / plan.espeakHz, plan.targetHz, sr, time, pitchContour(n, voicedFrom, n, pmod),
                  voicedFrom, fundamental);
    } else if (std::abs(plan.timeRatio - 1.0) > 1e-6) {
        x = stretch(x, sr, plan.timeRatio);
    }
    double gain = st.volm;
    if (st.emph > 0)
        gain *= 1.25;
    else if (st.emph < 0)
        gain *= 0.8;
    gain = std::clamp(gain, 0.0, 1.0);
    for (float& v : x)
        v = std::clamp(float(v * gain), -1.0f, 1.0f);
    out.insert(out.end(), x.begin(), x.end());
}

} // namespace

VoiceEngine& VoiceEngine::instance()
{
    static VoiceEngine e;
    return e;
}

double VoiceEngine::noteHz(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }

bool VoiceEngine::available()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return setup().ok;
}

bool VoiceEngine::render(const QString& voiceName, const QString& text, Audio* out)
{
    out->samples.clear();
    int sr = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EspeakSetup& es = setup();
        out->sampleRate = sr = es.sampleRate;
        if (!es.ok)
            return false;
    }
    const VoiceInfo& voice = voiceFor(voiceName);
    const QList<SpeechSegment> segments = parseSpeechText(text);
    for (const SpeechSegment& seg : segments) {
        SegmentPlan plan;
        if (!planSegment(voice, seg, &plan))
            continue;
        Synthesized s;
        {
            // espeak is one per process; the work after it runs beside other renders
            std::lock_guard<std::mutex> lock(g_mutex);
            if (!synthesize(setup(), voice, plan, seg.settings.pmod, &s))
                return false;
        }
        finish(sr, plan, seg.settings, std::move(s), out->samples);
    }
    return true;
}

} // namespace platform
