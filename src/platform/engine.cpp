#include "platform/engine.h"

#include "platform/cachedir.h"
#include "platform/grains.h"
#include "platform/phonemes.h"
#include "platform/speechtext.h"
#include "platform/voices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <espeak-ng/speak_lib.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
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
// The slowest rate a score sings. Plain speech is never stretched slower than it.
constexpr double kSlowestRate = 75;
// The sung part of one text lasts at most this: the longest syllable a cell holds (256
// characters) at the slowest rate comes to about half a minute (kAA x85 sings 26 s). A slower
// rate or longer pauses are cut here, before the grains are made, so a syllable never takes
// more time or memory than that.
constexpr double kMaxSungSeconds = 30;
// espeak is stopped this long (at the note's time ratio) past the sound the budget can take,
// counted from its first phoneme: the quiet start of that phoneme is trimmed off.
constexpr double kEspeakSpareSeconds = 0.5;
// espeak's flat f0 is (B - 9) * kEspeakPitchScale for a voice file "pitch B B".
constexpr double kEspeakPitchOffset = 9.0;
constexpr double kEspeakPitchScale = 0.99985;
constexpr double kMinEspeakHz = 65.0;
// Plain speech's voice file says "pitch low high", these shares of the voice's speaking pitch;
// asked for no intonation (range 0), espeak speaks flat at low raised by kFlatSpeechShare of
// the span, what it adds back for a range narrowed to nothing (18 * 108 / 4096).
constexpr int kSpeechLowPercent = 82;
constexpr int kSpeechHighPercent = 135;
constexpr double kFlatSpeechShare = 1944.0 / 4096.0;
// A sung nasal is said again to here past its vowel's start: the murmur's last frames reach
// into the vowel, and the vowel's first frames set the murmur's level.
constexpr double kMurmurPastVowelSeconds = 0.06;
// It is cut off there, and said this far from clipping: espeak's gain control, lowered by a
// clipped sample and cut short with the utterance, would carry into the next one.
constexpr int kMurmurVolume = 25;
// A vowel said alone for its shape is cut off here, long past its end.
constexpr double kSpokenVowelSeconds = 2.0;
// espeak sings a note in the octave below the voice's speaking pitch, but not below this:
// there its vowels hold the envelope the note's harmonics are shaped by.
constexpr double kMinComfortableHz = 180.0;
// Above about this espeak's vowels have too few harmonics under their formants to sing.
constexpr double kMaxEspeakHz = 450.0;
std::mutex g_mutex;

bool isPause(const QString& ph) { return ph.isEmpty() || ph.startsWith(QLatin1Char('_')); }

bool isVowelName(const QString& ph)
{
    if (ph.isEmpty())
        return false;
    static const QString starts = QStringLiteral("aeiouAEIOUV@3&0");
    return starts.contains(ph.at(0));
}

int speechLow(const VoiceInfo& v) { return v.speakingHz * kSpeechLowPercent / 100; }
int speechHigh(const VoiceInfo& v) { return v.speakingHz * kSpeechHighPercent / 100; }
// The flat voice file pitch ("pitch B B") of the voice's plain speech without intonation.
int flatSpeechPitchB(const VoiceInfo& v)
{
    return int(std::lround(speechLow(v) + kFlatSpeechShare * (speechHigh(v) - speechLow(v))));
}
// The flat f0 of a voice file "pitch B B".
double flatHz(int pitchB) { return (pitchB - kEspeakPitchOffset) * kEspeakPitchScale; }

struct Collector {
    std::vector<short> pcm;
    struct Ph {
        int sample;
        QString name;
    };
    std::vector<Ph> phonemes;
    // espeak is stopped once this many samples follow the first sound: past them nothing is used.
    size_t most = SIZE_MAX;
    size_t soundFrom = SIZE_MAX;
    // ... or once this many follow the first vowel's start
    size_t pastVowel = SIZE_MAX;
    size_t vowelFrom = SIZE_MAX;
    const VoiceEngine::Cancelled* cancelled = nullptr;
    bool stopped = false;
};
Collector* g_collector = nullptr;

