// The lyric layer on its own: every entry of the conversion tables, normalisation,
// syllables, whole conversions and the lists of the lyric page's keys.

#include "lyrics/conversion.h"
#include "lyrics/kanatables.h"
#include "lyrics/keylists.h"

#include <QTest>

#include <set>

// Checks the conversion of kana lyrics to phoneme text from the bottom up: the stored lookup
// strings, the clean-up of typed text, the split into syllables, the whole conversion, and then
// the strings that the page's keys insert. Expected values are written out here as literals or
// derived from them, so they do not depend on the tables under test. The checks share no state, so
// they can run in any order or alone.
Q_DECLARE_METATYPE(lyrics::KanaFamily)
Q_DECLARE_METATYPE(lyrics::PaletteFamily)

using namespace lyrics;

namespace {

// One expected table entry: two zero-terminated UTF-16 literals with static lifetime, so nothing
// is owned. The kana is mostly hiragana; the katakana rows are computed from it.
struct Entry {
    const char16_t* kana;
    const char16_t* phonemes;
};

// Written out entry by entry, so a slip in the stored strings (a missing field, a
// shifted syllable) shows as the entry it moved.
const Entry PairEntries[] = {
    {u"きゃ", u"kyAA"}, {u"きぃ", u"kyIY"}, {u"きゅ", u"kyUW"}, {u"きぇ", u"kyEH"}, {u"きょ", u"kyOW"},
    {u"しゃ", u"SAA"}, {u"しぃ", u"SIY"}, {u"しゅ", u"SUW"}, {u"しぇ", u"SAE"}, {u"しょ", u"SOW"},
    {u"ちゃ", u"CAA"}, {u"ちぃ", u"CIY"}, {u"ちゅ", u"CUW"}, {u"ちぇ", u"CEH"}, {u"ちょ", u"CAO"},
    {u"にゃ", u"nyAA"}, {u"にぃ", u"nyIY"}, {u"にゅ", u"nyUW"}, {u"にぇ", u"nyEH"}, {u"にょ", u"nyAO"},
    {u"ひゃ", u"hyAA"}, {u"ひぃ", u"hyIY"}, {u"ひゅ", u"hyUW"}, {u"ひぇ", u"hyEH"}, {u"ひょ", u"hyAO"},
    {u"みゃ", u"myAA"}, {u"みぃ", u"myIY"}, {u"みゅ", u"myUW"}, {u"みぇ", u"myEH"}, {u"みょ", u"myAO"},
    {u"りゃ", u"ryAA"}, {u"りぃ", u"ryIY"}, {u"りゅ", u"ryUW"}, {u"りぇ", u"ryEH"}, {u"りょ", u"ryAO"},
    {u"ぎゃ", u"gyAA"}, {u"ぎぃ", u"gyIY"}, {u"ぎゅ", u"gyUW"}, {u"ぎぇ", u"gyEH"}, {u"ぎょ", u"gyOW"},
    {u"じゃ", u"ZAA"}, {u"じぃ", u"ZIY"}, {u"じゅ", u"ZUW"}, {u"じぇ", u"ZAE"}, {u"じょ", u"ZOW"},
    {u"びゃ", u"vyAA"}, {u"びぃ", u"vyIY"}, {u"びゅ", u"vyUW"}, {u"びぇ", u"vyEH"}, {u"びょ", u"vyAO"},
    {u"ぴゃ", u"pyAA"}, {u"ぴぃ", u"pyIY"}, {u"ぴゅ", u"pyUW"}, {u"ぴぇ", u"pyEH"}, {u"ぴょ", u"pyAO"},
    {u"ゔぁ", u"bwAA"}, {u"ゔぃ", u"bwIY"}, {u"ゔゅ", u"bwUW"}, {u"ゔぇ", u"bwEH"}, {u"ゔょ", u"bwAO"},
    {u"いぃ", u"yIY"}, {u"いぇ", u"yEH"}, {u"うぁ", u"wvAA"}, {u"うぃ", u"wvIY"}, {u"うぅ", u"wvUW"},
    {u"うぇ", u"wvAE"}, {u"うぉ", u"wvOW"}, {u"ぐぁ", u"gwAX"}, {u"ぐぃ", u"gwIX"}, {u"ぐぅ", u"gwUW"},
    {u"ぐぇ", u"gwEY"}, {u"ぐぉ", u"gwOW"}, {u"くぁ", u"kwAX"}, {u"くぃ", u"kwIX"}, {u"くぅ", u"kwUW"},
    {u"くぇ", u"kwEY"}, {u"くぉ", u"kwOW"}, {u"すぁ", u"swAA"}, {u"すぃ", u"swIY"}, {u"すぅ", u"swUW"},
    {u"すぇ", u"swAE"}, {u"すぉ", u"swOW"}, {u"つぁ", u"tyAA"}, {u"つぃ", u"tyIY"}, {u"つぅ", u"tyUW"},
    {u"つぇ", u"tyEH"}, {u"つぉ", u"tyAO"}, {u"てゃ", u"TyAA"}, {u"てぃ", u"TyIY"}, {u"てゅ", u"TyUW"},
    {u"てぇ", u"TyEH"}, {u"てょ", u"TyAO"}, {u"とぁ", u"TwAA"}, {u"とぃ", u"TwIY"}, {u"とぅ", u"TwUW"},
    {u"とぇ", u"TwEH"}, {u"とぉ", u"TwAO"}, {u"でゃ", u"DyAA"}, {u"でぃ", u"DyIY"}, {u"でゅ", u"DyUW"},
    {u"でぇ", u"DyEH"}, {u"でょ", u"DyAO"}, {u"どぁ", u"dyAA"}, {u"どぃ", u"dyIY"}, {u"どぅ", u"dyUW"},
    {u"どぇ", u"dyEH"}, {u"どぉ", u"dyAO"}, {u"ぢゃ", u"ZyAA"}, {u"ぢぃ", u"ZyIY"}, {u"ぢゅ", u"ZyUW"},
    {u"ぢぇ", u"ZyEH"}, {u"ぢょ", u"ZyAO"}, {u"ふぁ", u"fAO"}, {u"ふぃ", u"fIH"}, {u"ふぅ", u"fUW"},
    {u"ふぇ", u"fEH"}, {u"ふぉ", u"fOW"}, {u"ふゃ", u"fyAA"}, {u"ふゅ", u"fyUW"}, {u"ふょ", u"fyAO"}
};

// The order matters, because singleTable_data treats entries by position. Entry 1 is the
// ideographic space, entries 2 to 74 (あ to っ) have a katakana twin, and entries 75 to 82 (from ー
// on) have none. Inserting an entry in the middle shifts these limits.
const Entry SingleEntries[] = {
    {u"\u3000", u" "}, {u"あ", u"AA"}, {u"い", u"IY"}, {u"う", u"UW"}, {u"え", u"EH"},
    {u"お", u"OW"}, {u"か", u"kAA"}, {u"き", u"kIY"}, {u"く", u"kUW"}, {u"け", u"kAE"},
    {u"こ", u"kOW"}, {u"さ", u"sAA"}, {u"し", u"sIY"}, {u"す", u"sUW"}, {u"せ", u"sEH"},
    {u"そ", u"sAO"}, {u"た", u"tAA"}, {u"ち", u"tIY"}, {u"つ", u"tUH"}, {u"て", u"tEH"},
    {u"と", u"tAO"}, {u"な", u"nAA"}, {u"に", u"nIY"}, {u"ぬ", u"nUW"}, {u"ね", u"nEH"},
    {u"の", u"nAO"}, {u"は", u"hAA"}, {u"ひ", u"hIY"}, {u"ふ", u"hUW"}, {u"へ", u"hEH"},
    {u"ほ", u"hOW"}, {u"ま", u"mAA"}, {u"み", u"mIY"}, {u"む", u"mUW"}, {u"め", u"mEH"},
    {u"も", u"mOW"}, {u"や", u"yAA"}, {u"ゆ", u"yUW"}, {u"よ", u"yAO"}, {u"ら", u"lAA"},
    {u"り", u"lIY"}, {u"る", u"lUW"}, {u"れ", u"lEH"}, {u"ろ", u"lOW"}, {u"わ", u"wAA"},
    {u"を", u"wOW"}, {u"ん", u"UHn"}, {u"が", u"gAA"}, {u"ぎ", u"gIY"}, {u"ぐ", u"gUW"},
    {u"げ", u"gEH"}, {u"ご", u"gOW"}, {u"ざ", u"zAA"}, {u"じ", u"zIY"}, {u"ず", u"zUW"},
    {u"ぜ", u"zEH"}, {u"ぞ", u"zOW"}, {u"だ", u"dAA"}, {u"ぢ", u"dIY"}, {u"づ", u"dUW"},
    {u"で", u"dEH"}, {u"ど", u"dOW"}, {u"ば", u"bAA"}, {u"び", u"bIY"}, {u"ぶ", u"bUW"},
    {u"べ", u"bEH"}, {u"ぼ", u"bOW"}, {u"ぱ", u"pAA"}, {u"ぴ", u"pIY"}, {u"ぷ", u"pUW"},
    {u"ぺ", u"pEH"}, {u"ぽ", u"pAO"}, {u"ゔ", u"pwU"}, {u"っ", u"tIX"}, {u"ー", u"@@"},
    {u"、", u","}, {u"。", u"."}, {u"ヵ", u"kr"}, {u"ヶ", u"rg"}, {u"ゎ", u"wAX"},
    {u"？", u"?"}, {u"！", u"!"}
};

// The index is the digit's value, so the ten words must stay in the order 0 to 9.
const char16_t* const DigitWords[] = {u"zEHlOW", u"IYC", u"nIY", u"sAAn", u"yAOn",
                                      u"gOW", u"lOWk", u"nAAm", u"hAACh", u"kyUW"};

// Hiragana and katakana lie 0x60 apart in Unicode: き is U+304D and キ is U+30AD. There is no range
// check, so the input must be hiragana that has such a twin. The ideographic space U+3000, for
// example, would turn into だ (U+3060).
QString katakanaOf(const QString& hiragana)
{
    QString k = hiragana;
    for (QChar& c : k)
        c = QChar(char16_t(c.unicode() + 0x60));
    return k;
}

// Counts separators plus one, so an empty list has one field and a trailing separator adds an
// empty last field: "a,b," counts as 3.
qsizetype fieldCount(QStringView list, QChar sep)
{
    return list.count(sep) + 1;
}

} // namespace

