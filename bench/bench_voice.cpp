// Measures the voice engine: the sung pitch read by two readers (aubio's YIN and the engine's
// own), how far apart the eighteen voices sound, the cost of singing, latency and gaps.
//   bench_voice [--quick] [--detail] [--threads N] [--rates 75,180,500] [--device]
//   bench_voice --track VOICE MIDI SYLLABLE RATE PMOD [OUT.wav]
//   bench_voice --render-only RATE [--digest] [--nasal]
// --quick steps the notes by 6 semitones instead of 1; the figures to report are the full run's.
// --track prints aubio's frames for one note (and writes the note), to see why it is off.
// --render-only sings every voice, note (by 3) and syllable at one rate on one thread and reads
// nothing back: the run to profile (perf record -g), and its CPU per sung second. --digest adds
// a SHA-1 of every sample sung, to show that a change made it cheaper and left the sound alone.
// --nasal sings only syllables that start with a nasal, the dearest kind.
#include "parallel.h"
#include "voicecheck.h"

#include "platform/audiofile.h"
#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/enginespeech.h"
#include "pitchtrack.h"
#include "platform/voices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

using namespace platform;

// Counts the CPU time of the calling thread alone, so time spent waiting or work done by other
// threads does not enter. A cost is the difference of two readings, and both must be taken on the
// same thread.
static double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Builds the engine's input: embedded commands, then phonemes. Each arg() fills the lowest marker
// left, so the calls must keep the order midi, rate, pmod, words, which is not the order of the
// parameters. For example note(60, 10) gives "[[inpt PHON;pbas 60;volm 4;rate 180;pmod 10]]lAA".
static QString note(int midi, int pmod, const QString& words = QStringLiteral("lAA"), int rate = 180)
{
    return QStringLiteral("[[inpt PHON;pbas %1;volm 4;rate %2;pmod %3]]%4").arg(midi).arg(rate).arg(pmod).arg(words);
}

// One note to sing and what was read from it. The first five fields are the input, filled in this
// order by the brace list in main, so a new field must go after them. The rest are written by the
// one worker that takes the case.
struct Case {
    int voice, midi, rate, pmod;
    QString syllable;
    // Stays 0 when no pitch was found, the same as a perfect note, so it means something only
    // together with yinStable. The pair own and ownVoiced works the same way.
    double yin = 0;       // cents off the note, aubio's reading
    bool yinStable = false;
    double own = 0;       // cents off, the engine's reader
    bool ownVoiced = false;
    double cpu = 0, seconds = 0;
};

// Gathers one reader's errors over a group of notes: a voice, a rate and pmod, or the whole run.
// Each reader gets its own Stats, so a note one of them cannot read does not spoil the other's
// figures.
struct Stats {
    std::vector<double> low;   // |cents| over 36-84
    double worstLow = 0, worstHigh = 0;
    int unstable = 0, notes = 0;
    // A note that could not be read is counted as unstable and its cents are dropped, so it cannot
    // pull the median or the worst towards 0. MIDI 84 belongs to both ranges: -6 cents there
    // enters low as 6 and raises both worstLow and worstHigh to at least 6.
    void add(int midi, bool ok, double cents)
    {
        ++notes;
        if (!ok) {
            ++unstable;
            return;
        }
        const double e = std::abs(cents);
        if (midi <= 84) {
            low.push_back(e);
            worstLow = std::max(worstLow, e);
        }
        if (midi >= 84)
            worstHigh = std::max(worstHigh, e);
    }
    // Puts just the middle element in place, without a full sort. This reorders low, which is why
    // the method is not const. With an even count it takes the upper of the two middle values: 1,
    // 2, 3, 4 gives 3. Without readings it gives 0.
    double median()
    {
        if (low.empty())
            return 0;
        std::nth_element(low.begin(), low.begin() + long(low.size() / 2), low.end());
        return low[low.size() / 2];
    }
    // The limits are those of the printed "Goals" line and must change with it. A single
    // unreadable note fails the group, however good the others are.
    bool met() { return median() <= 1 && worstLow <= 5 && worstHigh <= 10 && unstable == 0; }
};

