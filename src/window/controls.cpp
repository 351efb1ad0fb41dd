#include "window/controls.h"

#include "window/pictures.h"
#include "window/record.h"
#include "window/registry.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <QHelpEvent>

#include <utility>

namespace {

// Keys that are read and checked but change nothing a Qt widget shows.
template <class T> void acceptInt(T&, const PropIn& v) { v.toInt(); }
template <class T> void acceptBool(T&, const PropIn& v) { v.toBool(); }
template <class T> void acceptColor(T&, const PropIn& v) { v.toColor(); }

Qt::Alignment alignmentOf(qint64 code)
{
    switch (code) {
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

QString kindName(Kind k)
{
    switch (k) {
    case Kind::TabPanel: return QStringLiteral("TabPanel");
    case Kind::PopupMenu: return QStringLiteral("PopupMenu");
    case Kind::Canvas: return QStringLiteral("Canvas");
    case Kind::NoteCell: return QStringLiteral("NoteCV");
    case Kind::Label: return QStringLiteral("Label");
    case Kind::TextField: return QStringLiteral("TextField");
    case Kind::TextArea: return QStringLiteral("TextArea");
    case Kind::Slider: return QStringLiteral("Slider");
    case Kind::BevelButton: return QStringLiteral("BevelButton");
    case Kind::ScrollBar: return QStringLiteral("ScrollBar");
    case Kind::RadioButton: return QStringLiteral("RadioButton");
    case Kind::GroupBox: return QStringLiteral("GroupBox");
    case Kind::Rectangle: return QStringLiteral("Rectangle");
    case Kind::MoviePlayer: return QStringLiteral("MoviePlayer");
    case Kind::Timer: return QStringLiteral("Timer");
    case Kind::NotePlayer: return QStringLiteral("NotePlayer");
    }
    return {};
}

static const char* const kEventNames[] = {
    "Open", "Action", "Change", "ValueChanged",
    "MouseDown", "MouseDrag", "MouseUp", "MouseEnter", "MouseExit", "Paint",
    "KeyDown", "KeyUp", "GotFocus", "LostFocus", "TextChange",
    "ConstructContextualMenu", "ContextualMenuAction",
};
static_assert(std::size(kEventNames) == size_t(Event::Count));

QString eventName(Event e)
{
    return e < Event::Count ? QString::fromLatin1(kEventNames[size_t(e)]) : QString();
}

bool eventFromName(const QString& name, Event* out)
{
    for (size_t i = 0; i < std::size(kEventNames); ++i) {
        if (name == QLatin1String(kEventNames[i])) {
            *out = Event(i);
            return true;
        }
    }
    return false;
}

// ---- Control ---------------------------------------------------------------------

Control::~Control()
{
    if (m_registry)
        m_registry->forget(this);
}

QString Control::label() const
{
    return isMember() ? QStringLiteral("%1(%2)").arg(m_name).arg(m_index) : m_name;
}

bool Control::fire(Event e, EventArgs& args)
{
    // Copy first: a handler may replace or drop the handler table of its own control.
    Handler h = m_handlers[size_t(e)];
    return h ? h(*this, args) : handleOwn(e, args);
}

static const char* const kContentRoot = "velmoraContentRoot";

void markContentRoot(QWidget* w)
{
    w->setProperty(kContentRoot, true);
}

QPoint windowOrigin(const QWidget* w)
{
    QPoint at(0, 0);
    for (const QWidget* p = w; p && !p->property(kContentRoot).toBool() && !p->isWindow();
         p = p->parentWidget())
        at += p->pos();
    return at;
}

static QPoint parentOrigin(const QWidget* w)
{
    const QWidget* p = w->parentWidget();
    return p ? windowOrigin(p) : QPoint(0, 0);
}

int Control::Left() const { const QWidget* w = widget(); return w ? windowOrigin(w).x() : 0; }
int Control::Top() const { const QWidget* w = widget(); return w ? windowOrigin(w).y() : 0; }
int Control::Width() const { const QWidget* w = widget(); return w ? w->width() : 0; }
int Control::Height() const { const QWidget* w = widget(); return w ? w->height() : 0; }

void Control::SetLeft(int x)
{
    if (QWidget* w = widget())
        w->move(x - parentOrigin(w).x(), w->y());
}

void Control::SetTop(int y)
{
    if (QWidget* w = widget())
        w->move(w->x(), y - parentOrigin(w).y());
}

void Control::SetBounds(int x, int y, int wd, int ht)
{
    if (QWidget* w = widget()) {
        const QPoint o = parentOrigin(w);
        w->setGeometry(x - o.x(), y - o.y(), wd, ht);
    }
}

bool Control::Visible() const { const QWidget* w = widget(); return w && !w->isHidden(); }
void Control::SetVisible(bool v) { if (QWidget* w = widget()) w->setVisible(v); }
bool Control::Enabled() const { const QWidget* w = widget(); return w ? w->isEnabled() : true; }
void Control::SetEnabled(bool e) { if (QWidget* w = widget()) w->setEnabled(e); }
QString Control::HelpTag() const { const QWidget* w = widget(); return w ? w->toolTip() : QString(); }
void Control::SetHelpTag(const QString& t) { if (QWidget* w = widget()) w->setToolTip(t); }

// ---- Captions ----------------------------------------------------------------------

// One line of text in r. A text wider than r is made to fit rather than cut off: its
// ideographic spaces give up width first, down to a quarter of their own, then the
// glyphs narrow.
static void drawFittedLine(QPainter& p, const QRect& r, Qt::Alignment align, const QString& text, QFont f)
{
    const QChar ideographicSpace(0x3000);
    const QStringList runs = text.split(ideographicSpace);
    const int gaps = int(runs.size()) - 1;
    const qreal room = r.width() - 1;
    auto runsWidth = [&runs](const QFontMetricsF& fm) {
        qreal w = 0;
        for (const QString& run : runs)
            w += fm.horizontalAdvance(run);
        return w;
    };
    QFontMetricsF fm(f);
    qreal gap = fm.horizontalAdvance(ideographicSpace);
    qreal width = runsWidth(fm) + gaps * gap;
    if (width > room && gaps > 0) {
        gap = qMax(gap / 4, gap - (width - room) / gaps);
        width = runsWidth(fm) + gaps * gap;
    }
    if (width > room) {
        const int stretch = qMax(60, int(100 * room / width));
        f.setStretch(stretch);
        fm = QFontMetricsF(f);
        gap = gap * stretch / 100;
        width = runsWidth(fm) + gaps * gap;
    }
    qreal x = r.left();
    if (align & Qt::AlignHCenter)
        x += (r.width() - width) / 2;
    else if (align & Qt::AlignRight)
        x += r.width() - width;
    qreal y = r.top() + fm.ascent();
    if (align & Qt::AlignVCenter)
        y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    else if (align & Qt::AlignBottom)
        y = r.bottom() + 1 - fm.descent();
    p.setFont(f);
    for (int i = 0; i < runs.size(); ++i) {
        p.drawText(QPointF(x, y), runs[i]);
        x += fm.horizontalAdvance(runs[i]) + gap;
    }
}

// ---- Canvas ----------------------------------------------------------------------

static QString keyText(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Backspace: return QString(QChar(8));
    case Qt::Key_Delete: return QString(QChar(127));
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar(13));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString(QChar(9));
    case Qt::Key_Escape: return QString(QChar(27));
    // Keys that move the insertion point carry no text of their own; a key filter must see them.
    case Qt::Key_Home: return QString(QChar(1));
    case Qt::Key_End: return QString(QChar(4));
    case Qt::Key_PageUp: return QString(QChar(11));
    case Qt::Key_PageDown: return QString(QChar(12));
    case Qt::Key_Left: return QString(QChar(28));
    case Qt::Key_Right: return QString(QChar(29));
    case Qt::Key_Up: return QString(QChar(30));
    case Qt::Key_Down: return QString(QChar(31));
    // The keypad Clear key reaches the key handlers; a text area inserts nothing for it.
    case Qt::Key_Clear: return QString(QChar(0xF739));
    default: return e->text();
    }
}

Canvas::Canvas(QWidget* parent, Kind kind) : QWidget(parent), Control(kind)
{
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
}

const Picture* Canvas::backdrop() const
{
    if (!m_backdrop && !m_backdropName.isEmpty())
        m_backdrop = namedPicture(m_backdropName);
    return m_backdrop;
}

void Canvas::setBackdrop(const QString& pictureName)
{
    m_backdropName = pictureName;
    m_backdrop = pictureName.isEmpty() ? nullptr : namedPicture(pictureName);
    update();
}

void Canvas::setBackdrop(const Picture* p)
{
    m_backdrop = p;
    m_backdropName = p ? p->name() : QString();
    update();
}

void Canvas::setTransparent(bool t)
{
    m_transparent = t;
    setAttribute(Qt::WA_TranslucentBackground, t);
    update();
}

void Canvas::setAcceptFocus(bool a)
{
    setFocusPolicy(a ? Qt::ClickFocus : Qt::NoFocus);
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_transparent && m_eraseBackground)
        p.fillRect(rect(), palette().window());
    if (const Picture* pic = backdrop())
        pic->draw(p, QPointF(0, 0));
    EventArgs a;
    a.g = &p;
    fire(Event::Paint, a);
}