// QTest runs the private slots, and a slot whose name ends in _data supplies the rows for the slot
// of the same name without that ending.
class TestLyrics : public QObject {
    Q_OBJECT
private slots:
    void pairTable_data();
    void pairTable();
    void singleTable_data();
    void singleTable();
    void digits_data();
    void digits();
    void smallKana();
    void notInTables_data();
    void notInTables();
    void storedStrings();

    void replaceWord_data();
    void replaceWord();
    void syllables_data();
    void syllables();
    void conversion_data();
    void conversion();
    void lineBreaksOfTheArea_data();
    void lineBreaksOfTheArea();
    void headStringOfMode();

    void kanaKeys_data();
    void kanaKeys();
    void everyEnabledKanaKeyConverts();
    void keyListLengths();
    void paletteKeys_data();
    void paletteKeys();
};

void TestLyrics::pairTable_data()
{
    QTest::addColumn<QString>("syllable");
    QTest::addColumn<QString>("phonemes");
    // Counts from 1, so a failing row's name gives the position of its entry in the list above.
    int k = 1;
    for (const Entry& e : PairEntries) {
        const QString hira = QString::fromUtf16(e.kana);
        const QString ph = QString::fromUtf16(e.phonemes);
        // Two rows per entry, hiragana and katakana, must give the same phonemes. For きゃ and キャ
        // that is "kyAA".
        QTest::addRow("%d %s", k, qPrintable(hira)) << hira << ph;
        QTest::addRow("%d %s", k, qPrintable(katakanaOf(hira))) << katakanaOf(hira) << ph;
        ++k;
    }
    // k has moved one past the last entry, hence the minus one. The check catches an entry lost
    // from or added to the expected list itself.
    QCOMPARE(k - 1, 120);
}

