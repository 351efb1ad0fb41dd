#pragma once
// The voice engine: a text with embedded commands in, audio samples out. Thread-safe; the
// synthesizer underneath is process-wide, so its part of a render runs one at a time and the
// work after it runs beside other renders.
//
// A sung syllable (a pitch base given): espeak-ng sings it flat on a voice file of ours, at
// an octave of the note near the voice's speaking pitch, the silence around it is cut, and
// (platform/grains.h) pitch-synchronous grains of that flat voice are laid one note period
// apart for the duration the rate asks; where it is voiced, the note's harmonics take their
// levels from the harmonics of espeak's voice instead, so that a high note keeps its vowel.
// The note is the grains' spacing and the harmonics' period, so nothing is read back.
#include <QString>
#include <functional>
#include <vector>

namespace platform {

struct Audio {
    std::vector<float> samples; // mono, -1..1
    int sampleRate = 22050;
    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
};

class VoiceEngine {
public:
    static VoiceEngine& instance();

    // Asked now and then while a render runs; true abandons it.
    using Cancelled = std::function<bool()>;

    // Synthesizes the whole text. false when the synthesizer cannot run at all, or when
    // `cancelled` turned true (no samples then); an empty text (a command block alone) gives
    // true with no samples. Whatever rates and pauses the text asks, its sung part lasts half
    // a minute at most (the rest is cut), and no plain speech is slower than the slowest rate
    // a score sings.
    bool render(const QString& voice, const QString& text, Audio* out, const Cancelled& cancelled = {});

    // Whether the synthesizer and its data could be set up.
    bool available();

    static double noteHz(double midi);

private:
    VoiceEngine() = default;
};

} // namespace platform
