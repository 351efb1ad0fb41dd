/*
 * Measures mono audio in two ways: the pitch a note settles on, and how alike two sounds are in
 * spectrum or waveform. sungPitch upsamples and pads the signal, streams it through aubio hop by
 * hop, and takes a median from the middle of the voiced stretch. bandLevels reduces a sound to a
 * profile of its spectral shape, and spectralDistance compares two such profiles. peakCorrelation
 * works on the samples themselves and searches for the best time shift. The functions share no
 * state, and each aubio object lives within one call.
 */
#include "voicecheck.h"

#include <aubio/aubio.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voicecheck {

namespace {

// Returns an empty vector when the conversion fails, which sungPitch takes as no reading. The 64
// spare frames are cut off again by the resize to the count really produced.
std::vector<float> upsample(const std::vector<float>& x, int factor)
{
    if (factor <= 1)
        return x;
    std::vector<float> y(x.size() * size_t(factor) + 64);
    SRC_DATA d{};
    d.data_in = x.data();
    d.input_frames = long(x.size());
    d.data_out = y.data();
    d.output_frames = long(y.size());
    d.src_ratio = factor;
    if (src_simple(&d, SRC_SINC_BEST_QUALITY, 1) != 0)
        return {};
    y.resize(size_t(d.output_frames_gen));
    return y;
}

} // namespace

Reading sungPitch(const std::vector<float>& samples, int sampleRate, double noteHz, std::vector<Frame>* track)
{
    Reading r;
    if (samples.empty() || sampleRate <= 0 || noteHz <= 0)
        return r;
    int factor = 1;
    // Doubles the rate until a period spans at least 64 samples, so that whole-sample lags are
    // fine enough, up to 16 times. At 44100 Hz a 1000 Hz note has 44.1 samples, so factor becomes
    // 2.
    while (factor < 16 && double(sampleRate) * factor / noteHz < 64)
        factor *= 2;
    const int sr = sampleRate * factor;
    const double period = sr / noteHz;
    // Lags up to 2.1 periods, so that a reading an octave low can show; a note too short for
    // six such frames gets lags up to 1.3 periods (an octave or a fifth high still shows).
    unsigned buf = std::max(512u, 2 * unsigned(std::ceil(2.1 * period)));
    if (double(samples.size()) * factor < 6.0 * buf)
        buf = std::max(512u, 2 * unsigned(std::ceil(1.3 * period)));
    const unsigned hop = std::max(32u, unsigned(sr * 0.0025));
    std::vector<float> x = upsample(samples, factor);
    if (x.empty())
        return r;
    // Padded with silence, so that a short note still fills a few frames.
    x.insert(x.begin(), buf, 0.0f);
    x.insert(x.end(), buf + hop, 0.0f);

    aubio_pitch_t* p = new_aubio_pitch("yinfast", buf, hop, unsigned(sr));
    if (!p)
        return r;
    aubio_pitch_set_unit(p, "Hz");
    aubio_pitch_set_tolerance(p, 0.1f);
    aubio_pitch_set_silence(p, -200.0f); // aubio gates on the newest hop only; loudness is judged here
    fvec_t* in = new_fvec(hop);
    fvec_t* out = new_fvec(1);
    std::vector<Frame> frames;
    double peakRms = 0;
    // aubio keeps its own sliding buffer of buf samples, so the hops must be fed in order and
    // without gaps.
    for (size_t s = 0; s + hop <= x.size(); s += hop) {
        std::memcpy(in->data, x.data() + s, hop * sizeof(float));
        aubio_pitch_do(p, in, out);
        // the frame aubio just read ends here; its loudness over the last half buffer
        double e = 0;
        const size_t from = s + hop >= buf / 2 ? s + hop - buf / 2 : 0;
        for (size_t i = from; i < s + hop; ++i)
            e += double(x[i]) * x[i];
        const double rms = std::sqrt(e / double(s + hop - from));
        peakRms = std::max(peakRms, rms);
        // The time is the centre of the buffer in the unpadded signal: half a buffer back from its
        // end, less the buf samples of leading silence. The first frames therefore have negative
        // times.
        frames.push_back({(double(s + hop) - buf / 2.0 - buf) / sr, out->data[0], aubio_pitch_get_confidence(p), rms});
    }
    del_fvec(in);
    del_fvec(out);
    del_aubio_pitch(p);

    // Usable only after the loop above, since peakRms is final only then. A tenth of the peak is
    // 20 dB down.
    auto voiced = [&](const Frame& f) { return f.hz > 0 && f.confidence >= 0.85 && f.rms >= peakRms * 0.1; };
    int first = -1, last = -1;
    for (int i = 0; i < int(frames.size()); ++i)
        if (voiced(frames[size_t(i)])) {
            if (first < 0)
                first = i;
            last = i;
        }
    // Filled even when no frame is voiced, but left untouched by the earlier returns.
    if (track)
        *track = frames;
    if (first < 0)
        return r;
    const int span = last - first + 1;
    // Drops a quarter at each end, where the note starts and fades: voiced from 10 to 29, span is
    // 20 and frames 15 to 24 remain.
    const int a = first + span / 4, b = std::max(a, last - span / 4);
    std::vector<double> hz;
    for (int i = a; i <= b; ++i)
        if (voiced(frames[size_t(i)]))
            hz.push_back(frames[size_t(i)].hz);
    r.frames = b - a + 1;
    if (hz.empty())
        return r;
    std::vector<double> sorted = hz;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    r.hz = sorted[sorted.size() / 2];
    int near = 0;
    for (double h : hz)
        if (std::abs(1200 * std::log2(h / r.hz)) <= 50)
            ++near;
    // The shares have different bases: voiced frames out of the whole middle, then frames within
    // 50 cents of the median out of the voiced ones.
    r.voicedShare = double(hz.size()) / r.frames;
    r.stableShare = double(near) / double(hz.size());
    return r;
}

