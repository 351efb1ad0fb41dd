// Note entry, palettes, scrolling, the two menus, audition and the whole-score operations.

#include "scorefixture.h"
#include "score/phonfile.h"

#include "window/pictures.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QMenu>
#include <QMouseEvent>
#include <QtTest>

// Score-editing tests that drive one window through the shared ScoreFixture and then read back
// cells, scroll value, palettes and recorded output. Most cases go through the same handlers the
// user reaches: a simulated double click makes a cell, fired events open menus or play notes, and
// the fixture collects note events, messages and dialog defaults in lists. The window lives for
// the whole run, so a test that changes something outside the fixture's reset has to put it back
// itself. Cell positions are view coordinates and shift with the scroll bar, which explains many
// of the expected numbers.
class TstScoreEdit : public QObject {
    Q_OBJECT
    ScoreFixture f;

private slots:
    // Qt Test calls initTestCase once before the first test, and init before each test function
    // and each data row. Rows therefore start from a reset score and do not depend on their order.
    void initTestCase() { f.setUp(); }
    void init() { f.reset(); }

    void entry_data();
    void entry();
    void doubleClickTiming();
    void takenPlacesMoveDown();
    void lowestRowStops();
    void entryInScrolledView();
    void inertCanvases();
    void staffFollowsScroll();
    void palettes();
    void scrolling_data();
    void scrolling();
    void scrollSteps();
    void scrollBarDuringPlay();
    void editMenu();
    void timeSignature_data();
    void timeSignature();
    void doubling_data();
    void doubling();
    void doublingCopies();
    void manyCellsOnScreen();
    void clearing();
    void phoneToNote_data();
    void phoneToNote();
    void phoneToNoteAtMostASong();
    void phoneToNoteCutsLongSyllables();
    void fullSongTakesNoMoreCells();
    void audition();
    void auditionFollowsSoundingNote();
    void closingAnotherCellKeepsSound();
};

// Each row gives the two palette choices, a click point and the cell expected from it. In these
// rows Left is x rounded down to a multiple of 16 plus 128: 24 gives 16 + 128 = 144 and 100 gives
// 96 + 128 = 224. Tops step by 6 for each natural pitch, so C4 is at 180 and B3 at 186.
void TstScoreEdit::entry_data()
{
    QTest::addColumn<int>("nbb");
    QTest::addColumn<int>("vbb");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<qint64>("noteNo");
    QTest::addColumn<bool>("position");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QString>("ve");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("words");

    // The label joins pitch name, octave, ve and dr, so C4 with "4" and "3" reads C443. The glyph
    // starts with n when position is true and with u when it is false.
    QTest::newRow("quarter C4") << 3 << 4 << 24 << 152 << 144 << 180 << qint64(60) << true << "n4" << "4" << "C443" << "lAA";
    QTest::newRow("top edge A6") << 3 << 4 << 100 << 0 << 224 << 66 << qint64(93) << true << "n4" << "4" << "A643" << "lAA";
    QTest::newRow("bottom edge C2") << 3 << 4 << 24 << 279 << 144 << 264 << qint64(36) << false << "u4" << "4" << "C243" << "lAA";
    QTest::newRow("half F5 ff") << 1 << 7 << 24 << 92 << 144 << 120 << qint64(77) << true << "n2" << "7" << "F571" << "lAA";
    QTest::newRow("B3 sixteenth") << 7 << 4 << 24 << 158 << 144 << 186 << qint64(59) << false << "uB" << "4" << "B347" << "lAA";
    // Choosing ve 0 on a note button still makes a note: pitch 60 and glyph n4 stay, and the label
    // just carries the 0, as C403.
    QTest::newRow("dynamics 0 keeps pitch") << 3 << 0 << 24 << 152 << 144 << 180 << qint64(60) << true << "n4" << "0" << "C403" << "lAA";
    // Palette buttons from 8 up make rests, and the label's last digit is the button less 8: 11
    // gives 0003 and 8 gives 0000. A rest has noteNo 0, no words and ve "0", even though the other
    // palette is set to 4 or 6. The click height only picks the upper place (160) or the lower one
    // (232).
    QTest::newRow("quarter rest upper") << 11 << 4 << 24 << 20 << 144 << 160 << qint64(0) << false << "r4" << "0" << "0003" << "";
    QTest::newRow("whole rest lower") << 8 << 6 << 24 << 200 << 144 << 232 << qint64(0) << false << "r0" << "0" << "0000" << "";
}

void TstScoreEdit::entry()
{
    QFETCH(int, nbb);
    QFETCH(int, vbb);
    QFETCH(int, x);
    QFETCH(int, y);
    // Both palettes have to be set before the click, because the new cell takes its values from
    // them at that moment.
    f.w->NBB_Action(*f.w->NBB(nbb));
    f.w->VBB_Action(*f.w->VBB(vbb));
    NoteCV* c = f.doubleClick(x, y);
    QVERIFY(c);
    // Index 0 is not a score cell, so the first one entered gets index 1.
    QCOMPARE(c->index(), 1);
    QTEST(c->Left(), "left");
    QTEST(c->Top(), "top");
    QTEST(c->noteNo, "noteNo");
    QTEST(c->position, "position");
    QTEST(c->backdropName(), "glyph");
    QTEST(c->ve, "ve");
    QTEST(c->note, "note");
    QTEST(c->words, "words");
    QVERIFY(c->Visible());
    // Only the note buttons, 0 to 7, are held to nline equal to noteNo; nothing is asserted about
    // nline for rests.
    if (nbb <= 7)
        QCOMPARE(c->nline, c->noteNo);
}

