// The kana conversion on arbitrary text: every lyric gives phonemes or the failing
// syllable, never a crash; the phonemes are those of the syllables before the failure.

#include "lyrics/conversion.h"
#include "lyrics/kanatables.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& lyric : {text, lyrics::fromAreaText(text)}) {
        const lyrics::Conversion c = lyrics::convertLyric(lyric);
        const QStringList parts = lyrics::syllables(lyrics::ReplaceWord(lyric));
        if (c.ok != (c.failedSyllable < 0))
            std::abort();
        if (!c.ok && c.failedSyllable >= parts.size())
            std::abort();
        // Rebuild the phonemes from the syllables that converted.
        const qsizetype done = c.ok ? parts.size() : c.failedSyllable;
        QString again;
        for (qsizetype i = 0; i < done; ++i) {
            const QString& s = parts.at(i);
            const QString p = s.size() == 1 ? lyrics::ChangePhone1(s)
                            : s.size() == 2 ? lyrics::ChangePhone2(s) : QString();
            if (p.isEmpty())
                std::abort();
            again += p;
        }
        if (again != c.phonemes)
            std::abort();
        // No syllable gives more than six codes, and normalising never lengthens.
        if (c.phonemes.size() > 6 * lyric.size())
            std::abort();
    }
    return 0;
}