int synthCallback(short* wav, int n, espeak_EVENT* ev)
{
    Collector* c = g_collector;
    if (!c)
        return 0;
    if (wav && n > 0)
        c->pcm.insert(c->pcm.end(), wav, wav + n);
    for (; ev && ev->type != espeakEVENT_LIST_TERMINATED; ++ev) {
        if (ev->type == espeakEVENT_PHONEME) {
            char name[9] = {0};
            std::memcpy(name, ev->id.string, 8);
            c->phonemes.push_back({ev->sample, QString::fromLatin1(name)});
            if (c->soundFrom == SIZE_MAX && !isPause(c->phonemes.back().name))
                c->soundFrom = size_t(std::max(0, ev->sample));
            if (c->vowelFrom == SIZE_MAX && isVowelName(c->phonemes.back().name))
                c->vowelFrom = size_t(std::max(0, ev->sample));
        }
    }
    const auto past = [&](size_t from, size_t most) {
        return from != SIZE_MAX && c->pcm.size() > from && c->pcm.size() - from > most;
    };
    const bool full = past(c->soundFrom, c->most) || past(c->vowelFrom, c->pastVowel);
    if (full || (c->cancelled && *c->cancelled && (*c->cancelled)())) {
        c->stopped = true;
        return 1; // espeak ends the utterance here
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

    // Writes (once) the voice file of a voice at a pitch, and selects it. Selected again for
    // every utterance, even where it is the one in use: loading a voice is what clears the
    // echo and breath that espeak would otherwise carry from the last utterance into the next.
    bool selectVoice(const VoiceInfo& v, const QString& language, int pitchB)
    {
        // espeak lists every voice file it can see and stops at a few hundred (the system's
        // own take most of them), so each process keeps just two files, whatever the voice,
        // and writes the voice and pitch into one of them; the other name makes espeak read
        // the new file.
        int slot = -1;
        for (int i = 0; i < 2; ++i)
            if (written[i].key == v.key && written[i].pitch == pitchB)
                slot = i;
        if (slot < 0) {
            slot = inUse == 0 ? 1 : 0; // not the one in use
            written[slot] = {};
            if (!writeVoiceFile(v, variants + QLatin1Char('/') + slotName(slot), pitchB))
                return false;
            written[slot] = {v.key, pitchB};
        }
        const QString name = language + QLatin1Char('+') + slotName(slot);
        if (espeak_SetVoiceByName(name.toLatin1().constData()) != EE_OK) {
            inUse = -1;
            return false;
        }
        inUse = slot;
        return true;
    }

    // Voice files of processes that have ended are ours to remove.
    void removeStaleVoiceFiles() { cachedir::removeStaleVoiceFiles(variants); }

private:
    QString systemVariants;
    struct VoiceSlot {
        QString key; // the voice written there, none while it is being written
        int pitch = -1;
    };
    VoiceSlot written[2];
    int inUse = -1; // the slot espeak has selected

    static QString slotName(int slot) { return QStringLiteral("vm%1-%2").arg(qint64(getpid())).arg(slot); }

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
                // heard, and read, an octave low. It is set to none below, as espeak's default
                // has some, and which period it starts on follows from every utterance before.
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
            text += QStringLiteral("flutter 0\nroughness 0\npitch %1 %1\n").arg(pitchB);
        else
            text += QStringLiteral("pitch %1 %2\n").arg(speechLow(v)).arg(speechHigh(v));
        // Written whole under another name and renamed over the old, so that no espeak listing
        // the folder reads half of it; not synced to disk, as no run after this one reads it.
        const QString part = path + QStringLiteral(".new");
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray bytes = text.toUtf8();
        const bool written = out.write(bytes) == bytes.size() && out.flush();
        out.close();
        if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
            QFile::remove(part);
            return false;
        }
        return true;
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

struct SegmentPlan {
    QString espeakText;
    QString language;
    bool phonemes = false;
    int espeakRate = 175;
    double timeRatio = 1.0;
    double targetHz = 0;   // 0: the voice's own pitch
    int pitchB = 0;
    int volume = 100;        // espeak's
    double espeakHz = 0;     // the flat pitch espeak sings at
    double voiceHz = 0;      // the voice's own speaking pitch
    int speechPitchB = 0;    // plain speech's flat pitch, where a nasal is said again; 0 for none
    int speechRate = 175;    // espeak's rate for plain speech at this rate
};

// A nasal said again at the voice's speaking pitch is the same whatever the note, and whatever
// was said before it: a song singing the syllable again takes it from here. Under the engine's lock.
class Murmurs {
public:
    struct Said {
        std::vector<short> pcm;
        size_t firstSound = 0;
        size_t vowelFrom = SIZE_MAX;
        // the last reading made of it, and of which samples
        size_t from = 0, to = 0, voicedFrom = 0;
        std::shared_ptr<const MurmurReading> reading;
    };

    Said* find(const VoiceInfo& voice, const SegmentPlan& plan)
    {
        const auto it = said.find(key(voice, plan));
        return it == said.end() ? nullptr : &*it;
    }

    Said* keep(const VoiceInfo& voice, const SegmentPlan& plan, std::vector<short>&& pcm, size_t firstSound,
               size_t vowelFrom)
    {
        // a few hundred syllables; a song of more starts again
        if (samples + pcm.size() > kMostSamples) {
            said.clear();
            samples = 0;
        }
        samples += pcm.size();
        Said& s = *said.insert(key(voice, plan), Said{});
        s.pcm = std::move(pcm);
        s.firstSound = firstSound;
        s.vowelFrom = vowelFrom;
        return &s;
    }

private:
    static constexpr size_t kMostSamples = size_t(1) << 22;
    QHash<QString, Said> said;
    size_t samples = 0;

    static QString key(const VoiceInfo& voice, const SegmentPlan& plan)
    {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 ")
                   .arg(voice.key, plan.language)
                   .arg(plan.espeakRate)
                   .arg(plan.pitchB)
                   .arg(plan.volume)
                   .arg(int(plan.phonemes)) +
               plan.espeakText;
    }
};

Murmurs& murmurs()
{
    static Murmurs m;
    return m;
}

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
    // A note sings at its rate, cut where it would last too long; speech keeps all its words.
    const double rate = st.pbas >= 0 ? st.rate : std::max(st.rate, kSlowestRate);
    const int r = int(std::lround(rate));
    plan->espeakRate = std::clamp(r, kMinEspeakRate, st.pbas >= 0 ? kMaxSungEspeakRate : kMaxEspeakRate);
    plan->timeRatio = double(plan->espeakRate) / rate;
    if (std::abs(plan->timeRatio - 1.0) < 1e-6)
        plan->timeRatio = 1.0;
    if (st.pbas >= 0) {
        plan->targetHz = VoiceEngine::noteHz(st.pbas);
        plan->voiceHz = voice.speakingHz;
        // espeak sings an octave of the note near the voice's own pitch, where its vowels have
        // harmonics enough to show their envelope; the grains and the harmonics move it to the note.
        double synthHz = plan->targetHz;
        while (synthHz > std::min(kMaxEspeakHz, std::max(kMinComfortableHz, double(voice.speakingHz))))
            synthHz /= 2;
        while (synthHz < kMinEspeakHz)
            synthHz *= 2;
        plan->pitchB = int(std::lround(synthHz / kEspeakPitchScale + kEspeakPitchOffset));
        plan->espeakHz = flatHz(plan->pitchB);
        plan->speechPitchB = flatSpeechPitchB(voice);
        plan->speechRate = std::clamp(r, kMinEspeakRate, kMaxEspeakRate);
    }
    return true;
}

