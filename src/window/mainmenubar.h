#pragma once
// The one menu bar: File and Edit. Shared by the application and the main window.

#include <QMenuBar>
#include <QPointer>

class QAction;

class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // Made on the first request and kept; later requests give the same bar.
    static MainMenuBar* instance();

    // The item of that name ("FileOpen", "EditCut"), or nullptr.
    QAction* item(const QString& name) const;
    QMenu* menu(const QString& name) const;

    // A handler for a named item; it returns true when it handled the command.
    using MenuHandler = std::function<bool()>;
    void setHandler(const QString& itemName, const MenuHandler& h);
    void clearHandlers() { m_handlers.clear(); }

private:
    MainMenuBar();
    void Untitled0();
    void Untitled1();
    QMenu* addNamedMenu(const QString& name, const QString& caption);
    QAction* addItem(const QString& menuName, const QString& name, const QString& caption,
                     const QString& shortcut);
    void editCommand(const QString& name);

    QHash<QString, MenuHandler> m_handlers;
};
