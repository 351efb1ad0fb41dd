// The lyric page as the real window builds it: the controls that stand apart from
// their family, the captions, the focus, and the kana lyric it starts with. The rules
// every row keeps are checked over the whole table in tst_controltable.

#include "windowfixture.h"
#include "window/mw.h"
#include "window/registry.h"
#include "window/tables/controltable.h"

#include <QKeySequence>
#include <QSet>
#include <QtTest>

#include <map>

namespace {

// A short name for the index of a control that belongs to no array.
constexpr qint64 None = NoIndex;

// The palette's families: the tops of their rows; every row's columns are 71 apart from 110.
const std::map<QString, QList<int>>& paletteRows()
{
    // Built on the first call and kept, so the reference handed out stays valid. A family has one
    // top for each of its rows, and a key has to match one exactly.
    static const std::map<QString, QList<int>> rows = {
        {"VoBB", {553, 576}}, {"CBB", {600, 624, 647}}, {"PBB", {670}},
        {"MBB", {694}},       {"FBB", {718}},
    };
    return rows;
}

bool onPaletteGrid(const QString& family, int left, int top)
{
    // Twelve columns fit, from 110 to 110 + 71 * 11 = 891. The lower bound is needed because 39
    // also leaves no remainder. FBB(1) at 182 is 72 from the first column and therefore off the
    // grid. A family without an entry makes at() throw.
    return (left - 110) % 71 == 0 && left >= 110 && left <= 110 + 71 * 11
           && paletteRows().at(family).contains(top);
}

// The kana that the conversion knows, one syllable at a time.
struct KanaTables {
    // Holds marks and the ideographic space as well as kana. A lookup only asks whether the
    // character occurs, so the order is free.
    QString single;   // one-character syllables, hiragana side
    QString singleKt; // their katakana
    // Entries stand back to back without a separator, so each must be exactly two characters long.
    // One odd entry would shift all that follow, and knows() would then reject them.
    QString pairs;    // two-character syllables, hiragana side
    QString pairsKt;
    // Kana that attach to the character before them, in both scripts. The small tsu is left out on
    // purpose of the split below: it is a syllable of its own and stands in single.
    QString small;

    static QString katakana(const QString& h)
    {
        QString k;
        // Katakana lie 0x60 above their hiragana in Unicode: あ is U+3042 and ア is U+30A2. This
        // holds for kana letters only; a punctuation mark would turn into some other character.
        for (QChar c : h)
            k += QChar(c.unicode() + 0x60);
        return k;
    }

    KanaTables()
    {
        const QString kana = QStringLiteral(
            "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ"
            "らりるれろわをんがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽゔっ");
        // The marks are added here and not to the kana string, because that string goes through
        // katakana() on the next line.
        single = QChar(0x3000) + kana + QStringLiteral("ー、。ヵヶゎ？！");
        singleKt = QChar(' ') + katakana(kana);
        pairs = QStringLiteral(
            "きゃきぃきゅきぇきょしゃしぃしゅしぇしょちゃちぃちゅちぇちょにゃにぃにゅにぇにょ"
            "ひゃひぃひゅひぇひょみゃみぃみゅみぇみょりゃりぃりゅりぇりょぎゃぎぃぎゅぎぇぎょ"
            "じゃじぃじゅじぇじょびゃびぃびゅびぇびょぴゃぴぃぴゅぴぇぴょゔぁゔぃゔゅゔぇゔょ"
            "いぃいぇうぁうぃうぅうぇうぉぐぁぐぃぐぅぐぇぐぉくぁくぃくぅくぇくぉすぁすぃすぅ"
            "すぇすぉつぁつぃつぅつぇつぉてゃてぃてゅてぇてょとぁとぃとぅとぇとぉでゃでぃでゅ"
            "でぇでょどぁどぃどぅどぇどぉぢゃぢぃぢゅぢぇぢょふぁふぃふぅふぇふぉふゃふゅふょ");
        // Every character of pairs is a hiragana letter, so the whole string can be shifted at
        // once and keeps its two-character steps.
        pairsKt = katakana(pairs);
        small = QStringLiteral("ぁぃぅぇぉゃぃゅぇょァィゥェォャィュェョ");
    }

