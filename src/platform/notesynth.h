#pragma once
// The General MIDI synthesizer behind the window's note players: one synthesizer, one
// channel per player, so a note-off on one player leaves the other's note sounding.
#include <QString>
#include <memory>
#include <vector>

namespace platform {

class NoteSynth {
public:
    // The soundfont path empty: the system's General MIDI soundfont.
    explicit NoteSynth(const QString& soundfont = QString(), bool withAudioOut = true);
    ~NoteSynth();
    NoteSynth(const NoteSynth&) = delete;
    NoteSynth& operator=(const NoteSynth&) = delete;

    // program is 1-based (1 = the first General MIDI instrument); velocity 0 ends the note
    // on that channel only.
    void playNote(int channel, int program, int note, int velocity);

    // Renders frames of the synthesizer's output (left and right mixed to mono); with no
    // soundfont, silence.
    std::vector<float> render(int frames);
    int sampleRate() const;
    bool hasSoundfont() const;

    static QString defaultSoundfont();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform
