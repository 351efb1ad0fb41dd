#pragma once
// The voice engine: a text with embedded commands in, audio samples out. Thread-safe; the
// synthesizer underneath is process-wide, so renders run one at a time.
//
// A sung syllable (a pitch base given): espeak-ng sings it flat on a voice file of ours whose
// pitch lies within a whole hertz of the note, the silence around it is cut, the duration
// is brought to the rate where espeak's own rate cannot go, a resampler of under one percent
// puts it on the note (and moves it around the note for pmod), and the result is checked
// with the same pitch reading the tests use.
#include <QString>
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

    // Synthesizes the whole text. false when the synthesizer cannot run at all; an empty
    // text (a command block alone) gives true with no samples.
    bool render(const QString& voice, const QString& text, Audio* out);

    // Whether the synthesizer and its data could be set up.
    bool available();

    static double noteHz(double midi);

private:
    VoiceEngine() = default;
};

} // namespace platform
