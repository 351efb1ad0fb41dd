#include "platform/grains.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// 4-point cubic (Catmull-Rom) interpolation at a fraction f of the way from y1 to y2, as
// four weights: made once, read at many places one fraction apart.
struct Cubic {
    double w0, w1, w2, w3;
    explicit Cubic(double f)
        : w0(((-0.5 * f + 1) * f - 0.5) * f), w1((1.5 * f - 2.5) * f * f + 1), w2(((-1.5 * f + 2) * f + 0.5) * f),
          w3((0.5 * f - 0.5) * f * f)
    {
    }
    double operator()(double y0, double y1, double y2, double y3) const { return w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3; }
    // p[-1] to p[2]
    double operator()(const float* p) const { return (*this)(p[-1], p[0], p[1], p[2]); }
    // The same at p + j for each j below n, into out: two at a time, each lane worked as above.
    void along(const float* p, size_t n, double* out) const
    {
        size_t j = 0;
#ifdef __SSE2__
        const __m128d a = _mm_set1_pd(w0), b = _mm_set1_pd(w1), c = _mm_set1_pd(w2), d = _mm_set1_pd(w3);
        const auto two = [](const float* q) { // q[0] and q[1]
            return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q))));
        };
        for (; j + 2 <= n; j += 2) {
            const float* q = p + j;
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(a, two(q - 1)), _mm_mul_pd(b, two(q))),
                                                      _mm_mul_pd(c, two(q + 1))),
                                           _mm_mul_pd(d, two(q + 2)));
            _mm_storeu_pd(out + j, sum);
        }
#endif
        for (; j < n; ++j)
            out[j] = (*this)(p + j);
    }
};

// std::floor, its sign of zero too, without a call into libm (within the range of a long).
inline double floorOf(double v)
{
    const double t = double(static_cast<long>(v));
    return t == v ? v : (t > v ? t - 1 : t);
}

// x at fractional positions by the cubic, silence outside. Positions a whole number of samples
// apart share a fraction, and so the cubic's weights, made again only when it changes.
class CubicReader {
public:
    explicit CubicReader(const std::vector<float>& x) : x_(x) {}
    double operator()(double pos)
    {
        const long i = long(floorOf(pos));
        const double f = pos - double(i);
        if (std::bit_cast<uint64_t>(f) != fraction_) {
            cubic_ = Cubic(f);
            fraction_ = std::bit_cast<uint64_t>(f);
        }
        if (i >= 1 && i + 2 < long(x_.size()))
            return cubic_(x_.data() + i);
        auto v = [&](long k) { return (k >= 0 && k < long(x_.size())) ? double(x_[size_t(k)]) : 0.0; };
        return cubic_(v(i - 1), v(i), v(i + 1), v(i + 2));
    }

private:
    const std::vector<float>& x_;
    Cubic cubic_{0.0};
    uint64_t fraction_ = std::bit_cast<uint64_t>(0.0);
};

// Whether x read from `first` to `last` one whole sample apart (each position worked out as
// first + a whole number) lies between its second and its last two samples and within one
// binade: then every position is exact, its fraction the same, and one cubic reads them all as
// a CubicReader would.
inline bool oneCubicReads(const std::vector<float>& x, double first, double last)
{
    // both positive: the same binade where the exponent bits are the same
    return first >= 1 && last + 3 < double(x.size()) &&
           std::bit_cast<uint64_t>(first) >> 52 == std::bit_cast<uint64_t>(last) >> 52;
}

// x read from `start` + (k - centre) for each k from `from` to `to`, into out: by one cubic for
// each stretch of the positions within one binade where k - centre is `exact`, and by `read`
// otherwise, each value as `read` would give it.
void readAlong(const std::vector<float>& x, double start, long from, long to, double centre, bool exact,
               CubicReader& read, double* out)
{
    for (long k = from; k <= to;) {
        const double first = start + (double(k) - centre);
        if (exact && first >= 1) {
            // the first position of the next binade, and the last k short of it
            const double next = std::bit_cast<double>((std::bit_cast<uint64_t>(first) & (uint64_t(0x7ff) << 52)) +
                                                      (uint64_t(1) << 52));
            const long last = std::min(to, k + long(std::ceil(next - first)) - 1);
            if (oneCubicReads(x, first, start + (double(last) - centre))) {
                const long i = long(std::floor(first));
                const Cubic cubic(first - double(i));
                cubic.along(x.data() + i, size_t(last - k + 1), out);
                out += last - k + 1;
                k = last + 1;
                continue;
            }
        }
        *out++ = read(first);
        ++k;
    }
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
    // cos(h a) by the Chebyshev recurrence: one cosine a point, not one a harmonic.
    const auto cosine = [&](int i) { return std::cos(2 * M_PI * i / points - phase); };
    int i = 0;
#ifdef __SSE2__
    // Two points at a time, each lane worked as the plain loop below works it.
    for (; i + 2 <= points + 1; i += 2) {
        const __m128d c1 = _mm_set_pd(cosine(i + 1), cosine(i)), twice = _mm_mul_pd(_mm_set1_pd(2.0), c1);
        __m128d before = _mm_set1_pd(1.0), now = c1, v = _mm_setzero_pd();
        for (int h = 2; h <= top; ++h) {
            const __m128d next = _mm_sub_pd(_mm_mul_pd(twice, now), before);
            before = now;
            now = next;
            v = _mm_add_pd(v, _mm_div_pd(now, _mm_set1_pd(double(h))));
        }
        double c[2], sum[2];
        _mm_storeu_pd(c, c1);
        _mm_storeu_pd(sum, v);
        for (int lane = 0; lane < 2; ++lane)
            wave[size_t(i + lane)] = float(fundamental * c[lane] + kSourceFloor * sum[lane]);
    }
#endif
    for (; i <= points; ++i) {
        const double c1 = cosine(i);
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

// What both halves of a sung syllable read: espeak's flat voice, the note, and the time map.
struct NoteSpec {
    const std::vector<float>& input;
    double inPeriod = 0; // samples of the input's flat period
    double outHz = 0;    // the note
    int sr = 0;
    const TimeMap& time;
    const std::vector<float>& cents; // the note's movement over the output's samples
    size_t voicedFrom = 0;           // the output's first vowel sample
    double voiceHz = 0;              // the voice's own speaking pitch, 0 for the input's
    const MurmurReading* murmur = nullptr; // SungNote's
    double spokenTenth = 0, spokenCrest = 0; // SungNote's
    double murmurStretch = 0;                // SungNote's
    // The note's pitch, and its period in samples, at an output sample.
    double hzAt(size_t k) const { return outHz * std::exp2((k < cents.size() ? cents[k] : 0.0) / 1200.0); }
    double periodAt(size_t k) const { return sr / hzAt(k); }
};

// Where in the input's cycle its pulse (its loudest part) lies, in samples from the vowel on:
// grains are cut about it, so that a grain changing from one period to the next does not pull
// its own centre off the mark.
double pulsePhase(const std::vector<float>& x, double inPeriod, size_t vowel)
{
    double phase = 0, loudest = -1;
    const size_t start = std::min(x.size(), vowel);
    CubicReader read(x);
    const long reach = long(inPeriod / 8);
    std::vector<double> around(size_t(2 * reach + 1));
    for (int step = 0; step < 32; ++step) {
        const double ph = inPeriod * step / 32.0;
        double e = 0;
        for (double c = double(start) + ph; c + inPeriod < double(x.size()); c += inPeriod) {
            const long i = long(std::floor(c));
            if (oneCubicReads(x, c - double(reach), c + double(reach))) {
                Cubic(c - double(i)).along(x.data() + i - reach, around.size(), around.data());
                for (const double v : around)
                    e += v * v;
                continue;
            }
            for (long d = -reach; d <= reach; ++d) {
                const double v = read(c + double(d));
                e += v * v;
            }
        }
        if (e > loudest) {
            loudest = e;
            phase = ph;
        }
    }
    return phase;
}

struct Grain {
    double centre = 0, period = 0; // output samples
    long from = 0;                 // its first output sample
    std::vector<float> v, w;       // the grain and its window
    double level = 0;              // the grain's own amplitude, from the vowel on
};

// Pitch-synchronous overlap-add. The input sings one flat period (`inPeriod` samples, from
// espeak); each output period takes a grain of two input periods cut at the same phase of
// the input's cycle, so that the output repeats at exactly its own period whatever the voice
// does, and keeps the voice's spectral envelope. Added to each grain: the fundamental at
// `fundamental` and a floor above it (addedSource), at the grain's loudness. `voicing` is
// how much of each output sample the harmonics take; a grain wholly under them is not cut.
std::vector<float> psola(const NoteSpec& note, double fundamental, const std::vector<float>& voicing)
{
    const std::vector<float>& x = note.input;
    const double inPeriod = note.inPeriod;
    const size_t n = note.time.length;
    if (n == 0)
        return {};
    // At a high note a sample lies under a dozen grains or more.
    std::vector<size_t> unvoicedBefore(n + 1, 0);
    for (size_t k = 0; k < n; ++k)
        unvoicedBefore[k + 1] = unvoicedBefore[k] + (k < voicing.size() && voicing[k] >= 1.0f ? 0 : 1);
    const double phase = pulsePhase(x, inPeriod, size_t(note.time.inSplit));
    // A grain's window reaches one input period either side of its centre: two periods, the
    // voice's envelope harmonic by harmonic.
    const double reach = inPeriod;
    CubicReader reads[4] = {CubicReader(x), CubicReader(x), CubicReader(x), CubicReader(x)};
    std::vector<double> read[4]; // each read along a grain
    std::vector<Grain> grains;
    double alongCos = 0, alongSin = 0; // the voice's own fundamental, over the vowel
    const double lead =
        0.02 * note.sr * std::clamp((fundamental - kFundamentalFloor) / (1 - kFundamentalFloor), 0.0, 1.0);
    for (double t = 0; t < double(n) + inPeriod;) {
        const double period = note.periodAt(std::min(n - 1, size_t(std::max(0.0, t))));
        Grain g;
        g.centre = t;
        g.period = period;
        g.from = std::max(0L, long(std::ceil(t - reach)));
        const long to = std::min(long(n) - 1, long(std::floor(t + reach)));
        t += period;
        if (to < g.from || unvoicedBefore[size_t(to) + 1] == unvoicedBefore[size_t(g.from)])
            continue;
        g.v.reserve(size_t(to - g.from + 1));
        g.w.reserve(size_t(to - g.from + 1));
        // Each grain is a blend of the four input periods about its place, weighted by a
        // triangle two periods wide: a note raised repeats no grain pattern of its own, and a
        // syllable hurried through no pattern of pure and half-blended grains in turn (either
        // is heard as an octave below).
        const double at = std::max(0.0, (note.time.input(g.centre) - phase) / inPeriod);
        const double m = std::floor(at), blend = at - m;
        const double weights[4] = {(1 - blend) / 4, (2 - blend) / 4, (1 + blend) / 4, blend / 4};
        const double starts[4] = {phase + std::max(0.0, m - 1) * inPeriod, phase + m * inPeriod,
                                  phase + (m + 1) * inPeriod, phase + (m + 2) * inPeriod};
        double energy = 0, windowSum = 0;
        // The window's and the fundamental's cosines stepped as phasors, one sample at a time.
        const double d0 = double(g.from) - g.centre;
        std::complex<double> win = std::polar(1.0, M_PI * d0 / reach), tone = std::polar(1.0, 2 * M_PI * d0 / period);
        const std::complex<double> winStep = std::polar(1.0, M_PI / reach), toneStep = std::polar(1.0, 2 * M_PI / period);
        // k - centre is exact where k is within a factor of two of the centre: then each of the
        // four reads may take one cubic for each binade its positions cross.
        const bool exact = double(g.from) >= g.centre / 2 && double(to) <= 2 * g.centre;
        const size_t length = size_t(to - g.from + 1);
        for (int i = 0; i < 4; ++i) {
            read[i].resize(std::max(read[i].size(), length));
            readAlong(x, starts[i], g.from, to, g.centre, exact, reads[i], read[i].data());
        }
        // The phasors turned by hand: the same products as std::complex's, unchecked.
        const bool toned = g.centre >= double(note.voicedFrom);
        for (size_t j = 0; j < length; ++j) {
            const double w = 0.5 + 0.5 * win.real();
            double v = 0;
            for (int i = 0; i < 4; ++i)
                v += weights[i] * read[i][j];
            g.v.push_back(float(v));
            g.w.push_back(float(w));
            energy += w * v * v;
            windowSum += w;
            if (toned) {
                alongCos += w * v * tone.real();
                alongSin += w * v * tone.imag();
                tone = {tone.real() * toneStep.real() - tone.imag() * toneStep.imag(),
                        tone.real() * toneStep.imag() + tone.imag() * toneStep.real()};
            }
            win = {win.real() * winStep.real() - win.imag() * winStep.imag(),
                   win.real() * winStep.imag() + win.imag() * winStep.real()};
        }
        // The fundamental as strong as the rest of the voice at high notes, as a singer tunes a
        // formant onto the note; it follows the grain's loudness, in full from the vowel on. A
        // high note's rises over the consonant's last 20 ms, so that its vowel starts on the note.
        const double ramp = std::clamp((g.centre - double(note.voicedFrom) + lead) / (0.02 * note.sr), 0.0, 1.0);
        g.level = ramp * std::sqrt(2 * energy / std::max(1e-12, windowSum));
        grains.push_back(std::move(g));
    }
    // In the phase of the voice's own fundamental, so that the two add up; read by linear
    // interpolation, at each grain's own period.
    const std::vector<float> added = addedSource(note.outHz, note.sr, std::atan2(alongSin, alongCos), fundamental);
    const double tableSize = double(added.size() - 1);
    std::vector<double> y(n, 0.0), weight(n, 0.0);
    for (const Grain& g : grains) {
        for (size_t j = 0; j < g.v.size(); ++j) {
            const long k = g.from + long(j);
            double cycle = (double(k) - g.centre) / g.period;
            cycle = (cycle - floorOf(cycle)) * tableSize;
            const size_t i = std::min(size_t(cycle), added.size() - 2);
            const double addedAt = added[i] + (cycle - double(i)) * (added[i + 1] - added[i]);
            y[size_t(k)] += g.w[j] * (g.v[j] + g.level * addedAt);
            weight[size_t(k)] += g.w[j];
        }
    }
    // Overlapping grains add up; spaced ones (a note below the input) are left as they are.
    std::vector<float> out(n);
    for (size_t k = 0; k < n; ++k)
        out[k] = float(y[k] / std::max(1.0, weight[k]));
    return out;
}

// The flat input frame by frame: its loudness, its voicing and its own harmonics, which the
// note's harmonics take their levels from at any note, rather than from where a shifted
// grain's harmonics fall. The LPC envelope of its loudest frame gives their phases.
constexpr int kLpcOrder = 24;
constexpr long kFrameHop = 192;
constexpr long kFrameHalf = 384;
constexpr size_t kSpectrumPoints = 1024; // past the frame's 768, a power of two
constexpr double kPeakSpreadHz = 50.0;
// Harmonics are sung up to here, a little above where the voice's own energy ends.
constexpr double kHarmonicsToHz = 7000.0;
// Each harmonic costs every sample of a note that may last half a minute: no more than this,
// which every note of the staff (down to 23 Hz) has whole; only notes below it lose their top.
constexpr int kMostHarmonics = 320;
constexpr double kFundamentalShare = 0.2;
// A note with no more harmonics than this (from 700 Hz up) has its period found in them
// alone (PeriodCheck, at kHighMargin); a lower one's fundamental keeps its share, and is
// checked on top of that with a lesser margin.
constexpr int kCheckedHarmonics = 10;
constexpr double kHighMargin = 0.3;
constexpr double kLowMargin = 0.2;
// A formant's peak between two of the note's harmonics goes to the nearer when it lies
// within kPeakReach of half their spacing from it, less kPeakEdgeLoss of it at half.
constexpr double kPeakReach = 0.7;
constexpr double kPeakEdgeLoss = 0.5;
constexpr float kFundamentalToLoudest = 0.63f; // -4 dB
// An input harmonic within this of halfway between two of the note's shares between them.
constexpr double kCellShared = 0.25;
constexpr double kMurmurBandHz = 1000.0; // a nasal's murmur below, its formants above
// A glottal pulse closes over this share of the period at or above the voice's own pitch, and
// over the second an octave below it.
constexpr double kSharpClosing = 0.16;
constexpr double kSlowClosing = 0.30;
constexpr double kEnvelopePhaseAbove = 0.25;
// A note's period is damped to the voice's own shape from kDampedFullOctaves above the voice's
// pitch (from kDampedFromOctaves, in part), where the formants' ringing fills it, and up to
// kDampedFullToHz, and less up to kDampedToHz; exp(-2 kMostDamping) is the least it leaves
// between two pulses.
constexpr double kDampedFromOctaves = 0.8;
constexpr double kDampedFullOctaves = 1.3;
constexpr double kDampedFullToHz = 330.0;
constexpr double kDampedToHz = 440.0;
constexpr double kMostDamping = 3.0;
// A period spread toward the spoken shape stops at its crest factor only once its loudest
// tenth is within kTenthNear of the spoken one's; past that, at kSpreadCrestBelow of its crest.
constexpr double kTenthNear = 0.05;
constexpr double kSpreadCrestBelow = 0.944; // -0.5 dB
// Below this a 12 ms window holds less than two periods, and a pulse that stands out of them
// changes the spectrum it reads each period: by no more than kMostPulseFlux (pulseFlux).
constexpr double kPulseFluxBelowHz = 170.0;
constexpr double kMostPulseFlux = 0.12;
constexpr double kSweptCrestBelow = 0.891; // -1 dB
// The harmonics a sweep may take, by their level over the loudest's: all, then only the weaker.
constexpr float kSweptUnder[] = {HUGE_VALF, 0.5f, 0.25f, 0.1f};
// What the damping may take from the vowel: its levels moved by no more than this, dB RMS.
constexpr double kMostLevelChangeDb = 1.8;
// How far past the voice's modelled shape the damping may go toward a peakier spoken one, in
// loudest tenth: the model (one frame's levels under a glottal pulse) falls short of speech by
// up to twenty points, but a UW damped two and a half points past it is heard as OW.
constexpr double kDampedPastModelled = 0.01;
// The damping laid on the levels instead, where that comes as near the modelled shape: no harmonic
// under a louder neighbour raised past its own level (which would lend the loud one's level
// toward the next vowel over). Its weak harmonics never rise, which costs the vowel less than
// the gain's spreading, so its levels may move further, and it may go deeper.
constexpr double kMostHeldChangeDb = 3.0;
constexpr double kMostHeldDamping = 10.0;

// In place, radix 2: a.size() a power of two. The butterflies in plain arithmetic, the
// twiddles and the order from one table a size: std::complex's checked product is most of the
// cost otherwise.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // One table per size: a note's frames and its glottal pulse take turns. Each stage's
    // twiddles lie side by side, each as the pairs (wr, wr) and (-wi, wi) that a butterfly
    // multiplies its two lanes by, and the swaps of the bit-reversed order are listed once.
    struct Plan {
        std::vector<double> twiddles;               // per stage, per butterfly: wr, wr, -wi, wi
        std::vector<std::pair<uint32_t, uint32_t>> swaps;
    };
    thread_local std::vector<Plan> plans(sizeof(size_t) * 8);
    size_t bits = 0;
    while ((size_t(1) << bits) < n)
        ++bits;
    Plan& plan = plans[bits];
    if (n > 1 && plan.twiddles.size() != 4 * (n - 1)) {
        plan = {};
        for (size_t i = 1, j = 0; i < n; ++i) {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                plan.swaps.emplace_back(uint32_t(i), uint32_t(j));
        }
        std::vector<double> cosines(n / 2), sines(n / 2);
        for (size_t k = 0; k < n / 2; ++k) {
            cosines[k] = std::cos(2 * M_PI * double(k) / double(n));
            sines[k] = -std::sin(2 * M_PI * double(k) / double(n));
        }
        for (size_t len = 2, stride = n / 2; len <= n; len <<= 1, stride >>= 1)
            for (size_t k = 0; k < len / 2; ++k)
                plan.twiddles.insert(plan.twiddles.end(),
                                     {cosines[k * stride], cosines[k * stride], -sines[k * stride], sines[k * stride]});
    }
    for (const auto& [i, j] : plan.swaps)
        std::swap(a[i], a[j]);
    // A butterfly's real and imaginary parts side by side in one register, each lane worked as
    // the plain arithmetic would: v w = (v0 wr + v1 (-wi), v1 wr + v0 wi).
    double* p = reinterpret_cast<double*>(a.data());
    const double* w = plan.twiddles.data();
    for (size_t len = 2; len <= n; w += 4 * (len / 2), len <<= 1)
        for (size_t i = 0; i < n; i += len) {
            double* u = p + 2 * i;
            double* v = p + 2 * (i + len / 2);
            // The first twiddle is 1: its product is v itself (but for the sign of a zero).
            {
#ifdef __SSE2__
                const __m128d vv = _mm_loadu_pd(v), uu = _mm_loadu_pd(u);
                _mm_storeu_pd(v, _mm_sub_pd(uu, vv));
                _mm_storeu_pd(u, _mm_add_pd(uu, vv));
#else
                const double tr = v[0], ti = v[1];
                v[0] = u[0] - tr;
                v[1] = u[1] - ti;
                u[0] += tr;
                u[1] += ti;
#endif
                u += 2;
                v += 2;
            }
            for (size_t k = 1; k < len / 2; ++k, u += 2, v += 2) {
                const double* wk = w + 4 * k;
#ifdef __SSE2__
                const __m128d vv = _mm_loadu_pd(v), swapped = _mm_shuffle_pd(vv, vv, 1);
                const __m128d t = _mm_add_pd(_mm_mul_pd(vv, _mm_loadu_pd(wk)), _mm_mul_pd(swapped, _mm_loadu_pd(wk + 2)));
                const __m128d uu = _mm_loadu_pd(u);
                _mm_storeu_pd(v, _mm_sub_pd(uu, t));
                _mm_storeu_pd(u, _mm_add_pd(uu, t));
#else
                const double tr = v[0] * wk[0] + v[1] * wk[2], ti = v[1] * wk[1] + v[0] * wk[3];
                v[0] = u[0] - tr;
                v[1] = u[1] - ti;
                u[0] += tr;
                u[1] += ti;
#endif
            }
        }
}

// The spectrum of a real frame (a power of two samples, four at least), bins 0 to half its size,
// into `out`: by a transform of half the size, the even samples as its real parts and the odd as
// its imaginary ones, the two halves' spectra then parted and joined. `half` is room for it.
void realSpectrum(const std::vector<double>& frame, std::vector<std::complex<double>>& half,
                  std::vector<std::complex<double>>& out)
{
    const size_t n = frame.size(), m = n / 2;
    half.resize(m);
    for (size_t i = 0; i < m; ++i)
        half[i] = {frame[2 * i], frame[2 * i + 1]};
    fft(half);
    thread_local std::vector<double> cosines, sines; // of 2 pi k / n
    if (cosines.size() != m) {
        cosines.resize(m);
        sines.resize(m);
        for (size_t k = 0; k < m; ++k) {
            cosines[k] = std::cos(2 * M_PI * double(k) / double(n));
            sines[k] = std::sin(2 * M_PI * double(k) / double(n));
        }
    }
    out.resize(m + 1);
    const double* z = reinterpret_cast<const double*>(half.data());
    for (size_t k = 0; k < m; ++k) {
        // Z[k] and conj Z[m - k]: the even samples' spectrum is half their sum, the odd ones'
        // -i/2 their difference, turned by e^(-2 pi i k / n) here.
        const size_t j = k == 0 ? 0 : m - k;
        const double ar = z[2 * k], ai = z[2 * k + 1], br = z[2 * j], bi = -z[2 * j + 1];
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
        const double orr = 0.5 * (ai - bi), oi = -0.5 * (ar - br);
        const double c = cosines[k], s = sines[k];
        out[k] = {er + c * orr + s * oi, ei + c * oi - s * orr};
        if (k == 0)
            out[m] = {er - orr, ei - oi};
    }
}

struct InputFrame {
    double power = 0;             // of the input about the frame
    double voiced = 0;            // 0..1, by the input's correlation one period on
    std::vector<float> harmonics; // the input's own harmonics' amplitudes about the frame, k = 1, 2 ...
};

// The Hann window of a frame (2 kFrameHalf samples), the same for every frame.
const std::vector<double>& frameWindow()
{
    static const std::vector<double> w = [] {
        std::vector<double> v(size_t(2 * kFrameHalf));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(v.size()));
        return v;
    }();
    return w;
}

