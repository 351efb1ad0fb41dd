/*
 * Reads a sound's spectrum and waveform and reduces each to numbers a test can compare. Most
 * measures first cut the sound to the middle half of its loud part with middle(), so attack and
 * release don't count. Envelopes come from LPC or from the note's own harmonics, on one shared
 * grid of points; harmonic levels are then sampled against them for fit, correlation or depth. The
 * onset measures work from the start of the sound instead, and flux scans all of it. Nothing is
 * kept between calls.
 */
#include "vowelcheck.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>

namespace vowelcheck {

namespace {

constexpr int kOrder = 18;
constexpr double kFloorDb = 50.0; // below the loudest, levels are held here

// Both ends count: 5000 / 25 + 1 gives 201 points, the last one at kTopHz itself.
int points() { return int(kTopHz / kStepHz) + 1; }

// The loud part's middle half, as sample indices.
std::pair<size_t, size_t> middle(const std::vector<float>& x, int sr)
{
    const size_t hop = size_t(sr / 100);
    std::vector<double> rms;
    for (size_t i = 0; i + hop <= x.size(); i += hop) {
        double e = 0;
        for (size_t k = i; k < i + hop; ++k)
            e += double(x[k]) * x[k];
        rms.push_back(std::sqrt(e / double(hop)));
    }
    // A sound shorter than one 10 ms hop has no level to trim by, so all of it is returned.
    if (rms.empty())
        return {0, x.size()};
    const double loudest = *std::max_element(rms.begin(), rms.end());
    // Only the ends are trimmed, at a tenth of the loudest RMS (20 dB down); quiet frames between
    // two loud ones stay. In silence the test is 0 < 0, so nothing is trimmed.
    size_t first = 0, last = rms.size() - 1;
    while (first < last && rms[first] < loudest * 0.1)
        ++first;
    while (last > first && rms[last] < loudest * 0.1)
        --last;
    // At 44100 Hz with frames 10 to 89 loud, a is 4410, b is 39690 and span 35280, so the result
    // is 13230 to 30870.
    const size_t a = first * hop, b = (last + 1) * hop, span = b - a;
    return {a + span / 4, std::min(x.size(), b - span / 4)};
}

// LPC of one windowed frame by Levinson-Durbin; the envelope in dB at every point.
bool frameEnvelope(const std::vector<double>& f, int sr, std::vector<double>& env)
{
    std::vector<double> r(kOrder + 1, 0);
    for (int l = 0; l <= kOrder; ++l) {
        for (size_t n = size_t(l); n < f.size(); ++n)
            r[size_t(l)] += f[n] * f[n - size_t(l)];
        // The Gaussian shrinks the longer lags, which widens the envelope's peaks so that it
        // doesn't close in on single harmonics. At 22050 Hz lag 18 is scaled by about 0.98.
        const double lag = 2 * M_PI * 40.0 * l / sr; // a 40 Hz lag window
        r[size_t(l)] *= std::exp(-0.5 * lag * lag);
    }
    // A silent frame would divide by zero in the recursion; false tells meanEnvelope to leave it
    // out.
    if (r[0] <= 1e-12)
        return false;
    // A trace of white noise, one part in a million, keeps the residual energy err from reaching
    // zero on a perfectly predictable frame.
    r[0] *= 1 + 1e-6;
    std::vector<double> a(kOrder + 1, 0), prev;
    a[0] = 1;
    double err = r[0];
    // Each pass lifts the predictor from order i - 1 to i. The update reads the old coefficients
    // from both ends at once, hence the copy in prev; updating a in place would mix old and new
    // values.
    for (int i = 1; i <= kOrder; ++i) {
        double acc = r[size_t(i)];
        for (int j = 1; j < i; ++j)
            acc += a[size_t(j)] * r[size_t(i - j)];
        const double k = -acc / err;
        prev = a;
        for (int j = 1; j < i; ++j)
            a[size_t(j)] = prev[size_t(j)] + k * prev[size_t(i - j)];
        a[size_t(i)] = k;
        // What is left in err after the last pass is the prediction residual's energy, and it sets
        // the envelope's level below.
        err *= 1 - k * k;
    }
    env.assign(size_t(points()), 0);
    for (int p = 0; p < points(); ++p) {
        const double w = 2 * M_PI * p * kStepHz / sr;
        std::complex<double> s = 0;
        for (int j = 0; j <= kOrder; ++j)
            s += a[size_t(j)] * std::polar(1.0, -w * j);
        env[size_t(p)] = 10 * std::log10(std::max(1e-30, err / std::norm(s)));
    }
    return true;
}

double envelopeAt(const std::vector<double>& env, double hz)
{
    // Frequencies off the grid take the end values, and i stops one short of the last point so
    // env[i + 1] exists; env therefore needs two points or more. For 130 Hz p is 5.2, giving 0.8
    // of point 5 and 0.2 of point 6.
    const double p = std::clamp(hz / kStepHz, 0.0, double(env.size() - 1));
    const size_t i = std::min(size_t(p), env.size() - 2);
    return env[i] + (p - double(i)) * (env[i + 1] - env[i]);
}

// The floor hangs from the list's own maximum, so a near-silent harmonic or a deep valley can't
// outweigh the formants in a comparison.
void holdFloor(std::vector<double>& v)
{
    if (v.empty())
        return;
    const double top = *std::max_element(v.begin(), v.end());
    for (double& d : v)
        d = std::max(d, top - kFloorDb);
}

} // namespace

std::vector<double> meanEnvelope(const std::vector<float>& x, int sr)
{
    const auto [from, to] = middle(x, sr);
    const size_t len = 1024, hop = 256;
    std::vector<double> sum(size_t(points()), 0), env, frame(len);
    int frames = 0;
    // The max lets one full frame through when the middle is shorter than 1024 samples, as long as
    // the sound itself reaches that far.
    for (size_t i = from; i + len <= std::max(to, from + len) && i + len <= x.size(); i += hop) {
        for (size_t n = 0; n < len; ++n)
            frame[n] = x[i + n] * (0.5 - 0.5 * std::cos(2 * M_PI * double(n) / double(len)));
        if (!frameEnvelope(frame, sr, env))
            continue;
        for (size_t p = 0; p < env.size(); ++p)
            sum[p] += env[p];
        ++frames;
    }
    // The mean is taken over dB values, of the non-silent frames only. With no such frame the
    // divisor is 1 and the envelope stays all zero.
    for (double& s : sum)
        s /= std::max(1, frames);
    return sum;
}

std::vector<double> harmonicLevels(const std::vector<float>& x, int sr, double f0)
{
    const auto [from, to] = middle(x, sr);
    std::vector<double> levels;
    const size_t n = to - from;
    // Entry h - 1 holds harmonic h. At f0 = 200 there are 25 entries, since 25 * 200 is still
    // within kTopHz. f0 must be above zero, or the loop has no end.
    for (int h = 1; h * f0 <= kTopHz; ++h) {
        std::complex<double> s = 0;
        const double w = 2 * M_PI * h * f0 / sr;
        // A harmonic need not fall on an FFT bin, so each is summed at its exact frequency. The
        // Hann window halves the sum, and a steady sine of amplitude 1 reads about -12 dB.
        for (size_t k = 0; k < n; ++k)
            s += double(x[from + k]) * (0.5 - 0.5 * std::cos(2 * M_PI * double(k) / double(n))) *
                 std::polar(1.0, -w * double(k));
        levels.push_back(20 * std::log10(std::max(1e-12, std::abs(s) / double(n))));
    }
    return levels;
}

double harmonicFit(const std::vector<double>& levels, double f0, const std::vector<double>& envelope)
{
    // A huge misfit, so an empty envelope loses to one that could be measured.
    if (levels.empty() || envelope.empty())
        return 1e9;
    std::vector<double> l = levels, e(levels.size());
    for (size_t h = 0; h < l.size(); ++h)
        e[h] = envelopeAt(envelope, double(h + 1) * f0);
    // The floor is applied after sampling, so the envelope's is set by its loudest value at a
    // harmonic, not by a peak between two harmonics.
    holdFloor(l);
    holdFloor(e);
    // The mean difference is loudness and is taken out. Differences of 3, 5 and 7 dB have mean 5,
    // leaving -2, 0 and 2, an RMS of about 1.63.
    double mean = 0;
    for (size_t h = 0; h < l.size(); ++h)
        mean += l[h] - e[h];
    mean /= double(l.size());
    double s = 0;
    for (size_t h = 0; h < l.size(); ++h)
        s += (l[h] - e[h] - mean) * (l[h] - e[h] - mean);
    return std::sqrt(s / double(l.size()));
}

// On a tie the earlier envelope wins; an empty list gives -1.
int nearestEnvelope(const std::vector<double>& levels, double f0, const std::vector<std::vector<double>>& envelopes)
{
    int best = -1;
    double bestFit = 0;
    for (size_t i = 0; i < envelopes.size(); ++i) {
        const double d = harmonicFit(levels, f0, envelopes[i]);
        if (best < 0 || d < bestFit) {
            best = int(i);
            bestFit = d;
        }
    }
    return best;
}

double envelopeDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    // Starts at point 4 (100 Hz). Lists of unequal length are compared over their common part, and
    // ones too short to reach 100 Hz count as no distance.
    const size_t from = size_t(100 / kStepHz), to = std::min(a.size(), b.size());
    if (to <= from)
        return 0;
    double mean = 0;
    for (size_t p = from; p < to; ++p)
        mean += a[p] - b[p];
    mean /= double(to - from);
    double s = 0;
    for (size_t p = from; p < to; ++p)
        s += (a[p] - b[p] - mean) * (a[p] - b[p] - mean);
    return std::sqrt(s / double(to - from));
}

std::pair<double, double> formants(const std::vector<double>& env)
{
    std::vector<double> peaks;
    // The strict test on the left and the loose one on the right make a flat top count at its left
    // edge. Peaks are placed on grid points, so they are good to 25 Hz.
    for (size_t p = size_t(150 / kStepHz); p + 1 < env.size() && peaks.size() < 2; ++p)
        if (env[p] > env[p - 1] && env[p] >= env[p + 1])
            peaks.push_back(double(p) * kStepHz);
    return {peaks.size() > 0 ? peaks[0] : 0.0, peaks.size() > 1 ? peaks[1] : 0.0};
}

std::vector<double> meanOf(const std::vector<std::vector<double>>& envelopes)
{
    std::vector<double> m;
    for (const auto& e : envelopes) {
        if (m.empty())
            m.assign(e.size(), 0);
        for (size_t p = 0; p < m.size() && p < e.size(); ++p)
            m[p] += e[p] / double(envelopes.size());
    }
    return m;
}

namespace {

// The level in dB of one frequency over a stretch, Hann-windowed.
double levelAt(const float* x, size_t n, int sr, double hz)
{
    // z is turned by one fixed step a sample instead of calling polar each time, which matters
    // because flatPitch calls this up to 8 times for each of its 121 candidates.
    std::complex<double> s = 0, z = 1;
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / sr);
    for (size_t k = 0; k < n; ++k, z *= step)
        s += double(x[k]) * (0.5 - 0.5 * std::cos(2 * M_PI * double(k) / double(n))) * z;
    return 20 * std::log10(std::max(1e-12, std::abs(s) / double(n)));
}