void Canvas::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    m_outsideWhilePressed = false;
    EventArgs a;
    a.x = int(e->position().x());
    a.y = int(e->position().y());
    QPointer<Canvas> self(this);
    // Only a handled press makes the canvas follow the drag and get the release.
    m_pressed = fire(Event::MouseDown, a);
    if (self)
        e->accept();
}

void Canvas::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressed)
        return;
    EventArgs a;
    a.x = int(e->position().x());
    a.y = int(e->position().y());
    QPointer<Canvas> self(this);
    fire(Event::MouseDrag, a);
    if (!self || !m_pressed)
        return;
    // While the button is held the toolkit holds back leaving and entering; the
    // canvas says so itself, where the pointer is after the drag has moved it.
    const bool inside = rect().contains(mapFromGlobal(e->globalPosition().toPoint()));
    if (inside == m_outsideWhilePressed) {
        m_outsideWhilePressed = !inside;
        fire(inside ? Event::MouseEnter : Event::MouseExit);
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed || e->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    EventArgs a;
    a.x = int(e->position().x());
    a.y = int(e->position().y());
    fire(Event::MouseUp, a);
}

void Canvas::enterEvent(QEnterEvent*)
{
    fire(Event::MouseEnter);
}

void Canvas::leaveEvent(QEvent*)
{
    // Left while held: that exit has been told already.
    if (std::exchange(m_outsideWhilePressed, false))
        return;
    fire(Event::MouseExit);
}