// Which frames inputFrames reads the harmonics of, its frames' loudness and voicing in hand.
using WantsHarmonics = std::function<bool(const std::vector<InputFrame>& frames, size_t frame)>;

// The input's frames, every kFrameHop samples: loudness, voicing and harmonics, these only for
// the frames `wanted` names (all where it is empty): the FFT is most of a frame's cost. With
// `cells`, each harmonic takes the whole of its cell, what lies between the harmonics too: a
// breathy murmur's noise is heard in its brightness; its voicing is left at 0.
std::vector<InputFrame> inputFrames(const std::vector<float>& x, double inPeriod, int sr, bool cells = false,
                                    const WantsHarmonics& wanted = {})
{
    std::vector<InputFrame> frames;
    const std::vector<double>& w = frameWindow();
    std::vector<double> frame(kSpectrumPoints, 0.0); // past the window, zeros
    std::vector<double> nexts(w.size());               // the input one period on
    std::vector<std::complex<double>> half, spectrum;   // bins 0 to kSpectrumPoints / 2
    double windowPower = 0, windowSum = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        windowPower += w[i] * w[i];
        windowSum += w[i];
    }
    // A harmonic between two bins reads low, by up to 0.8 dB midway, and by as much more than a
    // neighbour on a bin, which the note would keep: divided by what the window's lobe gives a
    // lone harmonic there.
    auto lobe = [&](double u) {
        auto hann = [](double f) { // the window's response f of its own bins off, 1 at 0
            return f < 1e-9 ? 1.0 : std::sin(M_PI * f) / (M_PI * f) / (1 - f * f);
        };
        const double scale = double(w.size()) / double(kSpectrumPoints);
        return (1 - u) * hann(u * scale) + u * hann((1 - u) * scale);
    };
    // One period on is a whole number of samples and a fixed fraction: the same four weights
    // for every sample.
    const long whole = long(std::floor(inPeriod));
    const Cubic later(inPeriod - double(whole));
    const long length = long(x.size());
    auto at = [&](long k) { return k >= 0 && k < length ? double(x[size_t(k)]) : 0.0; };
    // How much of a harmonic's power its neighbours 1, 2 and 3 away share (below).
    const double spread = std::exp(-0.5 * std::pow(sr / inPeriod / kPeakSpreadHz, 2));
    const double spreadBy[4] = {1, std::pow(spread, 1.0), std::pow(spread, 4.0), std::pow(spread, 9.0)};
    // Where each harmonic falls among the bins, the same in every frame.
    struct HarmonicBin {
        size_t i;
        double u, lobe, at;
    };
    std::vector<HarmonicBin> bins;
    const double binsPerHarmonic = double(kSpectrumPoints) / inPeriod;
    for (double bin = binsPerHarmonic; bin < double(kSpectrumPoints / 2 - 1); bin += binsPerHarmonic) {
        const size_t i = size_t(bin);
        const double u = bin - double(i);
        bins.push_back({i, u, lobe(u), bin});
    }
    for (long c = 0; c < length + kFrameHop; c += kFrameHop) {
        InputFrame f;
        double power = 0, xx = 0, yy = 0, xy = 0;
        const long first = c - kFrameHalf, last = first + long(w.size()) - 1;
        if (!cells && first >= 0 && first + whole >= 1 && last + whole + 2 < length) {
            // wholly inside the input, and so is the period on: no sample needs its bounds checked
            const float* p = x.data() + first;
            later.along(p + whole, w.size(), nexts.data());
            for (size_t i = 0; i < w.size(); ++i) {
                const double s = p[i], wi = w[i], next = nexts[i];
                power += s * s * wi * wi;
                xx += s * s * wi;
                yy += next * next * wi;
                xy += s * next * wi;
            }
        } else {
            for (long i = 0; i < long(w.size()); ++i) {
                const long k = first + i;
                const double s = at(k), wi = w[size_t(i)];
                power += s * s * wi * wi;
                if (cells)
                    continue; // a murmur's voicing is read from the input itself
                const long j = k + whole;
                const double next =
                    j >= 1 && j + 2 < length ? later(x.data() + j) : later(at(j - 1), at(j), at(j + 1), at(j + 2));
                xx += s * s * wi;
                yy += next * next * wi;
                xy += s * next * wi;
            }
        }
        f.power = power / windowPower;
        f.voiced = xx > 0 && yy > 0 ? std::clamp((xy / std::sqrt(xx * yy) - 0.5) / 0.3, 0.0, 1.0) : 0.0;
        frames.push_back(std::move(f));
    }
    std::vector<double> harmonicPower;
    for (size_t n = 0; n < frames.size(); ++n) {
        if (wanted && !wanted(frames, n))
            continue;
        // The input's harmonics by a zero-padded FFT of the windowed frame (its window's lobe is
        // narrower than half their spacing), each read at its own frequency.
        const long c = long(n) * kFrameHop;
        if (const long first = c - kFrameHalf; first >= 0 && first + long(w.size()) <= length)
            for (size_t i = 0; i < w.size(); ++i)
                frame[i] = x[size_t(first) + i] * w[i];
        else
            for (long i = 0; i < long(w.size()); ++i)
                frame[size_t(i)] = at(first + i) * w[size_t(i)];
        realSpectrum(frame, half, spectrum);
        auto magnitude = [&](size_t i) { return std::sqrt(std::norm(spectrum[i])); };
        harmonicPower.clear();
        for (const HarmonicBin& b : bins) {
            if (cells) {
                // by Parseval, over what a lone harmonic's peak reads squared
                double sum = 0;
                const size_t lo = size_t(std::lround(b.at - binsPerHarmonic / 2));
                const size_t hi = std::min(kSpectrumPoints / 2, size_t(std::lround(b.at + binsPerHarmonic / 2)));
                for (size_t k = lo; k < hi; ++k)
                    sum += std::norm(spectrum[k]);
                harmonicPower.push_back(sum * windowSum * windowSum / (double(kSpectrumPoints) * windowPower));
                continue;
            }
            const double m = ((1 - b.u) * magnitude(b.i) + b.u * magnitude(b.i + 1)) / b.lobe;
            harmonicPower.push_back(m * m);
        }
        // Where the input's harmonics lie close (a low voice), a formant narrower than a few of
        // them shares its peak with its neighbours, as a voice's does: one harmonic standing
        // alone far above the rest makes a pitch reader take a period one of its cycles short.
        const long count = long(harmonicPower.size());
        std::vector<float>& harmonics = frames[n].harmonics;
        harmonics.reserve(size_t(count));
        for (long k = 0; k < count; ++k) {
            double p = harmonicPower[size_t(k)];
            if (spread > 1e-3)
                for (long j = std::max(0L, k - 3); j < std::min(count, k + 4); ++j)
                    if (j != k)
                        p += harmonicPower[size_t(j)] * spreadBy[size_t(std::abs(j - k))];
            harmonics.push_back(float(std::sqrt(p)));
        }
    }
    return frames;
}

// The frame whose voice is loudest (its power by its voicing), the first of equals.
size_t loudestFrame(const std::vector<InputFrame>& frames)
{
    size_t loudest = 0;
    for (size_t f = 0; f < frames.size(); ++f)
        if (frames[f].power * frames[f].voiced > frames[loudest].power * frames[loudest].voiced)
            loudest = f;
    return loudest;
}

} // namespace

struct MurmurReading {
    double hz = 0;
    size_t length = 0; // samples read
    std::vector<InputFrame> frames;
    double scale = 1; // frames[f] is the murmur's own frame nearest f * scale
};

