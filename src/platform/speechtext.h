#pragma once
// Parsing of a text with embedded speech commands ("[[inpt PHON;pbas 60;volm 1]]lAA").
#include <QString>
#include <QList>

namespace platform {

struct SpeechSettings {
    bool phonemes = false;   // inpt PHON / TEXT
    double pbas = -1;        // MIDI note number; < 0: the voice's own speaking pitch
    double volm = 1.0;       // 0..1
    double rate = 175;       // words per minute
    double pmod = -1;        // < 0: the voice's own intonation
    int emph = 0;            // +1 / -1 for the next stretch of text
};

struct SpeechSegment {
    SpeechSettings settings;
    QString text;
};

// Splits the text at its command blocks; each piece of text carries the settings in force
// there. Unknown commands, bad numbers and an unclosed "[[" are ignored.
QList<SpeechSegment> parseSpeechText(const QString& text, const SpeechSettings& start = {});

} // namespace platform