// A press makes a cell only when it comes less than 30 ticks after the reference press stored in
// dCT. The return value tells the two apart: false for a press that sets the reference, true for
// one that makes a cell.
void TstScoreEdit::doubleClickTiming()
{
    MW* w = f.w;
    Canvas& mcv = *w->MCV();
    QVERIFY(!w->MCV_MouseDown(mcv, 24, 152));
    QCOMPARE(w->dCT, f.now());
    // 29 ticks is the last value inside the window. This press makes a cell but must leave dCT
    // alone: had it moved the reference, the press one tick later would be at distance 1 and would
    // make another cell.
    f.tick(29);
    QVERIFY(w->MCV_MouseDown(mcv, 24, 152));
    QCOMPARE(f.cellCount(), 1);
    f.tick(1); // 30 after the reference press: a new reference, no cell
    QVERIFY(!w->MCV_MouseDown(mcv, 24, 152));
    QCOMPARE(w->dCT, f.now());
    QCOMPARE(f.cellCount(), 1);
    // Two more presses within 30 ticks: each makes a cell at its own position.
    f.tick(5);
    QVERIFY(w->MCV_MouseDown(mcv, 56, 152));
    f.tick(5);
    QVERIFY(w->MCV_MouseDown(mcv, 88, 152));
    QCOMPARE(f.cellCount(), 3);
    // The columns follow the second and third press, not the reference press: 56 becomes 48 + 128
    // = 176 and 88 becomes 80 + 128 = 208.
    QCOMPARE(w->ICV(2)->Left(), 176);
    QCOMPARE(w->ICV(3)->Left(), 208);
}

// Repeated double clicks on one spot must not stack cells. A note moves down 12 pixels, two
// natural pitches, until its place is free: 180 is C4 (60), 192 is A3 (57) and 204 is F3 (53).
// Pitch, position and glyph follow the final place, not the click.
void TstScoreEdit::takenPlacesMoveDown()
{
    QCOMPARE(f.doubleClick(24, 152)->Top(), 180);
    NoteCV* second = f.doubleClick(24, 152);
    QCOMPARE(second->Top(), 192);
    QCOMPARE(second->noteNo, 57);
    QVERIFY(!second->position);
    QCOMPARE(second->backdropName(), QStringLiteral("u4"));
    QCOMPARE(f.doubleClick(24, 152)->noteNo, 53);

    f.w->NBB_Action(*f.w->NBB(11));
    // Rests step by 18 instead of 12, from 160 to 178 to 196. These tops and 232 leave remainder 4
    // when divided by 6, while note tops leave 0, so the two kinds can never claim the same place.
    QCOMPARE(f.doubleClick(24, 20)->Top(), 160);
    QCOMPARE(f.doubleClick(24, 20)->Top(), 178);
    QCOMPARE(f.doubleClick(24, 20)->Top(), 196);
    // Rest rows never meet note rows: a rest at 232 does not push a note.
    QCOMPARE(f.doubleClick(24, 200)->Top(), 232);
}

// The downward search has a floor. Eight clicks on the C2 row fill 264 to 324 and then pile up at
// 324, so a full column still yields a cell and the search ends.
void TstScoreEdit::lowestRowStops()
{
    // From the lowest click row down in steps of 12, then the lowest row holds them all.
    const int expected[] = {264, 276, 288, 300, 312, 324, 324, 324};
    for (int top : expected) {
        NoteCV* c = f.doubleClick(24, 279);
        QVERIFY(c);
        QCOMPARE(c->Top(), top);
    }
    // The sixth cell is the first one on the floor row at 324. Two pitches below B0 at 312 lies
    // G0, number 19, and its label is built like any other: G0 plus "4" and "3".
    NoteCV* low = f.w->ICV(6);
    // One row past the list: the next natural pitch below A0.
    QCOMPARE(low->nline, 19);
    QCOMPARE(low->noteNo, 19);
    QCOMPARE(low->note, QStringLiteral("G043"));
    QCOMPARE(f.w->ICV(5)->noteNo, 23); // row 42, B0
}

// A cell entered while scrolled gets a view position, and its place in the score is that position
// plus the scroll value. Entered at 144 with the bar at 144, it has to stand at 288 once the bar
// is back at 0.
void TstScoreEdit::entryInScrolledView()
{
    f.w->MSB()->setValue(144);
    NoteCV* c = f.doubleClick(24, 152);
    QCOMPARE(c->Left(), 144);
    f.w->MSB()->setValue(0);
    QCOMPARE(c->Left(), 288);
}

