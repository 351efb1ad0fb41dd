/*
 * Cuts a comma-terminated lyric into syllables in one pass, counting every comma but storing no
 * more than the bound.
 */
#include "score/phonemelyric.h"

namespace phonemelyric {

Syllables noteSyllables(QStringView lyric, qint64 bound)
{
    Syllables out;
    out.total = lyric.count(QLatin1Char(','));
    // With "a,b,c" and bound 5, total and keep are both 2, since no comma follows "c". A negative
    // bound keeps none.
    const qint64 keep = qBound<qint64>(0, bound, out.total);
    out.syllables.reserve(qsizetype(keep));
    qsizetype from = 0;
    for (qint64 k = 0; k < keep; ++k) {
        const qsizetype comma = lyric.indexOf(QLatin1Char(','), from);
        out.syllables.append(lyric.sliced(from, comma - from).toString());
        from = comma + 1;
    }
    return out;
}

} // namespace phonemelyric
