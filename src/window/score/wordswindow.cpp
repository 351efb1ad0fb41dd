/*
 * Runs a small floating editor for the syllable of the selected note cell. The window is made once
 * on demand, and its field and close box are found by name through the registry. The text goes
 * back to the cell by one path, writeBack, reached from a press on the close box or when another
 * window becomes active. Show only reveals the window and gives the field the focus, so whoever
 * opens it has to set the text and the position as well.
 */
#include "window/score/wordswindow.h"

#include "window/factory.h"
#include "window/mw.h"
#include "window/notecv.h"
#include "window/score/scoreedit.h"
#include "score/phonfile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// A QPointer turns null when the window is destroyed, for example together with its parent.
// existing() then returns nullptr and instance() builds a new window, where a plain pointer would
// dangle.
QPointer<WordsWindow> sWindow;

// The close box: a grey square with a bevelled border, darker at the top and left.
class CloseBox : public Rectangle {
public:
    explicit CloseBox(QWidget* parent) : Rectangle(parent) {}

    QColor fill{0xcc, 0xcc, 0xcc};
    QColor topLeft{0x80, 0x80, 0x80};
    QColor bottomRight{0xb3, 0xb3, 0xb3};
    // Number of one-pixel rings in the bevel. At 14 x 14 three rings leave an 8 x 8 square of
    // plain fill in the middle.
    int border = 3;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int w = width(), h = height();
        p.fillRect(rect(), fill);
        // Each pass draws one ring, inset by i. In a 14 x 14 box the first runs from 0 to 13 and
        // the second from 1 to 12. The lighter lines are drawn later but start at i + 1, so the
        // top right and bottom left corners keep the dark colour.
        for (int i = 0; i < border; ++i) {
            p.setPen(topLeft);
            p.drawLine(i, i, w - 1 - i, i);
            p.drawLine(i, i, i, h - 1 - i);
            p.setPen(bottomRight);
            p.drawLine(i + 1, h - 1 - i, w - 1 - i, h - 1 - i);
            p.drawLine(w - 1 - i, i + 1, w - 1 - i, h - 1 - i);
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        EventArgs a;
        a.x = int(e->position().x());
        a.y = int(e->position().y());
        fire(Event::MouseDown, a);
        // Accepting the press keeps Qt from passing it on to the window underneath.
        e->accept();
    }
};

} // namespace

WordsWindow* WordsWindow::instance()
{
    if (!sWindow) {
        // A child window of the main window, so it stays above it and goes with it.
        MW* main = MW::instance();
        sWindow = new WordsWindow(main);
    }
    return sWindow;
}

WordsWindow* WordsWindow::existing()
{
    return sWindow;
}

// The window has no frame and so no title bar, which is why it brings its own close box. Like any
// QWidget it starts hidden, until Show.
WordsWindow::WordsWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    Layout();
    CreateControls();
}

WordsWindow::~WordsWindow() = default;

void WordsWindow::Layout()
{
    // The width is shared out by hand: the close box takes 0 to 13, the field 14 to 63, and the
    // rest stays background. A change to one of these sizes has to be matched in the others.
    setFixedSize(100, 28);
    setWindowTitle(QStringLiteral("Words"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xfe, 0xfe, 0xff));
    setPalette(pal);
    setAutoFillBackground(true);
}

void WordsWindow::CreateControls()
{
    _CreateControls0();
}

void WordsWindow::_CreateControls0()
{
    auto* field = new TextField(this);
    // WordsTextField() looks the field up by this same string, so the two must change together.
    // The window is the field's parent and deletes it.
    field->setName(QStringLiteral("WordsTextField"));
    m_reg.add(field);
    if (TextField* tf = WordsTextField()) {
        tf->setObjectName(tf->name());
        tf->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        tf->setReadOnly(false);
        tf->setText(QString());
        tf->setFont(ControlFactory::fontFor(QStringLiteral("System"), 18, true, false, false));
        QPalette pal = tf->palette();
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        tf->setPalette(pal);
        tf->setFrame(true);
        tf->setGeometry(14, 0, 50, 28);
        score::boundField(tf, phonfile::MaxWordsLength, QStringLiteral("音素"));
    }

    auto* box = new CloseBox(this);
    box->setName(QStringLiteral("CloseRectangle"));
    m_reg.add(box);
    if (Rectangle* r = CloseRectangle()) {
        r->setObjectName(r->name());
        r->setGeometry(0, 0, 14, 14);
        // The handler holds a guarded pointer, so a press that comes after the window has gone
        // returns false and calls nothing.
        QPointer<WordsWindow> self(this);
        r->setHandler(Event::MouseDown, [self](Control&, EventArgs& a) {
            return self && self->CloseRectangle_MouseDown(a.x, a.y);
        });
    }
}

TextField* WordsWindow::WordsTextField() const
{
    return m_reg.get<TextField>(QStringLiteral("WordsTextField"));
}

Rectangle* WordsWindow::CloseRectangle() const
{
    return m_reg.get<Rectangle>(QStringLiteral("CloseRectangle"));
}

void WordsWindow::writeBack()
{
    // The cell itself was selected, not its place in the array: a cell closed since
    // then takes nothing, and closing others does not send the text elsewhere.
    MW* main = MW::instance();
    // The target is read at the moment of writing, so a selection changed while the window is open
    // also changes which cell receives the text.
    NoteCV* cell = main ? main->selectedCell.data() : nullptr;
    TextField* tf = WordsTextField();
    if (!cell || cell->isClosing() || !tf)
        return;
    cell->setWords(tf->text());
}

bool WordsWindow::CloseRectangle_MouseDown(int, int)
{
    writeBack();
    // The text is already written here. A deactivation that arrives once the window is hidden is
    // passed over by the isVisible test in event().
    hide();
    return false;
}

void WordsWindow::Event_Deactivate()
{
    writeBack();
}

bool WordsWindow::event(QEvent* e)
{
    // The write is an extra step before the usual handling: the event still goes to QWidget, which
    // does its own work on deactivation.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        Event_Deactivate();
    return QWidget::event(e);
}

// Gives the screen position of the content area's top left corner, the zero point for the four
// methods below. Without a main window or content it is (0, 0), and they then work in plain screen
// coordinates.
QPoint WordsWindow::origin() const
{
    MW* main = MW::instance();
    QWidget* content = main ? main->content() : nullptr;
    return content ? content->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
}

int WordsWindow::Left() const { return pos().x() - origin().x(); }
int WordsWindow::Top() const { return pos().y() - origin().y(); }
// With the content area at screen x 200, SetLeft(40) moves the window to 240, and Left() gives
// back 240 - 200 = 40. Each setter leaves the other axis alone.
void WordsWindow::SetLeft(int x) { move(origin().x() + x, pos().y()); }
void WordsWindow::SetTop(int y) { move(pos().x(), origin().y() + y); }

void WordsWindow::Show()
{
    show();
    raise();
    activateWindow();
    // An active window alone does not put the caret in the field; without the focus, typing would
    // not reach it.
    if (TextField* tf = WordsTextField())
        tf->setFocus(Qt::OtherFocusReason);
}