namespace {

// The LPC inverse filter (a[0] = 1) of the input about one sample: the envelope whose phases
// the harmonics take.
std::vector<double> inverseFilter(const std::vector<float>& x, long centre)
{
    std::vector<double> v(size_t(2 * kFrameHalf), 0.0), r(kLpcOrder + 1, 0.0);
    for (size_t i = 0; i < v.size(); ++i) {
        const long k = centre - kFrameHalf + long(i);
        if (k >= 0 && k < long(x.size()))
            v[i] = x[size_t(k)] * frameWindow()[i];
    }
    for (int l = 0; l <= kLpcOrder; ++l)
        for (size_t i = size_t(l); i < v.size(); ++i)
            r[size_t(l)] += v[i] * v[i - size_t(l)];
    std::vector<double> a(kLpcOrder + 1, 0.0);
    a[0] = 1;
    if (r[0] <= 1e-12)
        return a;
    // Levinson-Durbin, a little white noise added so that a steep voice stays stable.
    double err = r[0] * (1 + 1e-5);
    for (int i = 1; i <= kLpcOrder; ++i) {
        double acc = r[size_t(i)];
        for (int j = 1; j < i; ++j)
            acc += a[size_t(j)] * r[size_t(i - j)];
        const double k = -acc / err;
        const std::vector<double> before = a;
        for (int j = 1; j < i; ++j)
            a[size_t(j)] += k * before[size_t(i - j)];
        a[size_t(i)] = k;
        err *= 1 - k * k;
    }
    return a;
}

// The response 1/A of an envelope at a normalised angular frequency.
std::complex<double> envelopeAt(const std::vector<double>& inverse, double w)
{
    std::complex<double> s = 0;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> z = 1;
    for (double a : inverse) {
        s += a * z;
        z *= step;
    }
    return 1.0 / s;
}

// A nasal's murmur lies below kMurmurBandHz and its formants above; a note's harmonics half a
// kilohertz apart move energy across that line by where their cells fall. Each side takes the
// input's own energy there, so that the consonant is as dull or as bright as the voice's.
void keepMurmurBalance(const InputFrame& f, double inHz, double hz, int harmonics, float* out)
{
    double inLow = 0, inHigh = 0, low = 0, high = 0;
    const double top = (harmonics + 0.5) * hz; // what the note's harmonics reach
    for (size_t k = 0; k < f.harmonics.size() && double(k + 1) * inHz < top; ++k)
        (double(k + 1) * inHz < kMurmurBandHz ? inLow : inHigh) += double(f.harmonics[k]) * f.harmonics[k];
    for (int h = 1; h <= harmonics; ++h)
        (h * hz < kMurmurBandHz ? low : high) += double(out[h - 1]) * out[h - 1];
    if (low <= 0 || high <= 0 || inLow <= 0 || inHigh <= 0)
        return; // a side without harmonics of the note's
    const float gainLow = float(std::sqrt(inLow / low)), gainHigh = float(std::sqrt(inHigh / high));
    for (int h = 1; h <= harmonics; ++h)
        out[h - 1] *= h * hz < kMurmurBandHz ? gainLow : gainHigh;
}

// The level of each of a note's harmonics: the input's own harmonics where they coincide (a
// note an octave or two above the input), drawn in dB between its neighbours where the note's
// fall between them, as deep as the voice's own.
void harmonicLevels(const InputFrame& f, double inPeriod, double hz, int sr, int harmonics, bool consonant,
                    float* out)
{
    if (f.harmonics.empty()) {
        std::fill(out, out + harmonics, 0.0f);
        return;
    }
    const double inHz = sr / inPeriod;
    // A voiced consonant has no formant depth to keep, and its energy lies low (a nasal's murmur
    // under a high note's fundamental) and thin above: drawn between the input's harmonics at
    // the note's wide steps it comes out as bright or as dull as those happen to fall. Each of
    // the note's harmonics takes the energy of the input's about it instead, so that the
    // consonant keeps its balance of low and high.
    if (consonant && hz >= inHz) {
        std::fill(out, out + harmonics, 0.0f);
        for (size_t k = 0; k < f.harmonics.size(); ++k) {
            const double at = double(k + 1) * inHz / hz; // in the note's harmonics
            const double below = std::floor(at), part = at - below;
            // one near halfway between two shares between them
            const double upper = std::clamp((part - 0.5) / kCellShared + 0.5, 0.0, 1.0);
            const double p = double(f.harmonics[k]) * f.harmonics[k];
            const int lo = std::max(1, int(below)), hi = int(below) + 1;
            if (lo <= harmonics)
                out[lo - 1] += float((lo == hi ? 1.0 : 1 - upper) * p);
            if (hi != lo && hi <= harmonics)
                out[hi - 1] += float(upper * p);
        }
        for (int h = 0; h < harmonics; ++h)
            out[h] = std::max(1e-9f, std::sqrt(out[h]));
        keepMurmurBalance(f, inHz, hz, harmonics, out);
        return;
    }
    const size_t last = f.harmonics.size() - 1;
    for (int h = 1; h <= harmonics; ++h) {
        const double at = std::clamp(h * hz / inHz - 1, 0.0, double(last));
        const size_t i = std::min(size_t(at), last), j = std::min(i + 1, last);
        const double u = at - double(i);
        const double a = std::max(1e-9f, f.harmonics[i]), b = std::max(1e-9f, f.harmonics[j]);
        out[h - 1] = float(a * std::pow(b / a, u));
    }
    // A formant's peak (the loudest of the input's harmonics about it) that falls between two
    // of the note's goes to the nearer, the less the further off, rather than into the valley.
    for (size_t k = 1; k + 1 < f.harmonics.size(); ++k) {
        const size_t reach = size_t(std::max(1.0, hz / inHz)); // a spacing of the note's
        bool peak = true;
        for (size_t j = k > reach ? k - reach : 0; j <= std::min(f.harmonics.size() - 1, k + reach) && peak; ++j)
            peak = j == k || f.harmonics[j] < f.harmonics[k];
        if (!peak)
            continue;
        const double at = double(k + 1) * inHz / hz; // in the note's harmonics
        const int h = int(std::lround(at));
        if (h < 1 || h > harmonics)
            continue;
        const double d = std::abs(at - h) * 2; // 0 on the harmonic, 1 halfway to the next
        if (d > kPeakReach)
            continue;
        out[h - 1] = std::max(out[h - 1], float(f.harmonics[k] * (1 - kPeakEdgeLoss * d)));
    }
}

// A high note's few harmonics are its vowel, and its period has to be found in them too. A
// reader of the waveform (YIN and its kind) sees, by the harmonics' powers alone, the
// difference of a lag u (in periods), d(u) = sum P_h (1 - cos 2 pi h u), over its running
// mean; a dip of it short of the period (one harmonic standing alone, or only every second or
// third one loud) is a period too. Where there is one, the harmonic that needs the fewest dB
// to fill it is raised, and only as far as that needs: the fundamental, or the second beside
// a lone third, whichever keeps the vowel the more.
class PeriodCheck {
public:
    PeriodCheck(int harmonics, double margin) : margin_(margin), harmonics_(harmonics)
    {
        lagCos_.resize(size_t(kLags * harmonics));
        lagMean_.resize(lagCos_.size());
        // cos and sin of h a by a phasor turned h times: two trigonometric calls a lag.
        for (int i = 0; i < kLags; ++i) {
            const double a = 2 * M_PI * lag(i);
            const std::complex<double> step = std::polar(1.0, a);
            std::complex<double> z = 1;
            for (int h = 1; h <= harmonics; ++h) {
                z *= step;
                lagCos_[size_t((h - 1) * kLags + i)] = float(1 - z.real());
                lagMean_[size_t((h - 1) * kLags + i)] = float(1 - z.imag() / (a * h));
            }
        }
    }
    // Raises amp's harmonics, one at a time, as far as the period needs, none past the loudest.
    void fill(float* amp) const
    {
        for (int pass = 0; pass < 3 && fillOnce(amp); ++pass) {
        }
    }

private:
    // Raises one harmonic; false when the period needed none.
    bool fillOnce(float* amp) const
    {
        // Harmonic by harmonic, every lag at once: the inner loop runs along a row.
        float n[kLags] = {}, d[kLags] = {};
        for (int h = 0; h < harmonics_; ++h) {
            const float p = amp[h] * amp[h];
            const float* c = &lagCos_[size_t(h * kLags)];
            const float* m = &lagMean_[size_t(h * kLags)];
            for (int i = 0; i < kLags; ++i) {
                n[i] += p * c[i];
                d[i] += p * m[i];
            }
        }
        // The period's own dip: the lags falling into it from below.
        int basin = kLags - 1;
        while (basin > 0 && n[basin - 1] >= n[basin])
            --basin;
        bool short_ = false;
        for (int i = 0; i < basin && !short_; ++i)
            short_ = n[i] < margin_ * d[i];
        if (!short_)
            return false;
        const double loudest = *std::max_element(amp, amp + harmonics_);
        int best = -1;
        double bestNeed = 0, bestRatio = 0;
        for (int k = 0; k < harmonics_; ++k) {
            const double pk = double(amp[k]) * amp[k];
            // Raising harmonic k fills a lag whose own term outweighs its share of the mean, and
            // deepens one where it does not: between those bounds lies its power, or nowhere.
            double need = pk, most = 1e300;
            for (int i = 0; i < basin; ++i) {
                const double ck = lagCos_[size_t(k * kLags + i)], mk = lagMean_[size_t(k * kLags + i)];
                const double lack = margin_ * (d[i] - pk * mk) - (n[i] - pk * ck);
                const double gain = ck - margin_ * mk;
                if (gain > 1e-9)
                    need = std::max(need, lack / gain);
                else if (gain < -1e-9)
                    most = std::min(most, lack / gain);
                else if (lack > 0)
                    most = -1;
            }
            if (need > most)
                continue;
            const double ratio = std::sqrt(need) / std::max(1e-9, double(amp[k])) + (need > loudest * loudest ? 1e6 : 0);
            if (best < 0 || ratio < bestRatio) {
                best = k;
                bestNeed = need;
                bestRatio = ratio;
            }
        }
        if (best < 0)
            best = 0, bestNeed = loudest * loudest;
        amp[best] = float(std::max(double(amp[best]), std::min(loudest, std::sqrt(bestNeed))));
        return true;
    }