void Canvas::keyPressEvent(QKeyEvent* e)
{
    EventArgs a;
    a.key = keyText(e);
    if (!fire(Event::KeyDown, a))
        QWidget::keyPressEvent(e);
}

void Canvas::contextMenuEvent(QContextMenuEvent* e)
{
    openContextMenu(e->pos());
    e->accept();
}

void Canvas::openContextMenu(const QPoint& local)
{
    if (!handles(Event::ConstructContextualMenu))
        return;
    QPointer<Canvas> self(this);
    QMenu menu;
    EventArgs a;
    a.menu = &menu;
    a.x = local.x();
    a.y = local.y();
    fire(Event::ConstructContextualMenu, a);
    if (!self || menu.isEmpty())
        return;
    QAction* chosen = menu.exec(mapToGlobal(local));
    if (!chosen || !self)
        return;
    EventArgs b;
    b.item = chosen;
    fire(Event::ContextualMenuAction, b);
}

// ---- BevelButton -----------------------------------------------------------------

bool Canvas::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<Canvas> keys = {
        {"Transparent", [](Canvas& c, const PropIn& v) { c.setTransparent(v.toBool()); }},
        {"EraseBackground", [](Canvas& c, const PropIn& v) { c.setEraseBackground(v.toBool()); }},
        {"AcceptFocus", [](Canvas& c, const PropIn& v) { c.setAcceptFocus(v.toBool()); }},
        {"AcceptTabs", &acceptBool<Canvas>},
        {"Backdrop", [](Canvas& c, const PropIn& v) { c.setBackdrop(v.toString()); }},
    };
    return keys.apply(*this, value);
}