    // A syllable as one table entry holds it.
    bool knows(const QString& syllable) const
    {
        // Hiragana and katakana count alike, each against its own list.
        if (syllable.size() == 1)
            return single.contains(syllable) || singleKt.contains(syllable);
        // Neither an empty string nor three characters can be an entry, so two small kana after
        // one character are turned down here.
        if (syllable.size() != 2)
            return false;
        // A match counts only at an even position, where an entry starts. In "きゃきぃ" the text "ゃき"
        // is found at 1, across two entries, and must not pass. The search goes on after such a
        // hit because a proper one may follow.
        for (const QString& s : {pairs, pairsKt})
            for (qsizetype at = s.indexOf(syllable); at >= 0; at = s.indexOf(syllable, at + 1))
                if (at % 2 == 0)
                    return true;
        return false;
    }

    // Every character starts a syllable but a small kana, which joins the one before it.
    QStringList syllables(const QString& text) const
    {
        QStringList out;
        for (QChar c : text) {
            // A small kana at the very start has nothing to join and becomes an entry of its own.
            // "きゃっと" splits into きゃ, っ and と.
            if (small.contains(c) && !out.isEmpty())
                out.last() += c;
            else
                out << QString(c);
        }
        return out;
    }
};

// Whether a control is an object of its array's own class, as the handlers expect.
bool ofArrayClass(const QString& array, Control* c)
{
    // The class is looked up by the array's name, and a failed cast gives null and so false. A
    // name not listed here is false as well, so an array added to the run-time member test needs
    // its line.
    if (array == QLatin1String("ST")) return dynamic_cast<mw::ST*>(c);
    if (array == QLatin1String("VoBB")) return dynamic_cast<mw::VoBB*>(c);
    if (array == QLatin1String("CBB")) return dynamic_cast<mw::CBB*>(c);
    if (array == QLatin1String("MBB")) return dynamic_cast<mw::MBB*>(c);
    if (array == QLatin1String("PBB")) return dynamic_cast<mw::PBB*>(c);
    if (array == QLatin1String("FBB")) return dynamic_cast<mw::FBB*>(c);
    if (array == QLatin1String("BBB")) return dynamic_cast<mw::BBB*>(c);
    if (array == QLatin1String("RBR")) return dynamic_cast<mw::RBR*>(c);
    if (array == QLatin1String("EF")) return dynamic_cast<mw::EF*>(c);
    return false;
}

const ControlRecord* storedRecord(const QString& name, qint64 index)
{
    // Kept for the whole run because the function returns pointers into it; a local table would
    // leave them dangling.
    static const std::vector<ControlRecord> table = controlTable();
    for (const ControlRecord& r : table)
        if (r.name == name && r.index == index)
            return &r;
    return nullptr;
}

} // namespace

class TestLyricPage : public QObject {
    Q_OBJECT

private:
    MW* w = nullptr;
    // Asks the window each time and so works only once initTestCase has set w.
    QWidget* page() const { return w->MainTP()->page(1); }

private slots:
    void initTestCase();

    void rowsOnTheLyricPage();
    void controlsApartFromTheirFamily_data();
    void controlsApartFromTheirFamily();
    void familiesOnTheirGrid();
    void captionsAsStored_data();
    void captionsAsStored();
    void longTitlesAreNotCutOff_data();
    void longTitlesAreNotCutOff();
    void startState();
    void keysLeaveTheFocusInTheLyric();
    void sampleLyricConvertsWhole();
    void runTimeMemberCopiesTheTemplate_data();
    // Its place at the end matters: if a check fails before the new member is deleted, the window
    // keeps that member, and the counts and gaps tested above would no longer hold.
    void runTimeMemberCopiesTheTemplate(); // last: it adds members for a while
};

void TestLyricPage::initTestCase()
{
    w = MW::instance();
    QVERIFY(w);
    if (w->layoutFailure())
        QFAIL(qPrintable(w->layoutFailure()->text()));
    // Focus goes to a widget of the active window, and keysLeaveTheFocusInTheLyric waits for it.
    w->activateWindow();
}