// Declared early because flatPitch needs it before its definition further down.
size_t framePeriod(const float* f, size_t len, int sr);

} // namespace

double flatPitch(const std::vector<float>& x, int sr)
{
    const auto [from, to] = middle(x, sr);
    // the median period of 40 ms frames across the middle
    const size_t len = size_t(0.04 * sr);
    std::vector<double> periods;
    // Frames overlap by half, and those without a clear period don't vote. The median then shrugs
    // off a few frames read an octave out.
    for (size_t i = from; i + len <= to; i += len / 2)
        if (const size_t p = framePeriod(x.data() + i, len, sr); p > 0)
            periods.push_back(double(p));
    if (periods.empty())
        return 0;
    std::sort(periods.begin(), periods.end());
    const double period = periods[periods.size() / 2];
    const float* p = x.data() + from;
    const size_t n = to - from;
    double best = 0, bestScore = -1e300;
    // A period in whole samples is too coarse for cents: at 44100 Hz, 200 samples is 220.5 Hz and
    // 201 is 219.4 Hz, nearly 9 cents lower. The scan refines it in 1-cent steps up to 60 either
    // way.
    const double guess = double(sr) / period;
    for (int step = -60; step <= 60; ++step) {
        const double hz = guess * std::exp2(step / 1200.0);
        double score = 0;
        for (int h = 1; h <= 8 && h * hz < kTopHz; ++h)
            score += std::pow(10.0, levelAt(p, n, sr, h * hz) / 10);
        if (score > bestScore) {
            bestScore = score;
            best = hz;
        }
    }
    return best;
}

