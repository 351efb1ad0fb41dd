#pragma once
// The phoneme lyric as the notes made from it see it: one syllable before each ",";
// what follows the last "," belongs to no note.
#include <QString>
#include <QStringList>

namespace phonemelyric {

struct Syllables {
    QStringList syllables; // at most the bound asked for
    qint64 total = 0;      // how many the lyric holds
};

// The syllables of a lyric, the first `bound` of them kept.
Syllables noteSyllables(QStringView lyric, qint64 bound);

} // namespace phonemelyric
