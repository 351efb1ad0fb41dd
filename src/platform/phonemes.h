#pragma once
// The synthesizer phoneme codes of the lyric ("lAA", "kyAA", "UHn") in the engine's
// Japanese phoneme set, so that every voice sings a Japanese lyric as Japanese.
#include <QString>
#include <QStringList>

namespace platform {

// The codes of the text, in order: vowels (two capitals), consonants, marks, punctuation,
// blanks. Characters that are no code are dropped.
QStringList tokenizePhonemes(const QString& codes);

// espeak-ng phoneme mnemonics of the Japanese voice for the codes, ready to go inside "[[ ]]".
QString toEspeakPhonemes(const QString& codes);

} // namespace platform