std::vector<double> harmonicEnvelope(const std::vector<float>& x, int sr)
{
    const double f0 = flatPitch(x, sr);
    std::vector<double> env(size_t(points()), 0);
    if (f0 <= 0)
        return env;
    const std::vector<double> l = harmonicLevels(x, sr, f0);
    for (int p = 0; p < points(); ++p) {
        // Harmonic 1 is entry 0, hence the - 1. With f0 = 200, the 300 Hz point gives 0.5, halfway
        // between the first two harmonics.
        const double at = std::clamp(p * kStepHz / f0 - 1, 0.0, double(l.size() - 1));
        const size_t i = std::min(size_t(at), l.size() - 1), j = std::min(i + 1, l.size() - 1);
        env[size_t(p)] = l[i] + (at - double(i)) * (l[j] - l[i]);
    }
    return env;
}

namespace {

// Harmonic levels and an envelope at the same frequencies, each held 50 dB under its loudest:
// their covariance and the two variances.
struct Moments {
    // Plain sums, not divided by the count: both users take ratios in which the count cancels.
    double cov = 0, levels = 0, envelope = 0;
};
Moments moments(const std::vector<double>& levels, double f0, const std::vector<double>& envelope)
{
    std::vector<double> l = levels, e(levels.size());
    for (size_t h = 0; h < l.size(); ++h)
        e[h] = envelopeAt(envelope, double(h + 1) * f0);
    holdFloor(l);
    holdFloor(e);
    double ml = 0, me = 0;
    for (size_t h = 0; h < l.size(); ++h) {
        ml += l[h] / double(l.size());
        me += e[h] / double(l.size());
    }
    Moments m;
    for (size_t h = 0; h < l.size(); ++h) {
        m.cov += (l[h] - ml) * (e[h] - me);
        m.levels += (l[h] - ml) * (l[h] - ml);
        m.envelope += (e[h] - me) * (e[h] - me);
    }
    return m;
}

} // namespace

double harmonicCorrelation(const std::vector<double>& levels, double f0, const std::vector<double>& envelope)
{
    if (levels.size() < 2 || envelope.empty())
        return -1;
    const Moments m = moments(levels, f0, envelope);
    // A flat list has no variance to divide by and gives -1, the worst score, so bestCorrelated
    // prefers any positive match.
    return m.levels > 0 && m.envelope > 0 ? m.cov / std::sqrt(m.levels * m.envelope) : -1;
}

int bestCorrelated(const std::vector<double>& levels, double f0, const std::vector<std::vector<double>>& envelopes)
{
    int best = -1;
    double bestR = 0;
    for (size_t i = 0; i < envelopes.size(); ++i) {
        const double r = harmonicCorrelation(levels, f0, envelopes[i]);
        if (best < 0 || r > bestR) {
            best = int(i);
            bestR = r;
        }
    }
    return best;
}

double formantDepth(const std::vector<double>& levels, double f0, const std::vector<double>& envelope)
{
    if (levels.size() < 3 || envelope.empty())
        return 0;
    const Moments m = moments(levels, f0, envelope);
    // If the envelope swings 10 dB either side of its mean and the levels follow by 6, the slope
    // is 0.6: formants a little over half as deep.
    return m.envelope > 0 ? m.cov / m.envelope : 0;
}

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    // Takes its own copy because nth_element reorders it. With an even count this is the upper of
    // the two middle values.
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The period in samples of a frame by its normalised autocorrelation (the shortest lag within
// a tenth of the best, not a multiple of it); 0 when it has none.
size_t framePeriod(const float* f, size_t len, int sr)
{
    // At 44100 Hz the lags run from 73 to 735. Half the frame is also a limit: waveShape's 30 ms
    // frames stop at 661 samples, about 67 Hz.
    const size_t lo = size_t(sr / 600), hi = std::min(len / 2, size_t(sr / 60));
    std::vector<double> r(hi + 1, 0);
    double best = 0;
    for (size_t lag = lo; lag <= hi; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i + lag < len; ++i) {
            xy += double(f[i]) * f[i + lag];
            xx += double(f[i]) * f[i];
            yy += double(f[i + lag]) * f[i + lag];
        }
        // Dividing by the energy of the two overlapping pieces keeps long lags, which overlap
        // less, comparable with short ones.
        r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        best = std::max(best, r[lag]);
    }
    if (best < 0.5)
        return 0;
    // Twice the period correlates about as well as the period itself, so the first local peak near
    // the best is taken rather than the best. Both end lags are left out because they lack a
    // neighbour.
    for (size_t lag = lo + 1; lag < hi; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
            return lag;
    return 0;
}

} // namespace

