// The note cell: starting values, placement on the grid, deletion, painting, its
// context menu and the words window.

#include "../windowfixture.h"
#include "window/mw.h"
#include "score/notecodes.h"
#include "score/phonfile.h"
#include "window/notecv.h"
#include "score/ticks.h"
#include "window/dialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QDeadlineTimer>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextItem>
#include <QTimer>

#include <functional>

using CellChange = std::function<void(QList<NoteCV*>&)>;
// Lets a test table hold a function in a column, so that a row can be an action on the cells
// rather than plain values.
Q_DECLARE_METATYPE(CellChange)

namespace {

// Every note event sent to the players, as {player, note, velocity}; velocity 0 ends a note. The
// list is handed over once in initTestCase(), so the tests must empty this same list and not put
// another in its place.
QList<NoteEvent> gNotes;

// Records the texts a painter draws, with their baseline point, colour and size.
class TextRecorder : public QPaintEngine {
public:
    struct Item {
        QString text;
        QPointF at;
        QColor color;
        int pixelSize;
    };
    QList<Item> items;
    // The last pen the painter reported. A text item comes without its colour, so drawTextItem()
    // takes it from here.
    QPen pen;

    // Claiming all features keeps QPainter from emulating parts of the drawing, so texts arrive as
    // texts at the points the cell asked for.
    TextRecorder() : QPaintEngine(AllFeatures) {}
    // QPainter refuses to start on a device whose engine returns false here.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // The painter reports only what has changed. Two texts drawn with one pen bring a single pen
    // update, which is why the pen is kept between calls.
    void updateState(const QPaintEngineState& s) override
    {
        if (s.state() & DirtyPen)
            pen = s.pen();
    }
    // Pure virtual in QPaintEngine, so it has to exist. Pictures are left out of the record, and
    // the glyph is tested by its name instead.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& ti) override
    {
        items.append({ti.text(), p, pen.color(), ti.font().pixelSize()});
    }
    Type type() const override { return User; }
};

// A paint device without pixels: a QPainter opened on it sends its drawing to the recorder, whose
// items stay readable after the painter has ended.
class TextDevice : public QPaintDevice {
public:
    // Mutable because paintEngine() is const but has to return a pointer through which the painter
    // changes the engine.
    mutable TextRecorder engine;
    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    // Describes a surface of 30 by 70 pixels at 96 dots per inch. The millimetres agree with that
    // roughly: 30 / 96 * 25.4 is 7.9 and 70 / 96 * 25.4 is 18.5.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 30;
        case PdmHeight: return 70;
        case PdmWidthMM: return 8;
        case PdmHeightMM: return 18;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        // 32 bits give more colours than an int can count, so the largest int stands for them.
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio: return 1;
        // Qt divides this value by the same scale to get the fractional ratio, so it comes out as
        // 1, in step with the whole ratio above.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }
};

MW* window()
{
    return MW::instance();
}

// A new cell as the makers get one: from the template, Open run, not yet shown.
NoteCV* makeCell()
{
    return window()->NewICV();
}

// Puts the cell at the place directly, with no release, so neither grid nor pitch is worked out. A
// test that needs the pitch of the row clicks the cell or calls Event_MouseUp() first.
NoteCV* noteAt(int left, int top)
{
    NoteCV* c = makeCell();
    c->SetLeft(left);
    c->SetTop(top);
    c->SetVisible(true);
    return c;
}

// A deferred delete waits for the event loop, which a running test function does not return to.
// Sending these events by hand, for all objects, makes closed cells really go, so that a QPointer
// to them turns null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts up to the first index without a cell. That is the whole number only because indices run
// from 1 without gaps; the template at index 0 is not counted.
qint64 cellCount()
{
    qint64 n = 0;
    while (window()->ICV(n + 1))
        ++n;
    return n;
}

// The menu as text: top-level items, a submenu as "title[item|item]", separators "-".
QStringList menuTexts(QMenu* m)
{
    QStringList out;
    for (QAction* a : m->actions()) {
        // Tested first, since a separator is an action too and would otherwise be listed by its
        // text.
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (a->menu())
            out << a->text() + '[' + menuTexts(a->menu()).join('|') + ']';
        else
            out << a->text();
    }
    return out;
}

// The marked items of the menu and its submenus in one flat list, in menu order and without the
// submenu titles: a menu with a mark in each of three submenus gives three texts.
QStringList checkedTexts(QMenu* m)
{
    QStringList out;
    for (QAction* a : m->actions()) {
        if (a->menu())
            out << checkedTexts(a->menu());
        else if (a->isChecked())
            out << a->text();
    }
    return out;
}

// Counts the times a cell's place is painted: the staff draws its cells.
struct PaintCounter : QObject {
    // The filter sits on the canvas and not on the cell, because the canvas gets the paint events.
    // The cell must outlive the counter, as each event asks it for its place.
    explicit PaintCounter(NoteCV* c) : cell(c) { c->canvas()->installEventFilter(this); }
    NoteCV* cell;
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Worked out anew for each event, so the count stays right when the cell moves.
        const QRect place(cell->mapTo(cell->canvas(), QPoint(0, 0)), cell->size());
        // The type is checked before the cast, which is valid for paint events only. A repaint
        // elsewhere on the staff does not count.
        if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->region().intersects(place))
            ++count;
        // Lets the event go on to the canvas, which still has to paint.
        return false;
    }
};

// Chooses a menu item without a menu: the action is made from the text alone, so the handler can
// tell it only by that text. A failed comparison here ends this helper, not the test that called
// it.
void choose(NoteCV* c, const QString& text)
{
    QAction item(text);
    QCOMPARE(c->Event_ContextualMenuAction(&item), false);
}

} // namespace

// The tests share one window, one tick counter and one note list, so init() and cleanup() bring
// these back to a known state around each row. A slot ending in _data fills the table, and its
// namesake then runs once for each row.
class TstNoteCell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newCellHasOpenDefaults();
    void placement_data();
    void placement();
    void dragFollowsPointerAndSnaps();
    void steppingOff_data();
    void steppingOff();
    void secondPress_data();
    void secondPress();
    void closingInOwnHandler();
    void contextualPressDeletesWithoutMenu();
    void backspaceDeletes();
    void paint_data();
    void paint();
    void screenShowsTheCellsAsTheyAre_data();
    void screenShowsTheCellsAsTheyAre();
    void boundsMessageOverTheSong_data();
    void boundsMessageOverTheSong();
    void namesFollowTheIndex_data();
    void namesFollowTheIndex();
    // The trailing underscore keeps this slot from hiding the helper menuTexts(), which its body
    // calls.
    void menuTexts_();
    void menuMarks_data();
    void menuMarks();
    void menuAction_data();
    void menuAction();
    void menuSequenceOnRest();
    void wordsWindowOpensNextToCell();
    void wordsWindowWritesBack();
    void wordsWindowFollowsTheCell();
};