BevelButton::BevelButton(QWidget* parent) : QToolButton(parent), Control(Kind::BevelButton)
{
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { fire(Event::Action); });
}

void BevelButton::setIconPicture(const QString& pictureName)
{
    m_iconName = pictureName;
    setIconPicture(pictureName.isEmpty() ? nullptr : namedPicture(pictureName));
    m_iconName = pictureName;
}

QColor BevelButton::pressedFace() const
{
    return palette().color(QPalette::Button).darker(150);
}

void BevelButton::paintEvent(QPaintEvent* e)
{
    if (!m_icon && !m_iconName.isEmpty()) {
        if (const Picture* p = namedPicture(m_iconName))
            setIconPicture(p);
    }
    if (value()) {
        paintPressed();
        return;
    }
    if (m_icon || text().isEmpty()) {
        QToolButton::paintEvent(e);
        return;
    }
    // A caption-only button draws its caption itself, over the whole face, so a
    // caption as wide as a small palette key stays whole.
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    if (m_bevel == 3) {
        const bool sunken = opt.state & (QStyle::State_Sunken | QStyle::State_On);
        const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(face.topLeft(), face.bottomLeft());
        const QColor base = palette().color(QPalette::Button);
        fill.setColorAt(0, sunken ? base.darker(118) : base.lighter(106));
        fill.setColorAt(1, sunken ? base.darker(108) : base.darker(104));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::Dark));
        p.setBrush(fill);
        p.drawRoundedRect(face, 8, 8);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        p.drawComplexControl(QStyle::CC_ToolButton, opt);
    }
    paintCaption(p, rect().adjusted(1, 0, -1, 0));
}

void BevelButton::paintPressed()
{
    // The chosen key of a palette must read as pressed at a glance: a clearly darker
    // face inside a dark frame, the caption or icon drawn over it as usual.
    QStylePainter p(this);
    const QColor frame(0x20, 0x20, 0x20);
    if (m_bevel == 3) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(frame, 2));
        p.setBrush(pressedFace());
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        p.fillRect(rect(), pressedFace());
        p.setPen(QPen(frame, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (m_icon || text().isEmpty()) {
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        opt.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver);
        p.drawControl(QStyle::CE_ToolButtonLabel, opt);
    } else {
        paintCaption(p, rect().adjusted(1, 0, -1, 0));
    }
}

QString BevelButton::shownCaption() const
{
    QString shown;
    const QString t = text();
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('&')) {
            if (i + 1 < t.size() && t[i + 1] == QLatin1Char('&'))
                shown += t[++i];
            continue; // a single "&" marks a mnemonic and is not drawn
        }
        shown += t[i];
    }
    return shown;
}

void BevelButton::paintCaption(QPainter& p, const QRect& face)
{
    // Drawn as plain text, so no "&" is taken for a mnemonic.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    drawFittedLine(p, face, Qt::AlignCenter, shownCaption(), font());
}

void BevelButton::setIconPicture(const Picture* p)
{
    m_icon = p;
    m_iconName = p ? p->name() : QString();
    if (p) {
        setIcon(p->icon());
        setIconSize(p->size());
        setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    } else {
        setIcon(QIcon());
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}

void BevelButton::setBackColor(const QColor& c, bool has)
{
    QPalette pal = palette();
    if (has)
        pal.setColor(QPalette::Button, c);
    setPalette(pal);
}

void BevelButton::nextCheckState()
{
    // The handlers decide which button looks pressed; a click alone changes nothing.
}

// ---- Text controls ---------------------------------------------------------------

bool BevelButton::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<BevelButton> keys = {
        {"Caption", [](BevelButton& b, const PropIn& v) { b.setCaption(v.toString()); }},
        {"Value", [](BevelButton& b, const PropIn& v) { b.setValue(v.toBool()); }},
        {"ButtonType", [](BevelButton& b, const PropIn& v) { b.setButtonType(int(v.toInt())); }},
        {"Bevel", [](BevelButton& b, const PropIn& v) { b.setBevel(int(v.toInt())); }},
        {"Icon", [](BevelButton& b, const PropIn& v) { b.setIconPicture(v.toString()); }},
        {"AcceptFocus", [](BevelButton& b, const PropIn& v) {
             b.setFocusPolicy(v.toBool() ? Qt::StrongFocus : Qt::NoFocus);
         }},
        {"TextAlign", &acceptInt<BevelButton>},
        {"Transparent", &acceptBool<BevelButton>},
    };
    return keys.apply(*this, value);
}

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
    drawFittedLine(p, r, alignment(), t, font());
}

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent), Control(Kind::RadioButton)
{
    // A click chooses without taking the keyboard from the text being typed.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QRadioButton::clicked, this, [this] { fire(Event::Action); });
}