Shape waveShape(const std::vector<float>& x, int sr)
{
    const auto [from, to] = middle(x, sr);
    const size_t len = size_t(0.03 * sr);
    std::vector<double> crest, tenth;
    for (size_t i = from; i + len <= to; i += len) {
        const float* f = x.data() + i;
        double e = 0, p = 0;
        for (size_t k = 0; k < len; ++k) {
            e += double(f[k]) * f[k];
            p = std::max(p, double(std::abs(f[k])));
        }
        if (e <= 0)
            continue;
        crest.push_back(20 * std::log10(p / std::sqrt(e / double(len))));
        const size_t period = framePeriod(f, len, sr);
        if (period == 0)
            continue;
        // Only whole periods are cut, starting at the frame's start and not at a pulse; sorting by
        // energy makes the pulse's place in the cut unimportant. With a period of 200 the 20
        // loudest samples count, and a wave of constant magnitude would give 0.1.
        for (size_t c = 0; c + period <= len; c += period) {
            std::vector<double> s(period);
            double all = 0;
            for (size_t k = 0; k < period; ++k)
                all += s[k] = double(f[c + k]) * f[c + k];
            std::sort(s.begin(), s.end(), std::greater<>());
            double top = 0;
            for (size_t k = 0; k < std::max<size_t>(1, period / 10); ++k)
                top += s[k];
            if (all > 0)
                tenth.push_back(top / all);
        }
    }
    return {median(crest), median(tenth)};
}

namespace {

// The energy above 1 kHz against below (dB) of n samples from `from`, by their Hann-windowed DFT.
double tiltOf(const std::vector<float>& x, int sr, size_t from, size_t n)
{
    double below = 0, above = 0;
    // Skips the constant part at bin 0. The direct DFT takes any n, but its cost grows with n
    // squared, so it suits short stretches.
    for (size_t b = 1; b < n / 2; ++b) {
        const double hz = double(b) * sr / double(n);
        std::complex<double> s = 0;
        const double w = 2 * M_PI * double(b) / double(n);
        for (size_t k = 0; k < n; ++k)
            s += double(x[from + k]) * (0.5 - 0.5 * std::cos(2 * M_PI * double(k) / double(n))) *
                 std::polar(1.0, -w * double(k));
        (hz < 1000 ? below : above) += std::norm(s);
    }
    return 10 * std::log10(std::max(1e-30, above) / std::max(1e-30, below));
}

} // namespace

Onset onset(const std::vector<float>& x, int sr, double seconds)
{
    const size_t hop = size_t(sr / 100);
    double loudest = 0;
    for (size_t i = 0; i + hop <= x.size(); i += hop) {
        double e = 0;
        for (size_t k = i; k < i + hop; ++k)
            e += double(x[k]) * x[k];
        loudest = std::max(loudest, e / double(hop));
    }
    const size_t n = std::min(x.size(), size_t(seconds * sr));
    // An empty or silent sound gives 0 dB for both fields.
    if (n == 0 || loudest <= 0)
        return {};
    double e = 0;
    for (size_t k = 0; k < n; ++k)
        e += double(x[k]) * x[k];
    return {10 * std::log10(std::max(1e-30, e / double(n) / loudest)), tiltOf(x, sr, 0, n)};
}

double murmurEnd(const std::vector<float>& x, int sr)
{
    const size_t n = size_t(sr / 100), hop = size_t(sr / 400); // 10 ms frames, 2.5 ms apart
    if (x.size() < n)
        return 0;
    size_t loudestAt = 0;
    double loudest = -1;
    for (size_t i = 0; i + n <= x.size(); i += hop) {
        double e = 0;
        for (size_t k = i; k < i + n; ++k)
            e += double(x[k]) * x[k];
        if (e > loudest) {
            loudest = e;
            loudestAt = i;
        }
    }
    // With -30 dB at the start and -6 dB in the loudest frame, the crossing is at -18 dB.
    const double halfway = (tiltOf(x, sr, 0, n) + tiltOf(x, sr, loudestAt, n)) / 2;
    int past = 0;
    for (size_t i = 0; i + n <= x.size(); i += hop) {
        past = tiltOf(x, sr, i, n) > halfway ? past + 1 : 0;
        // i is the third frame of the run, so two hops back is the first, and n / 2 more is its
        // middle. A single bright frame resets nothing but its own run and is not reported.
        if (past == 3)
            return double(i - 2 * hop + n / 2) / sr;
    }
    return 0;
}