// Runs once before the tests; if a check fails here, Qt Test runs none of them, so a window
// lacking a control is reported once and not by each test.
void TstNoteCell::initTestCase()
{
    MW* w = window();
    QVERIFY(w);
    // The cells start from the template; a click sounds on the note players.
    QVERIFY(need<NoteCV>(w, "ICV", 0));
    QVERIFY(need<NotePlayer>(w, "NP", 0));
    QVERIFY(need<NotePlayer>(w, "NP", 1));
    // From here on time moves only by ticks::advance(), which makes the gaps between presses
    // exact.
    ticks::hold();
    recordNotesInto(gNotes);
}

// Runs before every row of a table, not just once for each test function.
void TstNoteCell::init()
{
    gNotes.clear();
    // Far from any press of an earlier test.
    ticks::advance(1000);
}

// Also runs after a failed test, so it cannot count on how far that test came.
void TstNoteCell::cleanup()
{
    // Closing takes the cell out of the array at once and moves the others up, so the next one to
    // close is again at index 1. The loop ends when only the template is left.
    while (NoteCV* c = window()->ICV(1))
        c->Close();
    flushDeletes();
    // Asks for an existing window only, so that no words window is made for tests that never
    // opened one.
    if (WordsWindow* ww = WordsWindow::existing())
        ww->hide();
    // Both traces of a selection are dropped, the pointer and the index, or the next test would
    // start with a cell chosen.
    window()->selectedCell = nullptr;
    window()->selectNNum = 0;
    if (ScrollBar* bar = window()->MSB())
        bar->setValue(0);
}

void TstNoteCell::newCellHasOpenDefaults()
{
    // Counted first so that the test holds whatever number of cells is there: the new one must be
    // appended, at the old count plus one.
    const qint64 before = cellCount();
    NoteCV* c = makeCell();
    QCOMPARE(cellCount(), before + 1);
    // The array and the cell's own index have to agree in both directions.
    QCOMPARE(window()->ICV(c->index()), c);
    QCOMPARE(c->index(), before + 1);
    QVERIFY(!c->Visible());
    QCOMPARE(c->Left(), 120);
    QCOMPARE(c->Top(), 117);
    QCOMPARE(c->noteNo, 60);
    QCOMPARE(c->ve, "4");
    QCOMPARE(c->dr, "3");
    // The starting label is not the one a placement writes. Placed on the C4 row with the same
    // velocity 4 and duration 3, the cell gets "C443": pitch name, velocity, duration.
    QCOMPARE(c->note, "C434");
    QCOMPARE(c->sib, 0);
    QCOMPARE(c->sf, 0);
    QCOMPARE(c->words, "lAA");
    QCOMPARE(c->position, false);
    QCOMPARE(c->nline, 0);
    QCOMPARE(c->ks, 0);
    QVERIFY(c->backdropName().isEmpty());
}

// Each row drops a cell at a free place. Notes snap to columns 16 apart and rows 6 apart, from 66
// for A6 down to 264 for C2, which makes 34 rows for the 34 white keys between them. Rests know
// two rows only, 160 and 232.
void TstNoteCell::placement_data()
{
    QTest::addColumn<QString>("ve");
    QTest::addColumn<qint64>("sib");
    QTest::addColumn<QString>("dr");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QPoint>("placed");
    QTest::addColumn<bool>("position");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<qint64>("nline");
    QTest::addColumn<qint64>("noteNo");
    QTest::addColumn<QString>("note");

    // Rests keep glyph, position, pitch and label: those columns hold the cell's old values.
    QTest::newRow("snap down") << "4" << qint64(0) << "3" << QPoint(133, 100) << QPoint(128, 102)
                               << true << "n4" << qint64(83) << qint64(83) << "B543";
    // Column 128 ends halfway to 144: 133 goes back to 128, while 137 is past 136 and goes on to
    // 144.
    QTest::newRow("snap right") << "4" << qint64(0) << "3" << QPoint(137, 100) << QPoint(144, 102)
                                << true << "n4" << qint64(83) << qint64(83) << "B543";
    // 40 lies above the top row and is held at 66. Duration code 5 shows as glyph "n8", so code
    // and glyph name are not the same figure.
    QTest::newRow("above the staff") << "4" << qint64(0) << "5" << QPoint(128, 40) << QPoint(128, 66)
                                     << true << "n8" << qint64(93) << qint64(93) << "A645";
    // 290 lies under the lowest row and is held at 264.
    QTest::newRow("below the staff") << "4" << qint64(0) << "0" << QPoint(128, 290) << QPoint(128, 264)
                                     << false << "u0" << qint64(36) << qint64(36) << "C240";
    // This row and the next hold the border: position is true and the glyph starts with "n" down
    // to 180, and from 186 on it is false with "u".
    QTest::newRow("C4 last upper row") << "4" << qint64(0) << "3" << QPoint(128, 180) << QPoint(128, 180)
                                       << true << "n4" << qint64(60) << qint64(60) << "C443";
    QTest::newRow("B3 first lower row") << "4" << qint64(0) << "3" << QPoint(128, 186) << QPoint(128, 186)
                                        << false << "u4" << qint64(59) << qint64(59) << "B343";
    // nline keeps the pitch of the row, 60, while noteNo adds the accidental: 60 + 1 = 61. The
    // name carries the sign before velocity and duration.
    QTest::newRow("sharp") << "4" << qint64(1) << "3" << QPoint(128, 180) << QPoint(128, 180)
                           << true << "n4" << qint64(60) << qint64(61) << "C4#43";
    // 60 - 1 = 59 is labelled as the white key B3, not as a flattened C.
    QTest::newRow("flat") << "4" << qint64(2) << "3" << QPoint(128, 180) << QPoint(128, 180)
                          << true << "n4" << qint64(60) << qint64(59) << "B343";
    // 62 - 1 = 61 is a black key and takes its name from the accidental: D4b here, where the sharp
    // on C4 gave C4# for the same number.
    QTest::newRow("flat spelled flat") << "5" << qint64(2) << "2" << QPoint(128, 174) << QPoint(128, 174)
                                       << true << "n3" << qint64(62) << qint64(61) << "D4b52";
    // An unknown duration code leaves the cell without a picture, yet pitch and label are still
    // worked out.
    QTest::newRow("no glyph for code 9") << "4" << qint64(0) << "9" << QPoint(128, 180) << QPoint(128, 180)
                                         << true << "" << qint64(60) << qint64(60) << "C449";
    // Only velocity "0" makes a rest; 9 lies beyond the menu's 0 to 7 and still counts as a note.
    QTest::newRow("velocity 9 is a note") << "9" << qint64(0) << "3" << QPoint(128, 180) << QPoint(128, 180)
                                          << true << "n4" << qint64(60) << qint64(60) << "C493";
    // Any release above 192 brings a rest to 160, even from 186, which is nearer to 192 than to
    // 160.
    QTest::newRow("rest above 192") << "0" << qint64(0) << "3" << QPoint(128, 186) << QPoint(128, 160)
                                    << false << "r4" << qint64(0) << qint64(60) << "C434";
    QTest::newRow("rest from 192") << "0" << qint64(0) << "3" << QPoint(128, 192) << QPoint(128, 232)
                                   << false << "r4" << qint64(0) << qint64(60) << "C434";
    // 212 and 284 are the rows where the menu's rest item leaves a cell. A later release brings
    // both to 232. The left edge 120 lies just halfway between 112 and 128 and goes right.
    QTest::newRow("rest from menu row 212") << "0" << qint64(0) << "3" << QPoint(120, 212) << QPoint(128, 232)
                                            << false << "r4" << qint64(0) << qint64(60) << "C434";
    QTest::newRow("rest from menu row 284") << "0" << qint64(0) << "3" << QPoint(120, 284) << QPoint(128, 232)
                                            << false << "r4" << qint64(0) << qint64(60) << "C434";
}