std::vector<double> bandLevels(const std::vector<float>& samples, int sampleRate)
{
    const unsigned win = 1024, hop = 512;
    std::vector<double> power(win / 2 + 1, 0.0);
    aubio_fft_t* fft = new_aubio_fft(win);
    fvec_t* frame = new_fvec(win);
    cvec_t* spectrum = new_cvec(win);
    for (size_t s = 0; s + win <= samples.size(); s += hop) {
        for (unsigned i = 0; i < win; ++i)
            frame->data[i] = samples[s + i] * float(0.5 - 0.5 * std::cos(2 * M_PI * i / win));
        aubio_fft_do(fft, frame, spectrum);
        for (unsigned k = 0; k <= win / 2; ++k)
            power[k] += double(spectrum->norm[k]) * spectrum->norm[k];
    }
    del_cvec(spectrum);
    del_fvec(frame);
    del_aubio_fft(fft);
    std::vector<double> bands;
    // Third-octave bands. The 1% slack admits the nineteenth, whose upper edge is about 8063 Hz.
    for (double lo = 100; lo * std::exp2(1.0 / 3) <= 8000.0 * 1.01; lo *= std::exp2(1.0 / 3)) {
        const double hi = lo * std::exp2(1.0 / 3);
        double e = 0;
        for (unsigned k = 0; k <= win / 2; ++k) {
            const double f = double(k) * sampleRate / win;
            if (f >= lo && f < hi)
                e += power[k];
        }
        // The small term keeps the logarithm finite: a band without power reads -120 dB.
        bands.push_back(10 * std::log10(e + 1e-12));
    }
    double mean = 0;
    for (double b : bands)
        mean += b;
    // Taking off the mean removes overall loudness: doubling the amplitude adds about 6 dB to
    // every band and so cancels out.
    mean /= double(bands.size());
    for (double& b : bands)
        b -= mean;
    return bands;
}

// Root mean square difference over the bands both have; 0 also results when either is empty.
double spectralDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double s = 0;
    for (size_t i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return n ? std::sqrt(s / double(n)) : 0;
}

double peakCorrelation(const std::vector<float>& a, const std::vector<float>& b, int maxLag)
{
    double ea = 0, eb = 0;
    for (float v : a)
        ea += double(v) * v;
    for (float v : b)
        eb += double(v) * v;
    if (ea <= 0 || eb <= 0)
        return 0;
    // Starting from 0 means that a purely negative correlation reports 0, so the result lies
    // between 0 and 1.
    double best = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double s = 0;
        // A negative lag starts i later to keep i + lag from going below 0: lag -3 pairs a[3] with
        // b[0].
        for (long i = std::max(0L, long(-lag)); i < long(a.size()) && i + lag < long(b.size()); ++i)
            s += double(a[size_t(i)]) * b[size_t(i + lag)];
        best = std::max(best, s / std::sqrt(ea * eb));
    }
    return best;
}

} // namespace voicecheck
