#pragma once
// Checks of what the voice engine sings, by means that share no code with the engine: the
// pitch read by aubio's YIN, and how far apart two voices sound.
#include <vector>

namespace voicecheck {

struct Reading {
    double hz = 0;          // median f0 over the voiced middle; 0 when there is none
    double voicedShare = 0; // share of the middle's frames that are voiced
    double stableShare = 0; // share of the voiced ones within 50 cents of hz
    int frames = 0;         // frames in the middle
    // Most of the middle voiced, and nearly all of that on one pitch.
    bool stable() const { return hz > 0 && voicedShare >= 0.5 && stableShare >= 0.9; }
};

struct Frame {
    double time, hz, confidence, rms;
};

// The pitch of one sung note near noteHz, by aubio's YIN (FFT form, threshold 0.1): the audio
// is brought to at least 64 samples a period for cents-level precision; frames are voiced
// at a confidence of 0.85 and a tenth of the loudest frame's level; the voiced middle is the
// middle half of the span from the first voiced frame to the last.
Reading sungPitch(const std::vector<float>& samples, int sampleRate, double noteHz,
                  std::vector<Frame>* track = nullptr);

// Level in dB of each third-octave band from 100 Hz to 8 kHz over the whole sound (aubio's
// FFT, Hann frames of 1024 samples), less the mean over the bands: the voice's colour.
std::vector<double> bandLevels(const std::vector<float>& samples, int sampleRate);

// RMS difference of two band-level lists, in dB: 0 for one voice.
double spectralDistance(const std::vector<double>& a, const std::vector<double>& b);

// Largest normalised cross-correlation of two sounds over lags up to maxLag samples: 1 for
// the same audio.
double peakCorrelation(const std::vector<float>& a, const std::vector<float>& b, int maxLag);

} // namespace voicecheck