void TestLyricPage::rowsOnTheLyricPage()
{
    for (const ControlRecord& r : lyricPageRecords()) {
        const PropValue* panel = r.prop(QStringLiteral("TabPanelIndex"));
        QVERIFY2(panel && panel->i == 1, qPrintable(r.label()));
        // The page mixes plain controls and array members; this find takes either, with None as
        // the index of a plain one.
        Control* c = find(w->registry(), r.name, r.index);
        QVERIFY2(c, qPrintable(r.label()));
        QCOMPARE(c->widget()->parentWidget(), page());
    }
}

void TestLyricPage::controlsApartFromTheirFamily_data()
{
    QTest::addColumn<SpotRow>("spot");

    struct Row {
        int no;
        const char* name;
        qint64 index;
        const char* kind;
        QRect geo;
        // Null and empty differ: null leaves the text unchecked, while "" demands that the control
        // shows nothing.
        const char* text;
        // 0 means that neither the size nor the weight of the font is set for the check, as for
        // the speaker icons.
        int px;
        bool bold;
        // Event names separated by blanks.
        const char* events;
    };
    const char* area = "GotFocus KeyDown KeyUp";
    const char* speak = "MouseDown MouseUp MouseExit MouseEnter";
    const Row rows[] = {
        // Text areas and the reading-mode switch.
        {34, "PhoneEF", None, "TextArea", {90, 460, 900, 80}, "", 14, true, area},
        {123, "TextEF", None, "TextArea", {90, 66, 900, 80}, nullptr, 14, true, area},
        {342, "EF", 0, "TextArea", {652, 40, 200, 22}, "名称未決定", 12, false,
         "LostFocus Open GotFocus TextChange"},
        {119, "GB", None, "GroupBox", {204, 425, 187, 30}, "", 12, false, ""},
        {120, "RBR", 0, "RadioButton", {301, 433, 30, 20}, "", 12, false, "Action Open"},
        {121, "RBR", 1, "RadioButton", {364, 433, 30, 20}, "", 12, false, "Action Open"},
        // Titles and hints: each stands where its row or area needs it.
        {35, "ST", 0, "Label", {50, 42, 400, 18}, nullptr, 14, false, ""},
        {36, "ST", 1, "Label", {197, 431, 300, 20}, nullptr, 14, false, ""},
        {41, "ST", 3, "Label", {49, 553, 60, 20}, "母音(16)", 12, false, ""},
        {43, "ST", 5, "Label", {44, 694, 50, 22}, "修飾子", 12, false, ""},
        {44, "ST", 6, "Label", {44, 671, 50, 20}, "句読点", 12, false, ""},
        {83, "ST", 7, "Label", {74, 625, 30, 20}, "", 12, false, ""},
        {108, "ST", 8, "Label", {44, 719, 60, 20}, "コマンド [  ]", 12, false, ""},
        {125, "ST", 10, "Label", {50, 428, 150, 24}, "歌詞の音素表現を編集", 14, false, ""},
        {331, "ST", 14, "Label", {313, 303, 50, 22}, "促音", 12, false, ""},
        {343, "ST", 16, "Label", {600, 41, 40, 20}, "曲名", 14, false, ""},
        // First and last of each key family, and the keys off the palette's grid.
        {37, "VoBB", 0, "BevelButton", {110, 553, 70, 23}, "AA: あぁ", 12, false, "Open Action"},
        {59, "VoBB", 15, "BevelButton", {607, 576, 70, 23}, "OY: おぃ", 12, false, "Open Action"},
        {38, "CBB", 0, "BevelButton", {110, 600, 70, 23}, "C: ちぃchin", 12, false, "Action"},
        {84, "CBB", 24, "BevelButton", {819, 647, 70, 23}, "%: 無音", 12, false, "Action"},
        {85, "CBB", 25, "BevelButton", {889, 647, 70, 23}, "@：吸音", 12, false, "Action"},
        {116, "CBB", 26, "BevelButton", {889, 694, 70, 23}, " : \" \"空白", 12, false, "Action"},
        {40, "PBB", 0, "BevelButton", {110, 670, 70, 23}, ", :  読点↓", 12, false, "Action"},
        {93, "PBB", 8, "BevelButton", {677, 670, 70, 23}, "' : 半引用符~", 12, false, "Action"},
        {94, "PBB", 9, "BevelButton", {748, 670, 70, 23}, "...: 休止→", 12, false, "Action"},
        {95, "PBB", 10, "BevelButton", {819, 670, 70, 23}, "-\u3000: 小休止→", 12, false, "Action"},
        {96, "PBB", 11, "BevelButton", {889, 671, 70, 23}, "&&: アンド~", 12, false, "Action"},
        {39, "MBB", 0, "BevelButton", {110, 694, 70, 23}, "1: アクセント", 12, false, "Action"},
        {104, "MBB", 8, "BevelButton", {677, 694, 70, 23}, "¥: 音下げる", 12, false, "Action"},
        {105, "MBB", 9, "BevelButton", {748, 694, 70, 23}, ">: 延ばす", 12, false, "Action"},
        {106, "MBB", 10, "BevelButton", {819, 694, 70, 23}, "<: 縮める", 12, false, "Action"},
        {107, "FBB", 0, "BevelButton", {110, 718, 70, 23}, "T: テキスト", 12, false, "Action"},
        {109, "FBB", 1, "BevelButton", {182, 718, 70, 23}, "P: 音素", 12, false, "Action"},
        {115, "FBB", 7, "BevelButton", {607, 718, 70, 23}, "pbas:音程", 12, false, "Action"},
        {117, "BBB", 0, "BevelButton", {823, 554, 70, 23}, "削除", 12, false, "Action"},
        {118, "BBB", 1, "BevelButton", {823, 578, 70, 23}, "改行", 12, false, "Action"},
        {332, "BBB", 2, "BevelButton", {894, 555, 70, 23}, "全削除", 12, false, "Action"},
        {339, "DBB", 31, "BevelButton", {367, 325, 35, 20}, "ー", 12, false, "Action Open"},
        {122, "BBC", None, "BevelButton", {338, 358, 160, 50}, "↓ 音素へ簡易変換", 18, true, "Action"},
        {124, "BBF", None, "BevelButton", {723, 428, 100, 24}, "Aiffで保存", 14, true, "Action"},
        // Speaker icons, locked to the left and top edges.
        {344, "SpeakCV", 2, "Canvas", {994, 64, 23, 25}, "", 0, false, speak},
        {345, "SpeakCV", 3, "Canvas", {995, 459, 23, 25}, "", 0, false, speak},
    };
    for (const Row& r : rows) {
        SpotRow s(r.no, r.name, r.index, r.geo);
        s.kind = QString::fromLatin1(r.kind);
        // A null text is checked elsewhere (the long hints, the sample lyric).
        if (r.text)
            s.text = QString::fromUtf8(r.text);
        // The weight goes with the size: a row without a size leaves both at what SpotRow starts
        // with.
        if (r.px) {
            s.pixelSize = r.px;
            s.bold = r.bold;
        }
        // Passed on for every row, the empty string included, unlike the text and the font.
        s.events = QString::fromLatin1(r.events);
        QTest::newRow(qPrintable(s.tag())) << s;
    }
}

