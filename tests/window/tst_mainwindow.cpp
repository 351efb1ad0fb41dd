// The application frame: start-up, the main window, its menu bar and file types.

#include "app/app.h"
#include "window/filetypes.h"
#include "window/mainmenubar.h"
#include "window/mw.h"
#include "window/dialogs.h"

#include <QtTest>

// Exercises the running main window, its menu bar and the file-type registry through Qt Test,
// which runs the private slots in declaration order. Window, menu bar and registry are shared
// across the program, so what one slot changes the next one sees. The first slot registers the
// types and obtains the shared objects, and the slots that resize the window or add a text area
// undo that before they end. After the closing slot the window can't be obtained again, so a new
// slot belongs above it.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileTypesInOrder();
    void oneWindowWithItsLayout();
    void menuBarCaptionsAndShortcuts();
    void fileMenuReachesTheWindow();
    void editItemsActOnTheFocusedText();
    void keysAreNotConsumed();
    void acceptsDropsOfAnyFile();
    void closingQuitsAndNeverReopens(); // last: the window is gone afterwards
};

void TestMainWindow::initTestCase()
{
    InitFileTypes();
    MainMenuBar::instance();
    // A failure here makes Qt Test skip the remaining slots, which all presume a window.
    QVERIFY(MW::instance());
}

void TestMainWindow::fileTypesInOrder()
{
    QStringList names;
    for (const FileType* t : FileTypeRegistry::all())
        names << t->name;
    // Registration order and duplicates both count: six entries, with text/plain held by two
    // separate types.
    QCOMPARE(names, QStringList({"video/mp4", "video/quicktime", "Any", "Untitled", "text/plain", "text/plain"}));
    QVERIFY(!FileTypeRegistry::byName("text/note"));
    QCOMPARE(FileTypes1::VideoMoV()->macType, QStringLiteral("MooV"));
    QCOMPARE(FileTypes1::PHON()->extensions, QStringLiteral(".phon"));
    QVERIFY(FileTypes1::Any()->matches("whatever.bin"));
    QVERIFY(FileTypes1::SONG()->matches("a.son"));
    InitFileTypes(); // a second run registers nothing more
    QCOMPARE(FileTypeRegistry::all().size(), 6);
}

void TestMainWindow::oneWindowWithItsLayout()
{
    MW* w = MW::instance();
    QCOMPARE(MW::instance(), w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Velmora"));
    QCOMPARE(w->content()->size(), QSize(1050, 780));
    QCOMPARE(w->content()->palette().color(QPalette::Window), QColor(0xb3, 0xb3, 0xb3));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!w->layoutFailure());
    QCOMPARE(w->menuBar(), MainMenuBar::instance());

    TabPanel* tp = w->MainTP();
    QVERIFY(tp);
    QCOMPARE(tp->tabBar()->tabText(0), QStringLiteral("歌詞の音素変換"));
    QCOMPARE(tp->tabBar()->tabText(1), QStringLiteral("音素で楽譜を作成"));
    QCOMPARE(tp->value(), 0);
    // Tabs count from 0 but pages from 1, so value 0 goes with page(1) shown and page(2) hidden.
    QVERIFY(tp->page(1)->isVisible());
    QVERIFY(!tp->page(2)->isVisible());
    QCOMPARE(tp->geometry(), QRect(0, 0, 1050, 780));

    // The tab panel alone follows the window's size.
    w->resize(w->width() + 40, w->height() + 20);
    // The window grows by a difference, so the menu bar's height needn't be known: 1050 + 40 =
    // 1090 and 780 + 20 = 800. The retrying compare gives the event loop time to deliver the
    // resize.
    QTRY_COMPARE(tp->size(), QSize(1090, 800));
    w->resize(w->width() - 40, w->height() - 20);
    QTRY_COMPARE(tp->size(), QSize(1050, 780));

    QVERIFY(w->noteOrder.isEmpty());
    QCOMPARE(w->noteNo, qint64(0));
    QCOMPARE(w->oldSBValue.size(), 2);
    QVERIFY(!w->ICV(1));
}