void TstNoteCell::placement()
{
    QFETCH(QString, ve);
    QFETCH(qint64, sib);
    QFETCH(QString, dr);
    QFETCH(QPoint, release);
    QFETCH(QPoint, placed);
    QFETCH(bool, position);
    QFETCH(QString, glyph);
    QFETCH(qint64, nline);
    QFETCH(qint64, noteNo);
    QFETCH(QString, note);

    NoteCV* c = noteAt(release.x(), release.y());
    c->ve = ve;
    c->sib = sib;
    c->dr = dr;
    // A release gives a rest no new glyph, so the one expected afterwards has to be there before.
    if (ve == "0")
        c->setBackdrop(QStringLiteral("r4"));
    // The release works from where the cell stands, not from the pointer's point, so 0, 0 serves
    // for every row.
    c->Event_MouseUp(0, 0);
    QCOMPARE(QPoint(c->Left(), c->Top()), placed);
    QCOMPARE(c->position, position);
    QCOMPARE(c->backdropName(), glyph);
    QCOMPARE(c->nline, nline);
    QCOMPARE(c->noteNo, noteNo);
    QCOMPARE(c->note, note);
    // sib is the menu's code and sf the step in semitones: 1 gives +1, 2 gives -1, 0 gives 0.
    // Rests are left out, as a release does not rebuild their pitch.
    if (ve != "0")
        QCOMPARE(c->sf, sib == 1 ? 1 : sib == 2 ? -1 : 0);
}

// The press only records the grab point and selects the cell, the move follows the pointer freely,
// and the grid comes into play at the release.
void TstNoteCell::dragFollowsPointerAndSnaps()
{
    NoteCV* c = noteAt(120, 117);
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(c->mX, 5);
    QCOMPARE(c->mY, 5);
    QCOMPARE(window()->selectNNum, c->index());
    QCOMPARE(window()->selectedCell.data(), c);
    // The grab point stays under the pointer: the cell moves by the pointer's move.
    QMouseEvent move(QEvent::MouseMove, QPointF(18, 45), c->mapToGlobal(QPointF(18, 45)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(c, &move);
    // 120 + (18 - 5) = 133 and 117 + (45 - 5) = 157, both off the grid.
    QCOMPARE(QPoint(c->Left(), c->Top()), QPoint(133, 157));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QPoint(c->Left(), c->Top()), QPoint(128, 156));
    // Row 156 is (180 - 156) / 6 = 4 white keys above C4, which is G4, number 67.
    QCOMPARE(c->nline, 67);
    QCOMPARE(c->note, "G443");
}

// A note dropped on a taken place goes down a row at a time until it is free, but a low one jumps
// to F4 at 162. Each row lists the cells made first, then the drop and the row where it must end.
void TstNoteCell::steppingOff_data()
{
    QTest::addColumn<QList<QPoint>>("others");
    QTest::addColumn<QPoint>("drop");
    QTest::addColumn<bool>("rest");
    QTest::addColumn<int>("top");

    // The same height in the next column does not count as taken.
    QTest::newRow("free place") << QList<QPoint>{{144, 120}} << QPoint(128, 120) << false << 120;
    QTest::newRow("one row down") << QList<QPoint>{{128, 120}} << QPoint(128, 120) << false << 126;
    // Dropped at 120, the note steps to 126 and has to find that taken as well. The cell at 126
    // has the lower index here, so one pass in index order would already be past it. With the next
    // row, which lists the cells the other way round, the result must not depend on the order of
    // the search.
    QTest::newRow("two taken") << QList<QPoint>{{128, 126}, {128, 120}} << QPoint(128, 120) << false << 132;
    QTest::newRow("later cell met first") << QList<QPoint>{{128, 120}, {128, 126}} << QPoint(128, 120) << false << 132;
    // Row 162 is three white keys above C4, thus F4.
    QTest::newRow("low note lifted to F4") << QList<QPoint>{{128, 240}} << QPoint(128, 240) << false << 162;
    QTest::newRow("F4 taken too: stays over it")
        << QList<QPoint>{{128, 240}, {128, 162}} << QPoint(128, 240) << false << 162;
    // Reached by an ordinary step from 156, row 162 is an end too: the note rests there over the
    // other cell and goes no further down.
    QTest::newRow("from 156 onto taken F4") << QList<QPoint>{{128, 156}, {128, 162}} << QPoint(128, 156) << false << 162;
    // Rests share two rows, so a rest may lie on another cell and does not step aside.
    QTest::newRow("rest stays on a taken place") << QList<QPoint>{{128, 160}} << QPoint(128, 160) << true << 160;
}

void TstNoteCell::steppingOff()
{
    QFETCH(QList<QPoint>, others);
    QFETCH(QPoint, drop);
    QFETCH(bool, rest);
    QFETCH(int, top);

    // Made first, so they hold the indices from 1 on and the dropped cell has the last one.
    for (const QPoint& p : others)
        noteAt(p.x(), p.y());
    NoteCV* c = noteAt(drop.x(), drop.y());
    if (rest)
        c->ve = QStringLiteral("0");
    c->Event_MouseUp(0, 0);
    QCOMPARE(c->Left(), drop.x());
    QCOMPARE(c->Top(), top);
    // The pitch has to be that of the row where the note ended, not of the row where it was
    // dropped.
    if (!rest)
        QCOMPARE(c->nline, notecodes::StaffRowPitch(top));
    // The others stay where they were.
    for (int i = 0; i < others.size(); ++i)
        QCOMPARE(QPoint(window()->ICV(i + 1)->Left(), window()->ICV(i + 1)->Top()), others[i]);
}

// The limit is strict: fewer than 30 ticks between two presses delete the cell, 30 do not. The
// contextual button follows the same limit, and a late press with it leaves the cell for the menu.
void TstNoteCell::secondPress_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("contextual");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("29 ticks") << 29 << false << true;
    QTest::newRow("30 ticks") << 30 << false << false;
    QTest::newRow("contextual after 10 ticks") << 10 << true << true;
    QTest::newRow("contextual after 30 ticks") << 30 << true << false;
}