    static constexpr int kLags = 128;
    double margin_; // over a reader's 0.1
    // Lags from a tenth of the period up, closer near the period, where a low note's loud upper
    // harmonics leave dips a cycle of theirs short of it.
    static double lag(int i) { return i < 96 ? 0.1 + 0.8 * i / 96.0 : 0.9 + 0.096 * (i - 96) / 31.0; }
    int harmonics_;
    std::vector<float> lagCos_, lagMean_; // [harmonic][lag]
};

// The phase of each harmonic of a glottal pulse (the flow's derivative, opening over 40 % of
// the period and closing over `closing` of it), harmonic h at [h - 1]: the harmonics of a voice
// do not start in one phase, which would add up to a click a period.
std::vector<std::complex<double>> glottalPhases(double closing)
{
    constexpr size_t points = 2048;
    constexpr double opening = 0.40;
    auto flow = [&](double t) {
        return t < opening ? 0.5 - 0.5 * std::cos(M_PI * t / opening)
               : t < opening + closing ? std::cos(0.5 * M_PI * (t - opening) / closing) : 0.0;
    };
    std::vector<double> f(points + 1);
    for (size_t i = 0; i <= points; ++i)
        f[i] = flow(double(i) / points);
    std::vector<std::complex<double>> d(points);
    for (size_t i = 0; i < points; ++i)
        d[i] = f[i + 1] - f[i];
    fft(d);
    std::vector<std::complex<double>> out;
    for (size_t h = 1; h < points / 2; ++h)
        out.push_back(std::abs(d[h]) > 0 ? d[h] / std::abs(d[h]) : 1.0);
    return out;
}

// glottalPhases(closing), from the last few closings this thread asked for: a note's closing
// depends on its pitch and voice alone, and a song's notes come back.
std::vector<std::complex<double>> recentGlottalPhases(double closing)
{
    thread_local std::deque<std::pair<double, std::vector<std::complex<double>>>> recent;
    for (const auto& [c, phases] : recent)
        if (c == closing)
            return phases;
    if (recent.size() >= 8)
        recent.pop_back();
    recent.emplace_front(closing, glottalPhases(closing));
    return recent.front().second;
}

// The phases of harmonics of hz: `envelopeShare` of the envelope's own (unwrapped along them)
// on the glottal pulse's.
std::vector<std::complex<double>> harmonicPhases(const std::vector<double>& inverse, double hz, int sr, int harmonics,
                                                 double envelopeShare,
                                                 const std::vector<std::complex<double>>& glottal)
{
    std::vector<std::complex<double>> phase(static_cast<size_t>(harmonics));
    double unwrapped = 0, last = 0;
    for (int h = 1; h <= harmonics; ++h) {
        const double a = std::arg(envelopeAt(inverse, 2 * M_PI * h * hz / sr));
        unwrapped += std::remainder(a - last, 2 * M_PI);
        last = a;
        phase[size_t(h - 1)] = std::polar(1.0, envelopeShare * unwrapped) * glottal[size_t(h - 1) % glottal.size()];
    }
    return phase;
}

// One period of harmonics at levels `a` and `phase`, at kShapePoints points.
constexpr int kShapePoints = 256;
std::vector<double> periodWave(const float* a, const std::vector<std::complex<double>>& phase)
{
    // sum over h of a_h Re(phase_h e^(2 pi i h t)): the real part of one transform of the
    // conjugates, each harmonic in its bin (above kShapePoints folded, as the points sample it)
    std::vector<std::complex<double>> bins(kShapePoints, 0.0);
    for (size_t h = 0; h < phase.size(); ++h)
        bins[(h + 1) % kShapePoints] += double(a[h]) * std::conj(phase[h]);
    fft(bins);
    std::vector<double> p(kShapePoints);
    for (int i = 0; i < kShapePoints; ++i)
        p[size_t(i)] = bins[size_t(i)].real();
    return p;
}

// The share of a period's energy in its loudest tenth of points, optionally weighted by w: a
// pulse that stands apart is high on it, a wave the formants' ringing fills is low.
double loudestTenth(const std::vector<double>& p, const std::vector<double>* w = nullptr)
{
    std::vector<double> e(p.size());
    double all = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const double v = w ? p[i] * (*w)[i] : p[i];
        all += e[i] = v * v;
    }
    const size_t tenth = std::max<size_t>(1, p.size() / 10);
    // the loudest tenth, summed loudest first
    std::nth_element(e.begin(), e.begin() + long(tenth - 1), e.end(), std::greater<>());
    std::sort(e.begin(), e.begin() + long(tenth), std::greater<>());
    double top = 0;
    for (size_t i = 0; i < tenth; ++i)
        top += e[i];
    return all > 0 ? top / all : 0.0;
}

// A period's peak over its RMS.
double crestOf(const std::vector<double>& p)
{
    double sq = 0, peak = 0;
    for (double v : p) {
        sq += v * v;
        peak = std::max(peak, std::abs(v));
    }
    return sq > 0 ? peak / std::sqrt(sq / double(p.size())) : 0.0;
}

// Where in a period (of kShapePoints) its pulse lies: the loudest sixteenth of it.
int pulseAt(const std::vector<double>& p)
{
    int at = 0;
    double best = -1;
    for (int i = 0; i < kShapePoints; ++i) {
        double e = 0;
        for (int d = -kShapePoints / 32; d <= kShapePoints / 32; ++d) {
            const double v = p[size_t((i + d + kShapePoints) % kShapePoints)];
            e += v * v;
        }
        if (e > best)
            best = e, at = i;
    }
    return at;
}

// A period weighted by exp(depth (cos - 1)) about its pulse: 1 there and less either side, so
// that the formants' ringing, which at a note above the voice's own pitch fills its short
// period, dies out before the next pulse as it does at the voice's own. In the spectrum each
// harmonic becomes the weighted sum of its neighbours (the weights e^-depth I_m(depth)), which
// widens each formant over the harmonics beside it.
class PeriodDamping {
public:
    PeriodDamping(const float* levels, const std::vector<std::complex<double>>& phase, int at)
        : levels_(levels), phase_(phase), at_(at)
    {
    }
    // The harmonics of the period so damped, complex.
    std::vector<std::complex<double>> harmonics(double depth) const
    {
        std::complex<double> weight[2 * kReach + 1];
        for (int m = 0; m <= kReach; ++m) {
            // I_m(depth) by its series, which for depths this small ends within a few terms
            double term = std::pow(depth / 2, m), sum = 0;
            for (int k = 1; k <= m; ++k)
                term /= k;
            for (int k = 0; k < 40 && term > 1e-17 * std::max(sum, 1e-300); ++k) {
                sum += term;
                term *= depth * depth / 4 / ((k + 1) * (k + 1 + m));
            }
            const double w = std::exp(-depth) * sum;
            weight[kReach + m] = std::polar(w, -2 * M_PI * m * at_ / kShapePoints);
            weight[kReach - m] = std::conj(weight[kReach + m]);
        }
        const int count = int(phase_.size());
        auto c = [&](int k) -> std::complex<double> {
            if (k == 0 || std::abs(k) > count)
                return 0;
            const std::complex<double> v = double(levels_[std::abs(k) - 1]) * phase_[size_t(std::abs(k) - 1)];
            return k > 0 ? v : std::conj(v);
        };
        std::vector<std::complex<double>> out(phase_.size());
        for (int h = 1; h <= count; ++h)
            for (int m = -kReach; m <= kReach; ++m)
                out[size_t(h - 1)] += weight[m + kReach] * c(h - m);
        return out;
    }
    // The damped period's phases alone, on the levels as they were.
    std::vector<std::complex<double>> phases(double depth) const
    {
        std::vector<std::complex<double>> out = harmonics(depth);
        for (size_t h = 0; h < out.size(); ++h)
            out[h] = std::abs(out[h]) > 0 ? out[h] / std::abs(out[h]) : phase_[h];
        return out;
    }
    // How far the damping moves the levels, dB RMS with the loudness kept, each held 40 dB under
    // the loudest: what it takes from the vowel.
    double levelChangeDb(double depth) const
    {
        const std::vector<std::complex<double>> d = harmonics(depth);
        const size_t count = phase_.size();
        double before = 0, after = 0;
        for (size_t h = 0; h < count; ++h) {
            before += double(levels_[h]) * levels_[h];
            after += std::norm(d[h]);
        }
        const double gain = std::sqrt(before / std::max(1e-30, after));
        std::vector<double> to(count);
        for (size_t h = 0; h < count; ++h)
            to[h] = gain * std::abs(d[h]);
        return changeDb(to);
    }
    // The damped period's levels, the loudness kept, each harmonic under a louder neighbour held
    // at its own level where the damping would raise it.
    std::vector<float> heldLevels(double depth) const
    {
        const std::vector<std::complex<double>> d = harmonics(depth);
        const size_t count = phase_.size();
        double before = 0, after = 0;
        for (size_t h = 0; h < count; ++h) {
            before += double(levels_[h]) * levels_[h];
            after += std::norm(d[h]);
        }
        const double gain = std::sqrt(before / std::max(1e-30, after));
        std::vector<float> held(count);
        double now = 0;
        for (size_t h = 0; h < count; ++h) {
            const double x = levels_[h];
            const bool underLouder = (h > 0 && levels_[h - 1] > x) || (h + 1 < count && levels_[h + 1] > x);
            const double y = gain * std::abs(d[h]);
            held[h] = float(underLouder ? std::min(y, x) : y);
            now += double(held[h]) * held[h];
        }
        const float k = float(std::sqrt(before / std::max(1e-30, now)));
        for (float& v : held)
            v *= k;
        return held;
    }
    // How far held levels are from the period's, dB RMS, each held 40 dB under the loudest.
    double heldChangeDb(const std::vector<float>& held) const
    {
        return changeDb(std::vector<double>(held.begin(), held.end()));
    }
    // The gain itself over one period, kShapePoints + 1 points, keeping p's power.
    std::vector<double> gain(const std::vector<double>& p, double depth) const
    {
        std::vector<double> w(kShapePoints + 1);
        for (int i = 0; i <= kShapePoints; ++i)
            w[size_t(i)] = std::exp(depth * (std::cos(2 * M_PI * (i - at_) / kShapePoints) - 1));
        double before = 0, after = 0;
        for (int i = 0; i < kShapePoints; ++i) {
            before += p[size_t(i)] * p[size_t(i)];
            after += p[size_t(i)] * p[size_t(i)] * w[size_t(i)] * w[size_t(i)];
        }
        const double g = std::sqrt(before / std::max(1e-30, after));
        for (double& v : w)
            v *= g;
        return w;
    }

private:
    // From the period's levels to these, dB RMS, each held 40 dB under the loudest.
    double changeDb(const std::vector<double>& to) const
    {
        const size_t count = phase_.size();
        const double top = *std::max_element(levels_, levels_ + count);
        double sq = 0;
        for (size_t h = 0; h < count; ++h) {
            const double x = std::max(double(levels_[h]), 0.01 * top), y = std::max(to[h], 0.01 * top);
            sq += std::pow(20 * std::log10(y / x), 2);
        }
        return std::sqrt(sq / double(count));
    }