void TestLyrics::pairTable()
{
    // The direct lookup runs first, so a wrong table entry is told apart from a fault in the steps
    // around it. The second half then appends a comma: "きゃ," must come out as "kyAA,", with the
    // comma kept.
    QFETCH(QString, syllable);
    QFETCH(QString, phonemes);
    QCOMPARE(ChangePhone2(syllable), phonemes);
    // Through the whole conversion, as the kana keys write it.
    const Conversion c = convertLyric(syllable + u',');
    QVERIFY(c.ok);
    QCOMPARE(c.phonemes, phonemes + u',');
}

void TestLyrics::singleTable_data()
{
    QTest::addColumn<QString>("syllable");
    QTest::addColumn<QString>("phonemes");
    int k = 1;
    for (const Entry& e : SingleEntries) {
        const QString hira = QString::fromUtf16(e.kana);
        const QString ph = QString::fromUtf16(e.phonemes);
        QTest::addRow("%d %s", k, qPrintable(hira)) << hira << ph;
        // The first entry gets an ASCII blank as its second spelling, since shifting U+3000 by
        // 0x60 would give a kana. Entries 2 to 74 get their katakana twin and the rest have a
        // single row. That makes 82 + 1 + 73 = 156 rows.
        if (k == 1)
            QTest::addRow("1 blank") << QStringLiteral(" ") << ph;
        else if (k <= 74)
            QTest::addRow("%d %s", k, qPrintable(katakanaOf(hira))) << katakanaOf(hira) << ph;
        ++k;
    }
    QCOMPARE(k - 1, 82);
}

void TestLyrics::singleTable()
{
    QFETCH(QString, syllable);
    QFETCH(QString, phonemes);
    QCOMPARE(ChangePhone1(syllable), phonemes);
}

void TestLyrics::digits_data()
{
    QTest::addColumn<QString>("digit");
    QTest::addColumn<QString>("word");
    // Both digit ranges are consecutive in Unicode, so adding d to the zero reaches each digit.
    // For d = 3, "3" and "３" must both give "sAAn".
    for (int d = 0; d < 10; ++d) {
        const QString w = QString::fromUtf16(DigitWords[d]);
        QTest::addRow("ascii %d", d) << QString(QChar(char16_t(u'0' + d))) << w;
        QTest::addRow("full-width %d", d) << QString(QChar(char16_t(u'０' + d))) << w;
    }
}