// The first press cannot pair with one of an earlier test, as init() has moved the counter on by
// 1000 ticks.
void TstNoteCell::secondPress()
{
    QFETCH(int, gap);
    QFETCH(bool, contextual);
    QFETCH(bool, deleted);

    NoteCV* c = noteAt(128, 120);
    QVERIFY(c->Event_MouseDown(3, 4));
    const qint64 first = c->doubleCT;
    ticks::advance(gap);
    // Cleared so that it shows whether the second press writes the selection again.
    window()->selectNNum = 0;
    const bool taken = c->Event_MouseDown(7, 8, contextual);
    // The cell can still be asked after its deletion, because Close() hides it and takes it out of
    // the array while the object lives until the deferred delete is handled.
    QCOMPARE(c->isClosing(), deleted);
    QCOMPARE(window()->ICV(1) == c, !deleted);
    if (deleted || contextual) {
        QVERIFY(!taken);
        // Nothing recorded by a press that deletes or opens the menu.
        QCOMPARE(c->doubleCT, first);
        QCOMPARE(c->mX, 3);
        QCOMPARE(window()->selectNNum, 0);
    } else {
        QVERIFY(taken);
        QCOMPARE(c->doubleCT, first + gap);
        QCOMPARE(c->mX, 7);
        QCOMPARE(window()->selectNNum, 1);
    }
}

void TstNoteCell::closingInOwnHandler()
{
    NoteCV* a = noteAt(128, 120);
    // A QPointer, as the end of the test asks whether the object is really gone; the neighbours on
    // both sides show how the gap closes.
    QPointer<NoteCV> b = noteAt(144, 120);
    NoteCV* c = noteAt(160, 120);
    QCOMPARE(b->index(), 2);

    // A real double click on the middle cell; the first click places it (F5, 77).
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(b->noteNo, 77);
    b->fire(Event::MouseEnter); // the pointer rests on it: its note sounds
    QVERIFY(gNotes.contains(NoteEvent{0, 77, 100}));
    ticks::advance(10);
    // Only the press is sent here. The release follows further down, so that the state between the
    // two can be checked.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    // Out of the array at once, the gap closed; hidden, alive until the event is over.
    QVERIFY(b);
    QVERIFY(!b->Visible());
    QCOMPARE(window()->ICV(1), a);
    QCOMPARE(window()->ICV(2), c);
    QCOMPARE(c->index(), 2);
    QVERIFY(!window()->ICV(3));
    // Its audition note is ended on NP(0).
    QVERIFY(gNotes.contains(NoteEvent{0, 77, 0}));
    // The release of that press neither moves nor places it.
    b->note = QStringLiteral("kept");
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(b->note, "kept");
    // No menu can be built on it any more.
    QMenu menu;
    QVERIFY(!b->Event_ConstructContextualMenu(&menu, 0, 0));
    QVERIFY(menu.isEmpty());
    flushDeletes();
    QVERIFY(!b);
    QVERIFY(window()->selectedCell.isNull());
}

// A double click whose second press uses the right button must delete the cell, and the menu
// request that follows must not open a menu on a cell about to go.
void TstNoteCell::contextualPressDeletesWithoutMenu()
{
    QPointer<NoteCV> c = noteAt(128, 120);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 5));
    ticks::advance(10);
    // The right press comes first, then the menu request, as the platform sends them.
    bool menuShown = false;
    QTimer::singleShot(0, this, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuShown = true;
            // An open menu runs its own event loop and would hold the test for good. The timer
            // fires inside that loop, notes the menu and closes it.
            popup->close();
        }
    });
    QTest::mousePress(c, Qt::RightButton, {}, QPoint(5, 5));
    QVERIFY(c->isClosing());
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), c->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(c, &ev);
    // Gives the timer its turn. The wait also handles deferred deletes, so from here on the cell
    // may be gone and is not touched.
    QTest::qWait(10);
    QVERIFY(!menuShown);
    QVERIFY(!window()->ICV(1));
    flushDeletes();
    QVERIFY(!c);
}

void TstNoteCell::backspaceDeletes()
{
    NoteCV* a = noteAt(128, 120);
    QPointer<NoteCV> b = noteAt(144, 120);
    // Any other key is not taken and leaves the cell in place.
    QVERIFY(!b->Event_KeyDown(QStringLiteral("a")));
    QCOMPARE(b->cursor().shape(), Qt::OpenHandCursor);
    QVERIFY(!b->isClosing());
    // Sends the press and the release, so the release reaches a cell that is already closing.
    QTest::keyClick(b, Qt::Key_Backspace);
    QVERIFY(b->isClosing());
    QCOMPARE(window()->ICV(1), a);
    QVERIFY(!window()->ICV(2));
    flushDeletes();
    QVERIFY(!b);
}

// The accidental stands at 0,28 and the digit at 17,48 throughout; position decides only where the
// syllable goes, at 65 for true and at 15 for false.
void TstNoteCell::paint_data()
{
    QTest::addColumn<qint64>("sib");
    QTest::addColumn<QString>("ve");
    QTest::addColumn<bool>("position");
    // text@x,y:colour, in drawing order
    QTest::addColumn<QStringList>("drawn");
    // No accidental is still drawn as a text of two blanks, so it appears in the list.
    QTest::newRow("upper note, no accidental")
        << qint64(0) << "4" << true << QStringList{"  @0,28:blue", "4@17,48:blue", "kA@0,65:red"};
    QTest::newRow("lower note, sharp")
        << qint64(1) << "7" << false << QStringList{"#@0,28:blue", "7@17,48:blue", "kA@0,15:red"};
    QTest::newRow("flat, toggled note shows 9")
        << qint64(2) << "9" << true << QStringList{"b@0,28:blue", "9@17,48:blue", "kA@0,65:red"};
    QTest::newRow("rest shows no digit") << qint64(0) << "0" << false << QStringList{"  @0,28:blue", "kA@0,15:red"};
    // With a code outside 0 to 2 even the two blanks are missing.
    QTest::newRow("other accidental draws nothing") << qint64(5) << "4" << true
                                                    << QStringList{"4@17,48:blue", "kA@0,65:red"};
}

void TstNoteCell::paint()
{
    QFETCH(qint64, sib);
    QFETCH(QString, ve);
    QFETCH(bool, position);
    QFETCH(QStringList, drawn);

    // The cell need not be shown: the paint event is fired at it with a painter of the test's own.
    NoteCV* c = makeCell();
    c->sib = sib;
    c->ve = ve;
    c->position = position;
    c->words = QStringLiteral("kA");
    TextDevice dev;
    {
        // Lives in its own block so that painting is over before the items are read and before the
        // device goes.
        QPainter p(&dev);
        EventArgs a;
        a.g = &p;
        c->fire(Event::Paint, a);
    }
    QStringList got;
    for (const TextRecorder::Item& it : dev.engine.items) {
        // Any colour but pure blue or red appears by its hex name, so that a failed comparison
        // tells what was drawn.
        const QString colour = it.color == QColor(0, 0, 255) ? "blue" : it.color == QColor(255, 0, 0) ? "red" : it.color.name();
        got << QStringLiteral("%1@%2,%3:%4").arg(it.text).arg(it.at.x()).arg(it.at.y()).arg(colour);
        QCOMPARE(it.pixelSize, 14);
    }
    QCOMPARE(got, drawn);
}

// What the window shows of the staff (its backing store, as the screen has it) against
// the staff drawn afresh: a cell that changed without asking the staff to draw its
// place again leaves the old picture on the screen.
QImage staffOnScreen()
{
    MW* w = window();
    QWidget* staff = w->MCV();
    const QPoint at = staff->mapTo(w, QPoint(0, 0));
    // Comparing two QImages also compares their formats, so this picture and the one drawn afresh
    // are both turned into RGB32.
    return w->screen()
        ->grabWindow(w->winId(), at.x(), at.y(), staff->width(), staff->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The staff as its parts draw it now, apart from anything the staff keeps: the sheet
// under each cell's own picture, in stacking order.
QImage staffAfresh()
{
    MW* w = window();
    Canvas* staff = w->MCV();
    QImage img(staff->size(), QImage::Format_ARGB32_Premultiplied);
    // Each cell's picture is laid over the sheet later, so the ground has to be filled first; a
    // new QImage starts with undefined pixels.
    img.fill(staff->palette().window().color());
    QPainter p(&img);
    // The pictures are compared pixel by pixel, so this has to match the way the staff itself is
    // painted.
    p.setRenderHint(QPainter::Antialiasing);
    w->MCV_Paint(*staff, &p);
    // Qt keeps child widgets in stacking order, so cells that overlap are laid down as they lie on
    // the screen. Hidden ones, such as a closed cell awaiting deletion, are skipped.
    for (NoteCV* c : staff->findChildren<NoteCV*>())
        if (c->isVisible())
            p.drawImage(c->mapTo(staff, QPoint(0, 0)), c->grab().toImage());
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}


// Each row is one way to change what the staff shows, written as a function on the test's three
// cells; it may add to the list or take from it.
void TstNoteCell::screenShowsTheCellsAsTheyAre_data()
{
    QTest::addColumn<CellChange>("change");
    auto menu = [](NoteCV* c, const char* item) {
        QAction a(QString::fromUtf8(item));
        c->Event_ContextualMenuAction(&a);
    };
    QTest::newRow("shown") << CellChange([](QList<NoteCV*>& c) { c << noteAt(400, 150); });
    QTest::newRow("moved") << CellChange([](QList<NoteCV*>& c) { c[0]->SetLeft(500); c[1]->SetTop(200); });
    QTest::newRow("hidden") << CellChange([](QList<NoteCV*>& c) { c[0]->SetVisible(false); });
    // Taken out of the list first, so that the list holds no pointer to a cell about to be
    // deleted.
    QTest::newRow("closed") << CellChange([](QList<NoteCV*>& c) { c.takeFirst()->Close(); });
    QTest::newRow("deleted at once") << CellChange([](QList<NoteCV*>& c) { c.takeFirst()->closeNow(); });
    QTest::newRow("new syllable") << CellChange([](QList<NoteCV*>& c) { c[0]->setWords(QStringLiteral("mI")); });
    // The helper is captured by copy, because the row runs long after this function and its locals
    // are gone.
    QTest::newRow("velocity") << CellChange([=](QList<NoteCV*>& c) { menu(c[0], "7:ff"); });
    QTest::newRow("to a rest") << CellChange([=](QList<NoteCV*>& c) { menu(c[1], "音符/休符変換"); });
    QTest::newRow("dropped on a taken place") << CellChange([](QList<NoteCV*>& c) {
        c[1]->SetLeft(c[0]->Left());
        c[1]->SetTop(c[0]->Top());
        c[1]->Event_MouseUp(0, 0);
    });
    QTest::newRow("scrolled a bar") << CellChange([](QList<NoteCV*>&) { window()->MSB()->setValue(144); });
    // What the staff kept from before a scroll comes back with the scroll.
    QTest::newRow("changed off the screen, scrolled to") << CellChange([](QList<NoteCV*>& c) {
        window()->MSB()->setValue(288);
        // Lets the staff paint itself at the far position, so that the changes below happen while
        // these places are out of sight.
        QTest::qWait(20);
        c[0]->setWords(QStringLiteral("nO"));
        c[1]->SetLeft(c[1]->Left() + 32);
        c << noteAt(120, 240);
        window()->MSB()->setValue(0);
    });
    QTest::newRow("changed while the staff is hidden") << CellChange([](QList<NoteCV*>& c) {
        window()->MCV()->hide();
        c[0]->setWords(QStringLiteral("nO"));
        c[1]->SetTop(c[1]->Top() + 12);
        // The pointer stays in the list after the cell is gone; the test does not read the list
        // again once the change is made.
        c[2]->Close();
        window()->MCV()->show();
    });
    QTest::newRow("no longer transparent") << CellChange([](QList<NoteCV*>& c) { c[0]->setTransparent(false); });
}

void TstNoteCell::screenShowsTheCellsAsTheyAre()
{
    QFETCH(CellChange, change);
    MW* w = window();
    if (TabPanel* tp = w->MainTP())
        tp->setValue(1);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QList<NoteCV*> cells{noteAt(200, 120), noteAt(264, 180), noteAt(328, 240)};
    cells[0]->setWords(QStringLiteral("kA"));
    // Painting comes later through the event loop, so the comparison is repeated until it holds.
    // Only from an agreed picture can a stale one after the change be told.
    QTRY_VERIFY(staffOnScreen() == staffAfresh());
    const QImage before = staffOnScreen();
    change(cells);
    // Closed cells have to be really gone, as they are for a user once the event is over.
    flushDeletes();
    QTRY_VERIFY(staffOnScreen() == staffAfresh());
    // Without this a change that altered nothing at all would pass the comparison above.
    QVERIFY(staffOnScreen() != before);
}

void TstNoteCell::boundsMessageOverTheSong_data()
{
    // Each makes more cells than a song file holds and says so in a message box.
    QTest::addColumn<std::function<void()>>("overTheBound");
    // Doubling would make 12 000 cells out of 6 000.
    QTest::newRow("doubling 6 000 cells") << std::function<void()>([] {
        // 300 cells to a row and 20 rows, from 120 to 234, so that no two share a place.
        for (int i = 0; i < 6000; ++i)
            noteAt(144 + 16 * (i % 300), 120 + 6 * (i / 300));
        window()->BarDouble();
    });
    QTest::newRow("notes from 10 500 syllables") << std::function<void()>([] {
        QString lyric;
        for (int i = 0; i < 10500; ++i)
            lyric += QStringLiteral("lAA,");
        window()->EFC()->setText(lyric);
        window()->PhoneToNote();
    });
}

// The call that goes over the bound does not return while its message is open. A timer therefore
// does the looking, from inside the message's own event loop.
void TstNoteCell::boundsMessageOverTheSong()
{
    // While the bound's message is open, the staff behind it shows the song.
    QFETCH(std::function<void()>, overTheBound);
    MW* w = window();
    if (TabPanel* tp = w->MainTP())
        tp->setValue(1);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    bool boxSeen = false, staffShown = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Nothing to do until a message box is up. The second condition matters because
        // processEvents() below lets this timer fire again within its own handler.
        if (!box || boxSeen)
            return;
        boxSeen = true;
        // Drawn once, since the song stands still while the message is open; only the screen has
        // to catch up.
        const QImage afresh = staffAfresh();
        // Bounds the wait, so that a staff that never catches up fails the test instead of hanging
        // it.
        QDeadlineTimer deadline(5000);
        while (!staffShown && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            staffShown = staffOnScreen() == afresh;
        }
        // Done whether or not the staff was right, for the call under test waits until the box is
        // closed.
        box->accept();
    });
    watch.start();
    overTheBound();
    watch.stop();
    const qint64 made = cellCount();
    // Comes after the count and before the checks. A failed check returns at once, which would
    // leave thousands of cells to cleanup(), and that closes them one by one.
    w->ClearNotes();
    QVERIFY(boxSeen);
    // What goes over the bound is dropped, and the cells up to the bound are kept.
    QCOMPARE(made, phonfile::MaxRecords);
    QVERIFY(staffShown);
}

