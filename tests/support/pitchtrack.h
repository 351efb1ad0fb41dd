#pragma once
// Fundamental-frequency estimation of mono audio, for checking what the engine sings.
#include <vector>

namespace platform {

struct PitchFrame {
    double time;  // seconds, centre of the frame
    double hz;    // 0 when unvoiced
};

// Frames every hop seconds over the signal; fmin/fmax bound the search.
std::vector<PitchFrame> trackPitch(const std::vector<float>& samples, int sampleRate, double fmin = 30,
                                   double fmax = 2500, double hop = 0.01);

// Median f0 over the voiced frames, a quarter of them left off at each end; 0 with none.
double medianVoicedPitch(const std::vector<PitchFrame>& frames, double trim = 0.25);

double centsBetween(double hz, double refHz);

// The pitch a sung note is heard at: the median f0 over the voiced middle, searched within
// a sixth either side of the note.
double sungPitch(const std::vector<float>& samples, int sampleRate, double noteHz, double hop = 0.005);

} // namespace platform