void TestLyrics::digits()
{
    QFETCH(QString, digit);
    QFETCH(QString, word);
    QCOMPARE(ChangePhone1(digit), word);
    // A digit converts to its word alone. No comma is added unless the lyric contains one.
    const Conversion c = convertLyric(digit);
    QVERIFY(c.ok);
    QCOMPARE(c.phonemes, word);
}

// Small kana modify the character before them, so the single table must give nothing for them. The
// exceptions at the end (っ, ッ, ゎ, ヵ, ヶ) count as syllables and must not be reported as small, or
// the splitter would attach them to the previous kana.
void TestLyrics::smallKana()
{
    const QString list = QString::fromUtf16(SmallKanaList);
    QCOMPARE(list.size(), 20);
    for (const QChar c : list) {
        QVERIFY(isSmallKana(c));
        QCOMPARE(ChangePhone1(QString(c)), QString());
    }
    // The list holds 20 characters but 16 different ones, so some are repeated. The set drops the
    // repeats, and the two counts together notice a changed or replaced character.
    QCOMPARE(std::set<char16_t>(list.utf16(), list.utf16() + list.size()).size(), size_t(16));
    // Syllables of their own, in the single table.
    for (const char16_t c : std::u16string_view(u"っッゎヵヶ"))
        QVERIFY(!isSmallKana(QChar(c)));
}

void TestLyrics::notInTables_data()
{
    QTest::addColumn<QString>("syllable");
    // か and ゃ are both known characters, yet the pair is not in the table. A lookup must not fall
    // back to the first kana alone.
    QTest::newRow("か ゃ") << QStringLiteral("かゃ");
    QTest::newRow("ぢ ぁ") << QStringLiteral("ぢぁ");
    QTest::newRow("two small kana") << QStringLiteral("ゃゅ");
    QTest::newRow("ゐ") << QStringLiteral("ゐ");
    QTest::newRow("ゑ") << QStringLiteral("ゑ");
    QTest::newRow("ヰ") << QStringLiteral("ヰ");
    QTest::newRow("ヱ") << QStringLiteral("ヱ");
    // The hiragana ゎ is entry 80 of the single table, past the 74 that have a katakana form, so ヮ
    // has no match.
    QTest::newRow("katakana small wa") << QStringLiteral("ヮ");
    // The table holds the ideographic comma "、". An ASCII comma has to pass through ReplaceWord
    // first, which turns it into that form.
    QTest::newRow("ascii comma") << QStringLiteral(",");
    QTest::newRow("letter") << QStringLiteral("a");
    QTest::newRow("apostrophe") << QStringLiteral("'");
}

void TestLyrics::notInTables()
{
    QFETCH(QString, syllable);
    // The two lookups are chosen by length in UTF-16 units: two units go to the pair table, one
    // unit to the single table.
    const QString got = syllable.size() == 2 ? ChangePhone2(syllable) : ChangePhone1(syllable);
    // A null and an empty QString compare equal, so either counts as "not found".
    QCOMPARE(got, QString());
}

// The kana strings and the phoneme fields have to stay aligned by position, which is why their
// sizes are compared: 240 characters make 120 pairs for 120 fields, and 82 single kana match 82
// fields. One missing field would shift the result of the entries after it.
void TestLyrics::storedStrings()
{
    // The pair string is searched whole: a match that starts on an entry's second
    // character still names that entry.
    QCOMPARE(ChangePhone2(u"ゃき"), QStringLiteral("kyAA"));
    const QStringView pairHira(KanaPairHiragana), pairKata(KanaPairKatakana);
    QCOMPARE(pairHira.size(), 240);
    QCOMPARE(pairKata.toString(), katakanaOf(pairHira.toString()));
    QCOMPARE(fieldCount(KanaPairPhonemes, u'*'), 120);
    QCOMPARE(QStringView(KanaSingleHiragana).size(), 82);
    QCOMPARE(QStringView(KanaSingleKatakana).size(), 74);
    QCOMPARE(fieldCount(KanaSinglePhonemes, u'*'), 82);
    QCOMPARE(QStringView(DigitString).size(), 20);
    QCOMPARE(fieldCount(DigitPhonemes, u'*'), 20);
    // Field reading: from 1, empty past the end and before the start.
    QCOMPARE(field(u"a*b*", u'*', 2).toString(), QStringLiteral("b"));
    // Field 3 exists but is empty, because "a*b*" ends with a separator. Field 9 does not exist.
    // Both read as empty text, so a caller cannot tell them apart by comparing the text.
    QCOMPARE(field(u"a*b*", u'*', 3).toString(), QString());
    QCOMPARE(field(u"a*b*", u'*', 9).toString(), QString());
    QCOMPARE(field(u"a*b*", u'*', 0).toString(), QString());
}