void TstScoreEdit::inertCanvases()
{
    for (Canvas* cv : {f.w->KCV(), f.w->RMCV()}) {
        EventArgs press;
        press.x = press.y = 4;
        QVERIFY(!cv->fire(Event::MouseDown, press));
        // On the staff a second press at the same tick would count as a double click, so pressing
        // twice shows that these canvases have no such handling. A false return means the event
        // was not handled.
        QVERIFY(!cv->fire(Event::MouseDown, press));
        QMenu menu;
        EventArgs m;
        m.menu = &menu;
        QVERIFY(!cv->fire(Event::ConstructContextualMenu, m));
        QVERIFY(menu.isEmpty());
    }
    QCOMPARE(f.cellCount(), 0);
    // A plain press on the time signature does nothing either.
    EventArgs press;
    press.x = press.y = 4;
    QVERIFY(!f.w->TCV()->fire(Event::MouseDown, press));
}

// Renders the staff through the paint handler into an image, so no visible window is needed. The
// transparent fill matters: a pixel with non-zero alpha is then one that the handler drew.
static QImage paintedStaff(MW* w)
{
    Canvas& mcv = *w->MCV();
    QImage img(mcv.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    w->MCV_Paint(mcv, &p);
    return img;
}

// Painting at scroll 288 must equal painting at 0 moved left by 288. Pixel x of the scrolled image
// is compared with x + 288 of the first one, over the width where both exist.
void TstScoreEdit::staffFollowsScroll()
{
    if (!namedPicture(QStringLiteral("BigSheet0")))
        QSKIP("the staff picture is not built in");
    const QImage at0 = paintedStaff(f.w);
    f.w->MSB()->setValue(288);
    const QImage at288 = paintedStaff(f.w);
    // The whole height moves with the value, the bass staff below y 188 included, and
    // the dashed guides with it: their dashes stay where they are on the sheet.
    int compared = 0, differ = 0, drawnLow = 0;
    for (int y = 0; y < at0.height(); ++y) {
        for (int x = 0; x + 288 < at0.width(); ++x) {
            ++compared;
            differ += at288.pixel(x, y) != at0.pixel(x + 288, y);
            drawnLow += y > 188 && qAlpha(at288.pixel(x, y)) != 0;
        }
    }
    // The two counters keep the comparison from passing on nothing: a canvas no wider than 288
    // would compare no pixels, and two blank images would be equal.
    QVERIFY(compared > 0);
    QCOMPARE(differ, 0);
    QVERIFY(drawnLow > 0);
}

void TstScoreEdit::palettes()
{
    MW* w = f.w;
    // Both stored choices are zeroed first, so the 3 and 4 seen afterwards must come from the Open
    // events and not from an earlier test.
    w->preNBB = 0;
    w->preVBB = 0;
    w->NBB(0)->fire(Event::Open);
    w->VBB(0)->fire(Event::Open);
    QCOMPARE(w->preNBB, 3);
    QCOMPARE(w->preVBB, 4);

    // Collects the index of each pressed button, so one comparison proves both that the right
    // button is down and that all the others are up.
    auto pressed = [](auto get, int n) {
        QList<int> on;
        for (int i = 0; i < n; ++i)
            if (get(i)->value())
                on << i;
        return on;
    };
    auto nbb = [w](int i) { return w->NBB(i); };
    auto vbb = [w](int i) { return w->VBB(i); };
    QCOMPARE(pressed(nbb, 16), QList<int>{3});
    QCOMPARE(pressed(vbb, 8), QList<int>{4});

    NoteCV* before = f.doubleClick(24, 152);
    // A real click goes through the button's Action.
    w->NBB(11)->click();
    QCOMPARE(pressed(nbb, 16), QList<int>{11});
    QCOMPARE(w->preNBB, 11);
    // Clicking the button that is already down must leave it down. A plain toggle would release it
    // and leave the palette without a choice.
    w->NBB(11)->click();
    QCOMPARE(pressed(nbb, 16), QList<int>{11});
    w->VBB(0)->click();
    QCOMPARE(pressed(vbb, 8), QList<int>{0});
    QCOMPARE(w->preVBB, 0);

    NoteCV* rest = f.doubleClick(56, 20);
    QCOMPARE(rest->backdropName(), QStringLiteral("r4"));
    // The cell entered before the palette changes keeps its own values; the choice applies to
    // later entries only.
    QCOMPARE(before->ve, QStringLiteral("4"));
    QCOMPARE(before->dr, QStringLiteral("3"));
    w->NBB(5)->click();
    // The two palettes are independent: after going back to a note button, the 0 chosen earlier in
    // the other palette still applies.
    QCOMPARE(f.doubleClick(88, 152)->ve, QStringLiteral("0"));
}

// The staff shown, or hidden behind the other page: the cells are moved either way.
static bool showStaff(MW* w, bool onScreen)
{
    // Uses the tab panel when the window has one, where value 1 brings up the staff page;
    // otherwise the canvas itself is shown or hidden.
    if (TabPanel* tp = w->MainTP())
        tp->setValue(onScreen ? 1 : 0);
    else
        w->MCV()->setVisible(onScreen);
    // A shown canvas counts only once the window is exposed, so the helper waits for that. Hiding
    // needs no wait and succeeds at once.
    return !onScreen || (QTest::qWaitForWindowExposed(w) && w->MCV()->isVisible());
}

// The bar snaps down to whole bars of 144: 200 gives 144, 500 gives 432 (3 bars) and 3820 gives
// 3744 (26 bars). Each case runs with the staff hidden and shown, since the cells must end in the
// same place either way.
void TstScoreEdit::scrolling_data()
{
    QTest::addColumn<bool>("onScreen");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("snapped");
    for (bool on : {false, true}) {
        const QByteArray where = on ? "shown: " : "hidden: ";
        QTest::newRow(where + "drag to 200") << on << 0 << 200 << 144;
        QTest::newRow(where + "back from 432") << on << 432 << 0 << 0;
        QTest::newRow(where + "0 again") << on << 0 << 0 << 0;
        QTest::newRow(where + "to the end") << on << 0 << 3820 << 3744;
        QTest::newRow(where + "between bars down") << on << 576 << 500 << 432;
    }
}

void TstScoreEdit::scrolling()
{
    QFETCH(bool, onScreen);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, snapped);
    QVERIFY(showStaff(f.w, onScreen));
    ScrollBar* bar = f.w->MSB();
    // The starting value is set before the cells are made, so 304 and 600 are their view positions
    // at that scroll value.
    bar->setValue(from);
    NoteCV* a = f.cell(304, 180);
    NoteCV* b = f.cell(600, 232);
    bar->setValue(to);
    QCOMPARE(bar->value(), snapped);
    // oldSBValue[0] has to hold the snapped value, not the requested one. Going from 576 to 500
    // snaps to 432, so the first cell must move by 144, from 304 to 448.
    QCOMPARE(f.w->oldSBValue[0], qint64(snapped));
    QCOMPARE(a->Left(), 304 + from - snapped);
    QCOMPARE(b->Left(), 600 + from - snapped);
    QCOMPARE(a->Top(), 180);
}

