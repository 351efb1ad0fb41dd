// Measures the voice engine: sung pitch against the note, latency, gaps, cost.
//   bench_voice [--quick] [--detail] [--all-voices] [--device]
#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/enginespeech.h"
#include "platform/pitchtrack.h"
#include "platform/voices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace platform;

static double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static QString note(int midi, int pmod, const QString& words = QStringLiteral("lAA"), int rate = 180)
{
    return QStringLiteral("[[inpt PHON;pbas %1;volm 4;rate %2;pmod %3]]%4").arg(midi).arg(rate).arg(pmod).arg(words);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const bool detail = app.arguments().contains(QStringLiteral("--detail"));
    AudioOut::forceSilent(!app.arguments().contains(QStringLiteral("--device")));
    VoiceEngine& engine = VoiceEngine::instance();
    if (!engine.available()) {
        std::printf("voice engine not available\n");
        return 1;
    }
    Audio warm;
    engine.render(QStringLiteral("Agnes"), note(60, 10), &warm);

    QStringList voices = {QStringLiteral("Agnes"), QStringLiteral("Alex"), QStringLiteral("Kyoko")};
    if (app.arguments().contains(QStringLiteral("--all-voices"))) {
        voices.clear();
        for (const VoiceInfo& v : voiceTable())
            voices << v.name;
    }
    const QStringList syllables = {QStringLiteral("lAA"), QStringLiteral("kyAA"), QStringLiteral("SIY"),
                                   QStringLiteral("UHn")};
    std::printf("Pitch: error of the median f0 (voiced middle) against the note, cents\n");
    std::printf("%-10s %4s %8s %8s %8s  worst at\n", "voice", "pmod", "median", "worst", "unvoiced");
    double renderCpu = 0, audioSeconds = 0;
    for (const QString& v : voices) {
        for (int pmod : {0, 10}) {
            std::vector<double> errs;
            int unvoiced = 0;
            int worstMidi = 0;
            QString worstSyl;
            double worst = 0;
            for (int midi = 36; midi <= 96; midi += quick ? 6 : 1) {
                for (const QString& syl : syllables) {
                    Audio a;
                    const double c0 = cpuSeconds();
                    engine.render(v, note(midi, pmod, syl), &a);
                    renderCpu += cpuSeconds() - c0;
                    audioSeconds += a.seconds();
                    const double target = VoiceEngine::noteHz(midi);
                    const double med = sungPitch(a.samples, a.sampleRate, target);
                    if (detail && (med <= 0 || std::abs(centsBetween(med, target)) > 3))
                        std::printf("  %s pmod %d midi %d %s: %.2f cents, %.0f ms\n", qPrintable(v), pmod, midi,
                                    qPrintable(syl), med > 0 ? centsBetween(med, target) : 0.0, a.seconds() * 1000);
                    if (med <= 0) {
                        ++unvoiced;
                        continue;
                    }
                    const double e = centsBetween(med, target);
                    errs.push_back(std::abs(e));
                    if (std::abs(e) > std::abs(worst)) {
                        worst = e;
                        worstMidi = midi;
                        worstSyl = syl;
                    }
                }
            }
            std::sort(errs.begin(), errs.end());
            const double median = errs.empty() ? 0 : errs[errs.size() / 2];
            std::printf("%-10s %4d %8.2f %8.2f %8d  %d %s\n", qPrintable(v), pmod, median, worst, unvoiced, worstMidi,
                        qPrintable(worstSyl));
        }
    }
    std::printf("\nCost: %.1f ms CPU per second of sung audio (%.1f s rendered)\n",
                1000 * renderCpu / std::max(1e-9, audioSeconds), audioSeconds);

    // Per-rate durations, for the record.
    std::printf("\nDuration of lAA at MIDI 60 by rate:");
    for (int r : {50, 75, 100, 150, 180, 200, 250, 340, 375, 500, 700}) {
        Audio a;
        engine.render(QStringLiteral("Agnes"), note(60, 10, QStringLiteral("lAA"), r), &a);
        std::printf(" %d:%.0fms", r, a.seconds() * 1000);
    }
    std::printf("\n");

    // Latency: call to the first sample ready (render time of one syllable; the silent sink
    // adds nothing, a device adds its output latency).
    std::vector<double> lat;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        Audio a;
        engine.render(voices[i % voices.size()], note(48 + i, 10), &a);
        lat.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(lat.begin(), lat.end());
    std::printf("\nLatency to first sample: median %.1f ms, worst %.1f ms\n", lat[lat.size() / 2], lat.back());
    std::printf("  by rate (render time of one lAA, median of 9):");
    for (int r : {75, 100, 180, 250, 375, 500}) {
        std::vector<double> l;
        for (int i = 0; i < 9; ++i) {
            QElapsedTimer t;
            t.start();
            Audio a;
            engine.render(QStringLiteral("Agnes"), note(55 + i, 10, QStringLiteral("lAA"), r), &a);
            l.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(l.begin(), l.end());
        std::printf(" %d:%.1fms", r, l[l.size() / 2]);
    }
    std::printf("\n");

    // Gap between two waited syllables: the wall time of two say() calls less their audio.
    EngineSpeech speech;
    std::vector<double> gaps;
    for (int i = 0; i < (quick ? 4 : 10); ++i) {
        Audio a1, a2;
        const QString t1 = note(60 + i, 10), t2 = note(62 + i, 10, QStringLiteral("kAA"));
        engine.render(QStringLiteral("Agnes"), t1, &a1);
        engine.render(QStringLiteral("Agnes"), t2, &a2);
        QElapsedTimer t;
        t.start();
        speech.say(QStringLiteral("Agnes"), t1);
        const double first = t.nsecsElapsed() / 1e9;
        speech.say(QStringLiteral("Agnes"), t2);
        const double both = t.nsecsElapsed() / 1e9;
        gaps.push_back(1000 * ((both - first) - a2.seconds()));
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf("Gap between two waited syllables (%s): median %.1f ms, worst %.1f ms\n",
                AudioOut::instance().hasDevice() ? "sound device" : "silent sink", gaps[gaps.size() / 2],
                gaps.back());
    return 0;
}
