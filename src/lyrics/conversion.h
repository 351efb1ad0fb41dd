#pragma once
// The kana lyric turned into a phoneme lyric: normalisation, syllables, lookup.

#include <QString>
#include <QStringList>

namespace lyrics {

// The message shown when a syllable cannot be converted.
inline constexpr char16_t UnknownCharacterMessage[] = u"解釈できない文字があります。";

// The text of a lyric area with its line breaks as carriage returns, the form the
// conversion and the edit keys work in (a text area hands out line feeds).
QString fromAreaText(const QString& areaText);

// Collapses runs of spaces, turns ASCII punctuation and "-" into their full-width
// forms, full-width digits into ASCII, carriage returns into ideographic spaces.
QString ReplaceWord(const QString& text);

// Syllables of a normalised lyric: each character that is not a small kana begins
// one, small kana join the one before. An apostrophe gives an empty syllable; small
// kana at the very start form one of their own. An empty text has none.
QStringList syllables(const QString& normalised);

struct Conversion {
    // The phonemes of every syllable before the first that failed (all when none did).
    QString phonemes;
    bool ok = true;
    // Index in syllables() of the syllable that failed; -1 when none did.
    qsizetype failedSyllable = -1;
};

// The whole conversion of a kana lyric (carriage returns as line breaks).
Conversion convertLyric(const QString& kanaLyric);

// The input-mode command put before spoken text: reading mode 0 phonemes, 1 text.
inline constexpr char16_t HeadPhon[] = u"[[inpt PHON]]";
inline constexpr char16_t HeadText[] = u"[[inpt TEXT]]";
QString headString(int readingMode);

} // namespace lyrics