// One arrow step is one bar, 144, and one page step is two bars, 288. Both are already multiples
// of 144, so snapping leaves them as they are.
void TstScoreEdit::scrollSteps()
{
    ScrollBar* bar = f.w->MSB();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar->value(), 288);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(bar->value(), 576);
}

// The bar is locked only while the pointer is over it during playback. Entering looks at playflag,
// while leaving enables the bar whatever the flag says; otherwise a song that ends under the
// pointer would leave the bar locked.
void TstScoreEdit::scrollBarDuringPlay()
{
    ScrollBar* bar = f.w->MSB();
    f.w->playflag = false;
    bar->fire(Event::MouseEnter);
    QVERIFY(bar->Enabled());
    f.w->playflag = true;
    bar->fire(Event::MouseEnter);
    QVERIFY(!bar->Enabled());
    bar->fire(Event::MouseExit);
    QVERIFY(bar->Enabled());
    // The song stops while the pointer is over the bar: leaving still enables it,
    // and so does coming back.
    bar->fire(Event::MouseEnter);
    f.w->playflag = false;
    bar->fire(Event::MouseExit);
    QVERIFY(bar->Enabled());
    f.w->playflag = true;
    bar->fire(Event::MouseEnter);
    f.w->playflag = false;
    bar->fire(Event::MouseEnter);
    QVERIFY(bar->Enabled());

    // With the real pointer: the disabled bar still learns that the pointer left.
    if (TabPanel* tp = f.w->MainTP())
        tp->setValue(1);
    QVERIFY(QTest::qWaitForWindowExposed(f.w));
    QWidget* top = f.w->window();
    const QPoint away(10, 500);
    // The pointer is first put at a place off the bar, so that the next move really crosses its
    // edge and produces an enter event.
    QTest::mouseMove(top, away);
    f.w->playflag = true;
    QTest::mouseMove(top, bar->mapTo(top, QPoint(bar->width() / 2, bar->height() / 2)));
    // Simulated moves reach the widget through the event loop, so the state is polled here instead
    // of being read once.
    QTRY_VERIFY(!bar->Enabled());
    QTest::mouseMove(top, away);
    QTRY_VERIFY(bar->Enabled());
    f.w->playflag = false;
}

