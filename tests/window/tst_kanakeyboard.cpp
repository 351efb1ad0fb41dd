// The kana keyboard as the real window builds it: the rules every key keeps, the keys
// worth naming one by one, and what a key of each family writes and speaks.

#include "windowfixture.h"
#include "window/arrays.h"
#include "window/mw.h"
#include "window/registry.h"
#include "window/tables/controltable.h"
#include "singing/speechport.h"

#include <QSet>
#include <QtTest>

#include <optional>

namespace {

// The key families in stored order, with their member counts here (DBB(31), the
// long-vowel mark, comes with the lyric page).
struct Family {
    const char* name;
    // One more than the family's last index here, as members run from 0 without a gap. The counts
    // add up to 51 + 70 + 50 + 31 = 202, the key total that tableRules expects.
    int count;
};
const Family kFamilies[] = {{"KBB", 51}, {"YBB", 70}, {"YBB2", 50}, {"DBB", 31}};

// Keys and titles worth naming: each family's first and last key, the titles, every
// key off its block's grid and every disabled key, as designed.
struct Spot {
    // The control's number in the window's stored order, not its place in the family: KBB(36) is
    // number 162.
    int no;
    const char* name;
    qint64 index;
    // The height has no field, because spotRows_data gives titles and keys alike a height of 20.
    int left, top, width;
    const char* caption;
    bool enabled;
    int pixelSize;
    // True when the key's place differs from what gridPlace works out, even by one pixel, or when
    // gridPlace has no place for it.
    bool offGrid;
};

// The list also holds the exceptions for two whole-keyboard tests: a key that is missing here must
// be enabled and on its grid. Moving or disabling a key in the table therefore needs a row here,
// or a changed one. spotFor stops at the first match, so a second row for the same key would
// escape those two tests.
const Spot kSpots[] = {
    {126, "KBB", 0, 128, 157, 35, "あ", true, 12, false},
    {162, "KBB", 36, 164, 303, 35, "(い)", false, 10, true},
    {163, "KBB", 37, 200, 303, 35, "ゆ", true, 12, true},
    {164, "KBB", 38, 236, 303, 35, "(え)", false, 10, true},
    {166, "KBB", 40, 129, 324, 35, "ら", true, 12, true},
    {167, "KBB", 41, 164, 324, 35, "り", true, 12, true},
    {168, "KBB", 42, 200, 324, 35, "る", true, 12, true},
    {169, "KBB", 43, 236, 324, 35, "れ", true, 12, true},
    {171, "KBB", 45, 129, 345, 35, "わ", true, 12, true},
    {172, "KBB", 46, 164, 346, 35, "ゐ", true, 12, true},
    {173, "KBB", 47, 200, 345, 35, "う'", false, 12, true},
    {174, "KBB", 48, 236, 345, 35, "ゑ", true, 12, true},
    {176, "KBB", 50, 128, 366, 35, "ん", true, 12, false},
    {177, "ST", 11, 67, 157, 40, "五十音", true, 12, false},
    {178, "ST", 12, 544, 156, 30, "拗音：", true, 12, false},
    {179, "YBB", 0, 580, 157, 35, "いぁ", false, 12, false},
    {180, "YBB", 1, 616, 157, 35, "いぃ", false, 12, false},
    {181, "YBB", 2, 652, 157, 35, "いゅ", false, 12, false},
    {183, "YBB", 4, 723, 157, 35, "いょ", false, 12, false},
    {184, "YBB", 5, 580, 177, 35, "うぁ", true, 12, true},
    {186, "YBB", 7, 652, 178, 35, "うぅ", false, 12, false},
    {189, "YBB", 10, 580, 198, 35, "ゔぁ", true, 12, true},
    {191, "YBB", 12, 652, 199, 35, "ゔぅ", false, 12, false},
    {194, "YBB", 15, 580, 219, 35, "きゃ", true, 12, true},
    {199, "YBB", 20, 580, 240, 35, "ぎゃ", true, 12, true},
    {200, "YBB", 21, 616, 242, 35, "ぎぃ", true, 12, true},
    {204, "YBB", 25, 580, 261, 35, "くぁ", true, 12, true},
    {209, "YBB", 30, 580, 282, 35, "ぐぁ", true, 12, true},
    {214, "YBB", 35, 580, 303, 35, "しゃ", true, 12, true},
    {219, "YBB", 40, 580, 324, 35, "じゃ", true, 12, true},
    {224, "YBB", 45, 580, 345, 35, "すぁ", true, 12, true},
    {229, "YBB", 50, 580, 366, 35, "ちゃ", true, 12, true},
    {234, "YBB", 55, 580, 387, 35, "ぢゃ", true, 12, true},
    {238, "YBB", 59, 723, 388, 35, "ぢょ", true, 12, false},
    {239, "YBB", 60, 771, 157, 35, "つぁ", true, 12, true},
    {241, "YBB", 62, 843, 157, 35, "つぅ", false, 12, false},
    {244, "YBB", 65, 771, 177, 35, "てゃ", true, 12, true},
    {248, "YBB", 69, 914, 178, 35, "てょ", true, 12, false},
    {249, "YBB2", 0, 772, 198, 35, "でゃ", true, 12, false},
    {250, "YBB2", 1, 808, 198, 35, "でぃ", true, 12, true},
    {251, "YBB2", 2, 844, 198, 35, "でゅ", true, 12, true},
    {255, "YBB2", 6, 808, 219, 35, "とぃ", true, 12, true},
    {256, "YBB2", 7, 844, 219, 35, "とぅ", true, 12, true},
    {276, "YBB2", 27, 843, 303, 35, "ふぅ", true, 12, false},
    {294, "YBB2", 45, 772, 386, 35, "りゃ", true, 12, true},
    {295, "YBB2", 46, 808, 386, 35, "りぃ", true, 12, true},
    {296, "YBB2", 47, 844, 387, 35, "りゅ", true, 12, true},
    {298, "YBB2", 49, 914, 387, 35, "りょ", true, 12, false},
    {299, "ST", 13, 310, 156, 120, "濁音、半濁音", true, 12, false},
    {300, "DBB", 0, 328, 177, 35, "", false, 12, false},
    {301, "DBB", 1, 364, 178, 35, "", false, 12, true},
    {302, "DBB", 2, 399, 178, 35, "ゔ", true, 12, true},
    {303, "DBB", 3, 435, 177, 35, "", false, 12, false},
    {304, "DBB", 4, 468, 177, 35, "", false, 12, true},
    {308, "DBB", 8, 434, 200, 35, "げ", true, 12, true},
    {319, "DBB", 19, 471, 242, 35, "ど", true, 12, true},
    {330, "DBB", 30, 331, 324, 35, "っ", true, 12, true},
};

// The blocks' grids: five columns, one row per five keys in index order.
struct Grid {
    int columns[5];
    // Index order fills a row from left to right, so five times the number of rows is the number
    // of places in the block.
    std::vector<int> rows;
};
// KBB(36) falls in row 36 / 5 = 7 and column 36 % 5 = 1, which is 163,303. It is stored at
// 164,303, hence its offGrid flag above.
const Grid kFiftySound{{128, 163, 199, 235, 271}, {157, 177, 198, 219, 240, 261, 282, 303, 324, 345, 366}};
const Grid kTwoKanaLeft{{580, 616, 652, 687, 723},
                        {157, 178, 199, 220, 241, 262, 283, 304, 325, 346, 367, 388}};
// Two arrays share this block: YBB(60) to YBB(69) take the first two rows and the fifty YBB2 keys
// the other ten.
const Grid kTwoKanaRight{{772, 807, 843, 879, 914},
                         {157, 178, 198, 219, 240, 261, 282, 303, 324, 345, 366, 387}};
const Grid kVoiced{{328, 363, 399, 435, 470}, {177, 199, 221, 242, 264, 286}};

// Where the grid puts a key; nothing for a key outside every grid (the small tsu).
std::optional<QPoint> gridPlace(const QString& name, qint64 index)
{
    const Grid* g = nullptr;
    qint64 n = index;
    if (name == QLatin1String("KBB")) {
        g = &kFiftySound;
    } else if (name == QLatin1String("YBB") && index < 60) {
        // The left block's twelve rows of five end at YBB(59), and YBB(60) starts the right block.
        g = &kTwoKanaLeft;
    } else if (name == QLatin1String("YBB")) {
        g = &kTwoKanaRight;
        // Counts from the right block's first place: YBB(65) becomes place 5, which is 772,178.
        n = index - 60;
    } else if (name == QLatin1String("YBB2")) {
        g = &kTwoKanaRight;
        // Skips the ten places taken by the end of YBB: YBB2(0) becomes place 10, column 0 of row
        // 2, which is 772,198.
        n = index + 10;
    } else if (name == QLatin1String("DBB")) {
        g = &kVoiced;
    }
    // The null test has to come first, since the row test reads through g. DBB(30) gives row 6 of
    // a block whose rows end at 5, so it gets no place. Indexes are taken to be 0 or more.
    if (!g || n / 5 >= qint64(g->rows.size()))
        return std::nullopt;
    return QPoint(g->columns[n % 5], g->rows[size_t(n / 5)]);
}

bool isKey(const ControlRecord& r)
{
    // Compares the name alone, so DBB(31) of the lyric page would pass as well. The tests here
    // stay clear of it by looping over kanaKeyboardRecords.
    for (const Family& f : kFamilies)
        if (r.name == QLatin1String(f.name))
            return true;
    return false;
}

const Spot* spotFor(const QString& name, qint64 index)
{
    // Null is an ordinary answer here: it means that nothing about the key is out of the common.
    // The pointer leads into a static array and stays valid.
    for (const Spot& s : kSpots)
        if (name == QLatin1String(s.name) && s.index == index)
            return &s;
    return nullptr;
}

bool isMemberOfItsArray(Control* c)
{
    // Needs a control that is not null, so callers check that first. One that has the array's name
    // but was made as another class gives a null cast and so false.
    const QString n = c->name();
    if (n == QLatin1String("KBB")) return dynamic_cast<mw::KBB*>(c);
    if (n == QLatin1String("YBB")) return dynamic_cast<mw::YBB*>(c);
    if (n == QLatin1String("YBB2")) return dynamic_cast<mw::YBB2*>(c);
    if (n == QLatin1String("DBB")) return dynamic_cast<mw::DBB*>(c);
    if (n == QLatin1String("ST")) return dynamic_cast<mw::ST*>(c);
    return false;
}

} // namespace