    static constexpr int kReach = 16; // neighbours each side
    const float* levels_;
    const std::vector<std::complex<double>>& phase_;
    int at_;
};

// The harmonics' phases with a sweep laid over them (Schroeder's, for levels `a`): each harmonic
// comes later in the period by `share` of the power of those below it, so that a pulse spreads
// into a chirp that stays on each harmonic as long as its power holds the wave. `byLevel` weighs
// them by their levels instead, which spreads the weak upper harmonics further. The levels stay.
// Harmonics at `under` or louder are left where they are, and weigh nothing.
std::vector<std::complex<double>> spreadPhases(const float* a, std::vector<std::complex<double>> phase, double share,
                                               bool byLevel = false, float under = HUGE_VALF)
{
    const auto weight = [&](size_t h) { return a[h] >= under ? 0.0 : byLevel ? double(a[h]) : double(a[h]) * a[h]; };
    double all = 0;
    for (size_t h = 0; h < phase.size(); ++h)
        all += weight(h);
    if (all <= 0)
        return phase;
    double below = 0, turn = 0; // the weight under harmonic h, and its phase's delay in turns
    for (size_t h = 0; h < phase.size(); ++h) {
        turn += below;
        if (a[h] < under)
            phase[h] *= std::polar(1.0, -2 * M_PI * share * turn);
        below += weight(h) / all;
    }
    return phase;
}

// How far each harmonic's phase is from where they all peak at point `at` of the period's
// kShapePoints, in radians.
std::vector<double> towardPeak(const std::vector<std::complex<double>>& phase, int at)
{
    std::vector<double> turn(phase.size());
    for (size_t h = 1; h <= phase.size(); ++h) {
        const std::complex<double> aligned = std::polar(1.0, -2 * M_PI * double(h) * at / kShapePoints);
        turn[h - 1] = std::arg(aligned / phase[h - 1]);
    }
    return turn;
}

// The harmonics' phases turned `share` of the way `toward` where they all peak (towardPeak):
// the pulse stands further apart; the levels stay.
std::vector<std::complex<double>> alignedPhases(std::vector<std::complex<double>> phase,
                                                const std::vector<double>& toward, double share)
{
    for (size_t h = 0; h < phase.size(); ++h)
        phase[h] *= std::polar(1.0, share * toward[h]);
    return phase;
}

// The least share in [0, 1] at which a period's reading (`read`: its loudest tenth and crest
// factor) `reaches` what is aimed at, found on a grid and then by halving (a sweep's effect on
// the period is not monotonic all the way); where none does, the share on the grid whose
// reading `off` puts nearest.
template <int steps = 16, int halvings = 6, typename Read, typename Reaches, typename Off>
double leastShare(Read read, Reaches reaches, Off off)
{
    double nearest = -1, least = 0; // the share on the grid nearest so far; 0 is read only if none reaches
    for (int i = 1; i <= steps; ++i) {
        double hi = double(i) / steps;
        const auto r = read(hi);
        if (!reaches(r)) {
            if (const double o = off(r); nearest < 0 || o < least)
                nearest = hi, least = o;
            continue;
        }
        double lo = hi - 1.0 / steps;
        for (int step = 0; step < halvings; ++step) {
            const double mid = 0.5 * (lo + hi);
            (reaches(read(mid)) ? hi : lo) = mid;
        }
        return hi;
    }
    return nearest >= 0 && least < off(read(0.0)) ? nearest : 0.0;
}

// The least depth in [0, most] for which `reaches` holds (most where none does), by halving.
template <typename Reaches>
double leastDepth(double most, Reaches reaches)
{
    double lo = 0, hi = most;
    for (int step = 0; step < 10; ++step) {
        const double mid = 0.5 * (lo + hi);
        (reaches(mid) ? hi : lo) = mid;
    }
    return hi;
}

// How far a period of harmonics at levels `a` and `phase` changes its spectrum as its pulse
// passes, read through 12 ms Hann windows a millisecond apart: the largest positive change (of
// the magnitudes, over their sum) less the middle one over a period. A pulse that stands out of a
// low note's long period shows as a peak each. The period is laid down at the fewest points that
// hold its harmonics, and two windows go through each transform, one as its real part.
double pulseFlux(const float* a, const std::vector<std::complex<double>>& phase, double hz)
{
    size_t m = 64;
    while (m < 2 * (phase.size() + 1))
        m <<= 1;
    std::vector<std::complex<double>> bins(m, 0.0);
    for (size_t h = 0; h < phase.size(); ++h)
        bins[h + 1] = double(a[h]) * std::conj(phase[h]);
    fft(bins);
    std::vector<double> p(m);
    for (size_t i = 0; i < m; ++i)
        p[i] = bins[i].real();
    const double perMs = 0.001 * hz * double(m); // points a millisecond
    const size_t len = size_t(std::max(2L, std::lround(12 * perMs)));
    size_t points = 4;
    while (points < len)
        points <<= 1;
    thread_local std::vector<double> window; // a note's every reading has the same
    if (window.size() != len) {
        window.resize(len);
        for (size_t k = 0; k < len; ++k)
            window[k] = 0.5 - 0.5 * std::cos(2 * M_PI * (double(k) + 0.5) / double(len));
    }
    const size_t frames = size_t(std::ceil(double(m) / perMs)) + 2; // a period's changes and one before
    const size_t half = points / 2;
    std::vector<double> magnitude(frames * half), sum(frames, 0.0);
    std::vector<std::complex<double>> z(points);
    for (size_t f = 0; f < frames; f += 2) {
        const size_t g = std::min(f + 1, frames - 1);
        const size_t startF = size_t(std::lround(double(f) * perMs)), startG = size_t(std::lround(double(g) * perMs));
        std::fill(z.begin(), z.end(), 0.0);
        for (size_t k = 0; k < len; ++k)
            z[k] = {p[(startF + k) % m] * window[k], p[(startG + k) % m] * window[k]};
        fft(z);
        for (size_t b = 0; b < half; ++b) {
            const std::complex<double> u = z[b], v = std::conj(z[b == 0 ? 0 : points - b]);
            const double mf = 0.5 * std::sqrt(std::norm(u + v)), mg = 0.5 * std::sqrt(std::norm(u - v));
            magnitude[f * half + b] = mf;
            sum[f] += mf;
            if (g != f) { // an odd count's last window goes alone
                magnitude[g * half + b] = mg;
                sum[g] += mg;
            }
        }
    }
    std::vector<double> flux;
    for (size_t f = 1; f < frames; ++f) {
        double rise = 0;
        for (size_t b = 0; b < half; ++b)
            rise += std::max(0.0, magnitude[f * half + b] - magnitude[(f - 1) * half + b]);
        flux.push_back(sum[f] > 0 ? rise / sum[f] : 0.0);
    }
    std::sort(flux.begin(), flux.end());
    return flux.back() - flux[flux.size() / 2];
}

// One sample of `count` harmonics, each phasor (re, im) at an amplitude u of the way from a0 to
// a1, added up in order; then each phasor turned by its step. The loop runs harmonics times
// every sample of a note: the terms and the turns are worked four harmonics at a time, each lane
// as the plain arithmetic would, and only the sum, whose order is kept, one at a time.
inline float harmonicsSample(const float* a0, const float* a1, float u, float* re, float* im, const float* stepRe,
                             const float* stepIm, size_t count, float* terms)
{
    size_t h = 0;
#ifdef __SSE2__
    const __m128 uu = _mm_set1_ps(u);
    for (; h + 4 <= count; h += 4) {
        const __m128 x0 = _mm_loadu_ps(a0 + h), x1 = _mm_loadu_ps(a1 + h);
        const __m128 r = _mm_loadu_ps(re + h), i = _mm_loadu_ps(im + h);
        const __m128 sr = _mm_loadu_ps(stepRe + h), si = _mm_loadu_ps(stepIm + h);
        _mm_storeu_ps(terms + h, _mm_mul_ps(_mm_add_ps(x0, _mm_mul_ps(uu, _mm_sub_ps(x1, x0))), r));
        _mm_storeu_ps(re + h, _mm_sub_ps(_mm_mul_ps(r, sr), _mm_mul_ps(i, si)));
        _mm_storeu_ps(im + h, _mm_add_ps(_mm_mul_ps(r, si), _mm_mul_ps(i, sr)));
    }
#endif
    for (; h < count; ++h) {
        terms[h] = (a0[h] + u * (a1[h] - a0[h])) * re[h];
        const float r = re[h] * stepRe[h] - im[h] * stepIm[h];
        im[h] = re[h] * stepIm[h] + im[h] * stepRe[h];
        re[h] = r;
    }
    float s = 0;
    for (h = 0; h < count; ++h)
        s += terms[h];
    return s;
}