bool RadioButton::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<RadioButton> keys = {
        {"Caption", [](RadioButton& r, const PropIn& v) { r.setText(v.toString()); }},
        {"Value", [](RadioButton& r, const PropIn& v) { r.setValue(v.toBool()); }},
        {"Transparent", &acceptBool<RadioButton>},
    };
    return keys.apply(*this, value);
}

PopupMenu::PopupMenu(QWidget* parent) : QComboBox(parent), Control(Kind::PopupMenu)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] { fire(Event::Change); });
}

bool PopupMenu::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<PopupMenu> keys = {
        {"InitialValue", [](PopupMenu& p, const PropIn& v) {
             p.clear();
             if (v.value().type == PropValue::List)
                 p.addItems(v.value().list);
             else
                 p.addItems(v.toString().split(QChar('\r'), Qt::SkipEmptyParts));
         }},
        {"ListIndex", [](PopupMenu& p, const PropIn& v) { p.setCurrentIndex(int(v.toInt())); }},
        {"Transparent", &acceptBool<PopupMenu>},
    };
    return keys.apply(*this, value);
}

// Scroll bars and sliders share their range keys.
static bool applySliderProperty(QAbstractSlider& slider, const PropIn& value)
{
    static const PropertyTable<QAbstractSlider> keys = {
        {"Minimum", [](QAbstractSlider& s, const PropIn& v) { s.setMinimum(int(v.toInt())); }},
        {"Maximum", [](QAbstractSlider& s, const PropIn& v) { s.setMaximum(int(v.toInt())); }},
        {"Value", [](QAbstractSlider& s, const PropIn& v) { s.setValue(int(v.toInt())); }},
        {"LineStep", [](QAbstractSlider& s, const PropIn& v) { s.setSingleStep(int(v.toInt())); }},
        {"PageStep", [](QAbstractSlider& s, const PropIn& v) { s.setPageStep(int(v.toInt())); }},
        {"LiveScroll", [](QAbstractSlider& s, const PropIn& v) { s.setTracking(v.toBool()); }},
        {"Transparent", &acceptBool<QAbstractSlider>},
    };
    return keys.apply(slider, value);
}

bool ScrollBar::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<ScrollBar> keys = {
        {"AcceptFocus", [](ScrollBar& s, const PropIn& v) {
             s.setFocusPolicy(v.toBool() ? Qt::StrongFocus : Qt::NoFocus);
         }},
    };
    return keys.apply(*this, value) || applySliderProperty(*this, value);
}

int PopupMenu::textRoom() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn one pixel in from each side of the field.
    return field.width() - 2;
}

QString PopupMenu::shownText(QFont* font) const
{
    const QString whole = currentText();
    const int room = textRoom();
    QFont f = this->font();
    if (QFontMetrics(f).horizontalAdvance(whole) > room) {
        QFont smaller = f;
        if (f.pixelSize() > 1)
            smaller.setPixelSize(f.pixelSize() - 1);
        else
            smaller.setPointSizeF(f.pointSizeF() - 0.75);
        if (QFontMetrics(smaller).horizontalAdvance(whole) <= room) {
            if (font)
                *font = smaller;
            return whole;
        }
        if (font)
            *font = f;
        return QFontMetrics(f).elidedText(whole, Qt::ElideRight, room);
    }
    if (font)
        *font = f;
    return whole;
}

