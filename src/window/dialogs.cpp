/*
 * Keeps the replaceable hooks for file dialogs, messages and hints, the length bounds for text
 * inputs, and the small floating window that edits the words of a cell. openWordsWindow() places,
 * fills and shows that one shared window. The text goes back to the main window's selected cell
 * when the close box is pressed or the window loses activation, both through writeBack(). Text
 * inputs are bounded in two ways: a line edit by its own maximum length, a text area by a helper
 * that cuts the excess after each change. Both report through the hint hook.
 */
#include "window/dialogs.h"

#include "window/factory.h"
#include "window/mw.h"
#include "window/notecv.h"
#include "score/phonfile.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

namespace {

dialogs::Hooks defaultHooks()
{
    dialogs::Hooks h;
    // Qt returns an empty string when the user cancels, here and in the save dialog.
    h.openFileName = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                            QStringLiteral("text/note (*.phon);;* (*)"));
    };
    h.saveFileName = [](QWidget* parent, const QString& defaultName) {
        return QFileDialog::getSaveFileName(parent, QString(), defaultName,
                                            QStringLiteral("text/note (*.phon);;* (*)"));
    };
    h.message = [](QWidget* parent, const QString& text) {
        QMessageBox::warning(parent, QStringLiteral("Velmora"), text);
    };
    h.question = [](QWidget* parent, const QString& text) {
        // Just the Save button gives true. Cancel is the default button, so pressing Enter without
        // choosing doesn't save.
        return QMessageBox::question(parent, QStringLiteral("Velmora"), text,
                                     QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Save;
    };
    h.hint = [](QWidget* at, const QString& text) {
        // Puts the hint at the lower left corner of the widget it concerns.
        QToolTip::showText(at->mapToGlobal(QPoint(0, at->height())), text, at);
    };
    return h;
}

// Becomes null by itself when the window is destroyed, for instance along with its parent, so
// instance() can then make a new one.
QPointer<WordsWindow> sWindow;

// The close box: a grey square with a bevelled border, darker at the top and left.
class CloseBox : public Rectangle {
public:
    explicit CloseBox(QWidget* parent) : Rectangle(parent) {}

    QColor fill{0xcc, 0xcc, 0xcc};
    QColor topLeft{0x80, 0x80, 0x80};
    QColor bottomRight{0xb3, 0xb3, 0xb3};
    int border = 3;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int w = width(), h = height();
        p.fillRect(rect(), fill);
        // Each pass draws one ring a pixel further in. A box of 14 by 14 with a border of 3 keeps
        // 8 by 8 pixels of plain fill.
        for (int i = 0; i < border; ++i) {
            p.setPen(topLeft);
            p.drawLine(i, i, w - 1 - i, i);
            p.drawLine(i, i, i, h - 1 - i);
            p.setPen(bottomRight);
            // Starting one pixel in leaves the lower left corner in the top and left colour; the
            // right edge does the same for the upper right corner.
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
        // The press ends here whatever the handler returns, and doesn't go on to the parent
        // widget.
        e->accept();
    }
};

QString boundText(const QString& what, qint64 bound)
{
    return QStringLiteral("%1は %2 文字までです。").arg(what).arg(bound);
}

// Holds a text area to a bound whatever puts text into it (typing, pasting, dropping, a
// program's replacement): the part of the last insertion past the bound is removed.
class AreaBound : public QObject {
public:
    // The area is the parent, so the helper lives exactly as long as the area it guards.
    AreaBound(QPlainTextEdit* area, qint64 bound, QString what)
        : QObject(area), m_area(area), m_bound(bound), m_what(std::move(what))
    {
        // The document reports where a change was made before the area signals textChanged, so
        // enforce() knows where the last insertion ended.
        connect(area->document(), &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { m_insertEnd = position + added; });
        connect(area, &QPlainTextEdit::textChanged, this, &AreaBound::enforce);
        // Text already in the area is held to the bound at once.
        enforce();
    }

private:
    void enforce()
    {
        QTextDocument* doc = m_area ? m_area->document() : nullptr;
        if (!doc || m_cutting)
            return;
        // The document counts one paragraph end more than its text holds.
        const qint64 length = doc->characterCount() - 1;
        // Say the bound is 10 and 5 characters go in at position 4 of a text of 8. The length is
        // 13, 3 too many, and the insertion ends at 9, so 6 to 9 is removed: its first two
        // characters stay, and so does the old text after it.
        const qint64 over = length - m_bound;
        if (over <= 0)
            return;
        // At least the excess, so that the start can't fall below 0, and at most the length of the
        // text.
        int end = int(qBound(over, qint64(m_insertEnd), length));
        int start = int(end - over);
        // Never between the halves of a surrogate pair.
        if (end < length && doc->characterAt(end - 1).isHighSurrogate() && doc->characterAt(end).isLowSurrogate())
            ++end;
        // Widening the cut to whole pairs can leave the text slightly shorter than the bound.
        if (start > 0 && doc->characterAt(start - 1).isHighSurrogate() && doc->characterAt(start).isLowSurrogate())
            --start;
        QTextCursor c(doc);
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        // The removal signals textChanged again. The flag stays set until the edit block has
        // ended, since the signals are sent then, and keeps enforce() from running inside itself.
        m_cutting = true;
        // One step with the insertion, so that undo takes both back.
        c.joinPreviousEditBlock();
        c.removeSelectedText();
        c.endEditBlock();
        m_cutting = false;
        dialogs::hooks().hint(m_area, boundText(m_what, m_bound));
    }