void TstNoteCell::namesFollowTheIndex_data()
{
    // Five cells, then those at these indices leave, one after another.
    QTest::addColumn<QList<int>>("closed");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("none") << QList<int>{} << false;
    QTest::newRow("the first") << QList<int>{1} << false;
    QTest::newRow("one in the middle") << QList<int>{3} << false;
    QTest::newRow("the last") << QList<int>{5} << false;
    // Indices count anew after each closing: once the second cell has left, index 3 is the cell
    // made fourth.
    QTest::newRow("two, the lower first") << QList<int>{2, 3} << false;
    QTest::newRow("one in the middle, deleted at once") << QList<int>{2} << true;
}

void TstNoteCell::namesFollowTheIndex()
{
    QFETCH(QList<int>, closed);
    QFETCH(bool, atOnce);
    for (int i = 0; i < 5; ++i)
        noteAt(144 + 32 * i, 180);
    for (int k : closed) {
        NoteCV* c = window()->ICV(k);
        QVERIFY(c);
        atOnce ? c->closeNow() : c->Close();
    }
    // A closed cell could otherwise still be found by its name below.
    flushDeletes();
    QCOMPARE(cellCount(), 5 - closed.size());
    // Starts at 0, so the template has to keep its name too.
    for (qint64 i = 0; i <= cellCount(); ++i) {
        const QString name = QStringLiteral("ICV(%1)").arg(i);
        QCOMPARE(window()->ICV(i)->objectName(), name);
        // findChild() returns the first match, so a name left behind on another cell would show up
        // here.
        QCOMPARE(window()->findChild<NoteCV*>(name), window()->ICV(i));
    }
}

void TstNoteCell::menuTexts_()
{
    NoteCV* c = noteAt(128, 120);
    // A pitch other than the starting 60, so that the note ended below is surely the one of this
    // cell.
    c->noteNo = 67;
    QMenu menu;
    EventArgs a;
    a.menu = &menu;
    QVERIFY(c->fire(Event::ConstructContextualMenu, a));
    QCOMPARE(menuTexts(&menu),
             (QStringList{"音量の変更[0:休符|1:pp|2:p|3:mp|4:m|5:mf|6:f|7:ff]", "-",
                          "音長の変更[0:全音符|1:2音符|2:点4音符|3:4音符|4:点8音符|5:8音符|6:点16音符|7:16音符|-|音符/休符変換]",
                          "-", "臨時符号[0:  |1:#|2:b]", "-", "音声入力[ウインドウを開く]"}));
    // Building the menu selects the cell and ends its note on the second player.
    QCOMPARE(window()->selectNNum, c->index());
    QCOMPARE(window()->selectedCell.data(), c);
    // The whole list is compared: player 1 ends note 67 and nothing else sounds.
    QCOMPARE(gNotes, (QList<NoteEvent>{{1, 67, 0}}));
}

// The marks come from the cell's fields, at most one for each of the three submenus.
void TstNoteCell::menuMarks_data()
{
    QTest::addColumn<QString>("ve");
    QTest::addColumn<QString>("dr");
    QTest::addColumn<qint64>("sib");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("mf quarter sharp") << "5" << "3" << qint64(1) << QStringList{"5:mf", "3:4音符", "1:#"};
    QTest::newRow("no accidental") << "4" << "0" << qint64(0) << QStringList{"4:m", "0:全音符", "0:  "};
    QTest::newRow("rest, flat") << "0" << "7" << qint64(2) << QStringList{"0:休符", "7:16音符", "2:b"};
    // The menu offers velocities 0 to 7, so the 9 of a toggled note marks none of them.
    QTest::newRow("toggled note 9") << "9" << "3" << qint64(0) << QStringList{"3:4音符", "0:  "};
    // Codes that match no item leave their submenu unmarked.
    QTest::newRow("empty codes, odd accidental") << "" << "" << qint64(3) << QStringList{};
}

void TstNoteCell::menuMarks()
{
    QFETCH(QString, ve);
    QFETCH(QString, dr);
    QFETCH(qint64, sib);
    QFETCH(QStringList, checked);
    NoteCV* c = noteAt(128, 120);
    c->ve = ve;
    c->dr = dr;
    c->sib = sib;
    QMenu menu;
    QVERIFY(c->Event_ConstructContextualMenu(&menu, 0, 0));
    QCOMPARE(checkedTexts(&menu), checked);
}

