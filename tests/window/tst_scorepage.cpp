// The score page and the window-level members as the real window builds them, and the
// note-cell array's membership rules.

#include "score/phonfile.h"
#include "window/factory.h"
#include "windowfixture.h"
#include "window/mw.h"
#include "window/registry.h"
#include "window/tables/controltable.h"

#include <QStyleOptionComboBox>
#include <QtTest>

namespace {

// Spot rows of the page as designed, a few of each kind, so that a wrong value in the
// table still fails here (the table's rules are tst_controltable's): stored number,
// name, index, kind, window position and size, caption or text, parent ("page" for
// the score page, "window", a canvas's name, or "-" for a control that is no widget),
// events in stored order.
struct Row {
    // Must match the number of the record in controlTable() as well as the control's
    // storedNumber(): checkSpotRow uses it to look up the record whose events it compares.
    int no;
    const char* name;
    qint64 index;
    const char* kind;
    // In window coordinates, even for a control nested in a canvas. Compared with the live
    // control, so a value that an Open handler changes is given here as it stands afterwards.
    int left, top, width, height;
    // An empty string is still checked: the control's textOf() must then be empty. That holds
    // without further ado for kinds textOf() does not know, such as a slider or a timer.
    const char* text;
    const char* parent;
    // Separated by single blanks, because the check joins the stored event list with a blank and
    // compares whole strings. Order and spelling both count.
    const char* events;
};

// Makes find() look a control up by name alone. Zero could not serve for this, since 0 is a real
// array index, as in ICV(0) or PlayCV(0).
constexpr qint64 None = NoIndex;
const char* const kSpeak = "MouseDown MouseUp MouseExit MouseEnter";
// The same four events as kSpeak in another stored order. The two cannot be merged, because the
// comparison is sensitive to order.
const char* const kPlay = "MouseExit MouseEnter MouseUp MouseDown";
const char* const kInert = "MouseDrag MouseDown ConstructContextualMenu ContextualMenuAction";
const char* const kPalette = "Open Action";

const Row kRows[] = {
    {1, "MainTP", None, "TabPanel", 0, 0, 1050, 780, "", "window", "Change Open"},
    {2, "VoicePM", None, "PopupMenu", 733, 378, 250, 22, "01.アグネス：上品な女性の声", "page", "Open Change"},
    {3, "SpeakCV", 1, "Canvas", 995, 444, 23, 25, "", "page", kSpeak},
    {5, "La", 4, "Label", 161, 543, 160, 22, "1 音符への歌詞(音素)設定", "page", ""},
    {7, "WordText", None, "TextField", 336, 542, 100, 26, "lAA", "page", ""},
    {10, "EFC", None, "TextArea", 90, 445, 900, 80, "", "page", "GotFocus KeyDown TextChange"},
    {11, "VolumeSL", None, "Slider", 839, 25, 140, 30, "", "page", "Open ValueChanged"},
    {12, "PlayCV", 0, "Canvas", 743, 583, 38, 38, "", "page", kPlay},
    {13, "NBB", 15, "BevelButton", 478, 637, 32, 48, "", "page", kPalette},
    {25, "NBB", 3, "BevelButton", 342, 588, 32, 48, "", "page", kPalette},
    {30, "MSB", None, "ScrollBar", 119, 340, 870, 10, "", "page", "MouseDown ValueChanged MouseEnter MouseExit"},
    {32, "MCV", None, "Canvas", 120, 60, 868, 280, "", "page",
     "MouseDrag MouseDown Paint MouseEnter ConstructContextualMenu ContextualMenuAction"},
    // Stored at 120, 60; the cell's own Open then moves every cell, the template too, to Top 117.
    {33, "ICV", 0, "NoteCV", 120, 117, 30, 70, "", "MCV", "MouseExit MouseEnter"},
    {333, "MakeMusicPB", None, "BevelButton", 287, 377, 220, 50, "↑歌詞の音素で楽譜を作る", "page", "Action"},
    {335, "PCV", None, "Canvas", 52, 80, 30, 30, "", "HMCV", ""},
    {336, "La", 0, "Label", 83, 85, 35, 20, "120", "HMCV", ""},
    {337, "TCV", None, "Canvas", 95, 154, 24, 122, "", "HMCV", kInert},
    {353, "VBB", 7, "BevelButton", 479, 681, 32, 32, "ff", "page", kPalette},
    {356, "NP", 1, "NotePlayer", 0, 0, 0, 0, "", "-", "Open"},
    {357, "Ti1", None, "Timer", 0, 0, 0, 0, "", "-", "Action"},
    {358, "MP", None, "MoviePlayer", 894, -9, 5, 5, "", "window", "Open"},
    {359, "Ti0", None, "Timer", 0, 0, 0, 0, "", "-", "Action"},
};

// Gives a pointer into a table that lives until the program ends, so callers may keep it but do
// not own it. The result is null for a number the table lacks; dereference it directly only for
// numbers known to be stored.
const ControlRecord* storedRecord(int number)
{
    // Static so that the table is built once, on the first call, and the returned address stays
    // valid. With a plain local vector the pointer would dangle on return.
    static const std::vector<ControlRecord> table = controlTable();
    for (const ControlRecord& r : table)
        if (r.number == number)
            return &r;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order declared here and pairs a test with the slot of the
// same name plus "_data", running it once per row. cells() and clearCells() are not slots and so
// are not taken for tests. The tests share one window, so whatever a test changes, apart from
// added cells, it has to put back itself.
class TestScorePage : public QObject {
    Q_OBJECT

private:
    // Set in initTestCase() and not deleted by this class.
    MW* w = nullptr;
    QList<NoteCV*> cells() const;
    void clearCells();

private slots:
    void initTestCase();
    void cleanup();

    void spotRows_data();
    void spotRows();
    void pageHoldsItsControls();
    void tooltipsPicturesAndFonts_data();
    void tooltipsPicturesAndFonts();
    void startState();
    void onlyTheTabPanelFollowsTheWindowSize();
    void windowLevelMembers();
    void notePlayersAreChannels();
    void templateAppliedFromStoredList();
    void voiceRowsShowWholeOrSayTheyAreCut_data();
    void voiceRowsShowWholeOrSayTheyAreCut();

    void newCellsJoinAtTheEnd();
    void newCellsStartFromTheStoredList();
    void closingACellClosesTheGap_data();
    void closingACellClosesTheGap();
    void clearingEmptiesTheSong();
};

// Runs once before the tests. Qt Test skips the test functions when this one fails, so a layout
// that could not be built is reported once, with its own text, rather than as a string of missing
// controls.
void TestScorePage::initTestCase()
{
    w = MW::instance();
    QVERIFY(w);
    if (w->layoutFailure())
        QFAIL(qPrintable(w->layoutFailure()->text()));
}

// Runs after each test function and each data row, also when a check has failed and returned
// early. Cells left by a failed test therefore do not shift the numbers the next one expects.
void TestScorePage::cleanup()
{
    clearCells();
}

// Lists the song's cells in index order, leaving out the template ICV(0). It stops at the first
// index without a cell, so it relies on the numbering having no gaps; after a gap the remaining
// cells would be missed.
QList<NoteCV*> TestScorePage::cells() const
{
    QList<NoteCV*> out;
    for (qint64 i = 1; NoteCV* c = w->ICV(i); ++i)
        out << c;
    return out;
}

void TestScorePage::clearCells()
{
    // Index 1 is asked for again and again because deleting a cell moves the later ones down. With
    // three cells, the former ICV(2) is ICV(1) after the first delete; counting the index up would
    // skip it. The loop ends because a deleted cell leaves the array at once.
    while (NoteCV* c = w->ICV(1))
        delete c;
}

void TestScorePage::spotRows_data()
{
    QTest::addColumn<SpotRow>("spot");
    QTest::addColumn<QString>("parent");
    for (const Row& r : kRows) {
        // The constructor sets number, name, index and geometry, and the next lines add kind, text
        // and events. Pixel size, bold and enabled stay unset, so checkSpotRow passes over them
        // here.
        SpotRow s(r.no, r.name, r.index, QRect(r.left, r.top, r.width, r.height));
        s.kind = QString::fromUtf8(r.kind);
        s.text = QString::fromUtf8(r.text);
        s.events = QString::fromUtf8(r.events);
        // The tag joins the number and the label, for example "5 La(4)", so a failing row can be
        // found in kRows directly.
        QTest::newRow(qPrintable(s.tag())) << s << QString::fromUtf8(r.parent);
    }
}

void TestScorePage::spotRows()
{
    QFETCH(SpotRow, spot);
    QFETCH(QString, parent);
    checkSpotRow(w, spot);
    // A failed QCOMPARE inside checkSpotRow returns from that helper, not from this test. Without
    // this stop, a missing control would be dereferenced below.
    if (QTest::currentTestFailed())
        return;

    Control* c = find(w->registry(), spot.name, spot.index);
    if (parent == QLatin1String("-")) {
        // Timers and note players have no widget, so their place is checked through the QObject
        // parent, which is the window itself and not its content area.
        QVERIFY(!c->widget());
        QCOMPARE(c->object()->parent(), w);
    } else if (parent == QLatin1String("window")) {
        QCOMPARE(c->widget()->parentWidget(), w->content());
    } else if (parent == QLatin1String("page")) {
        QCOMPARE(c->widget()->parentWidget(), w->MainTP()->page(2));
    } else {
        // Any other parent text is the name of a control, here MCV or HMCV. need() records the
        // failure under that name and returns null, and the QVERIFY then ends the test before the
        // pointer is used.
        Control* p = need<Control>(w, parent);
        QVERIFY(p);
        QCOMPARE(c->widget()->parentWidget(), p->widget());
    }
}

void TestScorePage::pageHoldsItsControls()
{
    // The score page's file holds its 55 controls; the first layout chunk is full.
    QCOMPARE(scorePageRecords().size(), size_t(55));
    QCOMPARE(chunkRecords(0).size(), size_t(30));
}

void TestScorePage::tooltipsPicturesAndFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("helpTag");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("pixelSize"); // 0: no font of its own to check
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QString>("textColor"); // empty: not checked

    // The defaults leave the font and colour unchecked. A pixel size of 0 also switches off the
    // bold and underline checks, so those two flags mean something only together with a size.
    auto row = [](const char* tag, const char* name, qint64 index, const char* help, const char* pic,
                  int px = 0, bool bold = false, bool underline = false, const char* color = "") {
        QTest::newRow(tag) << QString::fromUtf8(name) << index << QString::fromUtf8(help)
                           << QString::fromUtf8(pic) << px << bold << underline << QString::fromUtf8(color);
    };
    row("VoicePM", "VoicePM", None, "歌手の音声選択", "");
    row("SpeakCV(1)", "SpeakCV", 1, "", "Speaker2");
    row("SpeakCV(0)", "SpeakCV", 0, "", "Speaker2");
    row("SpeakerCV", "SpeakerCV", None, "", "Speaker2");
    row("KCV", "KCV", None, "", "");
    row("PlayCV(0)", "PlayCV", 0, "楽譜演奏を再生", "PlayButton");
    row("PlayCV(1)", "PlayCV", 1, "楽譜演奏を中止", "StopButton");
    row("La(4)", "La", 4, "", "", 14, false, false, "#333333");
    row("WordText", "WordText", None, "", "", 18, false, false, "#333333");
    row("EFC", "EFC", None, "", "", 14, false, false, "#333333");
    const char* icons[] = {"n0", "n2", "n3", "n4", "n6", "n8", "n9", "nB",
                           "r0", "r2", "r3", "r4", "r6", "r8", "r9", "rB"};
    // The position in icons is the button's index: NBB(3) must show "n4" and NBB(8) "r0". The tag
    // is a temporary string, which is fine because newRow copies it.
    for (int i = 0; i < 16; ++i)
        row(qPrintable(QStringLiteral("NBB(%1)").arg(i)), "NBB", i, "", icons[i], 12, false, true);
    row("RMCV", "RMCV", None, "", "Repeat");
    row("MCV", "MCV", None, "", "BigSheet0");
    row("ICV(0)", "ICV", 0, "", "");
    row("MakeMusicPB", "MakeMusicPB", None, "下の音素歌詞を指定した音程で音符に変更", "", 18, true);
    row("HMCV", "HMCV", None, "", "Sheet");
    row("PCV", "PCV", None, "", "Te");
    row("TCV", "TCV", None, "", "T4");
    row("La(0)", "La", 0, "", "", 18, false, false, "#ffff00");
    row("La(1)", "La", 1, "", "", 14, true, false, "#ffff00");
    row("La(5)", "La", 5, "", "", 14, false, false, "#333333");
    row("VBB(4)", "VBB", 4, "", "", 18, true);
    row("MP", "MP", None, "", "");
}

void TestScorePage::tooltipsPicturesAndFonts()
{
    QFETCH(QString, name);
    QFETCH(qint64, index);
    QFETCH(QString, helpTag);
    QFETCH(QString, picture);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(bool, underline);
    QFETCH(QString, textColor);

    Control* c = find(w->registry(), name, index);
    QVERIFY(c);
    QCOMPARE(c->HelpTag(), helpTag);
    // pictureOf() gives a canvas's backdrop or a bevel button's icon, and an empty string for
    // other kinds. An empty expectation is therefore a real check only for those two.
    QCOMPARE(pictureOf(c), picture);
    if (pixelSize) {
        const QFont f = c->widget()->font();
        QCOMPARE(f.pixelSize(), pixelSize);
        QCOMPARE(f.bold(), bold);
        QCOMPARE(f.underline(), underline);
    }
    // QColor::name() gives "#rrggbb" in lower case, so the expected colours must be written that
    // way.
    if (!textColor.isEmpty())
        QCOMPARE(c->widget()->palette().color(QPalette::WindowText).name(), textColor);
}

void TestScorePage::startState()
{
    // The lyric page is shown first.
    QCOMPARE(w->MainTP()->value(), 0);
    // Comparing with i == 3 checks both sides at once: NBB(3) is down and the other fifteen are
    // up. The VBB loop does the same for index 4.
    for (qint64 i = 0; i < 16; ++i)
        QCOMPARE(w->NBB(i)->value(), i == 3);
    for (qint64 i = 0; i < 8; ++i)
        QCOMPARE(w->VBB(i)->value(), i == 4);

    PopupMenu* pm = w->VoicePM();
    // The rows run from 0 to 17, and the number in a caption is not the row index: row 8 reads
    // "07." and row 9 "09.". Code that needs a row must not work it out from the caption.
    QCOMPARE(pm->count(), 18);
    QCOMPARE(pm->listIndex(), 0);
    QCOMPARE(pm->itemText(8), QStringLiteral("07.ジュニア：若い少年の声"));
    QCOMPARE(pm->itemText(9), QStringLiteral("09.キャシー:有用な若い女性の声"));
    QCOMPARE(pm->itemText(17), QStringLiteral("17.音也：日本語男性(歌えません)"));

    Slider* sl = w->VolumeSL();
    QCOMPARE(sl->value(), 50);
    QCOMPARE(sl->minimum(), 0);
    QCOMPARE(sl->maximum(), 100);
    QCOMPARE(sl->singleStep(), 10);
    QCOMPARE(sl->pageStep(), 10);

    ScrollBar* sb = w->MSB();
    QCOMPARE(sb->value(), 0);
    QCOMPARE(sb->maximum(), 3820);
    QCOMPARE(sb->singleStep(), 144);
    QCOMPARE(sb->pageStep(), 288);
    QCOMPARE(sb->focusPolicy(), Qt::StrongFocus);

    // The mask drops the vertical flags, so only the horizontal alignment is compared.
    QCOMPARE(w->WordText()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // No limit of its own; it holds what a song file takes for a syllable.
    QCOMPARE(w->WordText()->maxLength(), int(phonfile::MaxWordsLength));
    QVERIFY(!w->WordText()->isReadOnly());
    QVERIFY(w->EFC()->text().isEmpty());
    QCOMPARE(w->EFC()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(w->EFC()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(w->La(1)->wordWrap());

    // isHidden() reports the page's own state. A test for !isVisible() would also pass merely
    // because the window around it is not shown.
    QVERIFY(w->MainTP()->page(2)->isHidden());

    // The template cell is hidden on the staff where its Open put it; there is no song.
    NoteCV* tmpl = w->ICV(0);
    QVERIFY(tmpl);
    QVERIFY(!tmpl->Visible());
    QCOMPARE(tmpl->parentWidget(), w->MCV());
    // pos() counts from the parent: the cell at 120, 117 in the window, inside MCV at 120, 60, is
    // at 0, 57.
    QCOMPARE(tmpl->widget()->pos(), QPoint(0, 57));
    // This is the word in the fully built window. The stored list alone gives another, which
    // templateAppliedFromStoredList() checks.
    QCOMPARE(tmpl->words, QStringLiteral("lAA"));
    QVERIFY(!w->ICV(1));
    // Unlike the cells, the La array has gaps in its numbers: La(0), La(1), La(4) and La(5) exist
    // while La(2) does not.
    QVERIFY(!w->La(2));
}

void TestScorePage::onlyTheTabPanelFollowsTheWindowSize()
{
    const QSize designed = w->content()->size();
    // Keeps the geometry of the controls that have a widget, the tab panel aside. Timers and note
    // players are left out because they have nothing to place.
    QList<QPair<Control*, QRect>> before;
    for (Control* c : w->registry().all())
        if (c->widget() && c != w->MainTP())
            before.append({c, QRect(c->Left(), c->Top(), c->Width(), c->Height())});

    w->content()->resize(designed + QSize(150, 120));
    // Read straight after the resize with no event loop in between, so the panel must take its new
    // size within the resize call.
    QCOMPARE(w->MainTP()->size(), designed + QSize(150, 120));
    for (const auto& [c, g] : before)
        QCOMPARE(QRect(c->Left(), c->Top(), c->Width(), c->Height()), g);

    // Shrinking back checks the other direction and also gives the later tests the designed size
    // again.
    w->content()->resize(designed);
    QCOMPARE(w->MainTP()->size(), designed);
}

void TestScorePage::windowLevelMembers()
{
    Timer* ti0 = w->Ti0();
    Timer* ti1 = w->Ti1();
    QVERIFY(ti0 && ti1);
    QCOMPARE(ti0->period(), 75);
    QCOMPARE(ti1->period(), 100);
    QCOMPARE(ti0->mode(), int(Timer::ModeOff));
    QCOMPARE(ti1->mode(), int(Timer::ModeOff));
    // Ti0 and Ti1 are two separate names that end in a digit, not members 0 and 1 of an array.
    QVERIFY(!ti0->isMember() && !ti1->isMember());

    for (qint64 i : {0, 1}) {
        NotePlayer* np = w->NP(i);
        QVERIFY(np);
        // Confirms that the window's own subclass was built and not just the base class, which
        // would pass the other checks here.
        QVERIFY(dynamic_cast<mw::NP*>(np));
        QCOMPARE(np->index(), i);
        QCOMPARE(np->instrument(), 1);
    }
    QVERIFY(!w->NP(2));

    MoviePlayer* mp = w->MP();
    QVERIFY(mp);
    QVERIFY(!mp->Visible());
    QVERIFY(!mp->isMember());
    // Wholly above the content area.
    QVERIFY(mp->Top() + mp->Height() < 0);
}

// Checks that a player's index is the channel its notes go out on, and that its instrument goes
// along as the program. Velocity 0, which is note off, must reach the sink too and must not be
// dropped.
void TestScorePage::notePlayersAreChannels()
{
    QList<QList<int>> played;
    // The sink holds a reference to the local list, so it has to be removed before this function
    // returns. For that reason no check that could return early stands between here and the reset;
    // the comparison comes after it.
    NotePlayer::setSink([&](int channel, int program, int note, int velocity) {
        played.append({channel, program, note, velocity});
    });
    w->NP(0)->PlayNote(60, 100);
    w->NP(1)->PlayNote(60, 0);
    w->NP(0)->PlayNote(60, 0);
    NotePlayer::setSink({});
    const QList<QList<int>> expected{{0, 1, 60, 100}, {1, 1, 60, 0}, {0, 1, 60, 0}};
    QCOMPARE(played, expected);
}

void TestScorePage::templateAppliedFromStoredList()
{
    // The stored list alone, before any Open runs: what every new cell starts from.
    QWidget root;
    markContentRoot(&root);
    root.resize(1050, 780);
    ControlRegistry reg;
    ControlFactory factory(reg, &root, &root, {});
    std::vector<ControlRecord> recs;
    // The cell together with what it sits in: MCV is the cell's parent, and MCV itself is on a
    // page of MainTP.
    for (int no : {1, 32, 33})
        recs.push_back(*storedRecord(no));
    const auto failure = factory.createAll(recs);
    QVERIFY2(!failure, failure ? qPrintable(failure->text()) : "");

    auto* cell = reg.get<NoteCV>(QStringLiteral("ICV"), 0);
    QVERIFY(cell);
    QVERIFY(dynamic_cast<mw::ICV*>(cell));
    QCOMPARE(cell->parentWidget(), reg.find(QStringLiteral("MCV"))->widget());
    // Top is 60 here because no Open has run; in the real window the same cell stands at 117.
    QCOMPARE(QRect(cell->Left(), cell->Top(), cell->Width(), cell->Height()), QRect(120, 60, 30, 70));
    QVERIFY(!cell->Visible());
    QCOMPARE(cell->words, QStringLiteral("あ"));
    QVERIFY(cell->dr.isEmpty() && cell->ve.isEmpty() && cell->note.isEmpty());
    for (qint64 v : {cell->mX, cell->mY, cell->doubleCT, cell->sib, cell->noteNo, cell->sf,
                     cell->nline, cell->oldNoteNo, cell->ks})
        QCOMPARE(v, qint64(0));
    QVERIFY(!cell->position);
    QVERIFY(cell->transparent());
    QCOMPARE(cell->focusPolicy(), Qt::ClickFocus);
    QVERIFY(cell->backdropName().isEmpty());
}

void TestScorePage::newCellsJoinAtTheEnd()
{
    NoteCV* first = w->NewICV();
    QVERIFY(first);
    QCOMPARE(first->index(), qint64(1));
    QCOMPARE(w->ICV(1), first);
    NoteCV* second = w->NewICV();
    QVERIFY(second);
    QCOMPARE(second->index(), qint64(2));
    // Checks identity by pointer: adding a cell must neither renumber nor replace the earlier
    // ones.
    QCOMPARE(w->ICV(1), first); // the existing member keeps its number
    QCOMPARE(w->ICV(2), second);
    QVERIFY(!w->ICV(3));

    // Hidden inside the staff, of the template's size, with the template's connections.
    for (NoteCV* c : {first, second}) {
        QVERIFY(dynamic_cast<mw::ICV*>(c));
        QCOMPARE(c->name(), QStringLiteral("ICV"));
        QVERIFY(w->MCV()->isAncestorOf(c));
        QCOMPARE(c->canvas(), w->MCV());
        QVERIFY(!c->Visible());
        QCOMPARE(c->Left(), 120);
        QCOMPARE(QSize(c->Width(), c->Height()), QSize(30, 70));
        // Compared with the template rather than with true, so the check holds however the
        // template is connected.
        for (Event e : {Event::MouseEnter, Event::MouseExit})
            QCOMPARE(c->hasHandler(e), w->ICV(0)->hasHandler(e));
    }
}

void TestScorePage::newCellsStartFromTheStoredList()
{
    // Changes to the template's fields do not reach new cells.
    NoteCV* tmpl = w->ICV(0);
    // Saved because ICV(0) lives as long as the window and cleanup() deletes cells from index 1
    // on, which leaves changes to the template in place.
    const qint64 ks = tmpl->ks, nline = tmpl->nline, mX = tmpl->mX, oldNoteNo = tmpl->oldNoteNo;
    const bool position = tmpl->position;
    tmpl->ks = 9;
    tmpl->nline = 72;
    tmpl->mX = 5;
    tmpl->oldNoteNo = 61;
    tmpl->position = true;
    tmpl->SetTop(200);
    tmpl->SetVisible(true);

    NoteCV* c = w->NewICV();
    QVERIFY(c);
    QCOMPARE(c->ks, qint64(0));
    QCOMPARE(c->nline, qint64(0));
    QCOMPARE(c->mX, qint64(0));
    QCOMPARE(c->oldNoteNo, qint64(0));
    QVERIFY(!c->position);
    // Rules out only the top just given to the template. Where a new cell does stand is not fixed
    // by this test.
    QVERIFY(c->Top() != 200);
    QVERIFY(!c->Visible());

    tmpl->ks = ks;
    tmpl->nline = nline;
    tmpl->mX = mX;
    tmpl->oldNoteNo = oldNoteNo;
    tmpl->position = position;
    tmpl->SetTop(60);
    tmpl->SetVisible(false);
}

void TestScorePage::closingACellClosesTheGap_data()
{
    // A cell can leave the array in two ways, and both must renumber at once: by its destruction,
    // or by an explicit removal from the registry while the object still exists.
    QTest::addColumn<bool>("destroy");
    QTest::newRow("cell destroyed") << true;
    QTest::newRow("cell taken out, destroyed later") << false;
}

void TestScorePage::closingACellClosesTheGap()
{
    QFETCH(bool, destroy);
    QList<NoteCV*> made;
    for (int i = 0; i < 5; ++i)
        made << w->NewICV();
    QCOMPARE(cells(), made);

    // Closing ICV(2) moves the former ICV(3) to ICV(5) down by one, at once.
    NoteCV* gone = made.takeAt(1);
    if (destroy) {
        delete gone;
    } else {
        // deleteLater() destroys the cell only when control is back in an event loop. The cell is
        // thus still alive during the checks below, and the removal alone must have closed the
        // gap.
        w->registry().remove(gone);
        gone->deleteLater();
    }
    QCOMPARE(cells(), made);
    // The four cells left must be numbered 1 to 4. The former ICV(3), now at position 1 of the
    // list, has index 2.
    for (int i = 0; i < made.size(); ++i)
        QCOMPARE(made[i]->index(), qint64(i + 1));
    QVERIFY(!w->ICV(5));
    QCOMPARE(w->ICV(0)->index(), qint64(0));

    // The next cell follows the last one left.
    NoteCV* next = w->NewICV();
    // Five cells were made and one was closed, so the next index is 5, not 6: numbering goes on
    // from the cells present, not from how many were ever made.
    QCOMPARE(next->index(), qint64(5));
    QCOMPARE(w->ICV(5), next);
}

void TestScorePage::clearingEmptiesTheSong()
{
    // Nothing to clear: closing ICV(1) until it gives nothing closes nothing.
    QVERIFY(cells().isEmpty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(w->NewICV());
    // The count shows that the loop reached each of the three cells. If closing did not renumber,
    // ICV(1) would be empty after the first delete and the loop would end at 1.
    int closed = 0;
    while (NoteCV* c = w->ICV(1)) {
        delete c;
        ++closed;
    }
    QCOMPARE(closed, 3);
    QVERIFY(w->ICV(0));
    QVERIFY(!w->ICV(1));
    // With the song empty, numbering starts again at 1, next to the template that remains.
    QCOMPARE(w->NewICV()->index(), qint64(1));
}

void TestScorePage::voiceRowsShowWholeOrSayTheyAreCut_data()
{
    QTest::addColumn<int>("row");
    // Covers the 18 rows that startState() counts. Tags start at 1 and the data at 0, so the run
    // tagged "9" tests itemText(8).
    for (int k = 0; k < 18; ++k)
        QTest::newRow(QByteArray::number(k + 1).constData()) << k;
}

// The closed popup, 250 pixels as stored: a row shows whole where it fits (at most
// one pixel smaller), and otherwise ends in "…" with the whole row in the tooltip.
void TestScorePage::voiceRowsShowWholeOrSayTheyAreCut()
{
    QFETCH(int, row);
    PopupMenu* pm = w->VoicePM();
    const int before = pm->listIndex();
    // Saved along with the list index because the window is shared. At the end the index is put
    // back first and the voice name last, so that anything the index change does to the name is
    // overwritten.
    const QString voice = w->voiceName;
    pm->setListIndex(row);
    const QString whole = pm->itemText(row);
    QFont font;
    const QString shown = pm->shownText(&font);
    QVERIFY(font.pixelSize() >= pm->font().pixelSize() - 1);
    QStyleOptionComboBox opt;
    opt.initFrom(pm);
    opt.currentText = shown;
    // Asks the style in use for the text area of the closed popup, without arrow and frame, so the
    // width is right for whichever style the test runs under.
    const QRect field = pm->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, pm);
    // Measured with the font that shownText() handed back, since it may be smaller than the
    // popup's own; at least 2 pixels must stay free.
    QVERIFY2(QFontMetrics(font).horizontalAdvance(shown) <= field.width() - 2, qPrintable(shown));
    if (shown == whole) {
        QCOMPARE(pm->toolTipText(), QStringLiteral("歌手の音声選択"));
    } else {
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // Without its last character, the ellipsis, the shown text must be the beginning of the
        // row: it is cut at the end and nowhere else.
        QVERIFY(whole.startsWith(shown.chopped(1)));
        QCOMPARE(pm->toolTipText(), QStringLiteral("歌手の音声選択\n") + whole);
    }
    // Only the widget's tooltip takes on the extra line; the help tag keeps the stored text
    // whether or not the row was cut.
    QCOMPARE(pm->HelpTag(), QStringLiteral("歌手の音声選択"));
    pm->setListIndex(before);
    w->voiceName = voice;
}

// Supplies main(), which creates the application object the widgets need before it runs the tests.
QTEST_MAIN(TestScorePage)
#include "tst_scorepage.moc"
