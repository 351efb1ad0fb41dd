#include "platform/engine.h"

#include "platform/phonemes.h"
#include "platform/pitchtrack.h"
#include "platform/speechtext.h"
#include "platform/voices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <espeak-ng/speak_lib.h>
#include <rubberband/RubberBandStretcher.h>
#include <samplerate.h>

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
// espeak's flat f0 is (B - 9) * kEspeakPitchScale for a voice file "pitch B B".
constexpr double kEspeakPitchOffset = 9.0;
constexpr double kEspeakPitchScale = 0.99985;
constexpr double kMinEspeakHz = 65.0;
// Frame step of the engine's own check of the sung pitch: that of sungPitch's readers.
constexpr double kCheckHop = 0.005;
constexpr double kMaxEspeakHz = 1500.0;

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
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
        root = base + QStringLiteral("/velmora/espeak");
        variants = root + QStringLiteral("/espeak-ng-data/voices/!v");
        if (!QDir().mkpath(variants) || !QFileInfo(variants).isWritable()) { // a read-only home
            root = QDir::tempPath() + QStringLiteral("/velmora-espeak-%1").arg(qint64(getuid()));
            variants = root + QStringLiteral("/espeak-ng-data/voices/!v");
            if (!QDir().mkpath(variants))
                return;
        }
        const QString data = root + QStringLiteral("/espeak-ng-data");
        const QFileInfoList entries = QDir(sys).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
            if (e.fileName() == QLatin1String("voices"))
                continue;
            const QString link = data + QLatin1Char('/') + e.fileName();
            if (QFileInfo(link).symLinkTarget() != e.absoluteFilePath()) {
                QFile::remove(link);
                QFile::link(e.absoluteFilePath(), link);
            }
        }
        const QString mb = data + QStringLiteral("/voices/mb");
        if (!QFileInfo::exists(mb) && QFileInfo::exists(sys + QStringLiteral("/voices/mb")))
            QFile::link(sys + QStringLiteral("/voices/mb"), mb);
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
    void removeStaleVoiceFiles()
    {
        const QStringList files = QDir(variants).entryList(QDir::Files);
        for (const QString& f : files) {
            bool ok = false;
            const qint64 pid = f.section(QLatin1Char('-'), 0, 0).mid(2).toLongLong(&ok);
            const bool alive = ok && pid > 0 && (pid == qint64(getpid()) || ::kill(pid_t(pid), 0) == 0);
            if (!alive)
                QFile::remove(variants + QLatin1Char('/') + f);
        }
    }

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
                if (t.isEmpty() || t.startsWith(QLatin1String("//")) || dropped.contains(word))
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

bool hasJapanese(const QString& s)
{
    for (QChar c : s) {
        const ushort u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF66 && u <= 0xFF9F))
            return true;
    }
    return false;
}

bool isPause(const QString& ph) { return ph.isEmpty() || ph.startsWith(QLatin1Char('_')); }

bool isVowelName(const QString& ph)
{
    if (ph.isEmpty())
        return false;
    static const QString starts = QStringLiteral("aeiouAEIOUV@3&0");
    return starts.contains(ph.at(0));
}

// Resamples by `pitch` (> 1 raises), with a contour of cents over the input when given.
std::vector<float> resample(const std::vector<float>& in, double pitch, const std::vector<float>* cents,
                            std::vector<float>* factorOut = nullptr)
{
    if (factorOut)
        factorOut->clear();
    if (in.empty())
        return {};
    int err = 0;
    SRC_STATE* st = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &err);
    if (!st)
        return in;
    std::vector<float> out(size_t(in.size() / pitch * 1.1) + 4096);
    const size_t chunk = 64;
    size_t ip = 0, op = 0;
    bool first = true;
    // libsamplerate moves from the last ratio to the new one over the output frames offered,
    // so each call offers about one chunk's worth.
    for (int guard = 0; guard < 1000000; ++guard) {
        const size_t n = std::min(chunk, in.size() - ip);
        double p = pitch;
        if (cents && ip < cents->size())
            p *= std::exp2((*cents)[std::min(ip + n / 2, cents->size() - 1)] / 1200.0);
        if (out.size() - op < 1024)
            out.resize(out.size() * 2);
        SRC_DATA d{};
        d.data_in = in.data() + ip;
        d.input_frames = long(n);
        d.data_out = out.data() + op;
        d.output_frames = long(std::min(out.size() - op, size_t(std::ceil(double(std::max<size_t>(n, 16)) / p)) + 4));
        d.src_ratio = 1.0 / p;
        d.end_of_input = ip + n >= in.size() ? 1 : 0;
        if (first) {
            src_set_ratio(st, d.src_ratio);
            first = false;
        }
        if (src_process(st, &d) != 0)
            break;
        ip += size_t(d.input_frames_used);
        op += size_t(d.output_frames_gen);
        if (factorOut)
            factorOut->resize(op, float(p));
        if (d.end_of_input && ip >= in.size() && d.output_frames_gen == 0)
            break;
    }
    src_delete(st);
    out.resize(op);
    return out;
}