class TestKanaKeyboard : public QObject {
    Q_OBJECT

private:
    // Set once in initTestCase and shared by the tests, so what one of them changes in the window
    // is still there for the next.
    MW* w = nullptr;

private slots:
    // Qt Test runs this first and skips the tests if it fails, which is why they use w without
    // checking it again.
    void initTestCase();

    void tableRules();
    void everyKeyInTheWindow();
    void spotRows_data();
    void spotRows();
    void keysOffTheGridAreTheNamedOnes();
    void exactlyTheNamedKeysAreDisabled();
    void pressWritesAndSpeaks_data();
    // Slots run in the order of declaration. This one leaves the kana lyric area with the text of
    // the last key pressed.
    void pressWritesAndSpeaks();
};

void TestKanaKeyboard::initTestCase()
{
    w = MW::instance();
    QVERIFY(w);
    // A window can exist although its layout failed, so the pointer alone is not enough. The
    // failure's own text becomes the test message.
    if (w->layoutFailure())
        QFAIL(qPrintable(w->layoutFailure()->text()));
}

void TestKanaKeyboard::tableRules()
{
    const std::vector<ControlRecord> rows = kanaKeyboardRecords();

    // Stored numbers 126 to 330, each once and in order; no other table uses them.
    QCOMPARE(rows.size(), size_t(205));
    // Comparing by position proves order, uniqueness and the absence of gaps at once: row 0 is 126
    // and row 204 is 330.
    for (size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].number, 126 + int(i));
    QSet<int> others;
    for (auto&& table : {scorePageRecords(), lyricPageRecords()})
        for (const ControlRecord& r : table)
            others.insert(r.number);
    for (const ControlRecord& r : rows)
        QVERIFY2(!others.contains(r.number), qPrintable(r.label()));
    // With the two pages' tables the window is complete: 359 controls, 1 to 359.
    const std::vector<ControlRecord> all = controlTable();
    QCOMPARE(all.size(), size_t(359));
    // Holds only if controlTable merges the tables by number instead of joining them end to end,
    // because the keyboard's 126 to 330 lie between lyric page numbers such as 125 and 331.
    for (size_t i = 0; i < all.size(); ++i)
        QCOMPARE(all[i].number, int(i) + 1);

    // Each family's members come in index order from 0; the rest are the three titles.
    QHash<QString, qint64> next;
    int keys = 0;
    QList<qint64> titles;
    for (const ControlRecord& r : rows) {
        if (isKey(r)) {
            QCOMPARE(r.kind, Kind::BevelButton);
            // A family not met yet defaults to 0, so its first member must have index 0. After
            // that a gap, a repeat or a swapped pair fails at the first wrong member.
            QCOMPARE(r.index, next.value(r.name, 0));
            next[r.name] = r.index + 1;
            // The comparison minds the order: Action has to be stored before Open.
            QCOMPARE(r.events, QStringList({"Action", "Open"}));
            ++keys;
        } else {
            QCOMPARE(r.name, QStringLiteral("ST"));
            QCOMPARE(r.kind, Kind::Label);
            QVERIFY(r.events.isEmpty());
            titles << r.index;
        }
    }
    QCOMPARE(keys, 202);
    // The index expected next equals the member count because counting began at 0. A family with
    // no row at all would give 0 and fail.
    for (const Family& f : kFamilies)
        QCOMPARE(next.value(QLatin1String(f.name)), qint64(f.count));
    QCOMPARE(titles, QList<qint64>({11, 12, 13}));

    // Tab order follows the stored order, with two stored departures: 114 to 118 belong
    // to no control, and り carries 50.
    int expected = 99;
    // Titles use up a tab index too, so the expected value moves on with every row: number 126
    // carries 99 and number 140 carries 113.
    for (const ControlRecord& r : rows) {
        // Number 141 is KBB(15). The count restarts at 119 there and reaches 119 + 189 = 308 at
        // number 330.
        if (r.number == 141)
            expected = 119;
        const PropValue* tab = r.prop(QStringLiteral("TabIndex"));
        QVERIFY(tab);
        // The exception replaces the value for this row only. KBB(41) would have had 145, and
        // KBB(42) still gets 146.
        const int want = r.name == QLatin1String("KBB") && r.index == 41 ? 50 : expected;
        QVERIFY2(tab->i == want, qPrintable(QStringLiteral("%1: %2").arg(r.label()).arg(tab->i)));
        ++expected;
    }
}