// Finds a menu row by its exact text and returns null when there is none, so callers that depend
// on the row check the result or the effect.
static QAction* actionNamed(QMenu& m, const QString& text)
{
    for (QAction* a : m.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Flattens a menu to its texts with "-" for separators, so that order and grouping are checked in
// a single comparison.
static QStringList menuRows(QMenu& m)
{
    QStringList rows;
    for (QAction* a : m.actions())
        rows << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return rows;
}

void TstScoreEdit::editMenu()
{
    Canvas& mcv = *f.w->MCV();
    QMenu menu;
    EventArgs m;
    m.menu = &menu;
    QVERIFY(mcv.fire(Event::ConstructContextualMenu, m));
    QCOMPARE(menuRows(menu), (QStringList{"(編集)", "-", "0:全音符を2倍にする", "1:全音符を削除", "-",
                                          "2:楽譜を開く", "3:楽譜を保存"}));

    f.cell(144, 180);
    f.cell(160, 192);
    f.w->MSB()->setValue(288);
    // The heading row is an ordinary action. Choosing it is reported as handled but must change
    // nothing, so both cells are still there.
    EventArgs title;
    title.item = actionNamed(menu, "(編集)");
    QVERIFY(mcv.fire(Event::ContextualMenuAction, title));
    QCOMPARE(f.cellCount(), 2);

    EventArgs clear;
    clear.item = actionNamed(menu, "1:全音符を削除");
    QVERIFY(mcv.fire(Event::ContextualMenuAction, clear));
    QCOMPARE(f.cellCount(), 0);
    QCOMPARE(f.w->MSB()->value(), 0);

    // Open and save go through their dialogs: cancelled here.
    EventArgs open;
    open.item = actionNamed(menu, "2:楽譜を開く");
    QVERIFY(mcv.fire(Event::ContextualMenuAction, open));
    EventArgs save;
    save.item = actionNamed(menu, "3:楽譜を保存");
    QVERIFY(mcv.fire(Event::ContextualMenuAction, save));
    // The recorded default name proves that the save command reached its dialog, even though the
    // cancelled dialog wrote nothing.
    QCOMPARE(f.saveDefaults, QStringList{"名称未決定.phon"});
}

// timeN is the number in front of the colon in the chosen row. The heading row has no such number
// and expects 2 and T3, which are the values the test sets before it opens the menu.
void TstScoreEdit::timeSignature_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<qint64>("timeN");
    QTest::addColumn<QString>("picture");
    QTest::newRow("6/8") << "1:6/8" << qint64(1) << "T7";
    QTest::newRow("none") << "3:なし" << qint64(3) << "T0";
    QTest::newRow("3/4") << "2:3/4" << qint64(2) << "T3";
    QTest::newRow("4/4") << "0:4/4" << qint64(0) << "T4";
    QTest::newRow("title") << "(拍子の選択)" << qint64(2) << "T3";
}

void TstScoreEdit::timeSignature()
{
    QFETCH(QString, item);
    Canvas& tcv = *f.w->TCV();
    f.w->timeN = 2;
    tcv.setBackdrop(QStringLiteral("T3"));
    QMenu menu;
    EventArgs m;
    m.menu = &menu;
    QVERIFY(tcv.fire(Event::ConstructContextualMenu, m));
    QCOMPARE(menuRows(menu), (QStringList{"(拍子の選択)", "-", "0:4/4", "1:6/8", "2:3/4", "3:なし"}));
    EventArgs a;
    a.item = actionNamed(menu, item);
    QVERIFY(a.item);
    QVERIFY(tcv.fire(Event::ContextualMenuAction, a));
    QTEST(f.w->timeN, "timeN");
    QTEST(tcv.backdropName(), "picture");
}

// The shift is the bar of the rightmost cell times 144: 287 / 144 is 1, so 144, and 5327 / 144 is
// 36, so 5184. In bar 0 the shift is 0 and the copies land on their originals. From 5328, the
// start of bar 37, nothing is copied.
void TstScoreEdit::doubling_data()
{
    QTest::addColumn<int>("rightmost");
    QTest::addColumn<int>("shift"); // -1: nothing copied
    QTest::newRow("first bar") << 100 << 0;
    QTest::newRow("bar 1 start") << 144 << 144;
    QTest::newRow("bar 1 end") << 287 << 144;
    QTest::newRow("bar 36") << 5184 << 5184;
    QTest::newRow("bar 36 end") << 5327 << 5184;
    QTest::newRow("bar 37") << 5328 << -1;
}

void TstScoreEdit::doubling()
{
    QFETCH(int, rightmost);
    QFETCH(int, shift);
    f.cell(16, 180);
    f.cell(rightmost, 192);
    // Scrolling before the call checks that doubling returns to 0 before it measures. With the bar
    // at 144, a cell entered at 144 stands at 0 and would otherwise be counted in bar 0.
    f.w->MSB()->setValue(144);
    f.w->BarDouble();
    QCOMPARE(f.w->MSB()->value(), 0);
    if (shift < 0) {
        QCOMPARE(f.cellCount(), 2);
        return;
    }
    QCOMPARE(f.cellCount(), 4);
    // Copies are appended in the order of their originals, so cell 3 comes from cell 1 and cell 4
    // from cell 2.
    QCOMPARE(f.w->ICV(3)->Left(), 16 + shift);
    QCOMPARE(f.w->ICV(4)->Left(), rightmost + shift);
    QCOMPARE(f.w->ICV(4)->Top(), 192);
}

void TstScoreEdit::doublingCopies()
{
    f.w->BarDouble(); // empty score: nothing
    QCOMPARE(f.cellCount(), 0);

    NoteCV* note = f.doubleClick(24, 152); // entered: set n, upper half
    note->words = QStringLiteral("kAA");
    note->ks = 7;
    f.w->NBB_Action(*f.w->NBB(13));
    NoteCV* rest = f.doubleClick(200, 20);
    f.w->BarDouble();
    QCOMPARE(f.cellCount(), 4);
    NoteCV* c3 = f.w->ICV(3);
    NoteCV* c4 = f.w->ICV(4);
    // The click at 200 gave 192 + 128 = 320, and 320 / 144 is 2, so both copies go 2 * 144 = 288
    // further.
    QCOMPARE(c3->Left(), note->Left() + 288); // the rest at 320 is in bar 2
    QCOMPARE(c3->backdropName(), QStringLiteral("u4")); // copies pair the upper half with set u
    QCOMPARE(c3->note, note->note);
    QCOMPARE(c3->ks, 7);
    QCOMPARE(c3->noteNo, 60);
    QVERIFY(c3->words != QStringLiteral("kAA")); // the syllable is not copied
    QCOMPARE(c4->backdropName(), QStringLiteral("r8"));
    QCOMPARE(c4->Top(), rest->Top());
    QVERIFY(c4->Visible());
    // Doubling again copies all four.
    f.w->BarDouble();
    QCOMPARE(f.cellCount(), 8);
}

void TstScoreEdit::manyCellsOnScreen()
{
    // Doubling and clearing with the staff shown and scrolled: the cells stand where
    // they would off screen, the pointer shows the work while it lasts, and whatever
    // had the focus keeps it.
    QVERIFY(showStaff(f.w, true));
    ScrollBar* bar = f.w->MSB();
    // The count is taken from CellBatch::busyAt, so the test stays at the size where the busy
    // pointer has to appear even if that threshold changes.
    const int n = int(score::CellBatch::busyAt);
    // Fills 36 columns and up to 30 rows. The last column is 144 + 16 * 35 = 704, which decides
    // the shift expected below.
    for (int i = 0; i < n; ++i)
        f.cell(144 + 16 * (i % 36), 66 + 6 * (i / 36 % 30));
    NoteCV* focused = f.w->ICV(5);
    focused->setFocus();
    bar->setValue(288);
    QCOMPARE(f.w->ICV(1)->Left(), 144 - 288);
    QList<int> cursors;
    // Doubling and clearing both scroll back to 0, so the bar's signal fires in the middle of
    // their work and shows which pointer is set then; -1 stands for none. The lambda holds a
    // reference to a local list, so it has to be disconnected before the test returns.
    auto connection = QObject::connect(bar, &QScrollBar::valueChanged, [&cursors] {
        const QCursor* c = QGuiApplication::overrideCursor();
        cursors << (c ? int(c->shape()) : -1);
    });
    f.w->BarDouble();
    QCOMPARE(f.cellCount(), 2 * n);
    // The rightmost cell at 704 is in bar 4: copies go 576 further on.
    QCOMPARE(f.w->ICV(n + 1)->Left(), 144 + 576);
    QCOMPARE(f.w->ICV(2 * n)->Left(), f.w->ICV(n)->Left() + 576);
    QVERIFY(f.w->ICV(2 * n)->isVisible());
    QCOMPARE(QApplication::focusWidget(), focused);
    bar->setValue(144);
    f.w->ClearNotes();
    QObject::disconnect(connection);
    // Three scroll changes were seen: busy inside the doubling, none for the plain setValue in
    // between, and busy again inside the clearing.
    QCOMPARE(cursors, (QList<int>{int(Qt::BusyCursor), -1, int(Qt::BusyCursor)}));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(f.cellCount(), 0);
    QVERIFY(f.w->MCV()->isVisible());
    // The other page is brought back, because the window is shared with the tests that follow.
    QVERIFY(showStaff(f.w, false));
}

void TstScoreEdit::clearing()
{
    f.w->ClearNotes(); // empty: only scrolls back
    for (int i = 0; i < 5; ++i)
        f.doubleClick(24 + 32 * i, 152);
    f.w->MSB()->setValue(288);
    f.w->ClearNotes();
    QCOMPARE(f.cellCount(), 0);
    QCOMPARE(f.w->MSB()->value(), 0);
    // Cell 0 survives the clearing and stays hidden. The following entry gets index 1 again, so
    // numbering restarts after it.
    QVERIFY(f.w->ICV(0));
    QVERIFY(!f.w->ICV(0)->Visible());
    NoteCV* next = f.doubleClick(24, 152);
    QCOMPARE(next->index(), 1);
}

// A syllable counts only when a comma ends it: "lAA,kAA" gives one cell and "lAA" gives none. An
// empty field still makes a cell with empty words, and blanks and line feeds are kept.
void TstScoreEdit::phoneToNote_data()
{
    QTest::addColumn<QString>("lyric");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("two") << "lAA,kAA," << QStringList{"lAA", "kAA"};
    QTest::newRow("no last comma") << "lAA,kAA" << QStringList{"lAA"};
    QTest::newRow("no comma") << "lAA" << QStringList{};
    QTest::newRow("empty field") << "a,,b," << QStringList{"a", "", "b"};
    QTest::newRow("blanks kept") << " s a,\nb," << QStringList{" s a", "\nb"};
}

void TstScoreEdit::phoneToNote()
{
    QFETCH(QString, lyric);
    QFETCH(QStringList, words);
    f.doubleClick(24, 152); // the old score goes in every case
    f.w->MSB()->setValue(144);
    f.w->EFC()->setText(lyric);
    f.w->PhoneToNote();
    QCOMPARE(f.w->MSB()->value(), 0);
    QCOMPARE(f.cellCount(), int(words.size()));
    for (int k = 1; k <= words.size(); ++k) {
        NoteCV* c = f.w->ICV(k);
        // Cells stand 72 apart, half a bar, starting at 72 + 80 = 152, so the second is at 224 and
        // the third at 296.
        QCOMPARE(c->Left(), 72 * k + 80);
        QCOMPARE(c->Top(), 180);
        QCOMPARE(c->noteNo, 60);
        // The label here has dr before ve, C434, while a double click with the same values gives
        // C443. Both orders occur in songs, so code must not assume one of them.
        QCOMPARE(c->note, QStringLiteral("C434"));
        QCOMPARE(c->ve, QStringLiteral("4"));
        QCOMPARE(c->dr, QStringLiteral("3"));
        QCOMPARE(c->backdropName(), QStringLiteral("n4"));
        QCOMPARE(c->words, words[k - 1]);
        QVERIFY(c->Visible());
    }
}

void TstScoreEdit::phoneToNoteAtMostASong()
{
    // More syllables than a song holds: the first cells are made, and the rest is said.
    QString lyric;
    for (int i = 0; i < phonfile::MaxRecords + 5; ++i)
        lyric += QStringLiteral("a%1,").arg(i);
    f.w->EFC()->setText(lyric);
    f.w->PhoneToNote();
    QCOMPARE(f.cellCount(), int(phonfile::MaxRecords));
    // Syllables are numbered from 0 and cells from 1, so the last cell holds the number MaxRecords
    // - 1.
    QCOMPARE(f.w->ICV(phonfile::MaxRecords)->words, QStringLiteral("a%1").arg(phonfile::MaxRecords - 1));
    QCOMPARE(f.messages.size(), 1);
    // The message names the number of syllables in the lyric, not the number of cells made, and
    // the lyric text itself is left uncut.
    QVERIFY(f.messages[0].contains(QString::number(phonfile::MaxRecords + 5)));
    QCOMPARE(f.w->EFC()->text(), lyric);
}

void TstScoreEdit::phoneToNoteCutsLongSyllables()
{
    // A syllable longer than a cell holds is cut to the bound (never inside a pair), and said.
    const qint64 bound = phonfile::MaxWordsLength;
    const QString longOne(qsizetype(bound) + 40, QLatin1Char('b'));
    // The pair takes two UTF-16 units, so this text is one unit over the bound and the cut would
    // fall between its halves. The result must therefore be bound - 1 long, while the plain text
    // is cut to exactly the bound.
    const QString pairAtEnd = QString(qsizetype(bound) - 1, QLatin1Char('s')) + QStringLiteral("🎵");
    f.w->EFC()->setText(QStringLiteral("kAA,") + longOne + QLatin1Char(',') + pairAtEnd + QStringLiteral(",lAA,"));
    f.w->PhoneToNote();
    QCOMPARE(f.cellCount(), 4);
    QCOMPARE(f.w->ICV(1)->words, QStringLiteral("kAA"));
    QCOMPARE(f.w->ICV(2)->words, longOne.left(bound));
    QCOMPARE(f.w->ICV(3)->words, pairAtEnd.left(bound - 1));
    QCOMPARE(f.w->ICV(4)->words, QStringLiteral("lAA"));
    QCOMPARE(f.messages.size(), 1);
    // One message covers both cut syllables with a count of 2, together with the bound.
    QVERIFY2(f.messages[0].contains(QStringLiteral("2 個")) && f.messages[0].contains(QString::number(bound)),
             qPrintable(f.messages[0]));
}

void TstScoreEdit::fullSongTakesNoMoreCells()
{
    // At the song file's bound, note entry, copying and doubling make no cell, and say so.
    for (qint64 i = 0; i < phonfile::MaxRecords; ++i)
        f.cell(144 + 16 * (i % 8), 180);
    f.doubleClick(24, 152);
    QCOMPARE(f.cellCount(), int(phonfile::MaxRecords));
    QCOMPARE(f.messages, QStringList{score::songFullText()});
    // NewICV returns null on a full song and CopyNote adds nothing, both without a message. The
    // two messages counted below come from the double click and from the doubling.
    QVERIFY(!f.w->NewICV());
    f.w->CopyNote(144, 180, true, 60, 60, 0, 0, 0, "4", "3", "C443");
    QCOMPARE(f.cellCount(), int(phonfile::MaxRecords));
    f.w->BarDouble();
    QCOMPARE(f.cellCount(), int(phonfile::MaxRecords));
    QCOMPARE(f.messages.size(), 2);
    QVERIFY(f.messages[1].startsWith(score::songFullText()));
    // One cell fewer: the next one is made again.
    score::closeCell(*f.w, f.w->ICV(1));
    QVERIFY(f.doubleClick(24, 152));
    QCOMPARE(f.cellCount(), int(phonfile::MaxRecords));
}

// Hovering over a cell plays it: entering sends the note with velocity 100 and leaving sends it
// with velocity 0. A rest plays its number 0, and a number above the MIDI range is held to 127 for
// sound only.
void TstScoreEdit::audition()
{
    NoteCV* c4 = f.cell(144, 180, "4", "3", 60);
    NoteCV* e4 = f.cell(176, 168, "4", "3", 64);
    NoteCV* rest = f.cell(208, 160, "0", "3", 0);
    NoteCV* wild = f.cell(240, 180, "4", "3", 300);
    c4->fire(Event::MouseEnter);
    c4->fire(Event::MouseExit);
    QCOMPARE(f.notes, (QList<NoteEvent>{{0, 60, 100}, {0, 60, 0}}));

    // Straight onto the neighbour, its exit arriving late: one note at a time.
    f.notes.clear();
    c4->fire(Event::MouseEnter);
    e4->fire(Event::MouseEnter);
    c4->fire(Event::MouseExit);
    e4->fire(Event::MouseExit);
    // Entering the neighbour ends 60 before 64 starts, and the late exit from the first cell adds
    // nothing. A fifth event here would mean that the exit had cut into the neighbour's sound.
    QCOMPARE(f.notes, (QList<NoteEvent>{{0, 60, 100}, {0, 60, 0}, {0, 64, 100}, {0, 64, 0}}));

    f.notes.clear();
    rest->fire(Event::MouseEnter);
    rest->fire(Event::MouseExit);
    wild->fire(Event::MouseEnter);
    wild->fire(Event::MouseExit);
    QCOMPARE(f.notes, (QList<NoteEvent>{{0, 0, 100}, {0, 0, 0}, {0, 127, 100}, {0, 127, 0}}));
    QCOMPARE(wild->noteNo, 300); // the cell keeps its number
}

void TstScoreEdit::auditionFollowsSoundingNote()
{
    NoteCV* c = f.cell(144, 180, "4", "3", 60);
    // The pitch changes under the pointer: the exit ends the note that sounds.
    c->fire(Event::MouseEnter);
    // The note-off must use the number that was sounded, so it is remembered apart from noteNo.
    // Ending 64 here would leave 60 sounding.
    c->noteNo = 64;
    c->fire(Event::MouseExit);
    QCOMPARE(f.notes, (QList<NoteEvent>{{0, 60, 100}, {0, 60, 0}}));

    // A release that left the cell on another pitch ends it at once.
    f.notes.clear();
    c->fire(Event::MouseEnter);
    c->noteNo = 62;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c, &release);
    // The note-off may arrive after the release has been handled, so the list is polled. The exit
    // that follows finds nothing sounding and adds no third event.
    QTRY_COMPARE(f.notes, (QList<NoteEvent>{{0, 64, 100}, {0, 64, 0}}));
    c->fire(Event::MouseExit);
    QCOMPARE(f.notes.size(), 2);

    // Clearing the score under the pointer ends it (a repeated note-off is harmless).
    auto sounding = [this] {
        QList<int> on;
        for (const NoteEvent& e : std::as_const(f.notes)) {
            if (e.velocity > 0)
                on << e.note;
            else
                on.removeAll(e.note);
        }
        return on;
    };
    f.notes.clear();
    c->fire(Event::MouseEnter);
    c->noteNo = 65; // its pitch changed meanwhile: the sounding 62 still ends
    f.w->ClearNotes();
    QCOMPARE(f.notes.value(0), (NoteEvent{0, 62, 100}));
    QCOMPARE(sounding(), QList<int>{});

    // So does a cell closed on its own, and its late exit sounds nothing.
    f.notes.clear();
    NoteCV* d = f.cell(144, 180, "4", "3", 67);
    d->fire(Event::MouseEnter);
    score::closeCell(*f.w, d);
    QCOMPARE(sounding(), QList<int>{});
    const qsizetype after = f.notes.size();
    // The closed cell still exists at this point because its deletion waits for the event loop, so
    // a late exit can reach it.
    d->fire(Event::MouseExit);
    QCOMPARE(f.notes.size(), after);
}

