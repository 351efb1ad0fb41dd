#pragma once
// Checks of the sung vowels by means that share no code with the engine: LPC spectral
// envelopes, the levels of a note's harmonics, and which spoken vowel a sung one is nearest.
#include <utility>
#include <vector>

namespace vowelcheck {

// Envelope points are kStepHz apart from 0 to kTopHz.
constexpr double kStepHz = 25.0;
constexpr double kTopHz = 5000.0;

// The mean LPC envelope in dB (order 18, Hann frames of 46 ms) over the middle half of the
// sound's loud part (frames within 20 dB of the loudest).
std::vector<double> meanEnvelope(const std::vector<float>& x, int sampleRate);

// The levels in dB of the harmonics of f0 up to kTopHz, over the same middle half.
std::vector<double> harmonicLevels(const std::vector<float>& x, int sampleRate, double f0);

// How far harmonic levels lie from an envelope, in dB RMS with the level removed.
double harmonicFit(const std::vector<double>& levels, double f0, const std::vector<double>& envelope);

// Index of the envelope the harmonics fit best.
int nearestEnvelope(const std::vector<double>& levels, double f0, const std::vector<std::vector<double>>& envelopes);

// RMS difference of two envelopes in dB over 100 Hz to kTopHz, their mean levels removed.
double envelopeDistance(const std::vector<double>& a, const std::vector<double>& b);

// The first two peaks of an envelope above 150 Hz (F1, F2); 0 where there is none.
std::pair<double, double> formants(const std::vector<double>& envelope);

// Mean of several envelopes, point by point.
std::vector<double> meanOf(const std::vector<std::vector<double>>& envelopes);

// The flat pitch of a sound's middle half (autocorrelation, then the harmonics' strongest
// sum within a semitone), 60-600 Hz; 0 when it has none.
double flatPitch(const std::vector<float>& x, int sampleRate);

// The envelope of a flat sound drawn through its own harmonics' levels (dB, the points of
// meanEnvelope), held at the first and last harmonic beyond them: as deep as its harmonics
// are, where LPC smooths.
std::vector<double> harmonicEnvelope(const std::vector<float>& x, int sampleRate);

// Pearson correlation of harmonic levels with an envelope at the same frequencies (level and
// scale removed), each held 50 dB under its loudest.
double harmonicCorrelation(const std::vector<double>& levels, double f0, const std::vector<double>& envelope);

// Index of the envelope the harmonics correlate with best.
int bestCorrelated(const std::vector<double>& levels, double f0, const std::vector<std::vector<double>>& envelopes);

// How deep a note's formants are beside an envelope's: the slope of the harmonics' levels (dB)
// regressed on the envelope's (dB) at the same frequencies; 1 when they rise and fall as far.
double formantDepth(const std::vector<double>& levels, double f0, const std::vector<double>& envelope);

// The waveform's shape over the middle half, in frames of 30 ms: the median crest factor (peak
// over RMS, dB), and the median share of a period's energy in its loudest tenth of samples
// (the period read by autocorrelation, 60-600 Hz). A pulse train is high on both.
struct Shape {
    double crestDb = 0;
    double loudestTenth = 0; // 0..1
};
Shape waveShape(const std::vector<float>& x, int sampleRate);

// The start of a sound, over its first `seconds`: its level against the loudest 10 ms of the
// whole (dB), and its tilt, the energy above 1 kHz against below (dB).
struct Onset {
    double levelDb = 0;
    double tiltDb = 0;
};
Onset onset(const std::vector<float>& x, int sampleRate, double seconds);

// Where a nasal's murmur gives way to the vowel after it (seconds from the start): the middle of
// the first of three 10 ms frames in a row, 2.5 ms apart, whose tilt has come more than halfway
// from the first frame's to the loudest frame's; 0 where none does. (A sung n at rate 500 lasts
// about 12 ms.)
double murmurEnd(const std::vector<float>& x, int sampleRate);

// A nasal syllable's onset over the first half of its murmur, at most `seconds`: a sung n kept
// short reads its own murmur there, not its move into the vowel.
Onset nasalOnset(const std::vector<float>& x, int sampleRate, double seconds);

// Spectral flux over 12 ms Hann frames a millisecond apart (the positive change of the
// magnitude spectrum, over its sum): its peaks, each the largest within 6 ms either side and
// at least twice the median flux about it (50 ms either side) and 0.15 above it. A waveform
// that is a pulse train has one a period; a steady voice only where it changes. `perPeriod`
// is the middle half's peaks over its periods (the note's).
struct Flux {
    int peaks = 0;         // over the whole sound
    double perPeriod = 0;  // over the middle half
};
Flux fluxPeaks(const std::vector<float>& x, int sampleRate, double f0);

// The pitch by the strongest peak of the middle half's spectrum within a semitone of noteHz
// (its DFT read a cent apart, the peak placed by a parabola); 0 for silence.
double peakPitch(const std::vector<float>& x, int sampleRate, double noteHz);

} // namespace vowelcheck
