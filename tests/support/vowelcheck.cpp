#include "vowelcheck.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vowelcheck {

namespace {

constexpr int kOrder = 18;
constexpr double kFloorDb = 50.0; // below the loudest, levels are held here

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
    if (rms.empty())
        return {0, x.size()};
    const double loudest = *std::max_element(rms.begin(), rms.end());
    size_t first = 0, last = rms.size() - 1;
    while (first < last && rms[first] < loudest * 0.1)
        ++first;
    while (last > first && rms[last] < loudest * 0.1)
        --last;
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
        const double lag = 2 * M_PI * 40.0 * l / sr; // a 40 Hz lag window
        r[size_t(l)] *= std::exp(-0.5 * lag * lag);
    }
    if (r[0] <= 1e-12)
        return false;
    r[0] *= 1 + 1e-6;
    std::vector<double> a(kOrder + 1, 0), prev;
    a[0] = 1;
    double err = r[0];
    for (int i = 1; i <= kOrder; ++i) {
        double acc = r[size_t(i)];
        for (int j = 1; j < i; ++j)
            acc += a[size_t(j)] * r[size_t(i - j)];
        const double k = -acc / err;
        prev = a;
        for (int j = 1; j < i; ++j)
            a[size_t(j)] = prev[size_t(j)] + k * prev[size_t(i - j)];
        a[size_t(i)] = k;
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
    const double p = std::clamp(hz / kStepHz, 0.0, double(env.size() - 1));
    const size_t i = std::min(size_t(p), env.size() - 2);
    return env[i] + (p - double(i)) * (env[i + 1] - env[i]);
}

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
    for (size_t i = from; i + len <= std::max(to, from + len) && i + len <= x.size(); i += hop) {
        for (size_t n = 0; n < len; ++n)
            frame[n] = x[i + n] * (0.5 - 0.5 * std::cos(2 * M_PI * double(n) / double(len)));
        if (!frameEnvelope(frame, sr, env))
            continue;
        for (size_t p = 0; p < env.size(); ++p)
            sum[p] += env[p];
        ++frames;
    }
    for (double& s : sum)
        s /= std::max(1, frames);
    return sum;
}

std::vector<double> harmonicLevels(const std::vector<float>& x, int sr, double f0)
{
    const auto [from, to] = middle(x, sr);
    std::vector<double> levels;
    const size_t n = to - from;
    for (int h = 1; h * f0 <= kTopHz; ++h) {
        std::complex<double> s = 0;
        const double w = 2 * M_PI * h * f0 / sr;
        for (size_t k = 0; k < n; ++k)
            s += double(x[from + k]) * (0.5 - 0.5 * std::cos(2 * M_PI * double(k) / double(n))) *
                 std::polar(1.0, -w * double(k));
        levels.push_back(20 * std::log10(std::max(1e-12, std::abs(s) / double(n))));
    }
    return levels;
}

double harmonicFit(const std::vector<double>& levels, double f0, const std::vector<double>& envelope)
{
    if (levels.empty() || envelope.empty())
        return 1e9;
    std::vector<double> l = levels, e(levels.size());
    for (size_t h = 0; h < l.size(); ++h)
        e[h] = envelopeAt(envelope, double(h + 1) * f0);
    holdFloor(l);
    holdFloor(e);
    double mean = 0;
    for (size_t h = 0; h < l.size(); ++h)
        mean += l[h] - e[h];
    mean /= double(l.size());
    double s = 0;
    for (size_t h = 0; h < l.size(); ++h)
        s += (l[h] - e[h] - mean) * (l[h] - e[h] - mean);
    return std::sqrt(s / double(l.size()));
}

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

} // namespace vowelcheck
