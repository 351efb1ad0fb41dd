#pragma once
// What the window asks of the user and the small windows it opens beside its own,
// shared by the score page, its note cells and the lyric page.

#include "window/registry.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class TextField;
class Rectangle;

namespace dialogs {

// Tests replace these so nothing blocks; the defaults are the toolkit's dialogs.
struct Hooks {
    // The chosen file, or an empty text on Cancel.
    std::function<QString(QWidget* parent)> openFileName;
    std::function<QString(QWidget* parent, const QString& defaultName)> saveFileName;
    std::function<void(QWidget* parent, const QString& text)> message;
    // True to go on.
    std::function<bool(QWidget* parent, const QString& text)> question;
    // A short note beside a control that asks nothing (a field full at its bound).
    std::function<void(QWidget* at, const QString& text)> hint;
};
Hooks& hooks();

// Opens the words window at (left, top) in window coordinates, holding `words`, ready
// for typing; what is typed goes to the selected note cell.
void openWordsWindow(int left, int top, const QString& words);

// Holds a field or a text area to `bound` characters, whatever puts text into it, with a
// hint naming `what` when input is cut.
void boundField(QLineEdit* field, qint64 bound, const QString& what);
void boundArea(QPlainTextEdit* area, qint64 bound, const QString& what);

} // namespace dialogs

// The words window: a small box with one text field that edits the syllable of the
// selected note cell, and a grey close box.
class WordsWindow : public QWidget {
    Q_OBJECT
public:
    // The one words window, made (hidden) on first use.
    static WordsWindow* instance();
    // The window if it has been made, else nullptr.
    static WordsWindow* existing();
    ~WordsWindow() override;

    TextField* WordsTextField() const;
    Rectangle* CloseRectangle() const;

    // Writes the text into the selected cell and hides the window; starts no drag.
    bool CloseRectangle_MouseDown(int x, int y);
    // Writes the text into the selected cell; the window stays.
    void Event_Deactivate();

    // Place in main-window coordinates (the window's content area), so the box opens
    // next to its cell whatever the main window's place on the screen.
    int Left() const;
    int Top() const;
    void SetLeft(int x);
    void SetTop(int y);
    // Shows the window and makes it the active one, ready for typing.
    void Show();

protected:
    bool event(QEvent* e) override;

private:
    explicit WordsWindow(QWidget* parent);
    void Layout();
    void CreateControls();
    void CreateControls0();
    void writeBack();
    QPoint origin() const;

    ControlRegistry m_reg;
};