static void printStatsHeader(const char* what)
{
    std::printf("%-11s | %-32s | %-32s\n", what, "aubio YIN", "engine's reader");
    std::printf("%-11s | %7s %7s %7s %8s | %7s %7s %7s %8s\n", "", "med", "worst", "worst", "unstable", "med",
                "worst", "worst", "no pitch");
    std::printf("%-11s | %7s %7s %7s %8s | %7s %7s %7s %8s\n", "", "36-84", "36-84", "84-96", "", "36-84", "36-84",
                "84-96", "");
}

// Takes both groups by non-const reference because median() reorders their readings.
static void printStats(const QString& label, Stats& y, Stats& o)
{
    std::printf("%-11s | %7.2f %7.2f %7.2f %8d | %7.2f %7.2f %7.2f %8d\n", qPrintable(label), y.median(), y.worstLow,
                y.worstHigh, y.unstable, o.median(), o.worstLow, o.worstHigh, o.unstable);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    const bool detail = args.contains(QStringLiteral("--detail"));
    int threads = 5;
    // Without a value after it the option is ignored. A value that is not a number reads as 0 and
    // is clamped to 1 thread.
    if (const qsizetype i = args.indexOf(QStringLiteral("--threads")); i >= 0 && i + 1 < args.size())
        threads = std::clamp(args.at(i + 1).toInt(), 1, 64);
    // Set before the engine and EngineSpeech are first used. What the sink is shows in the gap
    // measurement at the end, where say() is called; the other measurements work on rendered
    // samples.
    AudioOut::forceSilent(!args.contains(QStringLiteral("--device")));
    VoiceEngine& engine = VoiceEngine::instance();
    if (!engine.available()) {
        std::printf("voice engine not available\n");
        return 1;
    }
    // Needs five values after the option, otherwise the run goes on as if it had not been given.
    // The command line has SYLLABLE RATE PMOD, while note() takes pmod, syllable, rate, hence the
    // crossed indices below.
    if (const qsizetype i = args.indexOf(QStringLiteral("--track")); i >= 0 && i + 5 < args.size()) {
        const int midi = args.at(i + 2).toInt();
        Audio a;
        engine.render(args.at(i + 1), note(midi, args.at(i + 5).toInt(), args.at(i + 3), args.at(i + 4).toInt()), &a);
        std::vector<voicecheck::Frame> track;
        const double target = VoiceEngine::noteHz(midi);
        const voicecheck::Reading r = voicecheck::sungPitch(a.samples, a.sampleRate, target, &track);
        // With no pitch found the cents print as 0.0 beside 0.00 Hz, which keeps the logarithm of
        // the ratio away from zero. The frame lines below do the same.
        std::printf("%.0f ms; median %.2f Hz (%+.1f cents), voiced %.2f, on pitch %.2f, %d frames in the middle: %s\n",
                    a.seconds() * 1000, r.hz, r.hz > 0 ? centsBetween(r.hz, target) : 0.0, r.voicedShare,
                    r.stableShare, r.frames, r.stable() ? "stable" : "unstable");
        for (const voicecheck::Frame& f : track)
            std::printf("  %7.1f ms %9.2f Hz %+8.1f c  conf %.3f  rms %.4f\n", f.time * 1000, f.hz,
                        f.hz > 0 ? centsBetween(f.hz, target) : 0.0, f.confidence, f.rms);
        // A sixth value is taken as the file to write unless it starts with "--", so another
        // option may follow PMOD directly.
        if (i + 6 < args.size() && !args.at(i + 6).startsWith(QLatin1String("--")))
            writeAudioFile(args.at(i + 6), a.samples, a.sampleRate);
        return 0;
    }
    QStringList voices;
    for (const VoiceInfo& v : voiceTable())
        voices << v.name;
    if (const qsizetype i = args.indexOf(QStringLiteral("--render-only")); i >= 0 && i + 1 < args.size()) {
        const int rate = args.at(i + 1).toInt();
        double cpu = 0, sung = 0;
        // Fed with the raw float bytes of each render in loop order, so it is equal between two
        // runs only if each sample is bit for bit the same and the voices, notes and syllables
        // come in the same order.
        QCryptographicHash digest(QCryptographicHash::Sha1);
        const QStringList syllables = args.contains(QStringLiteral("--nasal"))
                                          ? QStringList{"nAA", "mIY", "nUW", "mOW"}
                                          : QStringList{"lAA", "kIY", "sUW", "nOW"};
        for (const QString& v : voices)
            for (int midi = 36; midi <= 96; midi += 3)
                for (const QString& syl : syllables) {
                    Audio a;
                    // The interval closes before the hash is updated. SHA-1 runs with or without
                    // --digest, so it can show in a profile but never in the CPU figure. Each
                    // voice gives 84 renders: 21 notes by 4 syllables.
                    const double c0 = threadCpuSeconds();
                    engine.render(v, note(midi, 10, syl, rate), &a);
                    cpu += threadCpuSeconds() - c0;
                    sung += a.seconds();
                    digest.addData(QByteArrayView(reinterpret_cast<const char*>(a.samples.data()),
                                                  qsizetype(a.samples.size() * sizeof(float))));
                }
        std::printf("rate %d: %.1f ms CPU per sung second (%.0f s sung)", rate, 1000 * cpu / sung, sung);
        if (args.contains(QStringLiteral("--digest")))
            std::printf(", samples %s", digest.result().toHex().constData());
        std::printf("\n");
        return 0;
    }
    // Runs on this one thread ahead of the parallel part, so the first use of a voice is not
    // charged to whichever case happens to come first.
    for (const QString& v : voices) { // every voice file written once before the clock runs
        Audio warm;
        engine.render(v, note(60, 10), &warm);
    }

    // The reader itself, on harmonic tones a little off the note (a long one and a short one).
    std::printf("aubio YIN reader on harmonic tones, MIDI 36-96 (its own precision):");
    // At 22050 Hz these are 6615 and 1323 samples. The short tone shows how much precision the
    // reader loses when it has few periods to work on.
    for (double length : {0.3, 0.06}) {
        double worst = 0;
        int unstable = 0;
        const int sr = 22050;
        for (int midi = 36; midi <= 96; ++midi) {
            // The tone lies 3 cents above the note, but the reader is given the plain note as its
            // target, and the error is taken against f0. A reader that merely echoed its target
            // would show up as 3 cents off.
            const double f0 = VoiceEngine::noteHz(midi + 0.03);
            std::vector<float> x(size_t(sr * length));
            for (size_t i = 0; i < x.size(); ++i) {
                double s = 0;
                // Stops at about 10023 Hz, under the Nyquist limit of 11025 Hz, so no harmonic
                // folds back and disturbs the reading. MIDI 96 still gets four harmonics, MIDI 36
                // well over a hundred.
                for (int h = 1; h * f0 < sr / 2.2; ++h)
                    s += std::sin(2 * M_PI * f0 * h * double(i) / sr) / h;
                // A sum of sin(hx)/h stays below 1.86, so the scaled tone peaks below 0.56 and
                // cannot clip.
                x[i] = float(0.3 * s);
            }
            const voicecheck::Reading r = voicecheck::sungPitch(x, sr, VoiceEngine::noteHz(midi));
            if (!r.stable())
                ++unstable;
            else
                worst = std::max(worst, std::abs(centsBetween(r.hz, f0)));
        }
        std::printf("  %.0f ms: worst %.2f cents, %d unstable;", length * 1000, worst, unstable);
    }
    std::printf("\n\n");

    // Every voice, note, syllable, rate and pmod.
    const QStringList syllables = {QStringLiteral("lAA"), QStringLiteral("kIY"), QStringLiteral("sUW"),
                                   QStringLiteral("nOW")};
    std::vector<int> rates = {75, 180, 500};
    if (const qsizetype i = args.indexOf(QStringLiteral("--rates")); i >= 0 && i + 1 < args.size()) {
        // The given list replaces the default one. Entries that are not positive numbers are
        // dropped: "75,x,500" leaves 75 and 500.
        rates.clear();
        for (const QString& r : args.at(i + 1).split(QLatin1Char(',')))
            if (r.toInt() > 0)
                rates.push_back(r.toInt());
    }
    // Filled completely before the workers start, since they hold references into it and growing
    // it would move the elements. With the three default rates a voice has 3 x 2 x 61 x 4 = 1464
    // cases, or 264 with --quick, whose step of 6 still lands on 84 and 96.
    std::vector<Case> cases;
    for (int v = 0; v < int(voices.size()); ++v)
        for (int rate : rates)
            for (int pmod : {0, 10})
                for (int midi = 36; midi <= 96; midi += quick ? 6 : 1)
                    for (const QString& syl : syllables)
                        cases.push_back({v, midi, rate, pmod, syl});
    QString rateList;
    for (int r : rates)
        rateList += (rateList.isEmpty() ? QString() : QStringLiteral(" ")) + QString::number(r);
    QElapsedTimer wall;
    wall.start();
    // Each index has its own Case, so the workers need no lock for their results. The CPU clock is
    // read inside the worker, around the render alone, so neither the pitch readers nor the number
    // of threads is meant to count as singing.
    parallel(cases.size(), threads, [&](size_t i) {
        Case& c = cases[i];
        Audio a;
        const double c0 = threadCpuSeconds();
        engine.render(voices[c.voice], note(c.midi, c.pmod, c.syllable, c.rate), &a);
        c.cpu = threadCpuSeconds() - c0;
        c.seconds = a.seconds();
        const double target = VoiceEngine::noteHz(c.midi);
        const voicecheck::Reading r = voicecheck::sungPitch(a.samples, a.sampleRate, target);
        c.yinStable = r.stable();
        c.yin = r.hz > 0 ? centsBetween(r.hz, target) : 0;
        // Without the voicecheck prefix this is the engine's own reader, not aubio's. It returns a
        // bare frequency, with 0 or less for no pitch, so "voiced" here is a looser test than
        // stable() above.
        const double own = sungPitch(a.samples, a.sampleRate, target);
        c.ownVoiced = own > 0;
        c.own = own > 0 ? centsBetween(own, target) : 0;
    });
    std::printf("Pitch: cents off the note of the median f0 over the voiced middle; %zu notes "
                "(18 voices, MIDI 36-96%s, lAA kIY sUW nOW, rates %s, pmod 0 and 10), %.0f s on %d threads\n",
                cases.size(), quick ? " by 6" : "", qPrintable(rateList), double(wall.elapsed()) / 1000.0, threads);
    std::printf("Goals: median <= 1 and worst <= 5 over 36-84, worst <= 10 over 84-96, no note unstable\n\n");
    printStatsHeader("voice");
    // Each case goes into its voice's group and into the overall one. The overall median must come
    // from the readings themselves; it cannot be had from the voices' medians.
    std::vector<Stats> yinByVoice(voices.size()), ownByVoice(voices.size());
    Stats yinAll, ownAll;
    for (const Case& c : cases) {
        yinByVoice[size_t(c.voice)].add(c.midi, c.yinStable, c.yin);
        ownByVoice[size_t(c.voice)].add(c.midi, c.ownVoiced, c.own);
        yinAll.add(c.midi, c.yinStable, c.yin);
        ownAll.add(c.midi, c.ownVoiced, c.own);
    }
    int voicesMet = 0;
    for (int v = 0; v < int(voices.size()); ++v) {
        printStats(voices[v], yinByVoice[size_t(v)], ownByVoice[size_t(v)]);
        // Goals are judged by aubio's reading alone; the engine's reader is printed for
        // comparison.
        voicesMet += yinByVoice[size_t(v)].met() ? 1 : 0;
    }
    printStats(QStringLiteral("all"), yinAll, ownAll);
    std::printf("\n");
    printStatsHeader("rate, pmod");
    for (int rate : rates)
        for (int pmod : {0, 10}) {
            Stats y, o;
            for (const Case& c : cases)
                if (c.rate == rate && c.pmod == pmod) {
                    y.add(c.midi, c.yinStable, c.yin);
                    o.add(c.midi, c.ownVoiced, c.own);
                }
            printStats(QStringLiteral("%1, %2").arg(rate).arg(pmod), y, o);
        }
    std::printf("\nGoals met by aubio's reading: %d of %d voices\n", voicesMet, int(voices.size()));
    if (detail) {
        std::printf("\nNotes off by more than 5 cents or unstable (aubio / engine's reader):\n");
        // A note is listed when either reader fails or is more than 5 cents off, so one good
        // reading does not hide it. For a reader that failed, the cents beside "unstable" or "no
        // pitch" are no measure of the note.
        for (const Case& c : cases)
            if (!c.yinStable || std::abs(c.yin) > 5 || !c.ownVoiced || std::abs(c.own) > 5)
                std::printf("  %-10s MIDI %2d %s rate %3d pmod %2d: %s %.1f / %s %.1f\n", qPrintable(voices[c.voice]),
                            c.midi, qPrintable(c.syllable), c.rate, c.pmod, c.yinStable ? "" : "unstable", c.yin,
                            c.ownVoiced ? "" : "no pitch", c.own);
    }

    // Cost of singing.
    double cpu = 0, audio = 0;
    std::printf("\nCost: CPU time per second of sung audio:");
    for (int rate : rates) {
        // Sums CPU and audio first and divides once, so long notes weigh more than short ones. The
        // floor in the division keeps a rate without audio from dividing by zero.
        double c = 0, s = 0;
        for (const Case& k : cases)
            if (k.rate == rate) {
                c += k.cpu;
                s += k.seconds;
            }
        cpu += c;
        audio += s;
        std::printf(" rate %d %.1f ms;", rate, 1000 * c / std::max(1e-9, s));
    }
    std::printf(" all %.1f ms (%.0f s sung)\n", 1000 * cpu / std::max(1e-9, audio), audio);

    // How far apart the voices sound: the same sung notes on each.
    std::vector<QString> texts;
    // Twelve texts at the default rate of 180 with pmod 0. Each voice sings them in the same
    // order, so sung[a][k] and sung[b][k] are the same note by two voices.
    for (int midi : {48, 60, 72})
        for (const QString& syl : syllables)
            texts.push_back(note(midi, 0, syl));
    std::vector<std::vector<std::vector<float>>> sung(voices.size());
    std::vector<std::vector<double>> colour(voices.size());
    parallel(voices.size(), threads, [&](size_t v) {
        std::vector<float> all;
        int sr = 0;
        for (const QString& t : texts) {
            Audio a;
            engine.render(voices[int(v)], t, &a);
            sung[v].push_back(a.samples);
            // The twelve notes are joined and measured as one sound, giving one colour per voice.
            // The sample rate kept is the last note's, so the join relies on a voice rendering at
            // one rate throughout.
            all.insert(all.end(), a.samples.begin(), a.samples.end());
            sr = a.sampleRate;
        }
        colour[v] = voicecheck::bandLevels(all, sr);
    });
    const size_t nv = voices.size();
    // Square tables stored row by row: voices a and b meet at a * nv + b. The diagonal keeps its 0
    // and is skipped by the searches below.
    std::vector<double> distance(nv * nv, 0), correlation(nv * nv, 0);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t a = 0; a < nv; ++a)
        for (size_t b = a + 1; b < nv; ++b)
            pairs.push_back({a, b});
    // Each pair a < b occurs once (18 voices give 153) and its worker fills both mirrored cells,
    // so no two workers write the same element.
    parallel(pairs.size(), threads, [&](size_t i) {
        const auto [a, b] = pairs[i];
        double r = 0;
        for (size_t k = 0; k < texts.size(); ++k)
            r += voicecheck::peakCorrelation(sung[a][k], sung[b][k], 110);
        distance[a * nv + b] = distance[b * nv + a] = voicecheck::spectralDistance(colour[a], colour[b]);
        correlation[a * nv + b] = correlation[b * nv + a] = r / double(texts.size());
    });
    std::printf("\nVoices apart: %zu sung notes each (lAA kIY sUW nOW at MIDI 48 60 72), third-octave colour "
                "distance in dB (0: one voice) and mean peak waveform correlation (1: the same audio)\n",
                texts.size());
    // Both searches start from the pair 0 and 1, so the table needs at least two voices. Colour
    // looks for the smallest distance, the waveforms for the largest correlation, and the two may
    // end on different pairs.
    size_t ca = 0, cb = 1, ra = 0, rb = 1;
    for (size_t a = 0; a < nv; ++a) {
        // Must start on another voice: the distance to itself is 0 and nothing could beat it. The
        // correlation printed belongs to this nearest voice by colour, not to the voice with the
        // highest correlation.
        size_t nearest = a == 0 ? 1 : 0;
        for (size_t b = 0; b < nv; ++b)
            if (b != a && distance[a * nv + b] < distance[a * nv + nearest])
                nearest = b;
        std::printf("  %-10s nearest %-10s %5.2f dB, correlation %.3f\n", qPrintable(voices[int(a)]),
                    qPrintable(voices[int(nearest)]), distance[a * nv + nearest], correlation[a * nv + nearest]);
        for (size_t b = a + 1; b < nv; ++b) {
            if (distance[a * nv + b] < distance[ca * nv + cb]) {
                ca = a;
                cb = b;
            }
            if (correlation[a * nv + b] > correlation[ra * nv + rb]) {
                ra = a;
                rb = b;
            }
        }
    }
    std::printf("Closest pair by colour: %s and %s, %.2f dB (correlation %.3f)\n", qPrintable(voices[int(ca)]),
                qPrintable(voices[int(cb)]), distance[ca * nv + cb], correlation[ca * nv + cb]);
    std::printf("Most alike waveforms: %s and %s, correlation %.3f (%.2f dB)\n", qPrintable(voices[int(ra)]),
                qPrintable(voices[int(rb)]), correlation[ra * nv + rb], distance[ra * nv + rb]);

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
    // Wall time on this thread alone, going round the voices from MIDI 48 to 77. The whole
    // syllable is rendered before the clock is read, so this is the time until the complete audio
    // exists.
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        Audio a;
        engine.render(voices[i % voices.size()], note(48 + i, 10), &a);
        lat.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(lat.begin(), lat.end());
    std::printf("\nLatency to first sample: median %.1f ms, worst %.1f ms\n", lat[lat.size() / 2], lat.back());
    std::printf("  by rate (render time of one lAA, median of 9):");
    for (int r : {75, 100, 180, 250, 375, 500}) {
        std::vector<double> l;
        // One voice over MIDI 55 to 63, so the columns differ by rate alone; l[4] is the true
        // middle of the nine.
        for (int i = 0; i < 9; ++i) {
            QElapsedTimer t;
            t.start();
            Audio a;
            engine.render(QStringLiteral("Agnes"), note(55 + i, 10, QStringLiteral("lAA"), r), &a);
            l.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(l.begin(), l.end());
        std::printf(" %d:%.1fms", r, l[l.size() / 2]);
    }
    std::printf("\n");

    // Gap between two waited syllables: the wall time of two say() calls less their audio.
    EngineSpeech speech;
    std::vector<double> gaps;
    for (int i = 0; i < (quick ? 4 : 10); ++i) {
        // Rendered before the timer starts, because the length of the second syllable is needed
        // below and its render must not count as waiting.
        Audio a1, a2;
        const QString t1 = note(60 + i, 10), t2 = note(62 + i, 10, QStringLiteral("kAA"));
        engine.render(QStringLiteral("Agnes"), t1, &a1);
        engine.render(QStringLiteral("Agnes"), t2, &a2);
        QElapsedTimer t;
        t.start();
        speech.say(QStringLiteral("Agnes"), t1);
        const double first = double(t.nsecsElapsed()) / 1e9;
        speech.say(QStringLiteral("Agnes"), t2);
        const double both = double(t.nsecsElapsed()) / 1e9;
        // Takes the second call alone, so the first call's start-up stays out. If the first
        // returns at 0.40 s, the second at 0.82 s and its audio lasts 0.40 s, the gap is 20 ms.
        gaps.push_back(1000 * ((both - first) - a2.seconds()));
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf("Gap between two waited syllables (%s): median %.1f ms, worst %.1f ms\n",
                AudioOut::instance().hasDevice() ? "sound device" : "silent sink", gaps[gaps.size() / 2],
                gaps.back());
    return 0;
}
