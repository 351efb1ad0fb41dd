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

} // namespace vowelcheck