// A voice far from clipping, which espeak remembers too.
void quietVoice(int rate)
{
    espeak_SetVoiceByName("ja");
    espeak_SetParameter(espeakRATE, rate, 0);
    espeak_SetParameter(espeakVOLUME, 10, 0);
}

void sayUnheard(const QByteArray& text)
{
    g_collector = nullptr;
    espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakPHONEMES,
                 nullptr, nullptr);
    espeak_Synchronize();
}

// espeak reads past the end of what it is saying into what the utterance before left: the
// phonemes after the end of its list (a one-syllable note lasts longer after one of several
// syllables), and the last vowel it said (a syllable with none of its own sounds of it).
// Pauses said first, more of them than this text can hold, and where it is asked, a short
// quiet vowel in one voice before them, leave the same there every time. A clause holds at
// most this many phonemes.
constexpr qsizetype kEspeakMaxClausePhonemes = 1000;
void sayAhead(qsizetype textLength, bool vowel)
{
    const qsizetype n = std::min(textLength, kEspeakMaxClausePhonemes) + 8;
    QByteArray text(vowel ? "[[a" : "[[");
    for (qsizetype i = 0; i < n; ++i)
        text += (i % 50 == 49) ? ' ' : '_'; // words within espeak's bound
    text += "]]";
    if (vowel)
        quietVoice(450);
    sayUnheard(text);
}

