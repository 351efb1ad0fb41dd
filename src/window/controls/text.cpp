// Text controls: text areas, text fields and labels.

#include "window/controls.h"

#include "window/controls/controlkeys.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <QPainter>

using namespace controlkeys;

namespace {

// A drag that carries a file is the window's (a song opens wherever it is dropped):
// ignored here, it goes on to the widgets under the text, up to the window. Taken as
// text it would paste the file's address into the lyric, past any key filter.
bool leaveToWindow(QDragEnterEvent* e)
{
    const QMimeData* data = e->mimeData();
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    if (std::none_of(urls.cbegin(), urls.cend(), [](const QUrl& u) { return u.isLocalFile(); }))
        return false;
    e->ignore();
    return true;
}

} // namespace

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent), Control(Kind::TextArea)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fire(Event::TextChange); });
}

void TextArea::setText(const QString& t)
{
    replaceWrapped(t, [this, &t] { setPlainText(t); });
}

void TextArea::replaceWrapped(const QString& t, const std::function<void()>& replace)
{
    // Breaking one long word at word boundaries costs the square of its length (a lyric
    // of phonemes is one word), so a long text breaks anywhere; no one reads such a text
    // in the box for its word breaks. The mode changes only while the area holds the
    // short text, since a change lays out what it holds again.
    constexpr qsizetype kLongText = 16 * 1024;
    if (t.size() > kLongText) {
        setWordWrapMode(QTextOption::WrapAnywhere);
        replace();
    } else {
        replace();
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

int TextArea::selStart() const { return textCursor().selectionStart(); }
int TextArea::selLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TextArea::setSelStart(int s)
{
    QTextCursor c = textCursor();
    c.setPosition(qBound(0, s, int(toPlainText().size())));
    setTextCursor(c);
}

void TextArea::setSelLength(int n)
{
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(qBound(start, start + n, int(toPlainText().size())), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString TextArea::selText() const
{
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, QChar('\r'));
}

void TextArea::setSelText(const QString& t)
{
    QTextCursor c = textCursor();
    c.insertText(t);
    setTextCursor(c);
}

bool isCommandKey(const QKeyEvent* e)
{
    return e && (e->modifiers() & Qt::ControlModifier);
}

// Text controls claim the standard edit keys for themselves; a command key is left
// to the window's shortcuts instead, as the menu's own items act.
static bool leaveToShortcuts(QEvent* e)
{
    if (e->type() != QEvent::ShortcutOverride || !isCommandKey(static_cast<QKeyEvent*>(e)))
        return false;
    e->ignore();
    return true;
}

static bool isFocusTab(QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const auto* k = static_cast<QKeyEvent*>(e);
    return (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !isCommandKey(k);
}

bool TextArea::event(QEvent* e)
{
    // A Tab that moves the focus never reaches keyPressEvent: the key handlers see it
    // first here, so a key filter can keep it.
    if (tabChangesFocus() && isFocusTab(e)) {
        EventArgs a;
        a.key = QString(QChar(9));
        if (fire(Event::KeyDown, a))
            return true;
    }
    return leaveToShortcuts(e) || QPlainTextEdit::event(e);
}

void TextArea::keyPressEvent(QKeyEvent* e)
{
    if (isCommandKey(e) || (tabChangesFocus() && isFocusTab(e))) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    EventArgs a;
    a.key = keyText(e);
    if (!a.key.isEmpty() && fire(Event::KeyDown, a))
        return;
    QPlainTextEdit::keyPressEvent(e);
}

void TextArea::keyReleaseEvent(QKeyEvent* e)
{
    EventArgs a;
    a.key = keyText(e);
    QPlainTextEdit::keyReleaseEvent(e);
    if (!a.key.isEmpty() && !isCommandKey(e))
        fire(Event::KeyUp, a);
}

void TextArea::focusInEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusInEvent(e);
    fire(Event::GotFocus);
}

void TextArea::dragEnterEvent(QDragEnterEvent* e)
{
    if (!leaveToWindow(e))
        QPlainTextEdit::dragEnterEvent(e);
}

void TextArea::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    fire(Event::LostFocus);
}

bool TextArea::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<TextArea> keys = {
        {"Text", [](TextArea& t, const PropIn& v) { t.setText(v.toString()); }},
        {"ReadOnly", [](TextArea& t, const PropIn& v) { t.setReadOnly(v.toBool()); }},
        {"Multiline", [](TextArea& t, const PropIn& v) {
             t.setLineWrapMode(v.toBool() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
         }},
        {"Border", [](TextArea& t, const PropIn& v) {
             t.setFrameShape(v.toBool() ? QFrame::StyledPanel : QFrame::NoFrame);
         }},
        {"ScrollbarVertical", [](TextArea& t, const PropIn& v) {
             t.setVerticalScrollBarPolicy(v.toBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
         }},
        {"ScrollbarHorizontal", [](TextArea& t, const PropIn& v) {
             t.setHorizontalScrollBarPolicy(v.toBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
         }},
        {"CueText", [](TextArea& t, const PropIn& v) { t.setPlaceholderText(v.toString()); }},
        // Without AcceptTabs, Tab moves on to the next control.
        {"AcceptTabs", [](TextArea& t, const PropIn& v) { t.setTabChangesFocus(!v.toBool()); }},
        {"Alignment", &acceptInt<TextArea>},
        {"LimitText", &acceptInt<TextArea>},
        {"AcceptFocus", &acceptBool<TextArea>},
        {"Transparent", &acceptBool<TextArea>},
    };
    return keys.apply(*this, value);
}

TextField::TextField(QWidget* parent) : QLineEdit(parent), Control(Kind::TextField)
{
    connect(this, &QLineEdit::textChanged, this, [this] { fire(Event::TextChange); });
}

bool TextField::event(QEvent* e)
{
    return leaveToShortcuts(e) || QLineEdit::event(e);
}

void TextField::keyPressEvent(QKeyEvent* e)
{
    if (isCommandKey(e)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    EventArgs a;
    a.key = keyText(e);
    if (!a.key.isEmpty() && fire(Event::KeyDown, a))
        return;
    QLineEdit::keyPressEvent(e);
}

void TextField::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    fire(Event::GotFocus);
}

void TextField::dragEnterEvent(QDragEnterEvent* e)
{
    if (!leaveToWindow(e))
        QLineEdit::dragEnterEvent(e);
}

void TextField::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    fire(Event::LostFocus);
}

bool TextField::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<TextField> keys = {
        {"Text", [](TextField& t, const PropIn& v) { t.setText(v.toString()); }},
        {"ReadOnly", [](TextField& t, const PropIn& v) { t.setReadOnly(v.toBool()); }},
        {"Border", [](TextField& t, const PropIn& v) { t.setFrame(v.toBool()); }},
        {"Alignment", [](TextField& t, const PropIn& v) { t.setAlignment(alignmentOf(v.toInt())); }},
        {"LimitText", [](TextField& t, const PropIn& v) {
             const qint64 n = v.toInt();
             t.setMaxLength(n > 0 ? int(qMin<qint64>(n, 32767)) : 32767);
         }},
        {"CueText", [](TextField& t, const PropIn& v) { t.setPlaceholderText(v.toString()); }},
        {"Transparent", &acceptBool<TextField>},
        {"AcceptFocus", &acceptBool<TextField>},
        {"AcceptTabs", &acceptBool<TextField>},
    };
    return keys.apply(*this, value);
}

Label::Label(QWidget* parent) : QLabel(parent), Control(Kind::Label)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

bool Label::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<Label> keys = {
        {"Text", [](Label& l, const PropIn& v) { l.setText(v.toString()); }},
        {"TextAlign", [](Label& l, const PropIn& v) {
             l.setAlignment(alignmentOf(v.toInt()) & ~Qt::AlignVCenter);
         }},
        {"Multiline", [](Label& l, const PropIn& v) { l.setWordWrap(v.toBool()); }},
        // Labels always draw over their parent, so the staff head shows through them.
        {"Transparent", &acceptBool<Label>},
    };
    return keys.apply(*this, value);
}

void Label::paintEvent(QPaintEvent* e)
{
    const QString t = text();
    const QRect r = contentsRect();
    if (wordWrap() || t.isEmpty() || Qt::mightBeRichText(t)
        || QFontMetricsF(font()).horizontalAdvance(t) <= r.width()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    FittedLine::fit(r, alignment(), t, font()).draw(p);
}