// Rubber Band, offline, formants kept: duration by `time`, pitch by `pitch`.
std::vector<float> stretch(const std::vector<float>& in, int sr, double time, double pitch)
{
    if (in.empty())
        return {};
    using RB = RubberBand::RubberBandStretcher;
    RB rb(size_t(sr), 1,
          RB::OptionProcessOffline | RB::OptionEngineFiner | RB::OptionFormantPreserved |
              RB::OptionPitchHighQuality | RB::OptionThreadingNever,
          time, pitch);
    rb.setExpectedInputDuration(in.size());
    const size_t block = 4096;
    for (size_t i = 0; i < in.size(); i += block) {
        const float* p = in.data() + i;
        const size_t n = std::min(block, in.size() - i);
        rb.study(&p, n, i + n >= in.size());
    }
    std::vector<float> out;
    out.reserve(size_t(in.size() * time) + block);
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

// Vibrato-like movement: odd about the middle of the voiced span, so that the median pitch
// there stays on the note.
std::vector<float> pitchContour(size_t length, size_t from, size_t to, int sr, double pmod)
{
    std::vector<float> c(length, 0.0f);
    if (to <= from + 8 || pmod <= 0)
        return c;
    const double span = double(to - from) / sr;
    const int cycles = std::max(1, int(std::lround(span * 5.5)));
    const double depth = std::min(pmod, 100.0) * 3.0; // cents at the peaks
    for (size_t i = from; i < to && i < length; ++i) {
        const double u = double(i - from) / double(to - from);
        const double env = std::min(1.0, std::min(u, 1.0 - u) * 5.0);
        // sin^3: quick excursions from a held note, whose median is then well defined
        const double w = std::sin(2 * M_PI * cycles * u);
        c[i] = float(depth * env * w * w * w);
    }
    return c;
}

// High notes: the voice's lowest formant lies below the note, so its fundamental is
// weak and the ear (and any pitch reading) may take an upper harmonic for the note.
// Singers tune a formant onto the note; a resonator on the fundamental does the same.
void tuneFormantToNote(std::vector<float>& x, int sr, double hz)
{
    const double amount = std::clamp((hz - 450.0) / 450.0, 0.0, 1.0);
    if (amount <= 0 || x.empty() || hz >= sr / 2.5)
        return;
    const double gain = std::pow(10.0, amount * 26.0 / 20.0) - 1.0;
    // RBJ band-pass, constant 0 dB peak gain.
    const double q = 2.0;
    const double w0 = 2 * M_PI * hz / sr, alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float before = 0, after = 0;
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double in = x[i];
        const double bp = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = bp;
        y[i] = float(in + gain * bp);
        before = std::max(before, std::abs(x[i]));
        after = std::max(after, std::abs(y[i]));
    }
    const float norm = after > 0 ? before / after : 1.0f;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = y[i] * norm;
}