void TestLyrics::replaceWord_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    const QString I = QStringLiteral("\u3000");
    // A long run of spaces shrinks to one: six and nine ideographic spaces, or three ASCII blanks,
    // each end as a single ideographic space. Two blanks are below the limit and stay as they were
    // typed.
    QTest::newRow("six ideographic spaces") << I.repeated(6) << I;
    QTest::newRow("nine ideographic spaces") << I.repeated(9) << I;
    QTest::newRow("three blanks") << QStringLiteral("   ") << I;
    QTest::newRow("two blanks stay") << QStringLiteral("  ") << QStringLiteral("  ");
    // Punctuation goes from ASCII to the full-width forms that the single table holds, while
    // digits in the next row go the other way, from full-width to ASCII.
    QTest::newRow("punctuation") << QStringLiteral(",.?!-") << QStringLiteral("、。？！ー");
    QTest::newRow("full-width digits") << QStringLiteral("０１９") << QStringLiteral("019");
    // The order of steps shows here. The two spaces are too few to collapse, and the returns
    // become spaces afterwards, so three remain. Replacing the returns first would hand a run of
    // four spaces to the collapsing step.
    QTest::newRow("carriage returns after collapsing")
        << (I + I + u'\r' + u'\r') << (I + I + I);
    QTest::newRow("kana untouched") << QStringLiteral("か,き") << QStringLiteral("か、き");
}

void TestLyrics::replaceWord()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(ReplaceWord(in), out);
}

void TestLyrics::syllables_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QStringList>("out");
    QTest::newRow("empty") << QString() << QStringList();
    // A small kana is appended to the syllable before it, so three characters make two syllables
    // here.
    QTest::newRow("small joins") << QStringLiteral("きゃき") << QStringList{QStringLiteral("きゃ"), QStringLiteral("き")};
    // Joining has no length limit. The three-character result fits neither table, and
    // conversion_data expects the same text to fail at syllable 0.
    QTest::newRow("three characters") << QStringLiteral("きゃぁ") << QStringList{QStringLiteral("きゃぁ")};
    // With nothing before it to join, a leading small kana stands as its own syllable.
    QTest::newRow("leading small") << QStringLiteral("ゃか") << QStringList{QStringLiteral("ゃ"), QStringLiteral("か")};
    QTest::newRow("small after blank") << QStringLiteral(" ゃ") << QStringList{QStringLiteral(" ゃ")};
    // An apostrophe leaves two empty syllables in the list. They take up positions, which matters
    // to whoever counts syllables, such as the failure index of a conversion.
    QTest::newRow("apostrophe") << QStringLiteral("か'き")
                                << QStringList{QStringLiteral("か"), QString(), QString(), QStringLiteral("き")};
}

void TestLyrics::syllables()
{
    QFETCH(QString, in);
    QFETCH(QStringList, out);
    // The qualified name is needed: inside this class, plain "syllables" would find the test slot
    // and not the function under test.
    QCOMPARE(lyrics::syllables(in), out);
}