void TestLyricPage::controlsApartFromTheirFamily()
{
    QFETCH(SpotRow, spot);
    checkSpotRow(w, spot);
    // A failed check in the helper ends the helper but not this function. Without this return the
    // lines below would go on with a control that may not have been found.
    if (QTest::currentTestFailed())
        return;

    Control* c = find(w->registry(), spot.name, spot.index);
    // Only the speaker icons show a picture and keep their distance to the left and top edges.
    const bool locked = spot.name == QLatin1String("SpeakCV");
    // Controls other than the icons must have no picture, so the empty name is compared as well.
    QCOMPARE(pictureOf(c), locked ? QStringLiteral("Speaker2") : QString());
    // A property that was never set reads as false, so an unlocked control passes whether or not
    // it carries one.
    QCOMPARE(c->widget()->property("LockLeft").toBool(), locked);
    QCOMPARE(c->widget()->property("LockTop").toBool(), locked);
}

void TestLyricPage::familiesOnTheirGrid()
{
    // The spot rows above name every key off its family's grid; the rest keep it.
    const QSet<QString> apart = {"CBB(24)", "CBB(25)", "CBB(26)", "PBB(8)", "PBB(9)", "PBB(10)",
                                 "PBB(11)", "MBB(8)",  "MBB(9)",  "MBB(10)", "FBB(1)"};
    // The number of members per family, 74 keys in all. They are numbered from 0 without gaps,
    // which the index check in the loop proves.
    const std::map<QString, int> sizes = {{"VoBB", 16}, {"CBB", 27}, {"PBB", 12}, {"MBB", 11},
                                          {"FBB", 8}};
    for (const auto& [family, count] : sizes) {
        const QList<Control*> members = w->registry().members(family);
        // Has to come before the loop, which reads members[i] up to the count.
        QCOMPARE(members.size(), count);
        for (int i = 0; i < count; ++i) {
            auto* b = dynamic_cast<BevelButton*>(members[i]);
            QVERIFY(b);
            // Also shows that members() hands out the array in index order, which the run-time
            // member test relies on when it takes the last one.
            QCOMPARE(b->index(), qint64(i));
            const QString at = b->label();
            QVERIFY2(!b->caption().isEmpty(), qPrintable(at));
            QCOMPARE(b->font().pixelSize(), 12);
            QVERIFY(!b->font().bold());
            // The keys set apart skip the size and grid checks only; caption and font were checked
            // just before, and controlsApartFromTheirFamily knows their exact places.
            if (apart.contains(at))
                continue;
            QCOMPARE(QSize(b->Width(), b->Height()), QSize(70, 23));
            QVERIFY2(onPaletteGrid(family, b->Left(), b->Top()),
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(at).arg(b->Left()).arg(b->Top())));
        }
    }
    // No two keys of the palette share a place.
    QSet<QPair<int, int>> places;
    for (const auto& [family, count] : sizes)
        for (Control* c : w->registry().members(family)) {
            // One set serves all five families, so a key covering another family's key is found
            // too. Only the top left corner is compared, not the area.
            const QPair<int, int> at{c->Left(), c->Top()};
            QVERIFY2(!places.contains(at), qPrintable(c->label()));
            places.insert(at);
        }

    // The arrays hold what the layout makes and nothing in their gaps.
    for (qint64 i : {2, 9, 15})
        QVERIFY(!w->ST(i));
    // One past the last member: the accessor has to give null there.
    QVERIFY(!w->VoBB(16));
    QVERIFY(!w->BBB(3));
    QVERIFY(!w->RBR(2));
    QVERIFY(!w->EF(1));
    // A missing member gives a null cast, so these lines check presence and class together.
    QVERIFY(dynamic_cast<mw::EF*>(w->EF(0)));
    QVERIFY(dynamic_cast<mw::RBR*>(w->RBR(1)));
    QVERIFY(dynamic_cast<mw::DBB*>(w->DBB(31)));
    QVERIFY(dynamic_cast<mw::ST*>(w->ST(16)));
}