// The voiced part of the note: its harmonics, at the note's own period sample by sample, each
// at the level the input's own harmonics give it there, the whole at the input's loudness.
// `voicing` receives how much of each output sample this is to be.
std::vector<float> harmonicVoice(const NoteSpec& note, std::vector<float>* voicing)
{
    const std::vector<float>& x = note.input;
    const double inPeriod = note.inPeriod, outHz = note.outHz;
    const int sr = note.sr;
    const TimeMap& time = note.time;
    const size_t n = time.length;
    // espeak's harmonics sample a nasal's narrow murmur peak, so its n is as dark and as loud as
    // its pitch happens to fall on that peak. The nasal said again at the voice's speaking pitch
    // gives the murmur its balance of low and high, breath and all, and its level, as in its
    // speech; the harmonics keep the input's pattern within each side, which a low note's drawn
    // from the other pitch would smooth into a buzz.
    // Its harmonics are heard only where the voicing reaches them: about a voiced frame, and the
    // loudest frame's, which give the whole note its phases.
    const auto heard = [loudest = SIZE_MAX](const std::vector<InputFrame>& frames, size_t f) mutable {
        for (size_t g = f > 0 ? f - 1 : 0; g <= std::min(f + 1, frames.size() - 1); ++g)
            if (frames[g].voiced > 0)
                return true;
        if (loudest == SIZE_MAX)
            loudest = loudestFrame(frames);
        return f == loudest;
    };
    const std::vector<InputFrame> frames = inputFrames(x, inPeriod, sr, false, heard);
    const std::vector<InputFrame> none;
    const std::vector<InputFrame>& murmur = note.murmur ? note.murmur->frames : none;
    const double murmurHz = note.murmur ? note.murmur->hz : 0;
    // Its level is brought to the input's by the vowel's first frames, which both hold whole; a
    // murmur said at another rate by their loudest, since the two vowels rise at their own rates.
    double murmurGain = 0, vowelPower = 0, murmurVowelPower = 0;
    const bool loudestOnly = note.murmurStretch > 0;
    for (size_t f = 0; f < std::min(frames.size(), murmur.size()); ++f) {
        const double centre = double(f) * kFrameHop;
        if (centre >= time.inSplit + kFrameHalf && centre + kFrameHalf <= double(note.murmur->length)) {
            vowelPower = loudestOnly ? std::max(vowelPower, frames[f].power) : vowelPower + frames[f].power;
            murmurVowelPower =
                loudestOnly ? std::max(murmurVowelPower, murmur[f].power) : murmurVowelPower + murmur[f].power;
        }
    }
    if (vowelPower > 0 && murmurVowelPower > 0)
        murmurGain = vowelPower / murmurVowelPower;
    const int harmonics = std::clamp(int(std::min(kHarmonicsToHz, sr * 0.45) / outHz), 1, kMostHarmonics);
    // Amplitudes per frame and harmonic; the phases those of the loudest frame, held, so that the
    // waveform keeps one shape and the period stays exact.
    std::vector<float> amp(frames.size() * size_t(harmonics));
    const bool periodAlone = harmonics <= kCheckedHarmonics; // no share kept for the fundamental
    const PeriodCheck period(harmonics, periodAlone ? kHighMargin : kLowMargin);
    const size_t loudest = loudestFrame(frames);
    for (size_t f = 0; f < frames.size(); ++f) {
        float* a = &amp[f * size_t(harmonics)];
        const bool consonant = double(f) * kFrameHop < time.inSplit;
        double power = frames[f].power;
        harmonicLevels(frames[f], inPeriod, outHz, sr, harmonics, consonant, a);
        // A murmur said at the rate of speech goes as fast as speech plays it where the note's
        // consonant is shorter than in proportion, rather than through its whole n and its move
        // into the vowel (the n heard half as long as spoken): what it has no time for is cut.
        size_t m = f;
        if (note.murmur && note.murmurStretch > 0 && note.murmur->scale > 0)
            m = std::min(f, size_t(std::lround(double(f) * time.before / (note.murmurStretch * note.murmur->scale))));
        if (consonant && m < murmur.size()) {
            if (murmurGain > 0)
                power = murmurGain * murmur[m].power;
            keepMurmurBalance(murmur[m], murmurHz, outHz, harmonics, a);
        }
        if (!periodAlone) {
            // A low voice whose fundamental is weak beside harmonics two or three apart is heard
            // (and read) an octave or a twelfth up: the fundamental keeps a share of the note's
            // power. So is one whose loudest harmonic stands high above it, the fourth or
            // higher: a lag of one cycle less of it looks like a period. The fundamental comes
            // within 4 dB of it.
            double rest = 0;
            for (int h = 1; h < harmonics; ++h)
                rest += double(a[h]) * a[h];
            const float* loudestAt = std::max_element(a, a + harmonics);
            const float loudestHarmonic = loudestAt - a >= 3 ? *loudestAt : 0.0f;
            if (double(a[0]) * a[0] < kFundamentalShare / (1 - kFundamentalShare) * rest)
                a[0] = float(std::sqrt(kFundamentalShare / (1 - kFundamentalShare) * rest));
            a[0] = std::max(a[0], kFundamentalToLoudest * loudestHarmonic);
        }
        if (frames[f].voiced > 0) // an unvoiced frame is the grains'
            period.fill(a);
        double sum = 0;
        for (int h = 0; h < harmonics; ++h)
            sum += double(a[h]) * a[h];
        const double scale = sum > 0 ? std::sqrt(2 * power / sum) : 0.0;
        for (int h = 0; h < harmonics; ++h)
            a[h] *= float(scale);
    }
    const std::vector<double> inverse = inverseFilter(x, long(loudest) * kFrameHop);
    // A note an octave or more below the voice's own pitch closes its pulse slowly: its long
    // periods would otherwise ring out as a pulse train where the spoken vowel's overlap.
    const double octaves = std::log2(outHz / (note.voiceHz > 0 ? note.voiceHz : sr / inPeriod)); // above the voice
    const double below = std::clamp(-octaves, 0.0, 1.0), above = std::clamp(octaves, 0.0, 1.0);
    static const std::vector<std::complex<double>> sharpGlottal = glottalPhases(kSharpClosing);
    const std::vector<std::complex<double>> glottal =
        below > 0 ? recentGlottalPhases(kSharpClosing + below * (kSlowClosing - kSharpClosing)) : sharpGlottal;
    // The formants' ringing spreads each pulse over the period, and at a note above the voice's
    // own pitch it fills the whole of it: a smoother wave than the voice's, whose pulses stand
    // apart. From an octave above, the harmonics take only kEnvelopePhaseAbove of the envelope's
    // phase (unwrapped along them), so that the pulse keeps the voice's shape; their levels, and
    // so the vowel, stay.
    const double envelopeShare = 1 - above * (1 - kEnvelopePhaseAbove);
    std::vector<std::complex<double>> phase = harmonicPhases(inverse, outHz, sr, harmonics, envelopeShare, glottal);
    // A low note's period (one with harmonics to spare) takes the shape of the voice's own: near
    // the voice's pitch the spoken vowel's, and toward a note well above it, where the formants'
    // ringing fills the short period, that of the voice's own period modelled there (the same
    // frame's levels at the voice's pitch, in the envelope's whole phase). First by the harmonics'
    // phases alone, which cost the vowel nothing: a pulse standing further apart is spread over
    // the period, one standing less far turned toward one peak, until its loudest tenth or its
    // crest factor is the spoken vowel's and no further (past that a pulse a period is a buzz).
    // Where the spoken vowel's pulse stands further apart than the modelled one's, the phases
    // still go toward it. Then a note well above the voice is damped within its period toward
    // the modelled shape, as far as its vowel allows.
    // A high note's few harmonics are its vowel, and are left as they are.
    const double voiceHz = note.voiceHz > 0 ? note.voiceHz : sr / inPeriod;
    const double lowShare = std::clamp((kDampedToHz - outHz) / (kDampedToHz - kDampedFullToHz), 0.0, 1.0);
    const double wellAbove = std::clamp((octaves - kDampedFromOctaves) / (kDampedFullOctaves - kDampedFromOctaves), 0.0, 1.0);
    const double dampShare = lowShare * wellAbove;
    const bool spoken = note.spokenTenth > 0 && note.spokenCrest > 0;
    const float* a = &amp[loudest * size_t(harmonics)];
    // The phases' reference, and the damping's, which moves the levels (and so the vowel) no
    // further than just past the modelled shape: a UW damped on toward a peakier spoken one is
    // heard as OW.
    double reference = spoken ? note.spokenTenth : 0.0, dampReference = reference;
    if (dampShare > 0) {
        const int own = std::clamp(int(std::min(kHarmonicsToHz, sr * 0.45) / voiceHz), 1, kMostHarmonics);
        std::vector<float> levels(static_cast<size_t>(own));
        harmonicLevels(frames[loudest], inPeriod, voiceHz, sr, own, false, levels.data());
        const double ownTenth =
            loudestTenth(periodWave(levels.data(), harmonicPhases(inverse, voiceHz, sr, own, 1.0, sharpGlottal)));
        dampReference = spoken ? ownTenth + (1 - wellAbove) * (reference - ownTenth) : ownTenth;
        reference = std::max(reference, dampReference);
    }
    std::vector<double> damping;
    std::vector<float> levelGain; // each harmonic's, where the damping is laid on the levels
    if (lowShare > 0 && reference > 0) {
        const std::vector<double> unshaped = periodWave(a, phase);
        const double now = loudestTenth(unshaped), target = now + lowShare * (reference - now);
        const double dampTarget = now + lowShare * (dampReference - now);
        const double pastTarget =
            spoken ? std::max(dampTarget, std::min(target, dampTarget + lowShare * kDampedPastModelled)) : dampTarget;
        const bool spread = now > target;
        if (spoken) {
            const double crest = crestOf(unshaped), crestTarget = crest + lowShare * (note.spokenCrest - crest);
            const std::vector<std::complex<double>> before = phase;
            const std::vector<double> toward = spread ? std::vector<double>() : towardPeak(before, pulseAt(unshaped));
            const auto reshaped = [&](double share) {
                return spread ? spreadPhases(a, before, share) : alignedPhases(before, toward, share);
            };
            const auto read = [&](double share) {
                const std::vector<double> p = periodWave(a, reshaped(share));
                return std::pair(loudestTenth(p), crestOf(p));
            };
            // A spread period whose crest is the spoken one's while its loudest tenth still stands
            // well over is still a pulse a period (a flux peak in each): it is spread on, to no
            // less than kSpreadCrestBelow of the spoken crest.
            const auto reaches = [&](std::pair<double, double> r) {
                if (spread)
                    return r.first <= target || (r.second <= crestTarget && r.first <= target + kTenthNear) ||
                           r.second <= crestTarget * kSpreadCrestBelow;
                return r.first >= target || r.second >= crestTarget;
            };
            const auto off = [&](std::pair<double, double> r) { return spread ? r.first : -r.first; };
            phase = reshaped(leastShare(read, reaches, off));
            // A period that already holds the spoken shape keeps its phases: the shaping is not
            // monotonic, and its first step may turn it away, to where it reaches again less peaky
            // than it was. Unless the turn is what keeps its pulse from changing the spectrum.
            // (Share 0 leaves the phases as they were: its reading is the unshaped period's.)
            const bool fluxMatters = outHz < kPulseFluxBelowHz;
            double flux = fluxMatters ? pulseFlux(a, phase, outHz) : 0.0;
            if (reaches(std::pair(now, crest))) {
                const double unshapedFlux = fluxMatters ? pulseFlux(a, before, outHz) : 0.0;
                if (!fluxMatters || unshapedFlux <= std::max(kMostPulseFlux, flux)) {
                    phase = before;
                    flux = unshapedFlux;
                }
            }
            // A low note whose pulse still changes the spectrum each period (its formants above the
            // first ringing out within the pulse) has its harmonics swept by their levels rather
            // than their power, which spreads the upper ones too, until it changes no more than
            // kMostPulseFlux, or its crest is kSweptCrestBelow of the spoken one's, or its loudest
            // tenth kTenthNear under. A share that makes the period peakier than the spoken one's
            // by as much (or than its own, where that was out of reach) is passed over, and a
            // sweep that leaves it changing more than before is not taken.
            // The flux sums magnitudes, where the weak harmonics weigh far more than in the energy
            // the loudest tenth holds: swept alone (kSweptUnder), they may leave the pulse steady
            // and still standing apart. Of the sweeps that bring it under kMostPulseFlux, the one
            // whose loudest tenth stays highest is taken; where none does, the sweep of them all.
            if (flux > kMostPulseFlux) {
                const std::vector<std::complex<double>> shaped = phase;
                const std::vector<double> p = periodWave(a, shaped);
                const double tenthHigh = std::max(loudestTenth(p), target) + kTenthNear,
                             crestHigh = std::max(crestOf(p), crestTarget) / kSweptCrestBelow;
                const float loudestLevel = *std::max_element(a, a + harmonics);
                float under = HUGE_VALF;
                const auto swept = [&](double share) { return spreadPhases(a, shaped, share, true, under); };
                struct Swept {
                    bool floor, above; // its crest or loudest tenth as low as it may go; too high
                    double flux;
                };
                // The flux is read only between the two; a coarser search than the shaping's, as
                // the flux changes little over a sixty-fourth of the sweep.
                std::vector<std::pair<double, double>> fluxRead; // this sweep's, by share
                const auto readSwept = [&](double share) {
                    const std::vector<std::complex<double>> turned = swept(share);
                    const std::vector<double> q = periodWave(a, turned);
                    const double t = loudestTenth(q), c = crestOf(q);
                    const bool floor = c <= crestTarget * kSweptCrestBelow || t <= target - kTenthNear;
                    const bool above = !floor && (t > tenthHigh || c > crestHigh);
                    if (floor || above)
                        return Swept{floor, above, 0.0};
                    fluxRead.emplace_back(share, pulseFlux(a, turned, outHz));
                    return Swept{floor, above, fluxRead.back().second};
                };
                double taken = -1; // the loudest tenth of the sweep taken, where its flux is under the most
                size_t sweptBefore = SIZE_MAX; // how many harmonics the sweep before took
                for (const float level : kSweptUnder) {
                    under = level * loudestLevel;
                    // a sweep of the same harmonics as the one before, or of none, changes nothing
                    const size_t count = size_t(std::count_if(a, a + harmonics, [&](float v) { return v < under; }));
                    if (count == 0 || count == sweptBefore)
                        continue;
                    sweptBefore = count;
                    fluxRead.clear();
                    const double at = leastShare<8, 3>(
                        readSwept, [](const Swept& r) { return r.floor || (!r.above && r.flux <= kMostPulseFlux); },
                        [](const Swept& r) { return r.above ? HUGE_VAL : r.flux; });
                    const std::vector<std::complex<double>> turned = swept(at);
                    const auto read = std::find_if(fluxRead.begin(), fluxRead.end(),
                                                   [&](const std::pair<double, double>& r) { return r.first == at; });
                    const double f = read != fluxRead.end() ? read->second : pulseFlux(a, turned, outHz);
                    const double t = f <= kMostPulseFlux ? loudestTenth(periodWave(a, turned)) : -1;
                    // a sweep stopped at the floor may have made it worse
                    if (level == kSweptUnder[0] ? f < flux : t > taken) {
                        phase = turned;
                        taken = t;
                    }
                }
            }
        }
        std::vector<double> sung = periodWave(a, phase);
        const double phased = loudestTenth(sung);
        if (dampShare > 0 && phased < dampTarget) {
            // The phases the damping gives, which cost the vowel nothing; then, as far as the
            // levels may move, the damping itself. A period short of the modelled shape is damped
            // to just past it; one that holds it is left as it is.
            const double damped = phased + dampShare * (pastTarget - phased);
            const PeriodDamping toPhases(a, phase, pulseAt(sung));
            phase = toPhases.phases(leastDepth(kMostDamping, [&](double d) {
                return loudestTenth(periodWave(a, toPhases.phases(d))) >= damped;
            }));
            sung = periodWave(a, phase);
            if (loudestTenth(sung) < damped) {
                const PeriodDamping damping_(a, phase, pulseAt(sung));
                const double most =
                    leastDepth(kMostDamping, [&](double d) { return damping_.levelChangeDb(d) > kMostLevelChangeDb; });
                damping = damping_.gain(sung, leastDepth(most, [&](double d) {
                    const std::vector<double> w = damping_.gain(sung, d);
                    return loudestTenth(sung, &w) >= damped;
                }));
                // Laid on the levels, the damping keeps a loud harmonic's level from its weaker
                // neighbours; taken where it shapes the period as far.
                const double heldMost = leastDepth(kMostHeldDamping, [&](double d) {
                    return damping_.heldChangeDb(damping_.heldLevels(d)) > kMostHeldChangeDb;
                });
                const double heldDepth = leastDepth(heldMost, [&](double d) {
                    return loudestTenth(periodWave(damping_.heldLevels(d).data(), damping_.phases(d))) >= damped;
                });
                const std::vector<float> held = damping_.heldLevels(heldDepth);
                const std::vector<std::complex<double>> heldPhase = damping_.phases(heldDepth);
                if (loudestTenth(periodWave(held.data(), heldPhase)) >= loudestTenth(sung, &damping)) {
                    damping.clear();
                    levelGain.resize(size_t(harmonics));
                    for (size_t h = 0; h < size_t(harmonics); ++h)
                        levelGain[h] = a[h] > 0 ? held[h] / a[h] : 1.0f;
                    phase = heldPhase;
                }
            }
        }
    }
    // The damping comes in over the consonant's last 20 ms: a voiced consonant is left as it is.
    const double dampFrom = time.outSplit - 0.02 * sr;
    // Levels laid on by the damping come in the same way, each frame by where it falls.
    for (size_t f = 0; f < frames.size() && !levelGain.empty(); ++f) {
        const double in = double(f * kFrameHop);
        const double at = in < time.inSplit ? in * time.before : time.outSplit + (in - time.inSplit) * time.after;
        const float share = float(std::clamp((at - dampFrom) / (0.02 * sr), 0.0, 1.0));
        for (size_t h = 0; h < size_t(harmonics); ++h)
            amp[f * size_t(harmonics) + h] *= 1 + share * (levelGain[h] - 1);
    }
    std::vector<float> out(n, 0.0f);
    voicing->assign(n, 0.0f);
    // Each harmonic a rotating phasor, its step set afresh every block of samples at the pitch
    // the note has there; the fundamental's cycle is carried exactly from block to block.
    constexpr size_t block = 32;
    std::vector<float> re(static_cast<size_t>(harmonics)), im(re), stepRe(re), stepIm(re), terms(re);
    double cycle = 0; // of the fundamental, in turns
    for (size_t b = 0; b < n; b += block) {
        const double hz = note.hzAt(b);
        const std::complex<double> z = std::polar(1.0, 2 * M_PI * cycle), step = std::polar(1.0, 2 * M_PI * hz / sr);
        std::complex<double> zh = 1, sh = 1;
        for (size_t h = 0; h < size_t(harmonics); ++h) {
            zh *= z;
            sh *= step;
            const std::complex<double> p = zh * phase[h];
            re[h] = float(p.real());
            im[h] = float(p.imag());
            stepRe[h] = float(sh.real());
            stepIm[h] = float(sh.imag());
        }
        const size_t end = std::min(n, b + block);
        for (size_t t = b; t < end; ++t) {
            const double at = std::clamp(time.input(double(t)) / double(kFrameHop), 0.0, double(frames.size() - 1));
            const size_t f0 = std::min(size_t(at), frames.size() - 1), f1 = std::min(f0 + 1, frames.size() - 1);
            const float u = float(at - double(f0));
            const float* a0 = &amp[f0 * size_t(harmonics)];
            const float* a1 = &amp[f1 * size_t(harmonics)];
            float s = harmonicsSample(a0, a1, u, re.data(), im.data(), stepRe.data(), stepIm.data(),
                                      size_t(harmonics), terms.data());
            if (!damping.empty() && double(t) > dampFrom) {
                double turn = cycle + double(t - b) * hz / sr;
                turn = (turn - std::floor(turn)) * kShapePoints;
                const size_t i = std::min(size_t(turn), size_t(kShapePoints - 1));
                const double d = damping[i] + (turn - double(i)) * (damping[i + 1] - damping[i]);
                s *= float(1 + std::min(1.0, (double(t) - dampFrom) / (0.02 * sr)) * (d - 1));
            }
            out[t] = s;
            (*voicing)[t] = float(frames[f0].voiced + u * (frames[f1].voiced - frames[f0].voiced));
        }
        cycle += double(end - b) * hz / sr;
        cycle -= std::floor(cycle);
    }
    return out;
}

} // namespace