void TestLyrics::conversion_data()
{
    QTest::addColumn<QString>("lyric");
    QTest::addColumn<QString>("phonemes");
    // Counts syllables from 0, with a comma being a syllable too. In "か,ゐ,き," か is 0, the comma is
    // 1 and ゐ is 2, so the row expects 2. The phonemes made up to that point, "kAA,", are kept,
    // and the known き after the failure adds nothing.
    QTest::addColumn<int>("failedSyllable"); // -1: converted whole
    const QString I = QStringLiteral("\u3000");
    QTest::newRow("greeting") << QStringLiteral("こ,ん,に,ち,は,") << QStringLiteral("kOW,UHn,nIY,tIY,hAA,") << -1;
    QTest::newRow("full-width digits") << QStringLiteral("１２３,") << QStringLiteral("IYCnIYsAAn,") << -1;
    QTest::newRow("kana keys") << QStringLiteral("か,き,") << QStringLiteral("kAA,kIY,") << -1;
    QTest::newRow("typed without commas") << QStringLiteral("かき") << QStringLiteral("kAAkIY") << -1;
    QTest::newRow("two-kana") << QStringLiteral("きゃ,") << QStringLiteral("kyAA,") << -1;
    QTest::newRow("two-kana katakana") << QStringLiteral("キャ,") << QStringLiteral("kyAA,") << -1;
    QTest::newRow("unknown in the middle") << QStringLiteral("か,ゐ,き,") << QStringLiteral("kAA,") << 2;
    QTest::newRow("three characters") << QStringLiteral("きゃぁ,") << QString() << 0;
    // The small kana joins the blank, giving the syllables "か" and " ゃ". The second one has no
    // table entry, so the failure is at 1 and the blank does not reach the output.
    QTest::newRow("small after blank") << QStringLiteral("か ゃ") << QStringLiteral("kAA") << 1;
    QTest::newRow("leading small kana") << QStringLiteral("ゃか,") << QString() << 0;
    // か is 0, the comma is 1, and the first of the apostrophe's two empty syllables is 2, where
    // the conversion stops.
    QTest::newRow("apostrophe") << QStringLiteral("か,'き,") << QStringLiteral("kAA,") << 2;
    QTest::newRow("one blank") << QStringLiteral(" ") << QStringLiteral(" ") << -1;
    QTest::newRow("two blanks") << QStringLiteral("  ") << QStringLiteral("  ") << -1;
    QTest::newRow("three blanks") << QStringLiteral("   ") << QStringLiteral(" ") << -1;
    QTest::newRow("six blanks") << QStringLiteral("      ") << QStringLiteral(" ") << -1;
    QTest::newRow("carriage return") << QStringLiteral("\r") << QStringLiteral(" ") << -1;
    // Returns become spaces after collapsing, so two of them give two blanks.
    QTest::newRow("two carriage returns") << QStringLiteral("\r\r") << QStringLiteral("  ") << -1;
    // These two rows pin the exact limit of the collapsing: 158 spaces still end as one, while one
    // more leaves two. A rewrite that collapses runs of unlimited length would fail the second
    // row.
    QTest::newRow("158 ideographic spaces") << I.repeated(158) << QStringLiteral(" ") << -1;
    QTest::newRow("159 ideographic spaces") << I.repeated(159) << QStringLiteral("  ") << -1;
    // Both the ASCII hyphen and the long-vowel mark end as ー, which is written "@@", so two marks
    // give four characters.
    QTest::newRow("long-vowel marks") << QStringLiteral("-ー") << QStringLiteral("@@@@") << -1;
    QTest::newRow("full stops") << QStringLiteral(".。") << QStringLiteral("..") << -1;
    QTest::newRow("one") << QStringLiteral("１1") << QStringLiteral("IYCIYC") << -1;
    QTest::newRow("questions and cries") << QStringLiteral("?！") << QStringLiteral("?!") << -1;
    QTest::newRow("empty") << QString() << QString() << -1;
    QTest::newRow("letter first") << QStringLiteral("a,か,") << QString() << 0;
    // The emoji takes two UTF-16 units and neither is in the tables, so the failure is reported at
    // its first position, after か and the comma.
    QTest::newRow("surrogate pair") << QStringLiteral("か,\U0001F600,") << QStringLiteral("kAA,") << 2;
}

void TestLyrics::conversion()
{
    QFETCH(QString, lyric);
    QFETCH(QString, phonemes);
    QFETCH(int, failedSyllable);
    const Conversion c = convertLyric(lyric);
    QCOMPARE(c.phonemes, phonemes);
    // The flag and the index must agree: a whole conversion reports -1 together with ok, and a
    // failure reports a position from 0 up.
    QCOMPARE(c.ok, failedSyllable < 0);
    QCOMPARE(c.failedSyllable, qsizetype(failedSyllable));
}

void TestLyrics::lineBreaksOfTheArea_data()
{
    QTest::addColumn<QString>("areaText");
    QTest::addColumn<QString>("phonemes");
    QTest::newRow("line feed") << QStringLiteral("か,\nき,") << QStringLiteral("kAA, kIY,");
    QTest::newRow("two line feeds") << QStringLiteral("か\n\nき") << QStringLiteral("kAA  kIY");
    // Treated as two breaks, the pair would give two blanks, as the row above does for two line
    // feeds. One blank is expected.
    QTest::newRow("crlf is one break") << QStringLiteral("か\r\nき") << QStringLiteral("kAA kIY");
    // Qt's text documents use U+2029 between paragraphs, so it has to count as a break just like a
    // line feed.
    QTest::newRow("paragraph separator") << QStringLiteral("か\u2029き") << QStringLiteral("kAA kIY");
}

void TestLyrics::lineBreaksOfTheArea()
{
    QFETCH(QString, areaText);
    QFETCH(QString, phonemes);
    // The text goes through fromAreaText before the conversion, in that order, so the breaks are
    // already in a form the conversion accepts.
    const Conversion c = convertLyric(fromAreaText(areaText));
    QVERIFY(c.ok);
    QCOMPARE(c.phonemes, phonemes);
}

void TestLyrics::headStringOfMode()
{
    // Mode 0 selects phoneme input and mode 1 plain text. The phoneme head is also what the
    // palette previews start with.
    QCOMPARE(headString(0), QStringLiteral("[[inpt PHON]]"));
    QCOMPARE(headString(1), QStringLiteral("[[inpt TEXT]]"));
}