void TstNoteCell::menuAction_data()
{
    // A cell (ve, dr, sib, sf, noteNo, Top, position) takes one item; then its fields.
    QTest::addColumn<QString>("ve");
    QTest::addColumn<qint64>("sib");
    QTest::addColumn<qint64>("sf");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("position");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("veAfter");
    QTest::addColumn<QString>("drAfter");
    QTest::addColumn<qint64>("sibAfter");
    QTest::addColumn<qint64>("sfAfter");
    QTest::addColumn<int>("topAfter");
    QTest::addColumn<bool>("positionAfter");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QString>("note");

    // Every cell starts with dr "3", noteNo 61, label "old", glyph "old".
    QTest::newRow("rest item above 234") << "5" << qint64(2) << qint64(-1) << 233 << false << "0:休符"
                                         << "0" << "3" << qint64(2) << qint64(-1) << 212 << false << "r4" << "D4b03";
    // The rest item parts the staff at 234, not at 192 as a release does: 233 goes to 212 and 234
    // to 284. The label is rebuilt with velocity 0, and note 61 without a flat is spelled C4#.
    QTest::newRow("rest item from 234") << "5" << qint64(0) << qint64(0) << 234 << true << "0:休符"
                                        << "0" << "3" << qint64(0) << qint64(0) << 284 << true << "r4" << "C4#03";
    QTest::newRow("velocity on a note") << "4" << qint64(0) << qint64(0) << 120 << true << "6:f"
                                        << "6" << "3" << qint64(0) << qint64(0) << 120 << true << "old" << "old";
    // The velocity alone turns a rest into a note; place and rest glyph stay until something else
    // changes them.
    QTest::newRow("velocity on a rest") << "0" << qint64(0) << qint64(0) << 160 << false << "3:mp"
                                        << "3" << "3" << qint64(0) << qint64(0) << 160 << false << "old" << "old";
    // An accidental sets sib and sf only. Pitch and label wait for the next release.
    QTest::newRow("flat") << "4" << qint64(0) << qint64(0) << 120 << true << "2:b"
                          << "4" << "3" << qint64(2) << qint64(-1) << 120 << true << "old" << "old";
    QTest::newRow("sharp") << "4" << qint64(2) << qint64(-1) << 120 << true << "1:#"
                           << "4" << "3" << qint64(1) << qint64(1) << 120 << true << "old" << "old";
    QTest::newRow("no accidental") << "4" << qint64(1) << qint64(1) << 120 << true << "0:  "
                                   << "4" << "3" << qint64(0) << qint64(0) << 120 << true << "old" << "old";
    // A rest takes its glyph by duration alone, whatever position says.
    QTest::newRow("duration on a rest") << "0" << qint64(0) << qint64(0) << 160 << true << "7:16音符"
                                        << "0" << "7" << qint64(0) << qint64(0) << 160 << true << "rB" << "old";
    // The position field picks the glyph, not the height: at 250 the cell still gets "n" because
    // position is true.
    QTest::newRow("duration on an upper note") << "4" << qint64(0) << qint64(0) << 250 << true << "7:16音符"
                                               << "4" << "7" << qint64(0) << qint64(0) << 250 << true << "nB" << "old";
    QTest::newRow("duration on a lower note") << "4" << qint64(0) << qint64(0) << 120 << false << "0:全音符"
                                              << "4" << "0" << qint64(0) << qint64(0) << 120 << false << "u0" << "old";
    // Toggling to a rest uses the release's rows, 160 above 192 and 232 from there, and clears the
    // accidental. So 61 is spelled C4# here, though the cell came with a flat.
    QTest::newRow("toggle to rest above 192") << "4" << qint64(2) << qint64(-1) << 191 << false << "音符/休符変換"
                                              << "0" << "3" << qint64(0) << qint64(0) << 160 << false << "r4" << "C4#03";
    QTest::newRow("toggle to rest from 192") << "9" << qint64(1) << qint64(1) << 192 << false << "音符/休符変換"
                                             << "0" << "3" << qint64(0) << qint64(0) << 232 << false << "r4" << "C4#03";
    // Rest to note: position and glyph by 84-pixel bands, the cell stays.
    const std::pair<int, bool> bands[] = {{66, true},   {150, true},  {151, false}, {160, false},
                                          {212, false}, {232, false}, {234, false}, {235, true},
                                          {284, true},  {318, true},  {319, false}};
    // The borders lie 84 apart: true up to 150, false from 151 to 234, true from 235 to 318, false
    // again from 319. Each cell starts with the opposite position, so that the change shows. The
    // glyph letters run the other way from a release: "u4" goes with true here.
    for (auto [top, upper] : bands)
        QTest::addRow("toggle rest at %d", top)
            << "0" << qint64(1) << qint64(1) << top << !upper << "音符/休符変換" << "9" << "3" << qint64(1)
            << qint64(1) << top << upper << (upper ? "u4" : "n4") << "old";
    // The text has to match as a whole; a known item with one more letter changes nothing.
    QTest::newRow("unknown text") << "4" << qint64(1) << qint64(1) << 120 << true << "1:#x"
                                  << "4" << "3" << qint64(1) << qint64(1) << 120 << true << "old" << "old";
}

void TstNoteCell::menuAction()
{
    QFETCH(QString, ve);
    QFETCH(qint64, sib);
    QFETCH(qint64, sf);
    QFETCH(int, top);
    QFETCH(bool, position);
    QFETCH(QString, item);

    NoteCV* c = noteAt(128, top);
    c->ve = ve;
    c->dr = QStringLiteral("3");
    c->sib = sib;
    c->sf = sf;
    c->noteNo = 61;
    c->nline = 60;
    c->position = position;
    c->note = QStringLiteral("old");
    // No glyph has this name, so any glyph the action sets can be told from the start.
    c->setBackdrop(QStringLiteral("old"));
    choose(c, item);

    QTEST(c->ve, "veAfter");
    QTEST(c->dr, "drAfter");
    QTEST(c->sib, "sibAfter");
    QTEST(c->sf, "sfAfter");
    QTEST(c->Top(), "topAfter");
    QTEST(c->position, "positionAfter");
    QTEST(c->backdropName(), "glyph");
    QTEST(c->note, "note");
    // The menu never moves a cell sideways nor rebuilds its pitch.
    QCOMPARE(c->Left(), 128);
    QCOMPARE(c->noteNo, 61);
    QCOMPARE(c->nline, 60);
}