Onset nasalOnset(const std::vector<float>& x, int sr, double seconds)
{
    const double end = murmurEnd(x, sr);
    // Half a murmur of 12 ms is 6 ms. With no murmur end found, the full time asked for is used.
    return onset(x, sr, end > 0 ? std::min(seconds, end / 2) : seconds);
}

namespace {

// In place, radix 2 (a.size() a power of two).
void transform(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the input in bit-reversed order: for 8 points, 1 trades with 4 and 3 with 6. The i < j
    // test swaps each pair once; without it the second visit would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> z = 1;
            for (size_t k = 0; k < len / 2; ++k, z *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * z;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

} // namespace

Flux fluxPeaks(const std::vector<float>& x, int sr, double f0)
{
    const size_t len = size_t(0.012 * sr), hop = std::max<size_t>(1, size_t(sr / 1000));
    // At 44100 Hz a frame has 529 samples and is padded with zeros to 2048, as transform needs a
    // power of two.
    size_t points = 1;
    while (points < 2 * len)
        points <<= 1;
    std::vector<double> flux, before;
    std::vector<std::complex<double>> a(points);
    for (size_t i = 0; i + len <= x.size(); i += hop) {
        std::fill(a.begin(), a.end(), 0.0);
        for (size_t k = 0; k < len; ++k)
            a[k] = double(x[i + k]) * (0.5 - 0.5 * std::cos(2 * M_PI * (double(k) + 0.5) / double(len)));
        transform(a);
        std::vector<double> now(points / 2);
        double rise = 0, sum = 0;
        for (size_t b = 0; b < now.size(); ++b) {
            now[b] = std::abs(a[b]);
            sum += now[b];
            if (!before.empty())
                rise += std::max(0.0, now[b] - before[b]);
        }
        // Dividing by the frame's own sum makes flux independent of loudness. Silence counts as 0,
        // and so does the first frame, which has nothing before it.
        flux.push_back(sum > 1e-9 ? rise / sum : 0.0);
        before = std::move(now);
    }
    Flux out;
    const auto [from, to] = middle(x, sr);
    int inMiddle = 0;
    const long near = 6, around = 50;
    for (long t = 0; t < long(flux.size()); ++t) {
        bool peak = flux[size_t(t)] > 0;
        for (long d = -near; d <= near && peak; ++d)
            if (d != 0 && t + d >= 0 && t + d < long(flux.size()))
                peak = d < 0 ? flux[size_t(t + d)] < flux[size_t(t)] : flux[size_t(t + d)] <= flux[size_t(t)];
        if (!peak)
            continue;
        std::vector<double> about(flux.begin() + std::max(0L, t - around),
                                  flux.begin() + std::min(long(flux.size()), t + around + 1));
        const double m = median(about);
        // Both limits must be passed: around a median of 0.05 the second asks for 0.2, around 0.3
        // the first asks for 0.6.
        if (flux[size_t(t)] < 2 * m || flux[size_t(t)] < m + 0.15)
            continue;
        ++out.peaks;
        const size_t centre = size_t(t) * hop + len / 2;
        inMiddle += centre >= from && centre < to ? 1 : 0;
    }
    const double periods = f0 > 0 ? double(to - from) * f0 / sr : 0;
    out.perPeriod = periods > 0 ? inMiddle / periods : 0;
    return out;
}

double peakPitch(const std::vector<float>& x, int sr, double noteHz)
{
    const auto [from, to] = middle(x, sr);
    if (to <= from + 2 || noteHz <= 0)
        return 0;
    const float* p = x.data() + from;
    const size_t n = to - from;
    std::vector<double> level;
    for (int c = -100; c <= 100; ++c)
        level.push_back(levelAt(p, n, sr, noteHz * std::exp2(c / 1200.0)));
    const size_t best = size_t(std::max_element(level.begin(), level.end()) - level.begin());
    double cents = double(best) - 100;
    // A parabola through the best level and its two neighbours places the peak between cents:
    // levels -2, -1 and -1.5 move it 0.17 cents up. At either end of the scan a neighbour is
    // missing, so the cent stands as read.
    if (best > 0 && best + 1 < level.size()) {
        const double a = level[best - 1], b = level[best], c = level[best + 1];
        const double d = a - 2 * b + c;
        if (d < 0)
            cents += 0.5 * (a - c) / d;
    }
    return noteHz * std::exp2(cents / 1200.0);
}

} // namespace vowelcheck