QString PopupMenu::toolTipText() const
{
    const QString tag = toolTip();
    if (shownText() == currentText())
        return tag;
    return tag.isEmpty() ? currentText() : tag + QChar('\n') + currentText();
}

bool PopupMenu::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        const QString tip = toolTipText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tip, this);
        return true;
    }
    return QComboBox::event(e);
}

void PopupMenu::paintEvent(QPaintEvent*)
{
    // As the toolkit draws a closed popup, with the row's text made to fit.
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    QFont f;
    opt.currentText = shownText(&f);
    p.setFont(f);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent), Control(Kind::ScrollBar)
{
    connect(this, &QScrollBar::valueChanged, this, [this] { fire(Event::ValueChanged); });
}

void ScrollBar::mousePressEvent(QMouseEvent* e)
{
    EventArgs a;
    a.x = int(e->position().x());
    a.y = int(e->position().y());
    if (fire(Event::MouseDown, a))
        return;
    QScrollBar::mousePressEvent(e);
}

void ScrollBar::enterEvent(QEnterEvent* e)
{
    QScrollBar::enterEvent(e);
    fire(Event::MouseEnter);
}

void ScrollBar::leaveEvent(QEvent* e)
{
    QScrollBar::leaveEvent(e);
    fire(Event::MouseExit);
}

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent), Control(Kind::Slider)
{
    connect(this, &QSlider::valueChanged, this, [this] { fire(Event::ValueChanged); });
}

// ---- TabPanel --------------------------------------------------------------------

bool Slider::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<Slider> keys = {
        {"TickStyle", &acceptInt<Slider>},
    };
    return keys.apply(*this, value) || applySliderProperty(*this, value);
}

TabPanel::TabPanel(QWidget* parent) : QWidget(parent), Control(Kind::TabPanel), m_bar(new QTabBar(this))
{
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    connect(m_bar, &QTabBar::currentChanged, this, [this](int v) {
        showPage(v);
        fire(Event::Change);
    });
}

void TabPanel::setTabDefinition(const QStringList& captions)
{
    QSignalBlocker block(m_bar);
    while (m_bar->count())
        m_bar->removeTab(0);
    for (const QString& c : captions)
        m_bar->addTab(c);
    while (m_pages.size() < captions.size()) {
        auto* page = new QWidget(this);
        page->setGeometry(rect());
        m_pages.append(page);
    }
    m_bar->raise();
    showPage(m_bar->currentIndex());
    resizeEvent(nullptr);
}

QWidget* TabPanel::page(int panelIndex) const
{
    return panelIndex >= 1 && panelIndex <= m_pages.size() ? m_pages[panelIndex - 1] : nullptr;
}

int TabPanel::value() const { return m_bar->currentIndex(); }
void TabPanel::setValue(int v) { m_bar->setCurrentIndex(v); showPage(v); }

void TabPanel::showPage(int v)
{
    // The focus on a page being hidden would move along the focus chain to whatever
    // control comes next; as in a tab widget, it goes back to where it was on the page shown.
    QWidget* shown = v >= 0 && v < m_pages.size() ? m_pages[v] : nullptr;
    QWidget* had = window()->focusWidget();
    QWidget* back = nullptr;
    for (QWidget* p : m_pages)
        if (shown && had && p != shown && p->isAncestorOf(had))
            back = shown->focusWidget();
    if (shown)
        shown->setVisible(true);
    if (back)
        back->setFocus(Qt::OtherFocusReason);
    for (QWidget* p : m_pages)
        if (p != shown)
            p->setVisible(false);
    m_bar->raise();
}

void TabPanel::resizeEvent(QResizeEvent*)
{
    for (QWidget* p : m_pages)
        p->setGeometry(rect());
    const QSize hint = m_bar->sizeHint();
    // Centred over the pages, as a tab panel's small tabs sit.
    m_bar->setGeometry((width() - hint.width()) / 2, 0, hint.width(), hint.height());
    m_bar->raise();
}

