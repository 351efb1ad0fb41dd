/*
 * Turns a kana lyric into phoneme codes in three steps: normalise the text, cut it into syllables,
 * look each one up. The steps depend on each other, since the tables know only the normalised
 * characters. Conversion stops at the first syllable without an entry and keeps the phonemes
 * gathered so far.
 */
#include "lyrics/conversion.h"

#include "lyrics/kanatables.h"

namespace lyrics {

QString fromAreaText(const QString& areaText)
{
    QString s = areaText;
    // Pairs go first: after the next replacement a CR LF would count as two breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    s.replace(u'\n', u'\r');
    s.replace(QChar::ParagraphSeparator, u'\r');
    s.replace(QChar::LineSeparator, u'\r');
    return s;
}

QString ReplaceWord(const QString& text)
{
    const QString i1 = QStringLiteral("\u3000");
    const QString i2 = i1.repeated(2), i3 = i1.repeated(3), i4 = i1.repeated(4),
                  i5 = i1.repeated(5);
    QString s = text;
    // The order matters: it decides how long runs of spaces collapse.
    s.replace(i5, i1);
    s.replace(i4, i1);
    s.replace(i3, i1);
    s.replace(i2, i1);
    s.replace(i5, i1);
    s.replace(i4, i1);
    s.replace(QStringLiteral("   "), i1);
    // Joins what the earlier passes leave: six ideographic spaces become two at the first pass and
    // one here.
    s.replace(i2, i1);
    s.replace(u',', u'、');
    s.replace(u'.', u'。');
    s.replace(u'?', u'？');
    s.replace(u'!', u'！');
    s.replace(u'-', u'ー');
    for (char16_t d = 0; d < 10; ++d)
        s.replace(QChar(char16_t(u'０' + d)), QChar(char16_t(u'0' + d)));
    // Line breaks last, so each stays a blank of its own.
    s.replace(u'\r', u'\u3000');
    return s;
}

QStringList syllables(const QString& normalised)
{
    // The apostrophe is the separator; one in the lyric therefore yields an empty
    // syllable, which no table holds.
    QString grouped;
    grouped.reserve(normalised.size() * 2);
    for (const QChar c : normalised) {
        if (!isSmallKana(c))
            grouped += u'\'';
        grouped += c;
    }
    // Splitting an empty string would give one empty syllable, which would then fail the lookup.
    if (grouped.isEmpty())
        return {};
    if (grouped.front() == u'\'')
        grouped.remove(0, 1);
    return grouped.split(u'\'');
}

Conversion convertLyric(const QString& kanaLyric)
{
    Conversion r;
    const QStringList parts = syllables(ReplaceWord(kanaLyric));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& syl = parts.at(i);
        QString p;
        if (syl.size() == 1)
            p = ChangePhone1(syl);
        else if (syl.size() == 2)
            p = ChangePhone2(syl);
        // An empty syllable, or one longer than two characters, skipped both lookups and fails
        // here too.
        if (p.isEmpty()) {
            r.ok = false;
            r.failedSyllable = i;
            break;
        }
        r.phonemes += p;
    }
    return r;
}

QString headString(int readingMode)
{
    return QString::fromUtf16(readingMode == 1 ? HeadText : HeadPhon);
}

} // namespace lyrics
