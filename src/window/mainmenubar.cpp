/*
 * Builds the File and Edit menus once and routes their items. File items look up a handler by item
 * name when they are triggered, so the window can register its handlers after the bar exists. Edit
 * items need no registration: they act directly on the text widget that has the focus. Object
 * names tie it together, as menu(), item() and the handler table all go by them.
 */
#include "window/mainmenubar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

// A main window deletes the menu bar it was given. The QPointer then turns null, and instance()
// makes a new bar instead of returning a dangling one.
static QPointer<MainMenuBar> sBar;

MainMenuBar* MainMenuBar::instance()
{
    if (!sBar)
        sBar = new MainMenuBar;
    return sBar;
}

MainMenuBar::MainMenuBar()
{
    Untitled0();
    Untitled1();
}

QMenu* MainMenuBar::addNamedMenu(const QString& name, const QString& caption)
{
    QMenu* m = addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
}

QMenu* MainMenuBar::menu(const QString& name) const
{
    return findChild<QMenu*>(name, Qt::FindDirectChildrenOnly);
}

QAction* MainMenuBar::item(const QString& name) const
{
    // Separators carry names too, so "EditSeparator1" is found like any command.
    for (QMenu* m : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        for (QAction* a : m->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}

QAction* MainMenuBar::addItem(const QString& menuName, const QString& name, const QString& caption,
                              const QString& shortcut)
{
    // The menu must already exist under this name, so addNamedMenu() has to run before its items
    // are added.
    QMenu* m = menu(menuName);
    QAction* a = caption == QLatin1String("-") ? m->addSeparator() : m->addAction(caption);
    a->setObjectName(name);
    // Control+letter, as Linux desktops expect.
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    return a;
}

void MainMenuBar::setHandler(const QString& itemName, const MenuHandler& h)
{
    // A second handler for the same item replaces the first.
    m_handlers.insert(itemName, h);
}

void MainMenuBar::Untitled0()
{
    addNamedMenu(QStringLiteral("FileMenu"), QStringLiteral("ファイル"));
    QAction* quit = addItem(QStringLiteral("FileMenu"), QStringLiteral("FileQuit"), QStringLiteral("終了"),
                            QStringLiteral("Ctrl+Q"));
    quit->setMenuRole(QAction::QuitRole);
    // Quitting closes the windows first, so the main window's close event ends the run.
    connect(quit, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });
    for (auto [name, caption, key] : {std::tuple{"FileOpen", "ファイルを開く", "Ctrl+O"},
                                      std::tuple{"FileSave", "ファイルを保存", "Ctrl+S"}}) {
        QAction* a = addItem(QStringLiteral("FileMenu"), QString::fromLatin1(name), QString::fromUtf8(caption),
                             QString::fromLatin1(key));
        // The lambda keeps its own copy of the name, because the loop's variables are gone by the
        // time the item is triggered.
        const QString itemName = QString::fromLatin1(name);
        connect(a, &QAction::triggered, this, [this, itemName] {
            // An item without a handler yields an empty function and the command does nothing. The
            // handler's result is not used here.
            if (MenuHandler h = m_handlers.value(itemName))
                h();
        });
    }
}

void MainMenuBar::Untitled1()
{
    addNamedMenu(QStringLiteral("EditMenu"), QStringLiteral("編集"));
    const std::tuple<const char*, const char*, const char*> items[] = {
        {"EditUndo", "取り消す", "Ctrl+Z"},   {"EditSeparator1", "-", ""},
        {"EditCut", "カット", "Ctrl+X"},      {"EditCopy", "コピー", "Ctrl+C"},
        {"EditPaste", "貼り付け", "Ctrl+V"},  {"EditClear", "削除", ""},
        {"EditSeparator2", "-", ""},          {"EditSelectAll", "すべてを選択", "Ctrl+A"},
    };
    for (auto [name, caption, key] : items) {
        QAction* a = addItem(QStringLiteral("EditMenu"), QString::fromLatin1(name), QString::fromUtf8(caption),
                             QString::fromLatin1(key));
        if (a->isSeparator())
            continue;
        const QString itemName = QString::fromLatin1(name);
        connect(a, &QAction::triggered, this, [this, itemName] { editCommand(itemName); });
    }
}

void MainMenuBar::editCommand(const QString& name)
{
    // The standard edit commands, on the text control that has the focus.
    QWidget* w = QApplication::focusWidget();
    // With no focused widget both casts give null, and the command is dropped.
    if (auto* te = qobject_cast<QPlainTextEdit*>(w)) {
        if (name == QLatin1String("EditUndo")) te->undo();
        else if (name == QLatin1String("EditCut")) te->cut();
        else if (name == QLatin1String("EditCopy")) te->copy();
        else if (name == QLatin1String("EditPaste")) te->paste();
        else if (name == QLatin1String("EditClear")) te->textCursor().removeSelectedText();
        else if (name == QLatin1String("EditSelectAll")) te->selectAll();
    } else if (auto* le = qobject_cast<QLineEdit*>(w)) {
        // EditClear differs slightly here: del() removes the selection or, without one, the
        // character after the cursor, while the plain text branch removes only a selection.
        if (name == QLatin1String("EditUndo")) le->undo();
        else if (name == QLatin1String("EditCut")) le->cut();
        else if (name == QLatin1String("EditCopy")) le->copy();
        else if (name == QLatin1String("EditPaste")) le->paste();
        else if (name == QLatin1String("EditClear")) le->del();
        else if (name == QLatin1String("EditSelectAll")) le->selectAll();
    }
}