std::shared_ptr<const MurmurReading> readMurmur(const std::vector<float>& murmur, double hz, int sr,
                                                size_t voicedFrom, size_t inputVoicedFrom)
{
    if (murmur.empty() || hz <= 0 || voicedFrom == 0 || inputVoicedFrom == 0)
        return nullptr;
    auto r = std::make_shared<MurmurReading>();
    r->hz = hz;
    r->length = murmur.size();
    r->frames = inputFrames(murmur, sr / hz, sr, true, [voicedFrom](const std::vector<InputFrame>&, size_t f) {
        return f * kFrameHop < voicedFrom;
    });
    if (voicedFrom == inputVoicedFrom)
        return r;
    // The input's frames, each the murmur's nearest to where it falls in the murmur.
    const double scale = double(voicedFrom) / double(inputVoicedFrom);
    std::vector<InputFrame> laid;
    for (size_t f = 0;; ++f) {
        const size_t g = size_t(std::lround(double(f) * scale));
        if (g >= r->frames.size())
            break;
        laid.push_back(r->frames[g]);
    }
    r->frames = std::move(laid);
    r->length = size_t(double(murmur.size()) / scale);
    r->scale = scale;
    return r;
}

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
    const std::vector<float> cents = pitchContour(n, voicedFrom, n, note.pmod);
    const NoteSpec plan{x, sr / note.inputHz, note.noteHz, sr, time, cents, voicedFrom, note.voiceHz, note.murmur.get(),
                        note.spokenTenth, note.spokenCrest, note.murmurStretch};
    // Where the voice is voiced, its harmonics take the grains' place.
    std::vector<float> voicing;
    const std::vector<float> h = harmonicVoice(plan, &voicing);
    std::vector<float> y = psola(plan, fundamental, voicing);
    for (size_t i = 0; i < n; ++i)
        y[i] += voicing[i] * (h[i] - y[i]);
    return y;
}

PeriodShape periodShape(const std::vector<float>& x, int sr, double hz)
{
    if (hz <= 0 || sr <= 0)
        return {};
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const size_t from = x.size() / 4, to = x.size() - x.size() / 4;
    auto piece = [&](size_t start, size_t length) {
        return std::vector<double>(x.begin() + long(start), x.begin() + long(start + length));
    };
    std::vector<double> tenths, crests;
    const double period = sr / hz;
    const size_t len = size_t(std::lround(period)), frame = size_t(0.03 * sr);
    for (double c = double(from); len >= 10 && c + period <= double(to); c += period)
        if (const size_t start = size_t(std::lround(c)); start + len <= x.size())
            tenths.push_back(loudestTenth(piece(start, len)));
    for (size_t i = from; frame > 0 && i + frame <= to; i += frame)
        crests.push_back(crestOf(piece(i, frame)));
    return {median(tenths), median(crests)};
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