// espeak lowers its gain for a clipped sample, and raises it again only while it voices, by
// 1/256 every 8 samples: an utterance cut off soon after one leaves the next quieter at its
// start. This voices a quiet vowel for longer than the gain takes to come back from nothing.
void bringGainBack()
{
    quietVoice(175);
    sayUnheard("[[a:]]"); // 7 200 samples, 6 000 of them voiced
}

// espeak's part of one utterance, into `col`. False when espeak cannot run.
bool speak(EspeakSetup& es, const VoiceInfo& voice, const SegmentPlan& plan, double pmod, Collector& col)
{
    if (!es.selectVoice(voice, plan.language, plan.pitchB))
        return false;
    espeak_SetParameter(espeakRATE, plan.espeakRate, 0);
    espeak_SetParameter(espeakVOLUME, plan.volume, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    // At a given note the movement is ours; in plain speech pmod scales espeak's intonation.
    const int range = plan.targetHz > 0 ? 0 : (pmod < 0 ? 50 : std::clamp(int(std::lround(pmod * 2.5)), 0, 100));
    espeak_SetParameter(espeakRANGE, range, 0);

    const QByteArray utf8 = plan.espeakText.toUtf8();
    // espeak's breath noise comes from rand(): seeded from the utterance itself, the same
    // utterance breathes the same whatever was rendered before it.
    uint32_t seed = 2166136261u ^ uint32_t(plan.pitchB * 1000 + plan.espeakRate); // FNV-1a: the same in every run
    for (const char c : utf8)
        seed = (seed ^ uint8_t(c)) * 16777619u;
    std::srand(seed);
    g_collector = &col;
    const unsigned flags = espeakCHARS_UTF8 | (plan.phonemes ? espeakPHONEMES : 0);
    const espeak_ERROR err = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                          flags, nullptr, nullptr);
    espeak_Synchronize();
    g_collector = nullptr;
    // A sample espeak clipped comes out near full scale, far above half of it.
    const auto clipped = [](short v) { return std::abs(int(v)) >= 16384; };
    if (col.stopped && std::any_of(col.pcm.begin(), col.pcm.end(), clipped))
        bringGainBack();
    // Stopped by us, espeak reports the utterance as ended early.
    return err == EE_OK || col.stopped;
}

struct Synthesized {
    std::vector<float> x;
    size_t voicedFrom = 0; // first sample of the first vowel
    QString vowel;         // its name
    PeriodShape spoken;     // SungNote's
    std::shared_ptr<const MurmurReading> murmur; // SungNote's
};

bool isNasal(const QString& ph)
{
    return !ph.isEmpty() && (ph.at(0) == QLatin1Char('n') || ph.at(0) == QLatin1Char('m') || ph.at(0) == QLatin1Char('N'));
}

// A syllable sung from a nasal: the phonemes from its first sound to its first vowel all nasals.
bool startsWithNasal(const std::vector<Collector::Ph>& phonemes)
{
    bool nasal = false;
    for (const auto& p : phonemes) {
        if (isVowelName(p.name))
            return nasal;
        if (isPause(p.name) && !nasal)
            continue;
        if (!isNasal(p.name))
            return false;
        nasal = true;
    }
    return false;
}

// The first sample of the first phoneme that sounds.
size_t firstSound(const std::vector<Collector::Ph>& phonemes)
{
    for (const auto& p : phonemes)
        if (!isPause(p.name))
            return size_t(std::max(0, p.sample));
    return 0;
}