void TestLyricPage::captionsAsStored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("text");
    // Counted by hand from the stored text, it guards the expected literal itself against
    // look-alike characters. In ST(1) the six blanks take 6 bytes and the nine ideographic spaces
    // 27, which an editor may show much alike.
    QTest::addColumn<int>("utf8Bytes");
    QTest::addColumn<QString>("shown"); // what a bevel button draws; empty for a label

    auto row = [](const char* tag, const char* name, qint64 index, const QString& text, int bytes,
                  const char* shown = "") {
        QTest::newRow(tag) << QString::fromLatin1(name) << index << text << bytes << QString::fromUtf8(shown);
    };
    row("ST(0) full-width signs", "ST", 0,
        QStringLiteral("歌詞の日本語入力 ((全角)ひらがな カタカナ、(全角,半角)数字 、。？！)"), 97);
    row("ST(1) six blanks, nine ideographic spaces", "ST", 1,
        QStringLiteral("読み上げモード (") + QString(6, QChar(' ')) + QStringLiteral("音素")
            + QString(9, QChar(0x3000)) + QStringLiteral("アルファベット )"),
        85);
    // The two trailing blanks belong to the caption and are easily lost in editing: 4 bytes of
    // Latin text, 6 of kana and 2 blanks make 12.
    row("VoBB(13) trailing blanks", "VoBB", 13, QStringLiteral("EY: えぃ  "), 12, "EY: えぃ  ");
    row("CBB(0) small kana", "CBB", 0, QStringLiteral("C: ちぃchin"), 13, "C: ちぃchin");
    row("CBB(25) full-width colon", "CBB", 25, QStringLiteral("@：吸音"), 10, "@：吸音");
    row("CBB(26) quotes", "CBB", 26, QStringLiteral(" : \" \"空白"), 12, " : \" \"空白");
    row("PBB(0) two blanks", "PBB", 0, QStringLiteral(", :  読点↓"), 14, ", :  読点↓");
    row("PBB(5) two colons", "PBB", 5, QStringLiteral(":：コロン→"), 16, ":：コロン→");
    row("PBB(7) double quote", "PBB", 7, QStringLiteral("\" : 引用符~"), 14, "\" : 引用符~");
    // In a button's text a doubled ampersand stands for one drawn ampersand, so stored and shown
    // captions differ here.
    row("PBB(11) one ampersand shown", "PBB", 11, QStringLiteral("&&: アンド~"), 14, "&: アンド~");
    row("MBB(5) semicolon", "MBB", 5, QStringLiteral("+; 強める"), 12, "+; 強める");
    // The yen sign is U+00A5, two bytes in UTF-8, and not a backslash: 2 + 2 + 12 = 16.
    row("MBB(8) yen sign", "MBB", 8, QStringLiteral("\u00a5: 音下げる"), 16, "\u00a5: 音下げる");
    row("FBB(3) no blank", "FBB", 3, QStringLiteral("pmod:抑揚"), 11, "pmod:抑揚");
    row("DBB(31) long-vowel mark", "DBB", 31, QString(QChar(0x30fc)), 3, "\u30fc");
}

