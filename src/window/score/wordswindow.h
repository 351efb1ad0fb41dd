#pragma once
// The words window: a small box with one text field that edits the syllable of the
// selected note cell, and a grey close box.

#include "window/registry.h"

#include <QWidget>

class TextField;
class Rectangle;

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
    void _CreateControls0();
    void writeBack();
    QPoint origin() const;

    ControlRegistry m_reg;
};