void TestKanaKeyboard::everyKeyInTheWindow()
{
    for (const ControlRecord& r : kanaKeyboardRecords()) {
        const QString label = r.label();
        Control* c = w->registry().find(r.name, r.index);
        QVERIFY2(c, qPrintable(label));
        QVERIFY2(isMemberOfItsArray(c), qPrintable(label));
        QCOMPARE(c->storedNumber(), r.number);
        QCOMPARE(c->widget()->parentWidget(), w->MainTP()->page(1));
        // The titles have widths of their own (40, 30 and 120), so the key rules below do not fit
        // them; spotRows checks each one.
        if (!isKey(r))
            continue;
        QVERIFY2(c->Width() == 35 && c->Height() == 20, qPrintable(label));
        const QFont f = c->widget()->font();
        // These two captions are three characters long with their brackets and use the smaller
        // font.
        const bool small = r.name == QLatin1String("KBB") && (r.index == 36 || r.index == 38);
        QVERIFY2(f.pixelSize() == (small ? 10 : 12), qPrintable(label));
        QVERIFY2(!f.bold(), qPrintable(label));
        QCOMPARE(c->widget()->focusPolicy(), Qt::NoFocus);

        // A fifty-sound key shows one kana (the や and わ rows' gaps show theirs in a
        // pair of brackets or with a mark), a two-kana key two, a voiced key one or,
        // on the blank keys of its first row, none.
        const QString caption = textOf(c);
        // size() counts UTF-16 units, and a kana is one unit. The three exceptions go by index, as
        // their lengths differ: three for the bracketed pair, two for KBB(47).
        if (r.name == QLatin1String("KBB"))
            QVERIFY2(caption.size() == 1 || r.index == 36 || r.index == 38 || r.index == 47, qPrintable(label));
        else if (r.name == QLatin1String("DBB"))
            QVERIFY2(caption.size() == (c->Enabled() ? 1 : 0), qPrintable(label));
        else
            QVERIFY2(caption.size() == 2, qPrintable(label));
    }
}

