// The voice engine rendering into buffers: pitch, duration by rate, volume, voices, files.
#include "platform/audiofile.h"
#include "platform/audioout.h"
#include "platform/cachedir.h"
#include "platform/engine.h"
#include "platform/enginespeech.h"
#include "pitchtrack.h"
#include "platform/voices.h"
#include "voicecheck.h"
#include "vowelcheck.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

using namespace platform;

static QString sung(double midi, int pmod, const QString& words = QStringLiteral("lAA"), double rate = 180,
                    const QString& volm = QStringLiteral("4"))
{
    return QStringLiteral("[[inpt PHON;pbas %1;volm %2;rate %3;pmod %4]]%5")
        .arg(midi)
        .arg(volm)
        .arg(rate)
        .arg(pmod)
        .arg(words);
}

// Equal temperament from A4: note 69 is 440 Hz, twelve notes an octave.
static double standardHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

static const QStringList kVowels = {"AA", "IY", "UW", "EH", "OW"};

static QString spokenVowelText(const QString& vowel) { return QStringLiteral("[[inpt PHON;volm 4;rate 75;pmod 0]]") + vowel; }

static Audio render(const QString& voice, const QString& text)
{
    Audio a;
    if (!VoiceEngine::instance().render(voice, text, &a))
        qWarning("render failed");
    return a;
}

// Every voice's spoken vowels, spoken once, first and in one order: espeak's speech keeps its
// flutter and roughness running from one utterance into the next, so a vowel spoken later
// would differ with the tests run before it.
static const Audio& spokenVowel(const QString& voice, const QString& vowel)
{
    static const QHash<QString, Audio> spoken = [] {
        QHash<QString, Audio> all;
        for (const VoiceInfo& v : voiceTable())
            for (const QString& vowel : kVowels)
                all.insert(v.name + QLatin1Char(' ') + vowel, render(v.name, spokenVowelText(vowel)));
        return all;
    }();
    return spoken.find(voice + QLatin1Char(' ') + vowel).value();
}

// A note's waveform shape against its spoken vowel's, sung less spoken, the median of the five
// vowels: the crest factor (dB) and the loudest tenth's share of a period's energy (points).
struct ShapeOff {
    double crest = 0, tenth = 0;
    QString text() const
    {
        return QStringLiteral("crest %1 dB, loudest tenth %2 points from the spoken vowel's").arg(crest).arg(tenth);
    }
};
static ShapeOff shapeOffSpoken(const QString& voice, int midi)
{
    std::vector<double> crest, tenth;
    for (const QString& v : kVowels) {
        const Audio& s = spokenVowel(voice, v);
        const Audio a = render(voice, sung(midi, 0, v, 75));
        const vowelcheck::Shape spoken = vowelcheck::waveShape(s.samples, s.sampleRate);
        const vowelcheck::Shape sungShape = vowelcheck::waveShape(a.samples, a.sampleRate);
        crest.push_back(sungShape.crestDb - spoken.crestDb);
        tenth.push_back(100 * (sungShape.loudestTenth - spoken.loudestTenth));
    }
    std::sort(crest.begin(), crest.end());
    std::sort(tenth.begin(), tenth.end());
    return {crest[2], tenth[2]};
}

static float peak(const Audio& a)
{
    float p = 0;
    for (float s : a.samples)
        p = std::max(p, std::abs(s));
    return p;
}

// Empty where the two are the same sample for sample; else where and how they differ.
static QString differences(const Audio& a, const Audio& b)
{
    if (a.samples.size() != b.samples.size())
        return QStringLiteral("%1 samples against %2").arg(b.samples.size()).arg(a.samples.size());
    size_t first = a.samples.size(), count = 0;
    double most = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const double d = std::abs(double(a.samples[i]) - double(b.samples[i]));
        if (d > 0) {
            first = std::min(first, i);
            ++count;
            most = std::max(most, d);
        }
    }
    if (count == 0)
        return {};
    return QStringLiteral("%1 samples differ from sample %2 on, by %3 at most").arg(count).arg(first).arg(most);
}

// A plain syllable, sung before and after an odd text, to show that the odd one left espeak
// as it found it.
static QString neighbour() { return sung(60, 0, QStringLiteral("lAA")); }

static void checkNeighbourAsBefore(const Audio& before)
{
    const Audio after = render(QStringLiteral("Agnes"), neighbour());
    const QString why = differences(before, after);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// In place of the engine and the sound out of a speech service: a text starting "long"
// renders until it is asked to stop, one starting "held" sounds until released or cut; each
// notes what became of it.
struct HeldSpeech {
    std::mutex mutex;
    QStringList started, abandoned, heard, cut;
    bool released = false;

    void install(EngineSpeech& speech)
    {
        speech.setRenderer([this](const QString&, const QString& text, Audio* out, const VoiceEngine::Cancelled& stop) {
            qsizetype id;
            {
                std::lock_guard<std::mutex> lock(mutex);
                id = started.size();
                started << text;
            }
            while (text.startsWith(QLatin1String("long")) && !stop())
                QThread::msleep(1);
            if (stop()) {
                std::lock_guard<std::mutex> lock(mutex);
                abandoned << text;
                return false;
            }
            out->samples.assign(1, float(id)); // which text it was, for the player
            return true;
        });
        speech.setPlayer([this](const std::vector<float>& samples, int, const std::atomic<bool>* cancel) {
            QString text;
            {
                std::lock_guard<std::mutex> lock(mutex);
                text = started.at(qsizetype(samples.at(0)));
                heard << text;
            }
            while (text.startsWith(QLatin1String("held")) && !(cancel && *cancel) && !isReleased())
                QThread::msleep(1);
            if (cancel && *cancel) {
                std::lock_guard<std::mutex> lock(mutex);
                cut << text;
            }
        });
    }
    bool isReleased()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return released;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    QStringList sorted(const QStringList& list)
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList l = list;
        l.sort();
        return l;
    }
    bool has(const QStringList& list, const char* text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list.contains(QLatin1String(text));
    }
};

class TestVoiceEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AudioOut::forceSilent(true);
        QVERIFY2(VoiceEngine::instance().available(), "espeak-ng and its data are needed");
        spokenVowel(QStringLiteral("Agnes"), kVowels.front());
    }

    void pitchOnTheNote_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<double>("midi");
        QTest::addColumn<int>("pmod");
        QTest::addColumn<QString>("words");
        QTest::newRow("low flat") << "Alex" << 40.0 << 0 << "lAA";
        QTest::newRow("middle flat") << "Agnes" << 60.0 << 0 << "kyAA";
        QTest::newRow("middle lively") << "Agnes" << 60.0 << 10 << "lAA";
        QTest::newRow("fraction") << "Victoria" << 66.5 << 0 << "mAA";
        QTest::newRow("high Japanese") << "Kyoko" << 79.0 << 10 << "lAA";
        QTest::newRow("below espeak's range") << "Ralph" << 33.0 << 0 << "lAA";
    }
    void pitchOnTheNote()
    {
        QFETCH(QString, voice);
        QFETCH(double, midi);
        QFETCH(int, pmod);
        QFETCH(QString, words);
        const Audio a = render(voice, sung(midi, pmod, words));
        QVERIFY(a.seconds() > 0.1);
        const double target = standardHz(midi);
        const double med = sungPitch(a.samples, a.sampleRate, target);
        QVERIFY2(std::abs(centsBetween(med, target)) < 5,
                 qPrintable(QStringLiteral("%1 Hz for %2 Hz").arg(med).arg(target)));
    }

    // The tuning itself, from outside: A4 and middle C, and the note sung there.
    void noteNumbersAreTheStandardPitches_data()
    {
        QTest::addColumn<double>("midi");
        QTest::addColumn<double>("hz");
        QTest::newRow("A4") << 69.0 << 440.0;
        QTest::newRow("middle C") << 60.0 << 261.626;
        QTest::newRow("A3") << 57.0 << 220.0;
        QTest::newRow("A5") << 81.0 << 880.0;
    }
    void noteNumbersAreTheStandardPitches()
    {
        QFETCH(double, midi);
        QFETCH(double, hz);
        QVERIFY2(std::abs(centsBetween(VoiceEngine::noteHz(midi), hz)) < 0.01,
                 qPrintable(QString::number(VoiceEngine::noteHz(midi))));
        const Audio a = render(QStringLiteral("Agnes"), sung(midi, 0, QStringLiteral("lAA"), 75));
        const double got = sungPitch(a.samples, a.sampleRate, hz);
        QVERIFY2(std::abs(centsBetween(got, hz)) < 5, qPrintable(QStringLiteral("%1 Hz for %2 Hz").arg(got).arg(hz)));
    }

    void livelyMovesAroundTheNote()
    {
        const double target = standardHz(64);
        auto spread = [&](int pmod) {
            const Audio a = render(QStringLiteral("Agnes"), sung(64, pmod));
            std::vector<double> c;
            for (const auto& f : trackPitch(a.samples, a.sampleRate, target / 1.6, target * 1.6, 0.005))
                if (f.hz > 0)
                    c.push_back(std::abs(centsBetween(f.hz, target)));
            std::sort(c.begin(), c.end());
            return c.empty() ? 0.0 : c[c.size() * 98 / 100];
        };
        // The movement lifts the end of the vowel off the note; the rest holds it (within the
        // 5 cents of the other checks: the first frame half in the consonant reads 3-4).
        const double flat = spread(0), lively = spread(10);
        QVERIFY2(flat < 5, qPrintable(QString::number(flat)));
        QVERIFY2(lively > 8, qPrintable(QString::number(lively)));
    }

    // Read by aubio, not by the engine's reader: the notes that once missed or had no pitch.
    void hardNotesOnPitch_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("midi");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("rate");
        QTest::newRow("Fred 96 sUW") << "Fred" << 96 << "sUW" << 180;
        QTest::newRow("Fred 92 sUW") << "Fred" << 92 << "sUW" << 180;
        QTest::newRow("Zarvox 92 sUW") << "Zarvox" << 92 << "sUW" << 180;
        QTest::newRow("Pipe Organ 96 sUW") << "Pipe Organ" << 96 << "sUW" << 180;
        QTest::newRow("Pipe Organ 92 sUW") << "Pipe Organ" << 92 << "sUW" << 180;
        QTest::newRow("Princess 92 sUW") << "Princess" << 92 << "sUW" << 180;
        QTest::newRow("Princess 96 sUW") << "Princess" << 96 << "sUW" << 180;
        QTest::newRow("Princess 92 nOW") << "Princess" << 92 << "nOW" << 180;
        QTest::newRow("Bad News 88 sUW") << "Bad News" << 88 << "sUW" << 180;
        QTest::newRow("Bad News 92 sUW") << "Bad News" << 92 << "sUW" << 180;
        QTest::newRow("sixteenth, Zarvox 92 sUW") << "Zarvox" << 92 << "sUW" << 500;
        QTest::newRow("whole, Fred 92 sUW") << "Fred" << 92 << "sUW" << 75;
        // an i whose harmonics between its formants are next to silent
        QTest::newRow("Fred 61 kIY") << "Fred" << 61 << "kIY" << 180;
        QTest::newRow("Kathy 59 kIY") << "Kathy" << 59 << "kIY" << 180;
        QTest::newRow("Cellos 69 kIY") << "Cellos" << 69 << "kIY" << 180;
        // a low voice's i, one formant's harmonics standing far above the rest
        QTest::newRow("Ralph 44 kIY") << "Ralph" << 44 << "kIY" << 180;
        QTest::newRow("Ralph 52 kIY") << "Ralph" << 52 << "kIY" << 180;
        QTest::newRow("Ralph 53 kIY") << "Ralph" << 53 << "kIY" << 180;
        QTest::newRow("whole, Ralph 48 kIY") << "Ralph" << 48 << "kIY" << 75;
        QTest::newRow("sixteenth, Ralph 56 kIY") << "Ralph" << 56 << "kIY" << 500;
        // a high i whose fundamental is weak: its period carried by the harmonics it has
        QTest::newRow("Agnes 82 kIY") << "Agnes" << 82 << "kIY" << 180;
        QTest::newRow("Vicki 86 kIY") << "Vicki" << 86 << "kIY" << 180;
        // sixteenths: low notes whose consonant took half the note, and a hurried l-a
        QTest::newRow("sixteenth, Victoria 40 lAA") << "Victoria" << 40 << "lAA" << 500;
        QTest::newRow("sixteenth, Vicki 45 nOW") << "Vicki" << 45 << "nOW" << 500;
        QTest::newRow("sixteenth, Zarvox 36 lAA") << "Zarvox" << 36 << "lAA" << 500;
        QTest::newRow("sixteenth, Junior 55 lAA") << "Junior" << 55 << "lAA" << 500;
    }
    void hardNotesOnPitch()
    {
        QFETCH(QString, voice);
        QFETCH(int, midi);
        QFETCH(QString, words);
        QFETCH(int, rate);
        const Audio a = render(voice, sung(midi, 10, words, rate));
        const double target = standardHz(midi);
        const voicecheck::Reading r = voicecheck::sungPitch(a.samples, a.sampleRate, target);
        const QString got = QStringLiteral("%1 Hz for %2 Hz, %3 of the middle voiced, %4 of that on one pitch")
                                .arg(r.hz)
                                .arg(target)
                                .arg(r.voicedShare)
                                .arg(r.stableShare);
        QVERIFY2(r.stable(), qPrintable(got));
        QVERIFY2(std::abs(centsBetween(r.hz, target)) < 10, qPrintable(got));
    }

    // Voices that share a language or a variant family still sound apart, sung and spoken.
    void namedVoicesDiffer_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("Kyoko, Agnes") << "Kyoko" << "Agnes";
        QTest::newRow("Otoya, Alex") << "Otoya" << "Alex";
        QTest::newRow("Junior, Kathy") << "Junior" << "Kathy";
        QTest::newRow("Princess, Vicki") << "Princess" << "Vicki";
        QTest::newRow("Kathy, Vicki") << "Kathy" << "Vicki";
        QTest::newRow("Zarvox, Bad News") << "Zarvox" << "Bad News";
    }
    void namedVoicesDiffer()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        for (const QString& text : {sung(60, 10, QStringLiteral("kAA")), sung(67, 0, QStringLiteral("sIY")),
                                    QStringLiteral("[[inpt PHON]]kAA,sAA,")}) {
            const Audio x = render(a, text), y = render(b, text);
            QVERIFY(!x.samples.empty() && !y.samples.empty());
            QVERIFY2(x.samples != y.samples, qPrintable(text));
            // their colour, not just their samples: a dB apart over the bands at least
            const double d =
                voicecheck::spectralDistance(voicecheck::bandLevels(x.samples, x.sampleRate),
                                             voicecheck::bandLevels(y.samples, y.sampleRate));
            QVERIFY2(d > 1.0, qPrintable(QStringLiteral("%1: %2 dB").arg(text).arg(d)));
        }
    }

    // A high note keeps its vowel: sung where its harmonics lie far apart, AA and IY each
    // stay nearest their own spoken vowel of the five, and far from each other.
    void highNoteKeepsItsVowel_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::newRow("Agnes") << "Agnes";
        QTest::newRow("Kyoko") << "Kyoko";
        QTest::newRow("Alex") << "Alex";
    }
    void highNoteKeepsItsVowel()
    {
        QFETCH(QString, voice);
        const QStringList vowels = {"AA", "IY", "UW", "EH", "OW"};
        std::vector<std::vector<double>> spoken;
        for (const QString& v : vowels) {
            const Audio a = render(voice, QStringLiteral("[[inpt PHON;volm 4;rate 75;pmod 0]]") + v);
            spoken.push_back(vowelcheck::meanEnvelope(a.samples, a.sampleRate));
        }
        const double hz = standardHz(76);
        std::vector<std::vector<double>> levels;
        for (int i : {0, 1}) {
            const Audio a = render(voice, sung(76, 0, vowels[i], 75));
            levels.push_back(vowelcheck::harmonicLevels(a.samples, a.sampleRate, hz));
            const int heard = vowelcheck::nearestEnvelope(levels.back(), hz, spoken);
            QVERIFY2(heard == i, qPrintable(vowels[i] + QStringLiteral(" heard as ") + vowels[heard]));
        }
        // Each fits its own spoken envelope closer than the other's by several dB.
        for (int i : {0, 1}) {
            const double own = vowelcheck::harmonicFit(levels[size_t(i)], hz, spoken[size_t(i)]);
            const double other = vowelcheck::harmonicFit(levels[size_t(i)], hz, spoken[size_t(1 - i)]);
            QVERIFY2(other - own > 3, qPrintable(QStringLiteral("%1: %2 dB from its own, %3 from the other")
                                                     .arg(vowels[i]).arg(own).arg(other)));
        }
    }

    // A low note is shaped like its spoken vowel: harmonics laid down in one phase add up to a
    // pulse a period, a buzz, which shows as a higher crest factor and more of each period's
    // energy in its loudest tenth; a note well above a low voice's own pitch, whose formants ring
    // through the whole of its short period, comes out smoother than the voice instead (Bruce and
    // Ralph at middle C).
    void lowNoteShapedLikeItsSpokenVowel_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("midi");
        for (int midi : {48, 60})
            for (const char* v : {"Kyoko", "Victoria", "Otoya", "Fred", "Zarvox", "Agnes"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(v)).arg(midi)))
                    << QString::fromLatin1(v) << midi;
        for (const char* v : {"Bruce", "Ralph"})
            QTest::newRow(qPrintable(QStringLiteral("%1 60").arg(QLatin1String(v)))) << QString::fromLatin1(v) << 60;
    }
    void lowNoteShapedLikeItsSpokenVowel()
    {
        QFETCH(QString, voice);
        QFETCH(int, midi);
        const ShapeOff off = shapeOffSpoken(voice, midi);
        QVERIFY2(off.crest <= 1.5 && off.crest >= -2.5, qPrintable(off.text()));
        QVERIFY2(off.tenth <= 10 && off.tenth >= -12, qPrintable(off.text()));
    }

    // A low note's pulses stand apart as far as the spoken vowel's, and no further, the crest
    // factor within 1 dB and the loudest tenth within 5 points of it: a low voice's middle C, an
    // octave or more above its own pitch, where its formants' ringing would fill the short
    // period; a high voice's, near or below its own, where the pulse would stand alone in a quiet
    // period. Victoria, Kathy and Vicki, and Ralph at 48, are within bounds as they are, and must
    // stay there.
    void lowNoteShapedCloseToItsSpokenVowel_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("midi");
        for (const char* v : {"Pipe Organ", "Fred", "Good News", "Agnes", "Princess", "Junior", "Kathy"})
            QTest::newRow(qPrintable(QStringLiteral("%1 60").arg(QLatin1String(v)))) << QString::fromLatin1(v) << 60;
        for (const char* v : {"Pipe Organ", "Agnes", "Princess", "Victoria", "Vicki", "Ralph"})
            QTest::newRow(qPrintable(QStringLiteral("%1 48").arg(QLatin1String(v)))) << QString::fromLatin1(v) << 48;
    }
    void lowNoteShapedCloseToItsSpokenVowel()
    {
        QFETCH(QString, voice);
        QFETCH(int, midi);
        const ShapeOff off = shapeOffSpoken(voice, midi);
        QVERIFY2(std::abs(off.crest) <= 1, qPrintable(off.text()));
        QVERIFY2(std::abs(off.tenth) <= 5, qPrintable(off.text()));
    }

    // A low note's pulses do not stand apart so far that a spectral flux reader (12 ms frames)
    // finds a peak in every period: a buzz the spoken vowel has not. Ralph's AA an octave below
    // middle C came out with its crest factor at the spoken one's but its loudest tenth well over
    // it; Good News's AA and Ralph's EH are shaped the other way, toward a peakier period, and
    // must not be pushed into one either. Victoria's AA read one nearly every period with its
    // crest and loudest tenth at the spoken vowel's: its upper formants rang out in the pulse.
    void lowNoteWithoutAFluxPeakEachPeriod_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("vowel");
        QTest::newRow("Ralph AA") << QStringLiteral("Ralph") << QStringLiteral("AA");
        QTest::newRow("Ralph EH") << QStringLiteral("Ralph") << QStringLiteral("EH");
        QTest::newRow("Good News AA") << QStringLiteral("Good News") << QStringLiteral("AA");
        QTest::newRow("Victoria AA") << QStringLiteral("Victoria") << QStringLiteral("AA");
    }
    void lowNoteWithoutAFluxPeakEachPeriod()
    {
        QFETCH(QString, voice);
        QFETCH(QString, vowel);
        const double hz = standardHz(48);
        const Audio a = render(voice, sung(48, 0, vowel, 75));
        const vowelcheck::Flux flux = vowelcheck::fluxPeaks(a.samples, a.sampleRate, hz);
        // at most one peak every other period
        QVERIFY2(flux.perPeriod <= 0.5, qPrintable(QStringLiteral("%1 flux peaks a period").arg(flux.perPeriod)));
    }

    // A high note's formants are as deep as the spoken vowel's: its harmonics' levels rise and
    // fall with the spoken vowel's own harmonics at the same frequencies (slope 1 when as far),
    // not over half the range with the valleys filled. The median of the five vowels.
    void highNoteFormantsAsDeepAsSpoken_data()
    {
        QTest::addColumn<QString>("voice");
        for (const char* v : {"Agnes", "Alex", "Kyoko", "Bruce", "Princess"})
            QTest::newRow(v) << QString::fromLatin1(v);
    }
    void highNoteFormantsAsDeepAsSpoken()
    {
        QFETCH(QString, voice);
        const double hz = standardHz(72);
        std::vector<double> depth;
        for (const QString& v : kVowels) {
            const Audio& s = spokenVowel(voice, v);
            const Audio a = render(voice, sung(72, 0, v, 75));
            depth.push_back(vowelcheck::formantDepth(vowelcheck::harmonicLevels(a.samples, a.sampleRate, hz), hz,
                                                     vowelcheck::harmonicEnvelope(s.samples, s.sampleRate)));
        }
        std::sort(depth.begin(), depth.end());
        QVERIFY2(depth[2] >= 0.8, qPrintable(QStringLiteral("slope %1").arg(depth[2])));
    }

    // A high note's n is as dull as the spoken one: its murmur lies under the note's fundamental
    // and its upper formants thin between the note's wide harmonics, which sampled as they fall
    // make it brighter for one voice and duller for another; and espeak's own n is darker or
    // brighter at the flat pitch it sings at than at the voice's speaking pitch (Princess's much
    // louder too, Cellos's brighter). Its onset (the first half of its murmur, at most 30 ms),
    // sung less spoken: the energy above 1 kHz against below, and the level against the
    // syllable's loudest 10 ms.
    void highNoteNasalAsBrightAsSpoken_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("rate");
        for (const char* v : {"Kyoko", "Ralph", "Victoria", "Agnes", "Pipe Organ", "Princess", "Cellos"})
            QTest::newRow(qPrintable(QStringLiteral("%1 rate 75").arg(QLatin1String(v)))) << QString::fromLatin1(v) << 75;
        for (const char* v : {"Kyoko", "Ralph", "Princess", "Cellos"})
            QTest::newRow(qPrintable(QStringLiteral("%1 rate 180").arg(QLatin1String(v)))) << QString::fromLatin1(v) << 180;
        for (const char* v : {"Kyoko", "Alex"})
            QTest::newRow(qPrintable(QStringLiteral("%1 rate 500").arg(QLatin1String(v)))) << QString::fromLatin1(v) << 500;
    }
    void highNoteNasalAsBrightAsSpoken()
    {
        QFETCH(QString, voice);
        QFETCH(int, rate);
        const Audio s = render(voice, QStringLiteral("[[inpt PHON;volm 4;rate %1;pmod 0]]nAA").arg(rate));
        const Audio a = render(voice, sung(72, 0, QStringLiteral("nAA"), rate));
        const vowelcheck::Onset spoken = vowelcheck::nasalOnset(s.samples, s.sampleRate, 0.03);
        const vowelcheck::Onset sungOnset = vowelcheck::nasalOnset(a.samples, a.sampleRate, 0.03);
        const QString got = QStringLiteral("tilt %1 dB sung, %2 spoken; level %3 dB sung, %4 spoken")
                                .arg(sungOnset.tiltDb)
                                .arg(spoken.tiltDb)
                                .arg(sungOnset.levelDb)
                                .arg(spoken.levelDb);
        QVERIFY2(std::abs(sungOnset.tiltDb - spoken.tiltDb) <= 3, qPrintable(got));
        QVERIFY2(std::abs(sungOnset.levelDb - spoken.levelDb) <= 3, qPrintable(got));
    }

    // At a fast rate a sung n lasts about as long as the spoken one, and starts as loud: its
    // murmur is not run through in the quarter of the note its consonant has, but goes at the
    // pace of speech until the vowel (it was read at half the spoken length, Zarvox's at a third
    // and 3.7 dB quiet at middle C).
    void fastNasalAsLongAsSpoken_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("midi");
        for (const char* v : {"Zarvox", "Alex", "Kyoko", "Pipe Organ", "Bad News"})
            for (int midi : {60, 72})
                if (QLatin1String(v) != QLatin1String("Bad News") || midi == 60)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(v)).arg(midi)))
                        << QString::fromLatin1(v) << midi;
    }
    void fastNasalAsLongAsSpoken()
    {
        QFETCH(QString, voice);
        QFETCH(int, midi);
        const Audio s = render(voice, QStringLiteral("[[inpt PHON;volm 4;rate 500;pmod 0]]nAA"));
        const Audio a = render(voice, sung(midi, 0, QStringLiteral("nAA"), 500));
        const double spoken = vowelcheck::murmurEnd(s.samples, s.sampleRate);
        const double sungMurmur = vowelcheck::murmurEnd(a.samples, a.sampleRate);
        QVERIFY2(sungMurmur >= 2 * spoken / 3, qPrintable(QStringLiteral("murmur %1 ms sung, %2 ms spoken")
                                                              .arg(1000 * sungMurmur)
                                                              .arg(1000 * spoken)));
        const double level = vowelcheck::nasalOnset(a.samples, a.sampleRate, 0.03).levelDb -
                             vowelcheck::nasalOnset(s.samples, s.sampleRate, 0.03).levelDb;
        QVERIFY2(std::abs(level) <= 3, qPrintable(QStringLiteral("onset %1 dB from the spoken one's").arg(level)));
    }

    // The onset reader of the test above finds where a murmur gives way to a vowel: a tone whose
    // harmonics fall away fast (all but nothing above 1 kHz), then one whose harmonics reach 4 kHz.
    void murmurEndFoundWhereTheVowelStarts_data()
    {
        QTest::addColumn<double>("f0");
        QTest::addColumn<double>("murmur"); // seconds
        QTest::newRow("100 Hz, 30 ms") << 100.0 << 0.03;
        QTest::newRow("100 Hz, 150 ms") << 100.0 << 0.15;
        QTest::newRow("300 Hz, 60 ms") << 300.0 << 0.06;
    }
    void murmurEndFoundWhereTheVowelStarts()
    {
        QFETCH(double, f0);
        QFETCH(double, murmur);
        const int sr = 22050;
        std::vector<float> x(size_t(sr * (murmur + 0.2)));
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = double(i) / sr;
            const bool vowel = t >= murmur;
            double v = 0;
            for (int h = 1; h * f0 < 4000; ++h)
                v += std::sin(2 * M_PI * h * f0 * t) * (vowel ? 1.0 / h : std::pow(0.05, h - 1));
            x[i] = float(0.2 * v);
        }
        const double end = vowelcheck::murmurEnd(x, sr);
        QVERIFY2(std::abs(end - murmur) <= 0.01, qPrintable(QStringLiteral("%1 s").arg(end)));
    }

    // Every voice's five vowels sung at middle C are told apart: each sung vowel's harmonics
    // correlate best with its own spoken vowel's.
    void everyVoiceTellsItsVowelsApart()
    {
        const double hz = standardHz(60);
        QStringList missed;
        double closest = 1;
        QString nearest;
        for (const VoiceInfo& voice : voiceTable()) {
            std::vector<std::vector<double>> spoken;
            for (const QString& v : kVowels) {
                const Audio& a = spokenVowel(voice.name, v);
                spoken.push_back(vowelcheck::harmonicEnvelope(a.samples, a.sampleRate));
            }
            for (int i = 0; i < int(kVowels.size()); ++i) {
                const Audio a = render(voice.name, sung(60, 0, kVowels[i], 75));
                const std::vector<double> levels = vowelcheck::harmonicLevels(a.samples, a.sampleRate, hz);
                const double own = vowelcheck::harmonicCorrelation(levels, hz, spoken[size_t(i)]);
                double other = -1;
                for (int j = 0; j < int(kVowels.size()); ++j)
                    if (j != i)
                        other = std::max(other, vowelcheck::harmonicCorrelation(levels, hz, spoken[size_t(j)]));
                if (own - other < closest) {
                    closest = own - other;
                    nearest = voice.name + QLatin1Char(' ') + kVowels[i];
                }
                if (own <= other)
                    missed << QStringLiteral("%1 %2 (%3 own, %4 other)").arg(voice.name, kVowels[i]).arg(own).arg(other);
            }
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral("; "))));
        qInfo("closest: %s, %.3f over the next", qPrintable(nearest), closest);
    }

    // IY two octaves above middle C is still IY: with a harmonic every kilohertz, its few
    // harmonics correlate best with its own spoken vowel's, not with EH's or OW's, which a
    // fundamental held near the loudest harmonic makes of it.
    void topNoteKeepsItsIY_data()
    {
        QTest::addColumn<QString>("voice");
        for (const char* v : {"Agnes", "Alex", "Kathy", "Kyoko", "Otoya", "Junior", "Princess", "Vicki", "Victoria"})
            QTest::newRow(v) << QString::fromLatin1(v);
    }
    void topNoteKeepsItsIY()
    {
        QFETCH(QString, voice);
        const double hz = standardHz(84);
        std::vector<std::vector<double>> spoken;
        for (const QString& v : kVowels) {
            const Audio& s = spokenVowel(voice, v);
            spoken.push_back(vowelcheck::harmonicEnvelope(s.samples, s.sampleRate));
        }
        const Audio a = render(voice, sung(84, 0, QStringLiteral("IY"), 75));
        const int heard = vowelcheck::bestCorrelated(vowelcheck::harmonicLevels(a.samples, a.sampleRate, hz), hz, spoken);
        QVERIFY2(heard == 1, qPrintable(QStringLiteral("heard as ") + kVowels[heard]));
    }

    // Voices whose names promise different people differ by their envelopes more than one
    // voice does from itself between two pitches.
    void voicesApartByEnvelope_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("Otoya, Alex") << "Otoya" << "Alex";
        QTest::newRow("Otoya, Ralph") << "Otoya" << "Ralph";
        QTest::newRow("Kyoko, Vicki") << "Kyoko" << "Vicki";
        QTest::newRow("Bad News, Zarvox") << "Bad News" << "Zarvox";
    }
    void voicesApartByEnvelope()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        auto envelope = [](const QString& voice) {
            std::vector<std::vector<double>> e;
            for (int midi : {55, 67})
                for (const QString& s : QStringList{"lAA", "kIY", "sUW", "nEH", "mOW"}) {
                    const Audio x = render(voice, sung(midi, 0, s, 75));
                    e.push_back(vowelcheck::meanEnvelope(x.samples, x.sampleRate));
                }
            return vowelcheck::meanOf(e);
        };
        const double d = vowelcheck::envelopeDistance(envelope(a), envelope(b));
        QVERIFY2(d >= 2.5, qPrintable(QStringLiteral("%1 dB").arg(d)));
    }

    // The same syllable, sung again after something else, is the same samples: espeak keeps
    // what it last said in more places than its parameters (the echo and breath of a voice,
    // the phase of its roughness, its noise, the phonemes past the end of its list, its last
    // vowel).
    void syllableTheSameWhateverCameBefore_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("syllable");
        QTest::addColumn<QString>("otherVoice"); // what is rendered in between
        QTest::addColumn<QString>("other");
        const QString kIY = sung(72, 10, QStringLiteral("kIY"));
        QTest::newRow("after another voice") << "Alex" << kIY << "Zarvox" << sung(60, 10, QStringLiteral("lOW"));
        QTest::newRow("after the slowest rate") << "Good News" << kIY << "Good News"
                                                << sung(48, 10, QStringLiteral("nAA"), 75);
        QTest::newRow("after the fastest rate") << "Boing" << sung(55, 10, QStringLiteral("sAA"), 75) << "Boing"
                                                << sung(84, 10, QStringLiteral("sUW"), 500);
        QTest::newRow("echo, after itself") << "Cellos" << kIY << "Cellos" << kIY;
        QTest::newRow("breath, after another voice") << "Bad News" << kIY << "Victoria" << sung(60, 10, QStringLiteral("kAA"));
        QTest::newRow("after several syllables") << "Agnes" << kIY << "Agnes"
                                                 << sung(67, 10, QStringLiteral("kAA rAA sUW nAA zEH"), 120);
        QTest::newRow("after speech") << "Princess" << sung(60, 10, QStringLiteral("nAA")) << "Princess"
                                      << QStringLiteral("[[inpt TEXT]]ことば");
        QTest::newRow("no vowel of its own, after speech") << "Agnes" << sung(60, 10, QStringLiteral("kr")) << "Agnes"
                                                           << QStringLiteral("[[inpt TEXT]]words");
    }
    void syllableTheSameWhateverCameBefore()
    {
        QFETCH(QString, voice);
        QFETCH(QString, syllable);
        QFETCH(QString, otherVoice);
        QFETCH(QString, other);
        const Audio first = render(voice, syllable);
        QVERIFY(peak(first) > 0.02);
        render(otherVoice, other);
        const QString why = differences(first, render(voice, syllable));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Two syllables sung over and over from two threads at once, each as when sung alone.
    void syllablesTheSameFromTwoThreadsAtOnce()
    {
        const QString voices[2] = {QStringLiteral("Agnes"), QStringLiteral("Zarvox")};
        const QString texts[2] = {sung(72, 10, QStringLiteral("kIY")), sung(48, 10, QStringLiteral("nAA"), 75)};
        Audio alone[2];
        for (int t = 0; t < 2; ++t)
            alone[t] = render(voices[t], texts[t]);
        std::mutex mutex;
        QStringList found;
        const auto sing = [&](int t) {
            for (int i = 0; i < 6; ++i) {
                const QString why = differences(alone[t], render(voices[t], texts[t]));
                std::lock_guard<std::mutex> lock(mutex);
                if (!why.isEmpty())
                    found << QStringLiteral("%1 #%2: %3").arg(voices[t]).arg(i).arg(why);
            }
        };
        std::thread a(sing, 0), b(sing, 1);
        a.join();
        b.join();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }

    void higherRateIsShorter()
    {
        const double rates[] = {40, 75, 100, 150, 180, 200, 250, 340, 341, 375, 500, 800};
        double last = 1e9;
        for (double r : rates) {
            const double d = render(QStringLiteral("Agnes"), sung(60, 10, QStringLiteral("kAA"), r)).seconds();
            QVERIFY2(d > 0 && d < last, qPrintable(QStringLiteral("rate %1 lasts %2 s").arg(r).arg(d)));
            last = d;
        }
    }

    void volumeZeroIsSilentAndKeepsItsLength()
    {
        const Audio loud = render(QStringLiteral("Agnes"), sung(60, 10, QStringLiteral("lAA"), 180, "1"));
        const Audio rest = render(QStringLiteral("Agnes"), sung(60, 10, QStringLiteral("lAA"), 180, "0"));
        const Audio half = render(QStringLiteral("Agnes"), sung(60, 10, QStringLiteral("lAA"), 180, "0.5"));
        QVERIFY(peak(loud) > 0.05);
        QCOMPARE(peak(rest), 0.0f);
        // espeak carries a little state from one utterance to the next: a sample or two.
        QVERIFY(std::abs(double(rest.samples.size()) - double(loud.samples.size())) < loud.samples.size() * 0.005);
        QVERIFY(std::abs(peak(half) - peak(loud) / 2) < 0.02);
    }

    void silenceAroundTheSyllableIsTrimmed()
    {
        const Audio a = render(QStringLiteral("Agnes"), sung(60, 0, QStringLiteral("AA")));
        QVERIFY(!a.samples.empty());
        const int edge = a.sampleRate / 200; // 5 ms
        float head = 0, tail = 0;
        for (int i = 0; i < edge; ++i) {
            head = std::max(head, std::abs(a.samples[size_t(i)]));
            tail = std::max(tail, std::abs(a.samples[a.samples.size() - 1 - size_t(i)]));
        }
        QVERIFY(head > 0.001);
        QVERIFY(tail > 0.001);
    }

    // A syllable that starts or ends on a jump clicks; its first and last samples stay near zero.
    void edgesStartAndEndNearZero_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("text");
        QTest::newRow("sung lAA") << "Agnes" << sung(60, 0);
        QTest::newRow("sung nOW") << "Kyoko" << sung(72, 10, QStringLiteral("nOW"));
        QTest::newRow("sung kIY, fast") << "Alex" << sung(48, 0, QStringLiteral("kIY"), 500);
        QTest::newRow("spoken") << "Victoria" << "[[inpt TEXT]]hello";
    }
    void edgesStartAndEndNearZero()
    {
        QFETCH(QString, voice);
        QFETCH(QString, text);
        const Audio a = render(voice, text);
        QVERIFY(a.samples.size() > 4);
        const float limit = peak(a) * 0.01f; // -40 dB
        const size_t n = a.samples.size();
        for (size_t i : {size_t(0), size_t(1), n - 2, n - 1})
            QVERIFY2(std::abs(a.samples[i]) <= limit, qPrintable(QStringLiteral("sample %1 of %2: %3, peak %4")
                                                                      .arg(i)
                                                                      .arg(n)
                                                                      .arg(a.samples[i])
                                                                      .arg(peak(a))));
    }

    void emptyAndOddTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sound");
        QTest::newRow("command block alone") << "[[inpt PHON;pbas 60;volm 4;rate 180;pmod 10]]" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("marks only") << "[[inpt PHON]]~" << false;
        QTest::newRow("unclosed block") << "[[inpt PHON;pbas 60" << true;
        QTest::newRow("quotes and semicolons") << "[[inpt TEXT]]\"a;b\" [c] \n d" << true;
        QTest::newRow("kana in text mode") << "[[inpt TEXT]]こんにちは" << true;
        QTest::newRow("rest code 9") << "[[inpt PHON;pbas 100;volm 9;rate 500;pmod 10]]kAA" << true;
        QTest::newRow("note 0") << "[[inpt PHON;pbas 0;volm 1;rate 75;pmod 10]]lAA" << true;
    }
    void emptyAndOddTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, sound);
        Audio a;
        QVERIFY(VoiceEngine::instance().render(QStringLiteral("Agnes"), text, &a));
        QCOMPARE(!a.samples.empty(), sound);
    }

    // Texts that once overran espeak's word buffers: a cell holds 256 characters, but
    // velmora-say and a speech text take any word at all. Each is sung or spoken, and the
    // next syllable as before.
    void longWordsAreSungAndTheSongGoesOn_data()
    {
        QTest::addColumn<QString>("text");
        const auto cell = [](const QString& codes) { return sung(60, 10, codes, 250); };
        for (int n : {300, 400, 500, 600, 800, 1000, 4096})
            QTest::addRow("b x%d", n) << cell(QString(n, QLatin1Char('b')));
        QTest::newRow("s x400") << cell(QString(400, QLatin1Char('s')));
        QTest::newRow("kAA x150") << cell(QStringLiteral("kAA").repeated(150));
        QTest::newRow("AA x225") << cell(QStringLiteral("AA").repeated(225));
        QTest::newRow("AA x2048") << cell(QStringLiteral("AA").repeated(2048));
        QTest::newRow("palatal codes x800") << cell(QStringLiteral("tyUWn").repeated(800));
        QTest::newRow("phoneme speech b x1000") << "[[inpt PHON]]" + QString(1000, QLatin1Char('b'));
        QTest::newRow("text s' x220") << "[[inpt TEXT]]" + QStringLiteral("s'").repeated(220);
        QTest::newRow("text a's x100") << "[[inpt TEXT]]a" + QStringLiteral("'s").repeated(100);
        QTest::newRow("text b x4096") << "[[inpt TEXT]]" + QString(4096, QLatin1Char('b'));
        QTest::newRow("text kana x4096") << "[[inpt TEXT]]" + QStringLiteral("か").repeated(4096);
    }
    void longWordsAreSungAndTheSongGoesOn()
    {
        QFETCH(QString, text);
        const Audio before = render(QStringLiteral("Agnes"), neighbour());
        Audio a;
        QVERIFY(VoiceEngine::instance().render(QStringLiteral("Agnes"), text, &a));
        QVERIFY2(peak(a) > 0.02 && a.seconds() > 0.5, qPrintable(QString::number(a.seconds())));
        checkNeighbourAsBefore(before);
    }

    // Below espeak's slowest rate a note is its syllable stretched: half the rate, twice the
    // length, up to half a minute (the longest syllable a cell holds, 256 characters, at the
    // score's slowest rate, 75), where it is cut.
    void slowSyllableLastsByItsRateUpToHalfAMinute_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<double>("rate");
        QTest::newRow("kAA at half of 75") << "kAA" << 37.5;
        QTest::newRow("kAA x40 at half of 75: 25 s") << QStringLiteral("kAA").repeated(40) << 37.5;
        QTest::newRow("kAA x40 at 30: 31 s, cut") << QStringLiteral("kAA").repeated(40) << 30.0;
        QTest::newRow("kAA at 1: 49 s, cut") << "kAA" << 1.0;
    }
    void slowSyllableLastsByItsRateUpToHalfAMinute()
    {
        QFETCH(QString, words);
        QFETCH(double, rate);
        const double at75 = render(QStringLiteral("Agnes"), sung(60, 10, words, 75)).seconds();
        const Audio a = render(QStringLiteral("Agnes"), sung(60, 10, words, rate));
        const double expected = std::min(30.0, at75 * 75 / rate);
        QVERIFY2(std::abs(a.seconds() - expected) < expected * 0.005,
                 qPrintable(QStringLiteral("%1 s, %2 s expected").arg(a.seconds()).arg(expected)));
        QVERIFY(peak(a) > 0.02);
    }

    // Speech keeps every word whatever its rate, and is never slower than a score's slowest
    // rate (75): a preview of a whole lyric at rate 1 would otherwise take hours.
    void speechNoSlowerThanTheSlowestRate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("rate");
        QTest::newRow("words at 1") << "[[inpt TEXT]]hello world" << 1.0;
        QTest::newRow("words at 40") << "[[inpt TEXT]]hello world" << 40.0;
        QTest::newRow("kana at 1") << "[[inpt TEXT]]さくらがさいた" << 1.0;
        QTest::newRow("phonemes at 1") << "[[inpt PHON]]sAA,kUW,lAA," << 1.0;
    }
    void speechNoSlowerThanTheSlowestRate()
    {
        QFETCH(QString, text);
        QFETCH(double, rate);
        const double at75 = render(QStringLiteral("Agnes"), QStringLiteral("[[rate 75]]") + text).seconds();
        const double slow = render(QStringLiteral("Agnes"), QStringLiteral("[[rate %1]]").arg(rate) + text).seconds();
        QVERIFY(at75 > 0.5);
        QVERIFY2(std::abs(slow - at75) < at75 * 0.02, qPrintable(QStringLiteral("%1 s, %2 s at 75").arg(slow).arg(at75)));
    }

    // Commands inside a cell's syllable that ask for far more than half a minute: it is sung,
    // cut there, and the next syllable is as before. (The grains of 31 minutes once took 2.4 GB.)
    void embeddedCommandsCannotOutlastHalfAMinute_data()
    {
        QTest::addColumn<QString>("words");
        QTest::newRow("rate 1, kAA x82") << "[[rate 1]]" + QStringLiteral("kAA").repeated(82);
        QTest::newRow("rate 1 and a long slnc") << "[[rate 1;slnc 100000]]kAA[[slnc 100000]]" + QStringLiteral("kAA").repeated(60);
        QTest::newRow("rate 1 in every block") << QStringLiteral("[[rate 1]]kAA").repeated(19);
        QTest::newRow("pauses at rate 1") << "[[rate 1]]" + QStringLiteral("kAA,_").repeated(49);
        QTest::newRow("rate far below 1") << "[[rate 0.000001]]kAA";
        QTest::newRow("text at rate 1") << "[[inpt TEXT;rate 1]]" + QStringLiteral("か").repeated(100);
    }
    void embeddedCommandsCannotOutlastHalfAMinute()
    {
        QFETCH(QString, words);
        QVERIFY(words.size() <= 256); // what a cell holds
        const Audio before = render(QStringLiteral("Agnes"), neighbour());
        Audio a;
        QVERIFY(VoiceEngine::instance().render(QStringLiteral("Agnes"), sung(60, 10, words), &a));
        // Sung, not dropped: a cut that ends on a pause loses the silence after its last sound.
        QVERIFY2(a.seconds() > 20 && a.seconds() <= 30, qPrintable(QStringLiteral("%1 s").arg(a.seconds())));
        QVERIFY(peak(a) > 0.02);
        checkNeighbourAsBefore(before);
    }

    // A render asked to stop gives nothing, whether it had begun or not, and leaves espeak
    // ready for the next syllable.
    void renderAbandonedWhenCancelled_data()
    {
        QTest::addColumn<int>("goOnFor"); // how many asks are answered "go on" first
        QTest::newRow("before it begins") << 0;
        QTest::newRow("as it begins") << 1;
        QTest::newRow("while espeak sings") << 4;
    }
    void renderAbandonedWhenCancelled()
    {
        QFETCH(int, goOnFor);
        const Audio before = render(QStringLiteral("Agnes"), neighbour());
        int asked = 0;
        Audio a;
        const bool ok = VoiceEngine::instance().render(QStringLiteral("Agnes"),
                                                       sung(60, 10, QStringLiteral("kAA").repeated(80), 75), &a,
                                                       [&] { return ++asked > goOnFor; });
        QVERIFY(!ok);
        QVERIFY(a.samples.empty());
        QVERIFY(asked > goOnFor);
        checkNeighbourAsBefore(before);
    }

    // espeak lowers its gain for a clipped sample and brings it back only while it voices: a
    // render cut off soon after one, at the half-minute bound or by a stop, would leave the next
    // syllable quieter at its start. Loud voices clip now and then, so a render is stopped at
    // each of its first buffers in turn (espeak hands its sound over 200 ms at a time).
    void syllableAfterACutOffRenderAsFresh_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("cutOff");
        QTest::addColumn<int>("stops"); // stopped after 1, 2 ... this many asks; 0: cut at half a minute
        const QString speech = QStringLiteral("[[inpt TEXT]]Hello there, how are you today? Ah, a lovely day, isn't it?");
        QTest::newRow("Bad News, speech stopped") << "Bad News" << speech << 25;
        QTest::newRow("Boing, speech stopped") << "Boing" << speech << 25;
        QTest::newRow("Kyoko, speech stopped") << "Kyoko" << speech << 25;
        QTest::newRow("Fred, a note stopped") << "Fred" << sung(48, 10, QStringLiteral("kAA").repeated(10), 75) << 25;
        QTest::newRow("Fred, a note cut at half a minute") << "Fred" << sung(48, 10, QStringLiteral("kAA").repeated(60), 30)
                                                           << 0;
    }
    void syllableAfterACutOffRenderAsFresh()
    {
        QFETCH(QString, voice);
        QFETCH(QString, cutOff);
        QFETCH(int, stops);
        const QString syllable = sung(60, 10, QStringLiteral("AA"));
        const Audio fresh = render(voice, syllable);
        QVERIFY(peak(fresh) > 0.02);
        QStringList found;
        for (int stopAt = stops > 0 ? 1 : 0; stopAt <= stops; ++stopAt) {
            int asked = 0;
            Audio a;
            const bool whole = VoiceEngine::instance().render(voice, cutOff, &a, [&] {
                return stopAt > 0 && ++asked >= stopAt;
            });
            if (stopAt == 0)
                QVERIFY2(whole && a.seconds() > 29 && a.seconds() <= 30, qPrintable(QString::number(a.seconds())));
            else
                QVERIFY(!whole);
            const QString why = differences(fresh, render(voice, syllable));
            if (!why.isEmpty())
                found << QStringLiteral("after a stop at ask %1: %2").arg(stopAt).arg(why);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }

    void everyKanaSyllableIsSung()
    {
        // The phoneme codes the kana conversion makes, all of them.
        const QString codes = QStringLiteral(
            "kyAA kyIY kyUW kyEH kyOW SAA SIY SUW SAE SOW CAA CIY CUW CEH CAO nyAA nyIY nyUW nyEH nyAO "
            "hyAA hyIY hyUW hyEH hyAO myAA myIY myUW myEH myAO ryAA ryIY ryUW ryEH ryAO gyAA gyIY gyUW gyEH "
            "gyOW ZAA ZIY ZUW ZAE ZOW vyAA vyIY vyUW vyEH vyAO pyAA pyIY pyUW pyEH pyAO bwAA bwIY bwUW bwEH "
            "bwAO yIY yEH wvAA wvIY wvUW wvAE wvOW gwAX gwIX gwUW gwEY gwOW kwAX kwIX kwUW kwEY kwOW swAA "
            "swIY swUW swAE swOW tyAA tyIY tyUW tyEH tyAO TyAA TyIY TyUW TyEH TyAO TwAA TwIY TwUW TwEH TwAO "
            "DyAA DyIY DyUW DyEH DyAO dyAA dyIY dyUW dyEH dyAO ZyAA ZyIY ZyUW ZyEH ZyAO fAO fIH fUW fEH fOW "
            "fyAA fyUW fyAO AA IY UW EH OW kAA kIY kUW kAE kOW sAA sIY sUW sEH sAO tAA tIY tUH tEH tAO nAA "
            "nIY nUW nEH nAO hAA hIY hUW hEH hOW mAA mIY mUW mEH mOW yAA yUW yAO lAA lIY lUW lEH lOW wAA "
            "wOW UHn gAA gIY gUW gEH gOW zAA zIY zUW zEH zOW dAA dIY dUW dEH dOW bAA bIY bUW bEH bOW pAA "
            "pIY pUW pEH pAO pwU tIX kr rg wAX zEHlOW IYC nIY sAAn yAOn gOW lOWk nAAm hAACh kyUW");
        QStringList silent;
        for (const QString& c : codes.split(QLatin1Char(' '))) {
            const Audio a = render(QStringLiteral("Agnes"), sung(60, 10, c));
            if (peak(a) < 0.02 || a.seconds() < 0.03)
                silent << c;
        }
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QLatin1Char(' '))));
    }

    void everyVoiceSings()
    {
        for (const VoiceInfo& v : voiceTable()) {
            const Audio a = render(v.name, sung(62, 10));
            QVERIFY2(peak(a) > 0.02, qPrintable(v.name));
            const Audio t = render(v.name, QStringLiteral("[[inpt TEXT]]hello"));
            QVERIFY2(peak(t) > 0.02, qPrintable(v.name));
        }
        // An unknown name sings with the default voice (each after the same note, as espeak's
        // first utterance after another voice's can differ by a sample).
        render(QStringLiteral("Agnes"), sung(62, 0));
        const Audio unknown = render(QStringLiteral("Nobody"), sung(62, 0));
        QCOMPARE(unknown.samples.size(), render(QStringLiteral("Agnes"), sung(62, 0)).samples.size());
    }

    void fileByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("aiff");
        QTest::newRow("aiff") << "song.aiff" << true;
        QTest::newRow("aif") << "song.aif" << true;
        QTest::newRow("wav") << "song.wav" << false;
    }
    void fileByExtension()
    {
        QFETCH(QString, name);
        QFETCH(bool, aiff);
        QTemporaryDir dir;
        EngineSpeech speech;
        const QString path = dir.filePath(name);
        const QString text = QStringLiteral("[[inpt PHON]]kAA,sAA,");
        QVERIFY(speech.sayToFile(QStringLiteral("Kathy"), text, path));
        AudioFileInfo info;
        std::vector<float> samples;
        QVERIFY(readAudioFile(path, &info, &samples));
        QCOMPARE(info.aiff, aiff);
        QCOMPARE(info.channels, 1);
        QCOMPARE(info.sampleRate, render(QStringLiteral("Kathy"), text).sampleRate);
        // Plain speech varies by a few samples from one rendering to the next.
        const double expected = double(render(QStringLiteral("Kathy"), text).samples.size());
        QVERIFY(std::abs(double(info.frames) - expected) < expected * 0.01);
        QVERIFY(*std::max_element(samples.begin(), samples.end()) > 0.02f);
    }

    void fileThatCannotBeWritten()
    {
        EngineSpeech speech;
        QVERIFY(!speech.sayToFile(QStringLiteral("Agnes"), QStringLiteral("hello"),
                                  QStringLiteral("/nonexistent-folder/x.aiff")));
        QVERIFY(!QFile::exists(QStringLiteral("/nonexistent-folder/x.aiff")));
        // The AIFF export never turns a FIFO or a device into a file.
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("x.aiff"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(!speech.sayToFile(QStringLiteral("Agnes"), QStringLiteral("hello"), fifo));
        QVERIFY(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo));
        QVERIFY(!speech.sayToFile(QStringLiteral("Agnes"), QStringLiteral("hello"), QStringLiteral("/dev/null")));
        QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
    }

    void sayThenReportsOnTheCallingThread()
    {
        EngineSpeech speech;
        QThread* caller = QThread::currentThread();
        QThread* ranOn = nullptr;
        int calls = 0;
        speech.sayThen(QStringLiteral("Agnes"), sung(60, 10, QStringLiteral("kAA"), 500), [&] {
            ranOn = QThread::currentThread();
            ++calls;
        });
        QCOMPARE(calls, 0); // returns at once, reports through the event loop
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
        QCOMPARE(ranOn, caller);
        // Also when there is nothing to sing.
        speech.sayThen(QStringLiteral("Agnes"), QStringLiteral("[[inpt PHON;pbas 60]]"), [&] { ++calls; });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 10000);
    }

    // A stop while the next syllables are still rendering: their renders end, none of them is
    // heard afterwards, and the syllable being sung still reports back.
    void stopAbandonsWhatIsNotYetSounding()
    {
        EngineSpeech speech;
        HeldSpeech held;
        held.install(speech);
        int sung = 0;
        speech.sayThen(QStringLiteral("Agnes"), QStringLiteral("long now"), [&] { ++sung; });
        speech.prepare(QStringLiteral("Agnes"), QStringLiteral("long next"));
        speech.prepare(QStringLiteral("Agnes"), QStringLiteral("quick after"));
        QTRY_VERIFY(held.has(held.started, "long now") && held.has(held.started, "long next"));
        speech.dropPending();
        QTRY_COMPARE(sung, 1);
        // The song started again: its syllables are rendered anew, and heard.
        speech.prepare(QStringLiteral("Agnes"), QStringLiteral("quick after"));
        speech.sayThen(QStringLiteral("Agnes"), QStringLiteral("quick after"), [&] { ++sung; });
        QTRY_COMPARE(sung, 2);
        speech.close();
        QCOMPARE(held.sorted(held.abandoned), (QStringList{"long next", "long now"}));
        QCOMPARE(held.sorted(held.heard), QStringList{"quick after"});
    }

    // A stop takes effect once the syllable being sung has ended: it is not cut.
    void aSoundingSyllableEndsOnItsOwnAfterAStop()
    {
        EngineSpeech speech;
        HeldSpeech held;
        held.install(speech);
        int sung = 0;
        speech.sayThen(QStringLiteral("Agnes"), QStringLiteral("held"), [&] { ++sung; });
        QTRY_VERIFY(held.has(held.heard, "held"));
        speech.dropPending();
        QTest::qWait(20);
        QCOMPARE(sung, 0);
        held.release();
        QTRY_COMPARE(sung, 1);
        QVERIFY(held.cut.isEmpty());
    }

    // Closing (quitting) with renders of every kind under way and a sound playing: close()
    // returns, which it can only by ending each of them, and nothing is heard or reported.
    void closingEndsEveryRender()
    {
        auto* speech = new EngineSpeech;
        HeldSpeech held;
        held.install(*speech);
        int sung = 0;
        speech->sayThen(QStringLiteral("Agnes"), QStringLiteral("long sung"), [&] { ++sung; });
        speech->prepare(QStringLiteral("Agnes"), QStringLiteral("long ahead"));
        speech->sayBackground(QStringLiteral("Agnes"), QStringLiteral("long preview"));
        speech->sayBackground(QStringLiteral("Agnes"), QStringLiteral("held sound"));
        QTRY_COMPARE(held.sorted(held.started).size(), 4);
        QTRY_VERIFY(held.has(held.heard, "held sound"));
        speech->close();
        QCOMPARE(held.sorted(held.abandoned), (QStringList{"long ahead", "long preview", "long sung"}));
        QCOMPARE(held.sorted(held.cut), QStringList{"held sound"});
        QCOMPARE(held.sorted(held.heard), QStringList{"held sound"});
        delete speech;
        QTest::qWait(20);
        QCOMPARE(sung, 0);
    }

    void waitingModeAndOverlaps()
    {
        EngineSpeech speech;
        QVERIFY(speech.say(QStringLiteral("Agnes"), sung(67, 10, QStringLiteral("kAA"), 500)));
        speech.sayBackground(QStringLiteral("Kyoko"), QStringLiteral("[[inpt TEXT]]か"));
        speech.sayBackground(QStringLiteral("Alex"), QStringLiteral("[[inpt TEXT]]hi"));
        speech.waitForBackground();
    }

    // espeak stops listing voice files at a few hundred, most of them the system's: a process
    // that kept files per voice would, with a few others singing, leave espeak without voices.
    void fewVoiceFilesWhateverTheVoices()
    {
        for (const char* voice : {"Agnes", "Bruce", "Kyoko", "Zarvox", "Agnes"})
            for (double midi : {55.0, 67.0})
                QVERIFY(!render(QString::fromLatin1(voice), sung(midi, 0, QStringLiteral("nAA"))).samples.empty());
        const QString root = cachedir::espeakRoot(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
        QVERIFY(!root.isEmpty());
        const QStringList ours = QDir(root + QStringLiteral("/espeak-ng-data/voices/!v"))
                                     .entryList({QStringLiteral("vm%1-*").arg(QCoreApplication::applicationPid())}, QDir::Files);
        QVERIFY2(!ours.isEmpty() && ours.size() <= 2, qPrintable(ours.join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(TestVoiceEngine)
#include "tst_voiceengine.moc"