void TestLyrics::kanaKeys_data()
{
    // The enum can be a data column because it is declared as a metatype at the top of the file.
    QTest::addColumn<KanaFamily>("family");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("syllable");
    QTest::newRow("KBB 0") << KanaFamily::KBB << 0 << QStringLiteral("あ");
    QTest::newRow("KBB 5") << KanaFamily::KBB << 5 << QStringLiteral("か");
    QTest::newRow("KBB 46") << KanaFamily::KBB << 46 << QStringLiteral("ゐ");
    // This key's text contains an apostrophe, which the conversion rejects. Its index 47 is in the
    // disabled set of everyEnabledKanaKeyConverts.
    QTest::newRow("KBB 47") << KanaFamily::KBB << 47 << QStringLiteral("う'");
    QTest::newRow("KBB 48") << KanaFamily::KBB << 48 << QStringLiteral("ゑ");
    QTest::newRow("KBB 50") << KanaFamily::KBB << 50 << QStringLiteral("ん");
    QTest::newRow("YBB 15") << KanaFamily::YBB << 15 << QStringLiteral("きゃ");
    QTest::newRow("YBB 59") << KanaFamily::YBB << 59 << QStringLiteral("ぢょ");
    QTest::newRow("YBB 69") << KanaFamily::YBB << 69 << QStringLiteral("てょ");
    // The keys end at 69. An index past the end gives empty text, as the negative index in the
    // last row does.
    QTest::newRow("YBB past the end") << KanaFamily::YBB << 70 << QString();
    QTest::newRow("YBB2 27") << KanaFamily::YBB2 << 27 << QStringLiteral("ふぅ");
    const char16_t* const bi[] = {u"びゃ", u"びぃ", u"びゅ", u"びぇ", u"びょ"};
    const char16_t* const pi[] = {u"ぴゃ", u"ぴぃ", u"ぴゅ", u"ぴぇ", u"ぴょ"};
    // Two neighbouring runs of five keys: 30 to 34 for び and 35 to 39 for ぴ. The plus binds
    // tighter than <<, so the sum is what goes into the row.
    for (int k = 0; k < 5; ++k) {
        QTest::addRow("YBB2 %d", 30 + k) << KanaFamily::YBB2 << 30 + k << QString::fromUtf16(bi[k]);
        QTest::addRow("YBB2 %d", 35 + k) << KanaFamily::YBB2 << 35 + k << QString::fromUtf16(pi[k]);
    }
    QTest::newRow("YBB2 49") << KanaFamily::YBB2 << 49 << QStringLiteral("りょ");
    QTest::newRow("DBB 2") << KanaFamily::DBB << 2 << QStringLiteral("ゔ");
    QTest::newRow("DBB 5") << KanaFamily::DBB << 5 << QStringLiteral("が");
    QTest::newRow("DBB 30") << KanaFamily::DBB << 30 << QStringLiteral("っ");
    QTest::newRow("DBB 31") << KanaFamily::DBB << 31 << QStringLiteral("ー");
    QTest::newRow("DBB 0 has no field") << KanaFamily::DBB << 0 << QString();
    QTest::newRow("negative index") << KanaFamily::KBB << -1 << QString();
}

void TestLyrics::kanaKeys()
{
    QFETCH(KanaFamily, family);
    QFETCH(int, index);
    QFETCH(QString, syllable);
    QCOMPARE(kanaKeySyllable(family, index), syllable);
    // KBB is the one family whose keys do not speak. The rule depends on the family and not on the
    // index, so it is checked again with each row.
    QCOMPARE(kanaKeySpeaks(family), family != KanaFamily::KBB);
}

void TestLyrics::everyEnabledKanaKeyConverts()
{
    // keys is the number of indexes to walk, from 0, and disabled holds those to skip. The four
    // families have 203 keys and 14 are skipped, which leaves 189 to convert.
    struct Family {
        KanaFamily f;
        int keys;
        std::set<int> disabled;
    };
    const Family families[] = {
        {KanaFamily::KBB, 51, {36, 38, 47}},
        {KanaFamily::YBB, 70, {0, 1, 2, 4, 7, 12, 62}},
        {KanaFamily::YBB2, 50, {}},
        {KanaFamily::DBB, 32, {0, 1, 3, 4}},
    };
    for (const Family& fam : families) {
        for (int i = 0; i < fam.keys; ++i) {
            if (fam.disabled.count(i))
                continue;
            const QString syl = kanaKeySyllable(fam.f, i);
            const Conversion c = convertLyric(syl + u',');
            // ゐ and ゑ are written on purpose; the conversion does not know them.
            const bool known = !(fam.f == KanaFamily::KBB && (i == 46 || i == 48));
            // Compares with the expected outcome rather than requiring success, so the test also
            // fails if ゐ or ゑ starts to convert. The loop has no data rows, so the message has to
            // name the key and the family.
            QVERIFY2(c.ok == known, qPrintable(QStringLiteral("key %1 of family %2: %3")
                                                   .arg(i).arg(int(fam.f)).arg(syl)));
        }
    }
}