// At the top of the range espeak makes no fundamental at all (its harmonics come only from
// formant peaks, all below the note); the voice there is mostly its fundamental, so add it,
// following the sung pitch and the loudness of the vowel.
void addFundamental(std::vector<float>& x, int sr, double baseHz, const std::vector<float>& factor,
                    size_t voicedFrom, bool full)
{
    if ((baseHz < 600.0 && !full) || x.empty() || voicedFrom >= x.size())
        return;
    const size_t n = x.size();
    // How much fundamental there is: the share of a band around the note in the vowel.
    double share = 0;
    {
        const double q = 2.0;
        const double w0 = 2 * M_PI * baseHz * (factor.empty() ? 1.0 : factor[factor.size() / 2]) / sr;
        const double alpha = std::sin(w0) / (2 * q), a0 = 1 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, eb = 0, et = 0;
        for (size_t i = 0; i < n; ++i) {
            const double bp = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = bp;
            if (i >= voicedFrom) {
                eb += bp * bp;
                et += double(x[i]) * x[i];
            }
        }
        share = et > 0 ? std::sqrt(eb / et) : 1.0;
    }
    // Only a missing fundamental is restored; one that is there is left alone.
    // At the very top every vowel needs it.
    const double amount = full ? 1.0
                               : std::max(std::clamp((0.6 - share) / 0.6, 0.0, 1.0),
                                          std::clamp((baseHz - 1100.0) / 300.0, 0.0, 1.0));
    if (amount <= 0.05)
        return;
    // loudness envelope: RMS over 10 ms
    const size_t win = size_t(sr / 100);
    std::vector<float> env(n, 0.0f);
    double acc = 0;
    for (size_t i = 0; i < n + win / 2; ++i) {
        if (i < n)
            acc += double(x[i]) * x[i];
        if (i >= win)
            acc -= double(x[i - win]) * x[i - win];
        if (i >= win / 2)
            env[i - win / 2] = float(std::sqrt(std::max(0.0, acc) / double(win)));
    }
    const size_t fade = size_t(sr / 50);
    double phase = 0;
    float before = 0, after = 0;
    for (size_t i = 0; i < n; ++i) {
        before = std::max(before, std::abs(x[i]));
        const double f = baseHz * (factor.empty() ? 1.0 : factor[std::min(factor.size() - 1, i * factor.size() / n)]);
        phase += 2 * M_PI * f / sr;
        if (phase > 2 * M_PI)
            phase -= 2 * M_PI;
        if (i < voicedFrom)
            continue;
        const double in = std::min(1.0, double(i - voicedFrom) / double(fade));
        x[i] += float(amount * 1.6 * in * env[i] * std::sin(phase));
        after = std::max(after, std::abs(x[i]));
    }
    if (after > before && after > 0)
        for (float& v : x)
            v *= before / after;
}

struct SegmentPlan {
    QString espeakText;
    QString language;
    bool phonemes = false;
    int espeakRate = 175;
    double timeRatio = 1.0;
    double targetHz = 0;   // 0: the voice's own pitch
    int pitchB = 0;
    double resampleBy = 1.0;
    double octaveShift = 1.0;  // by Rubber Band, formants kept
    double highResample = 1.0; // by resampling, duration restored by Rubber Band
};