void TestKanaKeyboard::spotRows_data()
{
    QTest::addColumn<SpotRow>("spot");
    for (const Spot& s : kSpots) {
        SpotRow row(s.no, s.name, s.index, QRect(s.left, s.top, s.width, 20));
        row.text = QString::fromUtf8(s.caption);
        row.enabled = s.enabled;
        row.pixelSize = s.pixelSize;
        QTest::newRow(qPrintable(row.tag())) << row;
    }
}

void TestKanaKeyboard::spotRows()
{
    QFETCH(SpotRow, spot);
    // A failed check inside the helper returns from the helper only. Nothing after this call
    // depends on its result.
    checkSpotRow(w, spot);
}

void TestKanaKeyboard::keysOffTheGridAreTheNamedOnes()
{
    // Every key stands on its block's grid but the keys named off it, and those are
    // really off it.
    for (const ControlRecord& r : kanaKeyboardRecords()) {
        if (!isKey(r))
            continue;
        Control* c = w->registry().find(r.name, r.index);
        QVERIFY(c);
        const QPoint at(c->Left(), c->Top());
        const std::optional<QPoint> grid = gridPlace(r.name, r.index);
        const Spot* s = spotFor(r.name, r.index);
        // Being listed is not enough: many rows are there as a family's first or last key, or as a
        // disabled one, and stand on the grid.
        const bool named = s && s->offGrid;
        const QString msg = QStringLiteral("%1 at %2,%3").arg(r.label()).arg(at.x()).arg(at.y());
        // The check works both ways, so a stale flag fails too. YBB(5) passes as named because its
        // grid place is 580,178 and it stands at 580,177. The small tsu passes because it has no
        // grid place.
        if (named)
            QVERIFY2(!grid || *grid != at, qPrintable(msg));
        else
            QVERIFY2(grid && *grid == at, qPrintable(msg));
    }
}