void TestLyrics::keyListLengths()
{
    QCOMPARE(fieldCount(FiftySoundKeyList, u','), 51);
    // One field more than the 70 keys of this family. kanaKeys_data expects empty text for index
    // 70.
    QCOMPARE(fieldCount(TwoKanaKeyList, u','), 71);
    QCOMPARE(fieldCount(TwoKanaKeyList2, u','), 51);
    QCOMPARE(fieldCount(VoicedKanaKeyList, u','), 32);
    QCOMPARE(fieldCount(VowelCodeList, u','), 16);
    QCOMPARE(fieldCount(ConsonantCodeList, u','), 27);
    QCOMPARE(fieldCount(ModifierList, u','), 11);
    // Separated by "*" because the comma is itself one of the entries.
    QCOMPARE(fieldCount(PunctuationList, u'*'), 12);
    // The palette counts of 16, 27, 11, 12 and 8 are each one above the highest index that
    // paletteKeys_data tries for a family, so those rows reach the last key.
    QCOMPARE(fieldCount(CommandTemplateList, u','), 8);
}

void TestLyrics::paletteKeys_data()
{
    QTest::addColumn<PaletteFamily>("family");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("inserts");
    // A preview is the phoneme head, a "~" and the inserted text, so "k" gives "[[inpt PHON]]~k".
    // An empty column stands for a family without previews, which is why a row of a previewing
    // family must fill it in.
    QTest::addColumn<QString>("preview"); // empty: the family previews nothing
    QTest::newRow("VoBB 0") << PaletteFamily::VoBB << 0 << QStringLiteral("AA") << QStringLiteral("[[inpt PHON]]~AA");
    QTest::newRow("VoBB 15") << PaletteFamily::VoBB << 15 << QStringLiteral("OY") << QStringLiteral("[[inpt PHON]]~OY");
    QTest::newRow("CBB 12") << PaletteFamily::CBB << 12 << QStringLiteral("k") << QStringLiteral("[[inpt PHON]]~k");
    QTest::newRow("CBB 25") << PaletteFamily::CBB << 25 << QStringLiteral("@") << QStringLiteral("[[inpt PHON]]~@");
    // The blank key inserts a real space, and its preview ends in that space. Trimming either
    // string would break this key.
    QTest::newRow("CBB 26 blank key") << PaletteFamily::CBB << 26 << QStringLiteral(" ") << QStringLiteral("[[inpt PHON]]~ ");
    QTest::newRow("MBB 3") << PaletteFamily::MBB << 3 << QStringLiteral("~") << QString();
    QTest::newRow("MBB 8 backslash") << PaletteFamily::MBB << 8 << QStringLiteral("\\") << QString();
    QTest::newRow("MBB 10") << PaletteFamily::MBB << 10 << QStringLiteral("<") << QString();
    QTest::newRow("PBB 0 comma") << PaletteFamily::PBB << 0 << QStringLiteral(",") << QString();
    QTest::newRow("PBB 6 parentheses") << PaletteFamily::PBB << 6 << QStringLiteral("()") << QString();
    QTest::newRow("PBB 7 double quote") << PaletteFamily::PBB << 7 << QStringLiteral("\"") << QString();
    QTest::newRow("PBB 9 pause") << PaletteFamily::PBB << 9 << QStringLiteral("...") << QString();
    // Qt button labels need "&&" to show one ampersand, but the text put into the lyric must have
    // just one.
    QTest::newRow("PBB 11 one ampersand") << PaletteFamily::PBB << 11 << QStringLiteral("&") << QString();
    QTest::newRow("FBB 0") << PaletteFamily::FBB << 0 << QStringLiteral("[[inpt TEXT]]~") << QString();
    QTest::newRow("FBB 4") << PaletteFamily::FBB << 4 << QStringLiteral("[[pbas 1-127]]") << QString();
    QTest::newRow("FBB 5 rate") << PaletteFamily::FBB << 5 << QStringLiteral("[[rate 50-500]]") << QString();
    QTest::newRow("FBB 6 volume") << PaletteFamily::FBB << 6 << QStringLiteral("[[volm 0.00-1.00]]") << QString();
    QTest::newRow("FBB 7") << PaletteFamily::FBB << 7 << QStringLiteral("[[pbas 60;volm 1.0;rate 80]]") << QString();
}

void TestLyrics::paletteKeys()
{
    QFETCH(PaletteFamily, family);
    QFETCH(int, index);
    QFETCH(QString, inserts);
    QFETCH(QString, preview);
    QCOMPARE(paletteInsert(family, index), inserts);
    QCOMPARE(paletteKeyPreviews(family), !preview.isEmpty());
    // The preview text is requested just for families that have previews, so this test sets no
    // expectation for the others.
    if (!preview.isEmpty())
        QCOMPARE(palettePreviewText(family, index), preview);
}

// Runs without an application object, so the functions tested here must not come to depend on one.
QTEST_APPLESS_MAIN(TestLyrics)
#include "tst_lyrics.moc"
