// The phoneme lyric split into the syllables of notes, on arbitrary text and bounds: no
// crash, the bound kept, and the syllables joined again give the lyric's start.

#include "score/phonemelyric.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets the bound (255: the largest a song holds).
    const qint64 bound = data[0] == 255 ? 10000 : qint64(data[0]) - 1;
    const QString lyric = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const phonemelyric::Syllables s = phonemelyric::noteSyllables(lyric, bound);
    if (s.total != lyric.count(QLatin1Char(',')))
        std::abort();
    if (s.syllables.size() != qBound<qint64>(0, bound, s.total))
        std::abort();
    QString joined;
    for (const QString& syl : s.syllables) {
        if (syl.contains(QLatin1Char(',')))
            std::abort();
        joined += syl + QLatin1Char(',');
    }
    if (!lyric.startsWith(joined))
        std::abort();
    return 0;
}