void TestLyricPage::captionsAsStored()
{
    QFETCH(QString, name);
    QFETCH(qint64, index);
    QFETCH(QString, text);
    QFETCH(int, utf8Bytes);
    QFETCH(QString, shown);

    Control* c = find(w->registry(), name, index);
    QVERIFY(c);
    QCOMPARE(textOf(c), text);
    QCOMPARE(int(textOf(c).toUtf8().size()), utf8Bytes);
    // Labels skip this part, so their empty shown column is never compared.
    if (auto* b = dynamic_cast<BevelButton*>(c)) {
        QCOMPARE(b->shownCaption(), shown);
        // No caption claims a keyboard shortcut.
        QVERIFY(QKeySequence::mnemonic(b->caption()).isEmpty());
    }
}

void TestLyricPage::longTitlesAreNotCutOff_data()
{
    QTest::addColumn<qint64>("index");
    // Wider than their labels in the stand-in font: their last characters still show.
    QTest::newRow("ST(0)") << qint64(0);
    QTest::newRow("ST(1)") << qint64(1);
    QTest::newRow("ST(8)") << qint64(8);
}

void TestLyricPage::longTitlesAreNotCutOff()
{
    QFETCH(qint64, index);
    Label* l = w->ST(index);
    QVERIFY(l);
    // The precondition of the test: if the text fitted its label, the checks below would say
    // nothing about cutting off.
    QVERIFY(QFontMetrics(l->font()).horizontalAdvance(l->text()) > l->width());
    // A fixed 32-bit format makes the pixels readable in the same way whatever the screen's own
    // format is.
    const QImage img = l->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The image is measured in device pixels and the label in logical ones. With a ratio of 2 a
    // label 400 wide gives 800 columns.
    const qreal dpr = img.devicePixelRatio();
    // Looks for a dark pixel in the columns from fromX up to but not including toX, over the full
    // height. The text colour #333333 has a grey value of 51, well under the limit of 128, while a
    // pale background stays above it.
    auto inkIn = [&](int fromX, int toX) {
        for (int x = int(fromX * dpr); x < int(toX * dpr); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) < 0x80)
                    return true;
        return false;
    };
    // The text reaches close to the right edge, and ends before it.
    QVERIFY(inkIn(l->width() - 16, l->width() - 1));
    // Only the last column is looked at. Ink there would mean that a character runs into the edge.
    QVERIFY(!inkIn(l->width() - 1, l->width()));
}