void TstNoteCell::menuSequenceOnRest()
{
    // A rest given a velocity counts as a note: the next duration item takes a note
    // glyph by position, the toggle then makes it a rest again on the rest rows.
    NoteCV* c = noteAt(128, 160);
    c->ve = QStringLiteral("0");
    c->position = false;
    c->setBackdrop(QStringLiteral("r4"));
    choose(c, "3:mp");
    // The cell now counts as a note but still shows the rest glyph.
    QCOMPARE(c->backdropName(), "r4");
    choose(c, "5:8音符");
    QCOMPARE(c->backdropName(), "u8");
    QCOMPARE(c->dr, "5");
    choose(c, "音符/休符変換");
    // The velocity 3 chosen before is lost, and the next toggle brings 9, not 3.
    QCOMPARE(c->ve, "0");
    QCOMPARE(c->Top(), 160);
    QCOMPARE(c->backdropName(), "r8");
    // Its next click places it as a note again once the toggle gave it a velocity.
    choose(c, "音符/休符変換");
    QCOMPARE(c->ve, "9");
    c->SetTop(175);
    c->Event_MouseUp(0, 0);
    QCOMPARE(c->Top(), 174);
    QCOMPARE(c->position, true);
    QCOMPARE(c->backdropName(), "n8");
    // Row 174 is D4; velocity 9 comes from the toggle and duration 5 from the menu item chosen
    // before.
    QCOMPARE(c->note, "D495");
}

void TstNoteCell::wordsWindowOpensNextToCell()
{
    NoteCV* a = noteAt(200, 180);
    a->words = QStringLiteral("kA");
    QMenu menu;
    // Called for its side effect: building the menu selects the cell. choose() brings its own
    // action and does not use the menu.
    a->Event_ConstructContextualMenu(&menu, 0, 0);
    choose(a, "ウインドウを開く");
    WordsWindow* ww = WordsWindow::existing();
    QVERIFY(ww);
    QVERIFY(ww->isVisible());
    // The window stands 5 left of the cell and 65 below its top: 200 - 5 = 195 and 180 + 65 = 245.
    QCOMPARE(ww->Left(), 195);
    QCOMPARE(ww->Top(), 245);
    // Inside the main window, next to the cell, wherever the main window stands.
    QCOMPARE(ww->pos(), window()->content()->mapToGlobal(QPoint(195, 245)));
    QCOMPARE(ww->WordsTextField()->text(), "kA");
    QCOMPARE(ww->size(), QSize(100, 28));
    QCOMPARE(ww->WordsTextField()->geometry(), QRect(14, 0, 50, 28));
    QCOMPARE(ww->CloseRectangle()->geometry(), QRect(0, 0, 14, 14));
    QCOMPARE(ww->windowTitle(), "Words");

    // A second opening moves the same window and replaces its text.
    NoteCV* b = noteAt(320, 96);
    b->words = QStringLiteral("sI");
    b->Event_ConstructContextualMenu(&menu, 0, 0);
    choose(b, "ウインドウを開く");
    // There is one words window, reused for each cell; its place follows the same offsets, 320 - 5
    // and 96 + 65.
    QCOMPARE(WordsWindow::existing(), ww);
    QCOMPARE(QPoint(ww->Left(), ww->Top()), QPoint(315, 161));
    QCOMPARE(ww->WordsTextField()->text(), "sI");
    // Opening changes neither cell.
    QCOMPARE(a->words, "kA");
    QCOMPARE(b->words, "sI");
}

void TstNoteCell::wordsWindowWritesBack()
{
    NoteCV* c = noteAt(200, 180);
    QMenu menu;
    c->Event_ConstructContextualMenu(&menu, 0, 0);
    choose(c, "ウインドウを開く");
    WordsWindow* ww = WordsWindow::existing();

    // Losing activation writes and leaves the window shown; the staff shows the new
    // syllable at once.
    if (TabPanel* tp = window()->MainTP())
        tp->setValue(1);
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QTRY_VERIFY(c->isVisible());
    PaintCounter painted(c);
    // Lets paints already under way finish, so that those counted after the reset come from the
    // new syllable.
    QTest::qWait(30);
    painted.count = 0;
    ww->WordsTextField()->setText(QStringLiteral("mI"));
    QEvent deactivate(QEvent::WindowDeactivate);
    // Sent straight to the window, so the test does not depend on the desktop really moving the
    // focus.
    QApplication::sendEvent(ww, &deactivate);
    QCOMPARE(c->words, "mI");
    QVERIFY(ww->isVisible());
    QTRY_VERIFY(painted.count > 0);

    // The close box writes and hides; the text is taken whole, also when empty.
    ww->WordsTextField()->setText(QStringLiteral(" ry UW "));
    QTest::mouseClick(ww->CloseRectangle(), Qt::LeftButton, {}, QPoint(7, 7));
    QCOMPARE(c->words, " ry UW ");
    QVERIFY(!ww->isVisible());
    ww->Show();
    ww->WordsTextField()->clear();
    QCOMPARE(ww->CloseRectangle_MouseDown(0, 0), false);
    // The cleared field is written like any other text; an empty and a null QString compare equal.
    QCOMPARE(c->words, QString());
}

// The text goes to the cell selected at the moment of writing, held by pointer and not by index.
// Five cells leave neighbours on both sides to catch a text gone astray.
void TstNoteCell::wordsWindowFollowsTheCell()
{
    NoteCV* first = noteAt(128, 120);
    NoteCV* third = nullptr;
    noteAt(144, 120);
    third = noteAt(160, 120);
    NoteCV* fifth = nullptr;
    noteAt(176, 120);
    fifth = noteAt(192, 120);
    QMenu menu;
    third->Event_ConstructContextualMenu(&menu, 0, 0);
    choose(third, "ウインドウを開く");
    WordsWindow* ww = WordsWindow::existing();

    // A plain click on another cell redirects the text to that cell.
    QVERIFY(fifth->Event_MouseDown(2, 2));
    ww->WordsTextField()->setText(QStringLiteral("tO"));
    ww->CloseRectangle_MouseDown(0, 0);
    QCOMPARE(fifth->words, "tO");
    QCOMPARE(third->words, "lAA");

    // Closing a cell before the selected one changes its index, not the target.
    third->Event_ConstructContextualMenu(&menu, 0, 0);
    // The index stays 3 in the window while the cell itself moves to 2 in the next step, so index
    // and pointer now name different cells.
    QCOMPARE(window()->selectNNum, 3);
    first->Close();
    QCOMPARE(third->index(), 2);
    ww->WordsTextField()->setText(QStringLiteral("nI"));
    ww->Event_Deactivate();
    QCOMPARE(third->words, "nI");
    // Index 3 now belongs to the cell made fourth, which a writer going by the old number would
    // have hit.
    QCOMPARE(window()->ICV(3)->words, "lAA");

    // A closed selected cell takes nothing, and no other cell does either.
    QPointer<NoteCV> gone = third;
    third->Close();
    ww->WordsTextField()->setText(QStringLiteral("hA"));
    ww->CloseRectangle_MouseDown(0, 0);
    // Comes after the writing, so the text was offered while the closed cell still existed as an
    // object.
    flushDeletes();
    QVERIFY(!gone);
    for (qint64 i = 1; NoteCV* c = window()->ICV(i); ++i)
        QVERIFY(c->words != "hA");
}

// Makes the QApplication the widgets need and runs the slots. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(TstNoteCell)
#include "tst_notecell.moc"