bool renderSegment(EspeakSetup& es, const VoiceInfo& voice, const SpeechSegment& seg, std::vector<float>& out)
{
    const SpeechSettings& st = seg.settings;
    SegmentPlan plan;
    plan.phonemes = st.phonemes;
    if (st.phonemes) {
        const QString ph = toEspeakPhonemes(seg.text);
        if (ph.isEmpty())
            return true;
        plan.espeakText = QStringLiteral("[[") + ph + QStringLiteral("]]");
        plan.language = QStringLiteral("ja");
    } else {
        if (seg.text.trimmed().isEmpty())
            return true;
        plan.espeakText = seg.text;
        plan.language = hasJapanese(seg.text) ? QStringLiteral("ja") : voice.language;
    }
    const int r = int(std::lround(st.rate));
    plan.espeakRate = std::clamp(r, kMinEspeakRate, kMaxEspeakRate);
    plan.timeRatio = double(plan.espeakRate) / st.rate;
    if (std::abs(plan.timeRatio - 1.0) < 1e-6)
        plan.timeRatio = 1.0;
    if (st.pbas >= 0) {
        plan.targetHz = VoiceEngine::noteHz(st.pbas);
        double synthHz = plan.targetHz;
        if (synthHz > kMaxEspeakHz) {
            // Above espeak's reach the formants must rise with the note anyway (no formant
            // lies below it otherwise): resample up, then stretch back to the duration.
            plan.highResample = synthHz / kMaxEspeakHz;
            synthHz = kMaxEspeakHz;
        }
        while (synthHz < kMinEspeakHz) { // below: Rubber Band, the formants kept
            synthHz *= 2;
            plan.octaveShift /= 2;
        }
        plan.pitchB = int(std::lround(synthHz / kEspeakPitchScale + kEspeakPitchOffset));
        plan.resampleBy = synthHz / ((plan.pitchB - kEspeakPitchOffset) * kEspeakPitchScale) * plan.highResample;
        plan.timeRatio *= plan.highResample;
    }

    if (!es.selectVoice(voice, plan.language, plan.pitchB))
        return false;
    espeak_SetParameter(espeakRATE, plan.espeakRate, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    // At a given note the movement is ours; in plain speech pmod scales espeak's intonation.
    const int range = plan.targetHz > 0 ? 0 : (st.pmod < 0 ? 50 : std::clamp(int(std::lround(st.pmod * 2.5)), 0, 100));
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

    // Trim the pauses espeak puts around the speech.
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
    if (end <= begin)
        return true;
    std::vector<float> x(end - begin);
    for (size_t i = begin; i < end; ++i)
        x[i - begin] = col.pcm[i] / 32768.0f;
    voicedFrom = foundVowel && voicedFrom > begin ? std::min(voicedFrom - begin, x.size()) : 0;

    if (plan.targetHz > 0) {
        // Duration (and an octave shift below espeak's range) first, once: the pitch steps
        // after it may then be redone cheaply.
        if (std::abs(plan.timeRatio - 1.0) > 1e-6 || plan.octaveShift != 1.0) {
            x = stretch(x, es.sampleRate, plan.timeRatio, plan.octaveShift);
            voicedFrom = std::min(x.size(), size_t(double(voicedFrom) * plan.timeRatio));
        }
        const double pmod = st.pmod < 0 ? 0 : st.pmod;
        std::vector<float> contour;
        if (pmod > 0)
            contour = pitchContour(x.size(), voicedFrom, x.size(), es.sampleRate, pmod);
        const double espeakHz = (plan.pitchB - kEspeakPitchOffset) * kEspeakPitchScale;
        // The chain from espeak's flat pitch to the note, resampling by `ratio`.
        bool fullFundamental = false;
        auto sing = [&](double ratio) {
            std::vector<float> factor; // pitch factor of each output sample against espeak's
            std::vector<float> y = (pmod > 0 || std::abs(ratio - 1.0) > 1e-9)
                                       ? resample(x, ratio, pmod > 0 ? &contour : nullptr, &factor)
                                       : x;
            tuneFormantToNote(y, es.sampleRate, plan.targetHz);
            if (plan.octaveShift == 1.0) {
                const size_t voiced = size_t(double(voicedFrom) / ratio);
                addFundamental(y, es.sampleRate, espeakHz, factor, std::min(voiced, y.size()), fullFundamental);
            }
            return y;
        };
        double ratio = plan.resampleBy;
        std::vector<float> y = sing(ratio);
        // The movement shifts the median a little (where it is high the output runs faster),
        // and so does the fundamental restored at the top; measure and correct, keeping the
        // best of a few tries, unless the reading is no pitch at all.
        if (pmod > 0 || plan.targetHz >= 300) {
            double heard = sungPitch(y, es.sampleRate, plan.targetHz, kCheckHop);
            const bool lost = heard <= 0 || std::abs(centsBetween(heard, plan.targetHz)) > 25;
            if (lost && plan.targetHz >= 300 && plan.octaveShift == 1.0) {
                // no pitch, or an upper harmonic heard for the note: the fundamental in full
                fullFundamental = true;
                y = sing(ratio);
                heard = sungPitch(y, es.sampleRate, plan.targetHz, kCheckHop);
            }
            double off = centsBetween(heard, plan.targetHz);
            double bestOff = off;
            for (int pass = 0; pass < 3 && std::abs(off) > 0.3 && std::abs(off) < 60; ++pass) {
                ratio *= std::exp2(-off / 1200.0);
                std::vector<float> z = sing(ratio);
                off = centsBetween(sungPitch(z, es.sampleRate, plan.targetHz, kCheckHop), plan.targetHz);
                if (std::abs(off) < std::abs(bestOff)) {
                    bestOff = off;
                    y = std::move(z);
                }
            }
        }
        x = std::move(y);
    } else if (std::abs(plan.timeRatio - 1.0) > 1e-6) {
        x = stretch(x, es.sampleRate, plan.timeRatio, 1.0);
    }

    double gain = st.volm;
    if (st.emph > 0)
        gain *= 1.25;
    else if (st.emph < 0)
        gain *= 0.8;
    gain = std::clamp(gain, 0.0, 1.0);
    for (float& s : x)
        s = std::clamp(float(s * gain), -1.0f, 1.0f);
    out.insert(out.end(), x.begin(), x.end());
    return true;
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
    std::lock_guard<std::mutex> lock(g_mutex);
    EspeakSetup& es = setup();
    out->samples.clear();
    out->sampleRate = es.sampleRate;
    if (!es.ok)
        return false;
    const VoiceInfo& voice = voiceFor(voiceName);
    const QList<SpeechSegment> segments = parseSpeechText(text);
    for (const SpeechSegment& seg : segments)
        if (!renderSegment(es, voice, seg, out->samples))
            return false;
    return true;
}

} // namespace platform