bool TabPanel::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<TabPanel> keys = {
        {"TabDefinition", [](TabPanel& t, const PropIn& v) {
             t.setTabDefinition(v.value().type == PropValue::List ? v.value().list
                                                                  : v.toString().split(QChar('\r')));
         }},
        {"Value", [](TabPanel& t, const PropIn& v) { t.setValue(int(v.toInt())); }},
        {"Transparent", &acceptBool<TabPanel>},
    };
    return keys.apply(*this, value);
}

GroupBox::GroupBox(QWidget* parent) : QGroupBox(parent), Control(Kind::GroupBox) {}
Rectangle::Rectangle(QWidget* parent) : QFrame(parent), Control(Kind::Rectangle)
{
    setFrameShape(QFrame::Box);
}

MoviePlayer::MoviePlayer(QWidget* parent) : QWidget(parent), Control(Kind::MoviePlayer)
{
    hide();
}

// ---- Timer -----------------------------------------------------------------------

bool GroupBox::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<GroupBox> keys = {
        {"Caption", [](GroupBox& g, const PropIn& v) { g.setTitle(v.toString()); }},
        {"Transparent", &acceptBool<GroupBox>},
    };
    return keys.apply(*this, value);
}

// A rectangle and the movie player take their box's keys and show none of them.
static bool applyBoxProperty(QWidget& box, const PropIn& value)
{
    static const PropertyTable<QWidget> keys = {
        {"Transparent", &acceptBool<QWidget>},
        {"Border", &acceptBool<QWidget>},
        {"BorderWidth", &acceptInt<QWidget>},
        {"CornerHeight", &acceptInt<QWidget>},
        {"CornerWidth", &acceptInt<QWidget>},
        {"BorderColor", &acceptColor<QWidget>},
        {"FillColor", &acceptColor<QWidget>},
    };
    return keys.apply(box, value);
}

bool Rectangle::applyKindProperty(const PropIn& value) { return applyBoxProperty(*this, value); }
bool MoviePlayer::applyKindProperty(const PropIn& value) { return applyBoxProperty(*this, value); }

Timer::Timer(QObject* parent) : QObject(parent), Control(Kind::Timer)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_mode == ModeSingle) {
            m_mode = ModeOff;
            m_timer.stop();
        }
        fire(Event::Action);
    });
}

void Timer::setMode(int m)
{
    m_mode = (m == ModeSingle || m == ModeMultiple) ? m : ModeOff;
    if (m_mode == ModeOff) {
        m_timer.stop();
    } else {
        m_timer.setSingleShot(m_mode == ModeSingle);
        m_timer.start();
    }
}

void Timer::setPeriod(int ms)
{
    m_timer.setInterval(qMax(0, ms));
}

void Timer::reset()
{
    if (m_mode != ModeOff)
        m_timer.start();
}

// ---- NotePlayer ------------------------------------------------------------------

static NotePlayer::Sink& noteSink()
{
    static NotePlayer::Sink sink;
    return sink;
}

bool Timer::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<Timer> keys = {
        {"Mode", [](Timer& t, const PropIn& v) { t.setMode(int(v.toInt())); }},
        {"Period", [](Timer& t, const PropIn& v) { t.setPeriod(int(v.toInt())); }},
    };
    return keys.apply(*this, value);
}

NotePlayer::NotePlayer(QObject* parent) : QObject(parent), Control(Kind::NotePlayer) {}

void NotePlayer::setSink(Sink s) { noteSink() = std::move(s); }

void NotePlayer::PlayNote(int note, int velocity)
{
    if (!noteSink())
        return;
    const int ch = isMember() ? int(qBound(qint64(0), index(), qint64(15))) : 0;
    noteSink()(ch, m_instrument, qBound(0, note, 127), qBound(0, velocity, 127));
}

bool NotePlayer::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<NotePlayer> keys = {
        {"Instrument", [](NotePlayer& n, const PropIn& v) { n.setInstrument(int(v.toInt())); }},
        // Its place in the window has no meaning for a player.
        {"Left", &acceptInt<NotePlayer>},
        {"Top", &acceptInt<NotePlayer>},
    };
    return keys.apply(*this, value);
}