// espeak, under the engine's lock: the text at the plan's flat pitch, the pauses around it cut,
// no more than `most` samples from its first sound. False when espeak cannot run, or cancelled.
bool synthesize(EspeakSetup& es, const VoiceInfo& voice, const SegmentPlan& plan, double pmod, size_t most,
                const VoiceEngine::Cancelled& cancelled, Synthesized* out)
{
    const auto collector = [&] {
        Collector c;
        c.most = most;
        c.cancelled = &cancelled;
        return c;
    };
    Collector col = collector();
    sayAhead(plan.espeakText.size(), false);
    bool ok = speak(es, voice, plan, pmod, col);
    const auto vowel = [](const Collector::Ph& p) { return isVowelName(p.name); };
    if (ok && !(cancelled && cancelled()) && std::none_of(col.phonemes.begin(), col.phonemes.end(), vowel)) {
        col = collector();
        sayAhead(plan.espeakText.size(), true);
        ok = speak(es, voice, plan, pmod, col);
    }
    if (cancelled && cancelled())
        return false;
    if (!ok)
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
            out->vowel = p.name;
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
    end = begin + std::min(most, end - begin);
    out->x.resize(end - begin);
    for (size_t i = begin; i < end; ++i)
        out->x[i - begin] = col.pcm[i] / 32768.0f;
    out->voicedFrom = foundVowel && voicedFrom > begin ? std::min(voicedFrom - begin, out->x.size()) : 0;
    out->murmur.reset();
    if (plan.targetHz > 0 && out->voicedFrom > 0 && plan.speechPitchB > 0 && plan.speechPitchB != plan.pitchB &&
        startsWithNasal(col.phonemes)) {
        // The nasal again at the pitch and the rate of the voice's speech (espeak's n is darker
        // at its sung rates above 200 than spoken there), as far as its frames reach: its
        // phonemes take the same samples at any pitch, so at the same rate it lines up from the
        // same offset; at another its n is laid over the input's.
        SegmentPlan again = plan;
        again.pitchB = plan.speechPitchB;
        again.espeakRate = plan.speechRate;
        again.volume = kMurmurVolume;
        const size_t pastVowel = size_t(kMurmurPastVowelSeconds * es.sampleRate);
        Murmurs::Said* said = murmurs().find(voice, again);
        if (!said) {
            Collector m = collector();
            m.pastVowel = pastVowel;
            if (!speak(es, voice, again, pmod, m) || (cancelled && cancelled()))
                return !(cancelled && cancelled());
            said = murmurs().keep(voice, again, std::move(m.pcm), firstSound(m.phonemes), m.vowelFrom);
        }
        const size_t trimmed = begin - std::min(begin, firstSound(col.phonemes));
        const size_t from = said->firstSound + trimmed;
        const bool sameRate = again.espeakRate == plan.espeakRate;
        if (!sameRate && (said->vowelFrom == SIZE_MAX || said->vowelFrom <= from))
            return true;
        const size_t murmurVoicedFrom = sameRate ? out->voicedFrom : said->vowelFrom - from;
        const size_t to = std::min(said->pcm.size(),
                                   from + std::min(sameRate ? out->x.size() : SIZE_MAX / 2, murmurVoicedFrom + pastVowel));
        if (!said->reading || said->from != from || said->to != to || said->voicedFrom != out->voicedFrom) {
            std::vector<float> murmur;
            murmur.reserve(to - std::min(from, to));
            for (size_t i = from; i < to; ++i)
                murmur.push_back(said->pcm[i] / 32768.0f);
            said->reading = readMurmur(murmur, flatHz(again.pitchB), es.sampleRate,
                                       murmurVoicedFrom, out->voicedFrom);
            said->from = from;
            said->to = to;
            said->voicedFrom = out->voicedFrom;
        }
        out->murmur = said->reading;
    }
    return true;
}