void TestLyricPage::startState()
{
    QVERIFY(w->RBR(0)->value());
    QVERIFY(!w->RBR(1)->value());
    // The three editing keys start out not pressed in.
    for (qint64 i = 0; i < 3; ++i)
        QVERIFY(!w->BBB(i)->value());
    QVERIFY(w->PhoneEF()->text().isEmpty());
    QCOMPARE(w->BBC()->bevel(), 3);
    QCOMPARE(w->BBF()->bevel(), 3);
    QCOMPARE(w->VoBB(0)->bevel(), 0);

    for (TextArea* a : {w->TextEF(), w->PhoneEF()}) {
        // The Tab key check in keysLeaveTheFocusInTheLyric depends on this setting.
        QVERIFY(a->tabChangesFocus());
        QCOMPARE(a->frameShape(), QFrame::NoFrame);
        QCOMPARE(a->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(a->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(a->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(a->palette().color(QPalette::Text), QColor(Qt::black));
        QVERIFY(!a->isReadOnly());
    }
    TextArea* title = w->EF(0);
    QCOMPARE(title->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(title->palette().color(QPalette::Text).name(), QStringLiteral("#333333"));
    // ST(7) is pure black while ST(0) has the dark grey of the song title, so one colour for all
    // labels would fail.
    QCOMPARE(w->ST(7)->palette().color(QPalette::WindowText).name(), QStringLiteral("#000000"));
    QCOMPARE(w->ST(0)->palette().color(QPalette::WindowText).name(), QStringLiteral("#333333"));
}

void TestLyricPage::keysLeaveTheFocusInTheLyric()
{
    TextArea* kana = w->TextEF();
    // The window becomes active some time after it is asked to, so this waits for the focus
    // instead of reading it once.
    QTRY_COMPARE(QApplication::focusWidget(), kana);
    // Kept because the clicks below run the real handlers and may change the text. It is put back
    // before the Tab check, and sampleLyricConvertsWhole later expects the stored lyric in the
    // area.
    const QString lyric = kana->text();

    // No key of the page takes the focus, the kana keyboard's included.
    for (Control* c : w->registry().all())
        if (auto* b = dynamic_cast<BevelButton*>(c); b && b->parentWidget() == page())
            QVERIFY2(b->focusPolicy() == Qt::NoFocus, qPrintable(b->label()));

    // A click on a key, the switch or its frame leaves the typing in the lyric area.
    for (QWidget* target : {static_cast<QWidget*>(w->BBB(2)), static_cast<QWidget*>(w->BBC()),
                            static_cast<QWidget*>(w->RBR(1)), static_cast<QWidget*>(w->RBR(0)),
                            static_cast<QWidget*>(w->GB()), static_cast<QWidget*>(w->ST(1))}) {
        // The click falls near the left edge at half height and is sent as a real mouse event, so
        // the focus policy takes effect.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, target->height() / 2));
        QCOMPARE(QApplication::focusWidget(), kana);
    }
    // The order of the clicks matters: RBR(1) is clicked before RBR(0), so the switch ends as it
    // began.
    QVERIFY(w->RBR(0)->value());

    // Tab moves on instead of typing a tab into the lyric.
    kana->setText(lyric);
    QTest::keyClick(kana, Qt::Key_Tab);
    QCOMPARE(kana->text(), lyric);
    QVERIFY(QApplication::focusWidget() != kana);
    // Gives the focus back so that the next test finds the window as this one did.
    kana->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), kana);
}

void TestLyricPage::sampleLyricConvertsWhole()
{
    const ControlRecord* rec = storedRecord(QStringLiteral("TextEF"), None);
    QVERIFY(rec);
    const QString lyric = rec->prop(QStringLiteral("Text"))->s;
    // The window must still hold what the table stores, so the counts below speak for both.
    QCOMPARE(w->TextEF()->text(), lyric);

    // Its form: 45 kana in 38 notes, each note ended by ",", nothing else.
    QCOMPARE(lyric.size(), 83);
    // A kana takes three bytes in UTF-8 and a comma one: 45 * 3 + 38 = 173. Together with the
    // length this rules out half-width or other foreign characters replacing a kana unnoticed.
    QCOMPARE(lyric.toUtf8().size(), 173);
    QVERIFY(lyric.endsWith(QChar(',')));
    // The last comma is cut off first, as split would otherwise add an empty 39th note.
    const QStringList notes = lyric.chopped(1).split(QChar(','));
    QCOMPARE(notes.size(), 38);
    // One counter for each length from 0 to 3. The round brackets make four zeros; curly ones
    // would make the list 4, 0.
    QList<int> lengths(4, 0);
    int hiragana = 0, katakana = 0, smallKatakana = 0, longMarks = 0;
    const KanaTables tables;
    for (const QString& n : notes) {
        // Also keeps the index of the next line inside the four counters.
        QVERIFY2(n.size() >= 1 && n.size() <= 3, qPrintable(n));
        ++lengths[n.size()];
        for (QChar c : n) {
            // The order of the branches matters. The small katakana lie inside the katakana range
            // and have to be taken out before it is tested. Small hiragana count as hiragana,
            // because that range comes first. The long mark U+30FC lies outside both ranges.
            if (c == QChar(0x30fc)) ++longMarks;
            else if (c >= QChar(0x3041) && c <= QChar(0x3096)) ++hiragana;
            else if (tables.small.contains(c) || c == QChar(0x30c3)) ++smallKatakana;
            else if (c >= QChar(0x30a1) && c <= QChar(0x30f6)) ++katakana;
            else QFAIL(qPrintable(QStringLiteral("not a kana: %1").arg(c)));
        }
    }
    // 32 notes of one kana, 5 of two and 1 of three make 38 notes and 32 + 10 + 3 = 45 kana. The
    // four counts below add up to 45 as well.
    QCOMPARE(lengths, QList<int>({0, 32, 5, 1}));
    QCOMPARE(hiragana, 37);
    QCOMPARE(katakana, 3);
    QCOMPARE(smallKatakana, 2);
    QCOMPARE(longMarks, 3);

    // Every syllable is one the conversion knows, so it gives one field per note and
    // no message.
    int joined = 0;
    for (const QString& n : notes) {
        // Split within a note, so a small kana never joins across a comma.
        for (const QString& s : tables.syllables(n)) {
            QVERIFY2(tables.knows(s), qPrintable(s));
            // The comparison adds 1 for a syllable of two characters and 0 for any other.
            joined += s.size() == 2;
        }
    }
    // The small tsu U+30C3 was counted above as a small katakana, but it is not in tables.small
    // and so begins its own syllable.
    QCOMPARE(joined, 1); // one small katakana joins its katakana, the other stands alone
}

void TestLyricPage::runTimeMemberCopiesTheTemplate_data()
{
    QTest::addColumn<QString>("name");
    // Each name needs a member 0 as its template and a line in ofArrayClass.
    for (const char* name : {"ST", "VoBB", "CBB", "MBB", "PBB", "FBB", "BBB", "RBR", "EF"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestLyricPage::runTimeMemberCopiesTheTemplate()
{
    QFETCH(QString, name);

    const ControlRecord* tmpl = templateRecord(name);
    QVERIFY(tmpl);
    Control* first = w->registry().find(name, 0);
    QVERIFY(first);
    // Taken from the last index and not from the number of members: ST has nothing at 2, 9 and 15,
    // so its count would name an index that may be in use.
    const qint64 next = w->registry().members(name).last()->index() + 1;

    Control* c = w->factory().createMember(*tmpl);
    QVERIFY(c);
    QVERIFY(ofArrayClass(name, c));
    QCOMPARE(c->index(), next);
    QCOMPARE(w->registry().find(name, next), c);
    // The new member lies exactly on top of member 0, since the place is copied as well.
    QCOMPARE(QRect(c->Left(), c->Top(), c->Width(), c->Height()),
             QRect(first->Left(), first->Top(), first->Width(), first->Height()));
    QCOMPARE(textOf(c), textOf(first));
    QCOMPARE(c->widget()->parentWidget(), page());
    // Compared with member 0 instead of simply expected, so the new member has to be connected
    // just as the one made by the layout.
    for (const QString& ev : tmpl->events) {
        Event e;
        QVERIFY(eventFromName(ev, &e));
        QCOMPARE(c->hasHandler(e), first->hasHandler(e));
    }

    // c must not be used after this. Deleting the object also has to take the member out of the
    // registry, which the next line checks; otherwise the registry would hand out a dead pointer.
    delete c->object();
    QVERIFY(!w->registry().find(name, next));
    // A new radio button took the choice: the stored one is the phoneme mode.
    w->RBR(0)->setValue(true);
}

// Supplies the QApplication for the window; the moc file after it is needed because the test class
// is declared in a source file.
QTEST_MAIN(TestLyricPage)
#include "tst_lyricpage.moc"