void TstScoreEdit::closingAnotherCellKeepsSound()
{
    // The pointer rests on B, which sounds; A is deleted by a double click and by
    // Backspace: B's note goes on, and ends when the pointer leaves B.
    NoteCV* a = f.cell(144, 180, "4", "3", 60);
    NoteCV* b = f.cell(176, 168, "4", "3", 64);
    NoteCV* a2 = f.cell(208, 180, "4", "3", 62);
    b->fire(Event::MouseEnter);
    // The long gap keeps the next press from pairing with an earlier one. The second press, 10
    // ticks later, then counts as the double click.
    f.tick(100);
    a->Event_MouseDown(5, 5);
    f.tick(10);
    a->Event_MouseDown(5, 5);
    QVERIFY(a->isClosing());
    EventArgs key;
    // Character 8 is Backspace.
    key.key = QString(QChar(8));
    a2->fire(Event::KeyDown, key);
    QVERIFY(a2->isClosing());
    // Runs the pending deletions, so the silence is checked through the destruction of both cells
    // and not just their closing. The two deleted pointers must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.notes, (QList<NoteEvent>{{0, 64, 100}}));
    b->fire(Event::MouseExit);
    QCOMPARE(f.notes, (QList<NoteEvent>{{0, 64, 100}, {0, 64, 0}}));
}

// QTEST_MAIN supplies main and the application object. The .moc include has to follow because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstScoreEdit)
#include "tst_scoreedit.moc"
