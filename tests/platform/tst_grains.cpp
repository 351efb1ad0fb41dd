// The sung note's signal processing alone, on voices made here: no synthesizer involved.
#include "platform/grains.h"
#include "voicecheck.h"
#include "vowelcheck.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

constexpr int kRate = 22050;

// The middle one of the changes (a level they share, to be taken out of each).
double medianOf(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// A flat voice at hz whose harmonics follow one resonance at `formant` Hz (and a weaker one at
// `second`, where given), each `width` wide, over a gentle tilt.
std::vector<float> vowel(double hz, double formant, double seconds, double second = 0, double width = 150)
{
    std::vector<float> x(size_t(seconds * kRate));
    for (int h = 1; h * hz < kRate / 2.2; ++h) {
        const double f = h * hz, d = (f - formant) / width, e = (f - second) / width;
        const double a = 0.02 / std::sqrt(h) + 0.3 / (1 + d * d) + (second > 0 ? 0.2 / (1 + e * e) : 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += float(a * std::sin(2 * M_PI * f * double(i) / kRate));
    }
    return x;
}

double cents(double a, double b) { return 1200 * std::log2(a / b); }

} // namespace

class TestGrains : public QObject {
    Q_OBJECT
private slots:
    // The note is the grains' spacing and the harmonics' period, up or down from the input,
    // and the length is the input's times the ratio.
    void noteAndLength_data()
    {
        QTest::addColumn<double>("inputHz");
        QTest::addColumn<double>("noteHz");
        QTest::addColumn<double>("ratio");
        QTest::newRow("two octaves up") << 200.0 << 800.0 << 1.0;
        QTest::newRow("a fifth down, longer") << 196.0 << 130.81 << 2.0;
        QTest::newRow("three octaves up, shorter") << 130.81 << 1046.5 << 0.5;
    }
    void noteAndLength()
    {
        QFETCH(double, inputHz);
        QFETCH(double, noteHz);
        QFETCH(double, ratio);
        const std::vector<float> x = vowel(inputHz, 700, 0.5);
        const std::vector<float> y = singNote(x, kRate, {inputHz, noteHz, ratio, 0, 0});
        QCOMPARE(y.size(), size_t(std::lround(double(x.size()) * ratio)));
        const voicecheck::Reading r = voicecheck::sungPitch(y, kRate, noteHz);
        QVERIFY(r.stable());
        QVERIFY2(std::abs(cents(r.hz, noteHz)) < 1, qPrintable(QStringLiteral("%1 Hz").arg(r.hz)));
    }

    // Sung high, where the harmonics lie far apart, each voice keeps the envelope it came with.
    void highNoteKeepsTheEnvelope()
    {
        const double note = 880;
        const std::vector<float> open = vowel(150, 800, 0.5), front = vowel(150, 2600, 0.5);
        const std::vector<std::vector<double>> envelopes = {vowelcheck::meanEnvelope(open, kRate),
                                                            vowelcheck::meanEnvelope(front, kRate)};
        for (int i : {0, 1}) {
            const std::vector<float> y = singNote(i == 0 ? open : front, kRate, {150, note, 1, 0, 0});
            QCOMPARE(vowelcheck::nearestEnvelope(vowelcheck::harmonicLevels(y, kRate, note), note, envelopes), i);
        }
    }

    // A low note takes the spoken vowel's shape by its harmonics' phases alone: a pulse standing
    // further apart than the spoken vowel's is spread, one standing less far is sharpened, and
    // the harmonics' levels (the vowel) stay where they were. The spoken shape is given as a
    // reading of a period: its loudest tenth's share and its crest factor. So too well above the
    // voice's own pitch where the voice's own period, modelled there, is flatter than the spoken.
    // Spread toward a spoken shape that leaves room for it (`steady`), its pulse changes the
    // spectrum no more than the rest of the period does: no flux peak a period, even where its
    // upper formants ring out within the pulse.
    void lowNoteTakesTheSpokenShapeByPhasesAlone_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("voiceHz");
        QTest::addColumn<double>("formant");
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("spokenTenth");
        QTest::addColumn<double>("spokenCrestDb");
        QTest::addColumn<bool>("steady");
        QTest::newRow("flatter, AA") << 130.81 << 130.81 << 700.0 << 0.0 << 150.0 << 0.30 << 6.0 << true;
        QTest::newRow("flatter, IY") << 130.81 << 130.81 << 300.0 << 0.0 << 150.0 << 0.30 << 6.0 << true;
        QTest::newRow("peakier, AA") << 130.81 << 130.81 << 700.0 << 0.0 << 150.0 << 0.60 << 11.0 << false;
        QTest::newRow("well above, peakier") << 261.63 << 100.0 << 550.0 << 1100.0 << 60.0 << 0.56 << 10.0 << true;
        QTest::newRow("well above, peakier, F2 higher")
            << 261.63 << 100.0 << 550.0 << 1500.0 << 60.0 << 0.52 << 9.5 << true;
        QTest::newRow("spread, its pulse ringing, F2 low")
            << 130.81 << 130.81 << 400.0 << 1100.0 << 150.0 << 0.45 << 8.5 << true;
        QTest::newRow("spread, its pulse ringing, F2 high")
            << 130.81 << 130.81 << 400.0 << 1500.0 << 150.0 << 0.45 << 9.5 << true;
    }
    void lowNoteTakesTheSpokenShapeByPhasesAlone()
    {
        QFETCH(double, hz);
        QFETCH(double, voiceHz);
        QFETCH(double, formant);
        QFETCH(double, second);
        QFETCH(double, width);
        QFETCH(double, spokenTenth);
        QFETCH(double, spokenCrestDb);
        QFETCH(bool, steady);
        const std::vector<float> x = vowel(hz, formant, 0.6, second, width);
        SungNote plain{hz, hz, 1, 0, 0, voiceHz};
        SungNote shaped = plain;
        shaped.spokenTenth = spokenTenth;
        shaped.spokenCrest = std::pow(10.0, spokenCrestDb / 20);
        const std::vector<float> a = singNote(x, kRate, plain), b = singNote(x, kRate, shaped);
        const vowelcheck::Shape before = vowelcheck::waveShape(a, kRate), after = vowelcheck::waveShape(b, kRate);
        const QString text = QStringLiteral("loudest tenth %1 -> %2, crest %3 -> %4 dB")
                                 .arg(before.loudestTenth)
                                 .arg(after.loudestTenth)
                                 .arg(before.crestDb)
                                 .arg(after.crestDb);
        // From outside the bounds (5 points, 1 dB) to within them on either reading, and past
        // neither by more than that.
        auto within = [&](const vowelcheck::Shape& s) {
            return std::abs(s.loudestTenth - spokenTenth) <= 0.05 || std::abs(s.crestDb - spokenCrestDb) <= 1;
        };
        QVERIFY2(!within(before), qPrintable(text));
        QVERIFY2(within(after), qPrintable(text));
        const double toward = spokenTenth < before.loudestTenth ? 1 : -1; // the side it came from
        QVERIFY2(toward * (after.loudestTenth - spokenTenth) >= -0.05, qPrintable(text));
        QVERIFY2(toward * (after.crestDb - spokenCrestDb) >= -1, qPrintable(text));
        const double flux = vowelcheck::fluxPeaks(b, kRate, hz).perPeriod;
        QVERIFY2(!steady || flux <= 0.05, qPrintable(text + QStringLiteral(", %1 flux peaks a period").arg(flux)));
        const std::vector<double> la = vowelcheck::harmonicLevels(a, kRate, hz), lb = vowelcheck::harmonicLevels(b, kRate, hz);
        double top = -1e9, worst = 0;
        for (double l : la)
            top = std::max(top, l);
        for (size_t h = 0; h < la.size(); ++h)
            if (la[h] > top - 40)
                worst = std::max(worst, std::abs(lb[h] - la[h]));
        QVERIFY2(worst <= 0.1, qPrintable(QStringLiteral("a harmonic moved %1 dB").arg(worst)));
    }

    // A note well above the voice, damped toward the voice's own shape, lends none of a loud
    // harmonic's level to a weaker one beside it (which moves the vowel toward its neighbour),
    // and is still made peakier.
    void dampingLendsNoLevel_data()
    {
        QTest::addColumn<double>("voiceHz");
        QTest::addColumn<double>("formant");
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("width");
        QTest::newRow("narrow F1 beside the fundamental") << 120.0 << 300.0 << 2300.0 << 25.0;
    }
    void dampingLendsNoLevel()
    {
        QFETCH(double, voiceHz);
        QFETCH(double, formant);
        QFETCH(double, second);
        QFETCH(double, width);
        const double hz = 261.63;
        const std::vector<float> x = vowel(hz, formant, 0.6, second, width);
        SungNote plain{hz, hz, 1, 0, 0, voiceHz};
        SungNote shaped = plain;
        shaped.spokenTenth = 0.6;
        shaped.spokenCrest = std::pow(10.0, 11.0 / 20);
        const std::vector<float> a = singNote(x, kRate, plain), b = singNote(x, kRate, shaped);
        const vowelcheck::Shape before = vowelcheck::waveShape(a, kRate), after = vowelcheck::waveShape(b, kRate);
        QVERIFY2(after.loudestTenth >= before.loudestTenth + 0.03,
                 qPrintable(QStringLiteral("loudest tenth %1 -> %2").arg(before.loudestTenth).arg(after.loudestTenth)));
        const std::vector<double> la = vowelcheck::harmonicLevels(a, kRate, hz), lb = vowelcheck::harmonicLevels(b, kRate, hz);
        double top = -1e9;
        for (double l : la)
            top = std::max(top, l);
        // the level removed: the median change
        std::vector<double> change;
        for (size_t h = 0; h < la.size(); ++h)
            change.push_back(lb[h] - la[h]);
        const double level = medianOf(change);
        for (size_t h = 0; h < la.size(); ++h) {
            const bool underLouder = (h > 0 && la[h - 1] > la[h]) || (h + 1 < la.size() && la[h + 1] > la[h]);
            if (underLouder && la[h] > top - 40)
                QVERIFY2(change[h] - level <= 0.5,
                         qPrintable(QStringLiteral("harmonic %1 raised %2 dB").arg(h + 1).arg(change[h] - level)));
        }
    }

    // A low note whose period already has the spoken vowel's crest factor, while its loudest
    // tenth is under the spoken one's, stays as peaky as it was: it is not turned away from the
    // spoken shape and back to the same crest with its loudest tenth lower.
    void lowNoteAtTheSpokenCrestKeepsItsShape_data()
    {
        QTest::addColumn<double>("formant");
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("width");
        QTest::newRow("front") << 300.0 << 2200.0 << 100.0;
        QTest::newRow("back") << 300.0 << 1100.0 << 60.0;
        QTest::newRow("open") << 900.0 << 0.0 << 100.0;
    }
    void lowNoteAtTheSpokenCrestKeepsItsShape()
    {
        QFETCH(double, formant);
        QFETCH(double, second);
        QFETCH(double, width);
        const double hz = 130.81;
        const std::vector<float> x = vowel(hz, formant, 0.6, second, width);
        SungNote plain{hz, hz, 1, 0, 0, hz};
        const vowelcheck::Shape before = vowelcheck::waveShape(singNote(x, kRate, plain), kRate);
        // spoken: 8 points peakier by its loudest tenth, its crest half a decibel under
        SungNote shaped = plain;
        shaped.spokenTenth = before.loudestTenth + 0.08;
        const double spokenCrestDb = before.crestDb - 0.5;
        shaped.spokenCrest = std::pow(10.0, spokenCrestDb / 20);
        const vowelcheck::Shape after = vowelcheck::waveShape(singNote(x, kRate, shaped), kRate);
        const QString text = QStringLiteral("loudest tenth %1 -> %2, crest %3 -> %4 dB")
                                 .arg(before.loudestTenth)
                                 .arg(after.loudestTenth)
                                 .arg(before.crestDb)
                                 .arg(after.crestDb);
        QVERIFY2(after.loudestTenth >= before.loudestTenth - 0.01, qPrintable(text));
        QVERIFY2(std::abs(after.crestDb - spokenCrestDb) <= 1, qPrintable(text));
    }

    // Sung at its own pitch, a voice keeps the level of each of its harmonics: what the note's
    // harmonics take from the input's own, read frame by frame, comes back as it went in. The
    // fundamental may be raised, and a few others where the period needs them (a lone formant
    // leaves a dip a cycle of its own short of the period), never lowered.
    void ownPitchKeepsEachHarmonic_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("formant");
        QTest::newRow("200 Hz, open") << 200.0 << 700.0;
        QTest::newRow("150 Hz, front") << 150.0 << 2600.0;
        QTest::newRow("110 Hz, open") << 110.0 << 900.0;
    }
    void ownPitchKeepsEachHarmonic()
    {
        QFETCH(double, hz);
        QFETCH(double, formant);
        const std::vector<float> x = vowel(hz, formant, 0.6);
        const std::vector<float> y = singNote(x, kRate, {hz, hz, 1, 0, 0, hz});
        const std::vector<double> in = vowelcheck::harmonicLevels(x, kRate, hz),
                                  out = vowelcheck::harmonicLevels(y, kRate, hz);
        QCOMPARE(out.size(), in.size());
        // the level removed: the median difference from the second harmonic on
        std::vector<double> change;
        for (size_t h = 1; h < in.size(); ++h)
            change.push_back(out[h] - in[h]);
        const double level = medianOf(change);
        int raised = 0;
        for (size_t i = 0; i < change.size(); ++i) {
            const double d = change[i] - level;
            QVERIFY2(d >= -1.0, qPrintable(QStringLiteral("harmonic %1 lowered %2 dB").arg(i + 2).arg(-d)));
            raised += d > 1.0 ? 1 : 0;
        }
        QVERIFY2(raised <= 3, qPrintable(QStringLiteral("%1 harmonics raised").arg(raised)));
    }

    void edgesFade()
    {
        std::vector<float> x(1000, 0.5f);
        fadeEdges(x, kRate);
        QCOMPARE(x.size(), size_t(1000));
        QCOMPARE(x.front(), 0.0f);
        QVERIFY(std::abs(x.back()) < 0.005f);
        QCOMPARE(x[500], 0.5f);
    }
};

QTEST_GUILESS_MAIN(TestGrains)
#include "tst_grains.moc"
