#include "pitchtrack.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

double squaredDiff(const float* x, int w, double tauFrac)
{
    // difference at a fractional lag, by linear interpolation of the shifted signal
    const int t0 = int(std::floor(tauFrac));
    const double fr = tauFrac - t0;
    double s = 0;
    for (int i = 0; i < w; ++i) {
        const double y = x[i + t0] * (1 - fr) + x[i + t0 + 1] * fr;
        const double q = x[i] - y;
        s += q * q;
    }
    return s;
}

// YIN, then the lag refined over several periods, which makes it exact enough for cents.
// The difference function of a frame: d[tau] = sum over its w first samples of
// (x[i] - x[i + tau])^2, for tau 1..tmax+1.
void differences(const float* x, int w, int tmax, std::vector<double>& d)
{
    d.assign(size_t(tmax) + 2, 0.0);
    for (int tau = 1; tau <= tmax + 1; ++tau) {
        double s = 0;
        for (int i = 0; i < w; ++i) {
            const double q = double(x[i]) - x[i + tau];
            s += q * q;
        }
        d[size_t(tau)] = s;
    }
}

double framePitch(const float* x, int n, int sr, double fmin, double fmax, const std::vector<double>& d,
                  double energy)
{
    const int tmin = std::max(2, int(sr / fmax));
    const int tmax = int(sr / fmin) + 1;
    const int w = n - tmax - 2;
    if (w < tmax)
        return 0;
    if (energy / w < 1e-7)
        return 0;
    std::vector<double> c(size_t(tmax) + 2, 1.0);
    double run = 0;
    for (int tau = 1; tau <= tmax + 1; ++tau) {
        run += d[tau];
        c[tau] = run > 0 ? d[tau] * tau / run : 1;
    }
    // The deepest dip is the period; a shorter lag almost as deep wins (no octave down),
    // a shallower one does not (a strong upper harmonic is no period).
    int deepest = -1;
    for (int tau = tmin; tau <= tmax; ++tau)
        if (deepest < 0 || c[tau] < c[deepest])
            deepest = tau;
    if (deepest < 0 || c[deepest] > 0.35)
        return 0;
    int best = deepest;
    for (int tau = tmin + 1; tau < deepest; ++tau) {
        if (c[tau] <= c[tau - 1] && c[tau] <= c[tau + 1] && c[tau] < c[deepest] + 0.03) {
            best = tau;
            break;
        }
    }
    const double a = c[best - 1], b = c[best], e = c[best + 1];
    const double den = a - 2 * b + e;
    const double period = best + (den != 0 ? 0.5 * (a - e) / den : 0);
    // Refine on the lag of several periods inside the window.
    const int m = std::max(1, int((n * 0.5) / period));
    const int w2 = n - int(std::ceil(m * period)) - 4;
    if (m < 2 || w2 < n / 4)
        return sr / period;
    // golden-section search of the minimum, one new evaluation per step
    const double g = 0.381966;
    double lo = m * period - 1.5, hi = m * period + 1.5;
    double p = lo + g * (hi - lo), q = hi - g * (hi - lo);
    double fp = squaredDiff(x, w2, p), fq = squaredDiff(x, w2, q);
    for (int it = 0; it < 24; ++it) {
        if (fp < fq) {
            hi = q;
            q = p;
            fq = fp;
            p = lo + g * (hi - lo);
            fp = squaredDiff(x, w2, p);
        } else {
            lo = p;
            p = q;
            fp = fq;
            q = hi - g * (hi - lo);
            fq = squaredDiff(x, w2, q);
        }
    }
    return sr / ((lo + hi) / 2 / m);
}

} // namespace

std::vector<PitchFrame> trackPitch(const std::vector<float>& s, int sr, double fmin, double fmax, double hop)
{
    std::vector<PitchFrame> out;
    const int win = std::max(int(sr * 0.04), int(3.2 * sr / fmin));
    const int step = std::max(1, int(sr * hop));
    const int tmax = int(sr / fmin) + 1;
    const int w = win - tmax - 2;
    if (w < tmax)
        return out;
    std::vector<double> d;
    double energy = 0;
    const float* x = s.data();
    int frame = 0;
    for (int start = 0; start + win <= int(s.size()); start += step, ++frame) {
        if (frame % 32 == 0) { // afresh now and then, so sums do not drift
            differences(x + start, w, tmax, d);
            energy = 0;
            for (int i = 0; i < w; ++i)
                energy += double(x[start + i]) * x[start + i];
        } else { // slide the previous frame's sums by one step
            const int prev = start - step;
            for (int tau = 1; tau <= tmax + 1; ++tau) {
                double add = 0, sub = 0;
                for (int i = prev + w; i < start + w; ++i) {
                    const double q = double(x[i]) - x[i + tau];
                    add += q * q;
                }
                for (int i = prev; i < start; ++i) {
                    const double q = double(x[i]) - x[i + tau];
                    sub += q * q;
                }
                d[size_t(tau)] = std::max(0.0, d[size_t(tau)] + add - sub);
            }
            for (int i = prev + w; i < start + w; ++i)
                energy += double(x[i]) * x[i];
            for (int i = prev; i < start; ++i)
                energy -= double(x[i]) * x[i];
            energy = std::max(0.0, energy);
        }
        out.push_back({(start + win / 2.0) / sr, framePitch(x + start, win, sr, fmin, fmax, d, energy)});
    }
    return out;
}

double medianVoicedPitch(const std::vector<PitchFrame>& frames, double trim)
{
    std::vector<double> v;
    for (const auto& f : frames)
        if (f.hz > 0)
            v.push_back(f.hz);
    if (v.empty())
        return 0;
    const size_t cut = size_t(v.size() * trim);
    std::vector<double> mid(v.begin() + cut, v.end() - cut);
    if (mid.empty())
        mid = v;
    std::nth_element(mid.begin(), mid.begin() + mid.size() / 2, mid.end());
    return mid[mid.size() / 2];
}

double sungPitch(const std::vector<float>& samples, int sampleRate, double noteHz, double hop)
{
    return medianVoicedPitch(trackPitch(samples, sampleRate, noteHz / 1.6, noteHz * 1.6, hop));
}

double centsBetween(double hz, double refHz)
{
    return (hz > 0 && refHz > 0) ? 1200.0 * std::log2(hz / refHz) : 1e9;
}

} // namespace platform
