#pragma once
// The signal processing of a sung syllable, apart from the synthesizer that speaks it: the
// voice sung flat at one pitch in, the note at its own pitch and length out.
#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// A nasal before the vowel said again flat at the voice's speaking pitch, read once for every
// note that sings its syllable (readMurmur).
struct MurmurReading;
// `murmur` starts with the input, its vowel from `voicedFrom`, the input's from `inputVoicedFrom`:
// its consonant is laid over the input's, its vowel sample for sample from there.
std::shared_ptr<const MurmurReading> readMurmur(const std::vector<float>& murmur, double hz, int sr,
                                                size_t voicedFrom, size_t inputVoicedFrom);

struct SungNote {
    double inputHz = 0;     // the flat pitch the input is sung at
    double noteHz = 0;      // the note
    double timeRatio = 1;   // output length over input length
    size_t voicedFrom = 0;  // the input's first vowel sample
    double pmod = 0;        // pitch movement at the vowel's end, 0 for none
    double voiceHz = 0;     // the voice's own speaking pitch, 0 for the input's
    std::shared_ptr<const MurmurReading> murmur = {}; // none where null
    // The voice's plain speech of the vowel: how far its pulses stand apart (periodShape), what a
    // low note's period is shaped toward; none where 0.
    double spokenTenth = 0;
    double spokenCrest = 0;
    // Where the murmur was said at another rate, as plain speech: its samples played per sample
    // said (plain speech's time ratio); 0 where it was said at the input's rate.
    double murmurStretch = 0;
};

// The middle half of x, sung or said at `hz`: the median share of each period's energy its loudest
// tenth of samples holds, and of each 30 ms the peak over the RMS. Both high where the pulses
// stand apart.
struct PeriodShape {
    double tenth = 0;
    double crest = 0;
};
PeriodShape periodShape(const std::vector<float>& x, int sr, double hz);

// Pitch-synchronous grains of the input laid one note period apart.
std::vector<float> singNote(const std::vector<float>& x, int sr, const SungNote& note);

// Fades both ends over a few milliseconds (a raised cosine), so that a syllable neither starts
// nor ends on a jump; the length stays.
void fadeEdges(std::vector<float>& x, int sr);

} // namespace platform