// How far the pulses stand apart in the voice's plain speech of a vowel, as it says the vowel
// alone at a note's rate (stretched to that length as all speech slower than espeak's slowest
// is; for a faster note, at espeak's slowest, where the vowel holds steady longest): a sung
// note's period is shaped toward it. Said once a process; nothing where it cannot be. Under the
// engine's lock.
PeriodShape spokenShape(EspeakSetup& es, const VoiceInfo& voice, const SegmentPlan& plan, const QString& vowel,
                        double rate)
{
    static QHash<QString, PeriodShape> said;
    const double at = std::clamp(rate, kSlowestRate, double(kMinEspeakRate));
    const QString key = voice.name + QLatin1Char('|') + plan.language + QLatin1Char('|') + vowel + QLatin1Char('|') +
                        QString::number(at, 'f', 2);
    if (const auto it = said.constFind(key); it != said.constEnd())
        return *it;
    SpeechSegment seg;
    seg.text = QStringLiteral("[[") + vowel + QStringLiteral("]]");
    seg.settings.rate = at;
    seg.settings.pmod = 0;
    SegmentPlan alone;
    PeriodShape shape;
    Synthesized s;
    if (planSegment(voice, seg, &alone)) {
        alone.espeakText = seg.text; // espeak's own phoneme, as it named it
        alone.phonemes = true;
        alone.language = plan.language;
        // flat at its speaking pitch, with no flutter or roughness: the same whatever was said before
        alone.pitchB = flatSpeechPitchB(voice);
        if (synthesize(es, voice, alone, 0, size_t(kSpokenVowelSeconds * es.sampleRate), {}, &s) && !s.x.empty()) {
            const std::vector<float> x = alone.timeRatio == 1.0 ? s.x : stretch(s.x, es.sampleRate, alone.timeRatio);
            const size_t from = std::min(x.size(), size_t(double(s.voicedFrom) * alone.timeRatio));
            shape = periodShape(std::vector<float>(x.begin() + long(from), x.end()), es.sampleRate,
                                flatHz(alone.pitchB));
        }
    }
    said.insert(key, shape);
    return shape;
}

// Outside the lock: duration, octaves, the note and its movement, volume.
void finish(int sr, const SegmentPlan& plan, const SpeechSettings& st, Synthesized&& s, std::vector<float>& out)
{
    std::vector<float> x = std::move(s.x);
    if (x.empty())
        return;
    // A rest (volume 0) is its note's length of silence: nothing of it is heard to be made.
    if (plan.targetHz > 0 && st.volm <= 0) {
        out.resize(out.size() + size_t(std::lround(double(x.size()) * plan.timeRatio)), 0.0f);
        return;
    }
    if (plan.targetHz > 0) {
        // a nasal said again at plain speech's rate plays as plain speech does
        const double murmurStretch =
            plan.speechRate != plan.espeakRate ? plan.speechRate * plan.timeRatio / plan.espeakRate : 0.0;
        x = singNote(x, sr, {plan.espeakHz, plan.targetHz, plan.timeRatio, s.voicedFrom, st.pmod < 0 ? 0 : st.pmod,
                             plan.voiceHz, std::move(s.murmur), s.spoken.tenth, s.spoken.crest, murmurStretch});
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
    fadeEdges(x, sr);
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

bool VoiceEngine::render(const QString& voiceName, const QString& text, Audio* out, const Cancelled& cancelled)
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
    // The sung segments share one budget; once it is spent, the rest is not sung.
    size_t sungLeft = size_t(kMaxSungSeconds * sr);
    const auto abandon = [&] {
        out->samples.clear();
        out->samples.shrink_to_fit();
        return false;
    };
    for (const SpeechSegment& seg : segments) {
        if (cancelled && cancelled())
            return abandon();
        SegmentPlan plan;
        if (!planSegment(voice, seg, &plan))
            continue;
        const bool sung = plan.targetHz > 0;
        // The most of espeak's sound the budget can take at this segment's time ratio.
        size_t most = SIZE_MAX;
        if (sung) {
            most = size_t(double(sungLeft) / plan.timeRatio);
            while (most > 0 && size_t(std::lround(double(most) * plan.timeRatio)) > sungLeft)
                --most;
            if (most == 0)
                continue;
        }
        Synthesized s;
        {
            // espeak is one per process; the work after it runs beside other renders
            std::lock_guard<std::mutex> lock(g_mutex);
            const size_t spare = sung ? size_t(kEspeakSpareSeconds * sr / plan.timeRatio) : 0;
            const bool ok = synthesize(setup(), voice, plan, seg.settings.pmod,
                                       most == SIZE_MAX ? most : most + spare, cancelled, &s);
            if (!ok)
                return cancelled && cancelled() ? abandon() : false;
            if (sung && !s.vowel.isEmpty())
                s.spoken = spokenShape(setup(), voice, plan, s.vowel, seg.settings.rate);
        }
        if (sung && s.x.size() > most) {
            s.x.resize(most);
            s.voicedFrom = std::min(s.voicedFrom, most);
        }
        const size_t before = out->samples.size();
        finish(sr, plan, seg.settings, std::move(s), out->samples);
        if (sung)
            sungLeft -= std::min(sungLeft, out->samples.size() - before);
    }
    if (cancelled && cancelled())
        return abandon();
    return true;
}

} // namespace platform