    QPointer<QPlainTextEdit> m_area;
    qint64 m_bound;
    QString m_what;
    int m_insertEnd = 0;
    bool m_cutting = false;
};

} // namespace

namespace dialogs {

Hooks& hooks()
{
    // Made on first use and returned by reference, so a caller can replace a single hook. The code
    // here asks for the hooks at each use, so a replacement works from then on.
    static Hooks h = defaultHooks();
    return h;
}

void openWordsWindow(int left, int top, const QString& words)
{
    WordsWindow* ww = WordsWindow::instance();
    // Placed and filled before it is shown, so it doesn't appear first in its old place with its
    // old words.
    ww->SetLeft(left);
    ww->SetTop(top);
    if (TextField* tf = ww->WordsTextField())
        tf->setText(words);
    ww->Show();
}

void boundField(QLineEdit* field, qint64 bound, const QString& what)
{
    if (!field)
        return;
    // Qt cuts text already in the field to this length as well.
    field->setMaxLength(int(bound));
    QPointer<QLineEdit> f(field);
    QObject::connect(field, &QLineEdit::inputRejected, field, [f, bound, what] {
        // Input can be refused for other reasons, such as a validator, so the hint is given only
        // when the field is full.
        if (f && f->text().size() >= bound)
            hooks().hint(f, boundText(what, bound));
    });
}

void boundArea(QPlainTextEdit* area, qint64 bound, const QString& what)
{
    if (area)
        new AreaBound(area, bound, what);
}

} // namespace dialogs

WordsWindow* WordsWindow::instance()
{
    if (!sWindow) {
        // A child window of the main window, so it stays above it and goes with it.
        MW* main = MW::instance();
        // Made on first use and then kept: closing hides the window and doesn't destroy it.
        sWindow = new WordsWindow(main);
    }
    return sWindow;
}

WordsWindow* WordsWindow::existing()
{
    // Null when no window has been made yet; unlike instance(), this doesn't make one.
    return sWindow;
}

// Qt::Tool makes this a window of its own although it has a parent, and without a frame the close
// box is its visible way out.
WordsWindow::WordsWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    Layout();
    CreateControls();
}

WordsWindow::~WordsWindow() = default;

void WordsWindow::Layout()
{
    setFixedSize(100, 28);
    setWindowTitle(QStringLiteral("Words"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xfe, 0xfe, 0xff));
    setPalette(pal);
    setAutoFillBackground(true);
}

void WordsWindow::CreateControls()
{
    CreateControls0();
}

void WordsWindow::CreateControls0()
{
    auto* field = new TextField(this);
    // The accessors find controls by name and type, so this name has to match the one in
    // WordsTextField().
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
        // Starts at x = 14, just right of the close box, and takes the full height.
        tf->setGeometry(14, 0, 50, 28);
        dialogs::boundField(tf, phonfile::MaxWordsLength, QStringLiteral("音素"));
    }

    auto* box = new CloseBox(this);
    box->setName(QStringLiteral("CloseRectangle"));
    m_reg.add(box);
    if (Rectangle* r = CloseRectangle()) {
        r->setObjectName(r->name());
        r->setGeometry(0, 0, 14, 14);
        // The handler holds a guarded pointer, so a press that arrives after the window is gone
        // does nothing and returns false.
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
    NoteCV* cell = main ? main->selectedCell.data() : nullptr;
    TextField* tf = WordsTextField();
    // Without a cell, or with one that is closing, the text is dropped.
    if (!cell || cell->isClosing() || !tf)
        return;
    cell->setWords(tf->text());
}

bool WordsWindow::CloseRectangle_MouseDown(int, int)
{
    // Written back before hiding. A deactivation that arrives once the window is hidden fails the
    // isVisible() test in event(), so the text isn't written twice.
    writeBack();
    hide();
    return false;
}

void WordsWindow::Event_Deactivate()
{
    writeBack();
}

bool WordsWindow::event(QEvent* e)
{
    // Clicking another window keeps the edit, as the close box does, but leaves this window open.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        Event_Deactivate();
    return QWidget::event(e);
}

QPoint WordsWindow::origin() const
{
    MW* main = MW::instance();
    QWidget* content = main ? main->content() : nullptr;
    // Left, Top and their setters count from the main window's content area. Without one the
    // origin is (0, 0), and the positions are plain screen positions.
    return content ? content->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
}

int WordsWindow::Left() const { return pos().x() - origin().x(); }
int WordsWindow::Top() const { return pos().y() - origin().y(); }
// With the content area at x = 200 on the screen, SetLeft(30) moves the window to 230 and Left()
// gives 30 again. Each setter keeps the other coordinate. The position isn't tied to the main
// window: if that moves alone, Left() changes.
void WordsWindow::SetLeft(int x) { move(origin().x() + x, pos().y()); }
void WordsWindow::SetTop(int y) { move(pos().x(), origin().y() + y); }

void WordsWindow::Show()
{
    // A window already open is raised and activated again. The focus is set last, so that typing
    // goes straight into the field.
    show();
    raise();
    activateWindow();
    if (TextField* tf = WordsTextField())
        tf->setFocus(Qt::OtherFocusReason);
}