void TestKanaKeyboard::exactlyTheNamedKeysAreDisabled()
{
    int disabled = 0;
    for (const ControlRecord& r : kanaKeyboardRecords()) {
        Control* c = w->registry().find(r.name, r.index);
        QVERIFY(c);
        const Spot* s = spotFor(r.name, r.index);
        // A control without a row in kSpots is expected to be enabled; the titles are listed and
        // enabled.
        const bool want = !s || s->enabled;
        QVERIFY2(c->Enabled() == want, qPrintable(r.label()));
        disabled += want ? 0 : 1;
        // A key that cannot be pressed shows its caption greyed, not in the stored black.
        const QPalette pal = c->widget()->palette();
        // A palette keeps separate colours for enabled and disabled widgets, so the group that the
        // key is drawn with has to be asked for.
        const QPalette::ColorGroup group = want ? QPalette::Active : QPalette::Disabled;
        if (isKey(r))
            QVERIFY2((pal.color(group, QPalette::ButtonText) == QColor(Qt::black)) == want,
                     qPrintable(r.label()));
    }
    // Three KBB keys, seven YBB keys and four DBB keys.
    QCOMPARE(disabled, 14);
}

void TestKanaKeyboard::pressWritesAndSpeaks_data()
{
    QTest::addColumn<QString>("name");
    // QFETCH needs the very type of the column, so the test fetches a qint64 and not an int.
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("spoken"); // empty: nothing is spoken

    auto row = [](const char* tag, const char* name, qint64 index, const char* written, const char* spoken) {
        QTest::newRow(tag) << QString::fromLatin1(name) << index << QString::fromUtf8(written)
                           << QString::fromUtf8(spoken);
    };
    // The KBB rows expect no speech, while the two-kana and voiced rows do.
    row("fifty-sound key, silent", "KBB", 5, "か,", "");
    row("fifty-sound ん", "KBB", 50, "ん,", "");
    row("two-kana key", "YBB", 15, "きゃ,", "きゃ");
    row("two-kana ぢょ", "YBB", 59, "ぢょ,", "ぢょ");
    row("second two-kana array reads its own list", "YBB2", 0, "でゃ,", "でゃ");
    row("two-kana ふぅ", "YBB2", 27, "ふぅ,", "ふぅ");
    row("second two-kana block, び row", "YBB2", 30, "びゃ,", "びゃ");
    row("second two-kana block, ぴ row", "YBB2", 35, "ぴゃ,", "ぴゃ");
    row("voiced ゔ", "DBB", 2, "ゔ,", "ゔ");
    row("voiced key", "DBB", 5, "が,", "が");
    row("small tsu", "DBB", 30, "っ,", "っ");
}

