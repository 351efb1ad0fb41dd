/*
 * Converts phoneme codes to the engine's mnemonics in two passes: the text is first cut into
 * tokens, then the tokens are walked once from left to right. Consonants are held back in a run,
 * because their sound depends on the vowel that follows. A vowel releases the run as its onset,
 * while a mark, a blank or the end of the text releases it as a coda. No state outlives a call
 * except constant tables.
 */
#include "platform/phonemes.h"

#include <QHash>

namespace platform {

namespace {

// Each entry also needs a key in vowelOf: a pair without one would fail isVowelToken and be
// dropped as if it were a mark.
const char* const kVowels[] = {"AA", "AE", "AH", "AO", "AW", "AX", "AY", "EH", "ER", "EY", "IH", "IX",
                               "IY", "OW", "OY", "UH", "UW", "UX"};

// Gives an empty string for a token that is no vowel, which isVowelToken relies on.
QString vowelOf(const QString& v)
{
    static const QHash<QString, QString> map = {
        {"AA", "a"},  {"AE", "e"},  {"AH", "a"},  {"AO", "o"},  {"AW", "au"}, {"AX", "a"},
        {"AY", "ai"}, {"EH", "e"},  {"ER", "a:"}, {"EY", "ei"}, {"IH", "i"},  {"IX", "i"},
        {"IY", "i"},  {"OW", "o"},  {"OY", "oi"}, {"UH", "u"},  {"UW", "u"},  {"UX", "u"},
        {"A", "a"},   {"E", "e"},   {"I", "i"},   {"O", "o"},   {"U", "u"},
    };
    return map.value(v);
}

bool isVowelToken(const QString& t) { return !vowelOf(t).isEmpty(); }

// Each letter here has its case in consonantOf; one added only here would vanish from the output.
bool isConsonant(QChar c)
{
    static const QString set = QStringLiteral("CDJNSTZbdfghklmnprstvwyz");
    return set.contains(c);
}

// One consonant before a vowel starting with v0; palatal when a "y" followed it.
QString consonantOf(QChar c, QChar v0, bool palatal)
{
    // The vowel's mapped form decides, not its code: EY maps to "ei", so an s before it stays "s",
    // while IY gives "s\i".
    const bool i = v0 == QLatin1Char('i'), u = v0 == QLatin1Char('u');
    switch (c.unicode()) {
    case 'k': return palatal ? "k_j" : "k";
    case 'g': return palatal ? "g_j" : "g";
    case 'n': return palatal ? "n_j" : "n";
    case 'm': return palatal ? "m_j" : "m";
    case 'p': return palatal ? "p_j" : "p";
    case 'b': return palatal ? "b_j" : "b";
    case 'v': return palatal ? "b_j" : "v";
    case 'l':
    case 'r': return palatal ? "r`_j" : "r`";
    case 'h': return (palatal || i) ? "C" : (u ? "p\\" : "h");
    case 'f': return palatal ? "p\\_j" : "p\\";
    case 's': return (palatal || i) ? "s\\" : "s";
    case 'S': return "s\\";
    case 'z': return (palatal || i) ? "d_z\\" : "z";
    case 'Z':
    case 'J': return "d_z\\";
    case 'C': return "t_s\\";
    case 't': return palatal ? "t_s" : (i ? "t_s\\" : (u ? "t_s" : "t"));
    case 'T': return palatal ? (i ? "t" : "t_j") : "s";
    case 'd': return palatal ? "d" : (i ? "d_z\\" : (u ? "z" : "d"));
    case 'D': return palatal ? (i ? "d" : "d_j") : "z";
    case 'w': return "w";
    // Before i the glide is left out, so "yIY" gives just "i".
    case 'y': return i ? "" : "j";
    case 'N': return "N\\";
    }
    return {};
}

// A run of consonants before the vowel whose espeak form begins with v0 (null: no vowel).
QString consonantRun(const QString& run, QChar v0)
{
    if (run.isEmpty())
        return {};
    if (v0.isNull()) { // a coda: "UHn" is the syllabic n
        QString out;
        for (QChar c : run)
            out += (c == QLatin1Char('n') || c == QLatin1Char('N') || c == QLatin1Char('m'))
                       ? QStringLiteral("N\\")
                       : consonantOf(c, QLatin1Char('u'), false);
        return out;
    }
    if (run == QLatin1String("wv"))
        return QStringLiteral("w");
    if (run == QLatin1String("bw") || run == QLatin1String("pw"))
        return QStringLiteral("v");
    QString head = run;
    bool palatal = false;
    // A lone "y" is itself the consonant, so it takes two or more letters for the y to be a
    // modifier: "kyAA" becomes "k_ja".
    if (head.size() >= 2 && head.endsWith(QLatin1Char('y'))) {
        head.chop(1);
        palatal = true;
    }
    QString out;
    for (int k = 0; k < head.size(); ++k) {
        const bool last = k == head.size() - 1;
        const QChar c = head.at(k);
        // Only the last consonant touches the vowel; earlier ones get the neutral "a" context, so
        // "stIY" gives "st_s\i".
        if (last)
            out += consonantOf(c, v0, palatal);
        else
            out += consonantOf(c, QLatin1Char('a'), false);
    }
    return out;
}

} // namespace

QStringList tokenizePhonemes(const QString& codes)
{
    QStringList out;
    int i = 0;
    const int n = int(codes.size());
    while (i < n) {
        const QString two = codes.mid(i, 2);
        // Pairs are tried before single letters, otherwise "AA" would be read as two vowels.
        if (two.size() == 2 && std::any_of(std::begin(kVowels), std::end(kVowels),
                                           [&](const char* v) { return two == QLatin1String(v); })) {
            out << two;
            i += 2;
            continue;
        }
        const QChar c = codes.at(i);
        static const QString singles = QStringLiteral("AEIOU12=~_+-/\\><%@,.?!;:()'\"&#");
        if (isConsonant(c) || singles.contains(c) || c.isSpace())
            out << (c.isSpace() ? QStringLiteral(" ") : QString(c));
        ++i;
    }
    return out;
}

QString toEspeakPhonemes(const QString& codes)
{
    const QStringList toks = tokenizePhonemes(codes);
    QString out;
    QString run; // consonants waiting for their vowel
    auto flushCoda = [&] {
        out += consonantRun(run, QChar());
        run.clear();
    };
    for (const QString& t : toks) {
        if (isVowelToken(t)) {
            const QString v = vowelOf(t);
            out += consonantRun(run, v.at(0));
            run.clear();
            out += v;
        } else if (t.size() == 1 && isConsonant(t.at(0))) {
            run += t;
        } else {
            // Even a mark that adds no output ends the run: "sIY" gives "s\i", but "s1IY" gives
            // "si".
            flushCoda();
            const QChar c = t.at(0);
            if (c == QLatin1Char('>')) {
                // ER already ends in a colon, so "ER>" stays "a:" while "AA>" becomes "a:".
                if (!out.isEmpty() && out.back().isLetter())
                    out += QLatin1Char(':');
            } else if (c == QLatin1Char(' ')) {
                if (!out.endsWith(QLatin1Char(' ')))
                    out += QLatin1Char(' ');
            } else if (c == QLatin1Char('%') || c == QLatin1Char('@')) {
                out += QStringLiteral(" _ ");
            } else if (QStringLiteral(",;:-()\"'&").contains(c)) {
                out += QStringLiteral(" _ ");
            } else if (QStringLiteral(".?!").contains(c)) {
                out += QStringLiteral(" _: ");
            }
            // stress and pitch marks: the melody is the score's, not the speech's
        }
    }
    // Consonants at the end of the text have no later token to release them.
    flushCoda();
    // Trims the ends and collapses the doubled blanks that neighbouring pauses leave.
    return out.simplified();
}

} // namespace platform