void TestMainWindow::menuBarCaptionsAndShortcuts()
{
    MainMenuBar* bar = MainMenuBar::instance();
    QCOMPARE(MainMenuBar::instance(), bar);
    QCOMPARE(bar->actions().size(), 2);
    QCOMPARE(bar->actions()[0]->text(), QStringLiteral("ファイル"));
    QCOMPARE(bar->actions()[1]->text(), QStringLiteral("編集"));

    struct Item { const char* name; const char* text; const char* key; };
    const Item file[] = {{"FileQuit", "終了", "Ctrl+Q"}, {"FileOpen", "ファイルを開く", "Ctrl+O"},
                         {"FileSave", "ファイルを保存", "Ctrl+S"}};
    const Item edit[] = {{"EditUndo", "取り消す", "Ctrl+Z"}, {"EditSeparator1", "", ""},
                         {"EditCut", "カット", "Ctrl+X"},    {"EditCopy", "コピー", "Ctrl+C"},
                         {"EditPaste", "貼り付け", "Ctrl+V"}, {"EditClear", "削除", ""},
                         {"EditSeparator2", "", ""},          {"EditSelectAll", "すべてを選択", "Ctrl+A"}};
    // Taking the array by reference keeps its length for std::size, 3 for file and 8 for edit. A
    // failed QCOMPARE leaves only this lambda, so a wrong count returns before items[i] could run
    // past the end, and the second menu is still checked.
    auto check = [](QMenu* m, const auto& items) {
        const QList<QAction*> acts = m->actions();
        QCOMPARE(acts.size(), int(std::size(items)));
        for (int i = 0; i < acts.size(); ++i) {
            QCOMPARE(acts[i]->objectName(), QString::fromLatin1(items[i].name));
            QCOMPARE(acts[i]->text(), QString::fromUtf8(items[i].text));
            // An empty key text yields an empty sequence, which equals the shortcut of an action
            // that has none.
            QCOMPARE(acts[i]->shortcut(), QKeySequence(QString::fromLatin1(items[i].key)));
            QCOMPARE(acts[i]->isSeparator(), QString::fromLatin1(items[i].name).contains("Separator"));
        }
    };
    check(bar->menu("FileMenu"), file);
    check(bar->menu("EditMenu"), edit);
}

void TestMainWindow::fileMenuReachesTheWindow()
{
    // The handlers are bound by item name; a replaced handler shows the routing.
    MainMenuBar* bar = MainMenuBar::instance();
    // The handlers hold references to these locals, so they must be replaced before this slot
    // returns.
    int opens = 0, saves = 0;
    bar->setHandler("FileOpen", [&] { ++opens; return true; });
    bar->setHandler("FileSave", [&] { ++saves; return true; });
    bar->item("FileOpen")->trigger();
    bar->item("FileOpen")->trigger();
    bar->item("FileSave")->trigger();
    QCOMPARE(opens, 2);
    QCOMPARE(saves, 1);
    MW::instance()->AddMenuHandlers(); // back to the window's own
    // The song file's dialogs answer Cancel here, so nothing waits for a user.
    dialogs::hooks().openFileName = [](QWidget*) { return QString(); };
    dialogs::hooks().saveFileName = [](QWidget*, const QString&) { return QString(); };
    // Cancelling still counts as handled, so both actions return true. The dialog hooks stay
    // replaced for the later slots.
    QVERIFY(MW::instance()->FileOpen_Action());
    QVERIFY(MW::instance()->FileSave_Action());
}

void TestMainWindow::editItemsActOnTheFocusedText()
{
    MW* w = MW::instance();
    w->activateWindow();
    // The parent is the visible page, because a widget on a hidden page can't take focus.
    auto* area = new TextArea(w->MainTP()->page(1));
    area->setText("abc");
    area->show();
    area->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), area);
    MainMenuBar* bar = MainMenuBar::instance();
    bar->item("EditSelectAll")->trigger();
    QCOMPARE(area->selText(), QStringLiteral("abc"));
    bar->item("EditCut")->trigger();
    QCOMPARE(area->text(), QString());
    bar->item("EditPaste")->trigger();
    bar->item("EditPaste")->trigger();
    QCOMPARE(area->text(), QStringLiteral("abcabc"));
    // Undo takes back one paste, not both: "abcabc" becomes "abc".
    bar->item("EditUndo")->trigger();
    QCOMPARE(area->text(), QStringLiteral("abc"));
    // Selection starts count from 0, so start 1 with length 1 selects "b" and clearing leaves
    // "ac".
    area->setSelStart(1);
    area->setSelLength(1);
    bar->item("EditClear")->trigger();
    QCOMPARE(area->text(), QStringLiteral("ac"));
    delete area;
}

void TestMainWindow::keysAreNotConsumed()
{
    QVERIFY(!MW::instance()->Event_KeyDown("a"));
    // Character 8 is backspace, so a control key is covered as well as a letter.
    QVERIFY(!MW::instance()->Event_KeyDown(QString(QChar(8))));
}

void TestMainWindow::acceptsDropsOfAnyFile()
{
    QVERIFY(MW::instance()->acceptDrops());
}

void TestMainWindow::closingQuitsAndNeverReopens()
{
    MW* w = MW::instance();
    // close() returns true only if the window accepts the close event.
    QVERIFY(w->close());
    QVERIFY(!MW::instance());
    QVERIFY(!MW::instance()); // asking again makes no second window
    MW::shutdown();
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