void TestKanaKeyboard::pressWritesAndSpeaks()
{
    QFETCH(QString, name);
    QFETCH(qint64, index);
    QFETCH(QString, written);
    QFETCH(QString, spoken);

    Control* key = w->registry().find(name, index);
    QVERIFY(key);
    QVERIFY(key->hasHandler(Event::Action));
    TextArea* lyric = w->TextEF();
    QVERIFY2(lyric, "the keys write into the kana lyric area");

    RecordingScripts scripts;
    setScriptPort(&scripts);
    // Starting from an empty area makes the text afterwards exactly what this one key wrote.
    lyric->setText(QString());
    EventArgs args;
    // Runs the Action handler directly, without a mouse click.
    key->fire(Event::Action, args);
    // The port points at a local object, so it is taken back before the comparisons: a failing one
    // returns at once and would leave a dangling pointer behind.
    setScriptPort(nullptr);

    QCOMPARE(lyric->text(), written);
    if (spoken.isEmpty()) {
        QVERIFY(scripts.calls.isEmpty());
    } else {
        // Checked before calls[0] is read, since a failure here returns and keeps the index in
        // range.
        QCOMPARE(scripts.calls.size(), 1);
        QVERIFY(scripts.calls[0].file.endsWith(QLatin1String("/Say2.scpt")));
        // The syllable is spoken without the comma that ends it in the lyric.
        QCOMPARE(scripts.calls[0].params, QVariantList({spoken, QStringLiteral("Kyoko")}));
    }
}

// Provides the QApplication that the window's widgets need, then runs the slots.
QTEST_MAIN(TestKanaKeyboard)
#include "tst_kanakeyboard.moc"
