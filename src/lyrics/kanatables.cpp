#include "lyrics/kanatables.h"

#include <QString>

namespace lyrics {

QStringView field(QStringView list, QChar sep, qsizetype n)
{
    if (n < 1)
        return {};
    qsizetype from = 0;
    for (qsizetype k = 1; k < n; ++k) {
        const qsizetype at = list.indexOf(sep, from);
        if (at < 0)
            return {};
        from = at + 1;
    }
    const qsizetype end = list.indexOf(sep, from);
    return end < 0 ? list.mid(from) : list.mid(from, end - from);
}

bool isSmallKana(QChar c)
{
    return QStringView(SmallKanaList).contains(c);
}

// Places are counted from 1; 0 when the syllable is not in the string.
static qsizetype place(QStringView in, QStringView syllable)
{
    if (syllable.isEmpty())
        return 0;
    return in.indexOf(syllable) + 1;
}

QString ChangePhone2(QStringView syllable)
{
    qsizetype p = place(KanaPairHiragana, syllable);
    if (p == 0)
        p = place(KanaPairKatakana, syllable);
    // A match on the second character of an entry still counts as that entry.
    return field(KanaPairPhonemes, u'*', (p + 1) / 2).toString();
}

QString ChangePhone1(QStringView syllable)
{
    qsizetype p = place(KanaSingleHiragana, syllable);
    if (p == 0)
        p = place(KanaSingleKatakana, syllable);
    if (p != 0)
        return field(KanaSinglePhonemes, u'*', p).toString();
    return field(DigitPhonemes, u'*', place(DigitString, syllable)).toString();
}

} // namespace lyrics
