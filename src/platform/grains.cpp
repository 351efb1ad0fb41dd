#include "platform/grains.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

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

} // namespace

std::vector<float> singNote(const std::vector<float>& x, int sr, const SungNote& note)
{
    if (x.empty())
        return {};
    // The note is the grains' spacing: nothing here depends on reading the pitch back.
    const TimeMap time = singingTime(x.size(), note.voicedFrom, note.timeRatio);
    const size_t n = time.length;
    const size_t voicedFrom = std::min(n, size_t(time.outSplit));
    const double fundamental =
        std::max(kFundamentalFloor, std::clamp((note.noteHz - kFundamentalFromHz) / kFundamentalFromHz, 0.0, 1.0));
    return psola(x, sr / note.inputHz, note.noteHz, sr, time, pitchContour(n, voicedFrom, n, note.pmod), voicedFrom,
                 fundamental);
}

void fadeEdges(std::vector<float>& x, int sr)
{
    const size_t n = std::min(x.size() / 4, size_t(std::max(1, sr / 250))); // 4 ms
    for (size_t i = 0; i < n; ++i) {
        const float w = float(0.5 - 0.5 * std::cos(M_PI * double(i) / double(n)));
        x[i] *= w;
        x[x.size() - 1 - i] *= w;
    }
}

} // namespace platform
