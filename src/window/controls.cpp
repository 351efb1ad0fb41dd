#include "window/controls.h"

#include "window/controls/controlkeys.h"
#include "window/registry.h"

#include <QPainter>

#include <charconv>
#include <vector>

// The kinds and events by name, the base of every control and the captions that are
// made to fit; each family of controls has its file in controls/.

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
    if (!isMember())
        return m_name;
    // In one piece: each cell made at run time is named with it, thousands at a time.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, m_index).ptr;
    QString s;
    s.reserve(m_name.size() + (end - digits) + 2);
    s.append(m_name).append(QLatin1Char('(')).append(QLatin1String(digits, end - digits)).append(QLatin1Char(')'));
    return s;
}

bool Control::fire(Event e, EventArgs& args)
{
    // Copy first: a handler may replace or drop the handler table of its own control.
    Handler h = m_handlers[size_t(e)];
    return h ? h(*this, args) : handleOwn(e, args);
}

// Changes whenever a widget is marked, so that a walk remembered before it is made again.
static quint64 sContentRootGeneration = 1;

// The marked widgets, held by pointer: a walk asks each parent whether it is one, and
// a property read by name for each would cost more than the rest of the walk.
static std::vector<QPointer<const QWidget>>& contentRoots()
{
    static std::vector<QPointer<const QWidget>> roots;
    return roots;
}

static bool isContentRoot(const QWidget* w)
{
    for (const QPointer<const QWidget>& r : contentRoots())
        if (r.data() == w)
            return true;
    return false;
}

void markContentRoot(QWidget* w)
{
    std::vector<QPointer<const QWidget>>& roots = contentRoots();
    std::erase_if(roots, [](const QPointer<const QWidget>& r) { return r.isNull(); });
    roots.emplace_back(w);
    ++sContentRootGeneration;
}

// The walk ends at the content root, at a window, or where the parents end; the end
// is not counted.
static QPoint originWalk(const QWidget* w, const QWidget** end)
{
    QPoint at(0, 0);
    const QWidget* p = w;
    for (; p && !isContentRoot(p) && !p->isWindow(); p = p->parentWidget())
        at += p->pos();
    if (end)
        *end = p;
    return at;
}

QPoint windowOrigin(const QWidget* w)
{
    return originWalk(w, nullptr);
}

QPoint Control::windowPos() const
{
    const QWidget* w = widget();
    if (!w)
        return QPoint(0, 0);
    // The walk goes up to the end found last time, reading no property on the way: a
    // large song asks for thousands of cells' places at a time. It is made in full
    // again when it no longer meets that end (the control moved to another parent,
    // or the end is gone) or when a widget has been marked as a root since.
    if (m_origin.generation == sContentRootGeneration) {
        const QWidget* end = m_origin.end.data();
        QPoint at(0, 0);
        const QWidget* p = w;
        for (; p && p != end && !p->isWindow(); p = p->parentWidget())
            at += p->pos();
        if (p == end && (end || m_origin.endsWithNothing))
            return at;
    }
    const QWidget* end = nullptr;
    const QPoint at = originWalk(w, &end);
    m_origin.end = end;
    m_origin.endsWithNothing = !end;
    m_origin.generation = sContentRootGeneration;
    return at;
}

QPoint Control::parentWindowPos() const
{
    const QWidget* w = widget();
    if (!w || !w->parentWidget())
        return QPoint(0, 0);
    // The parent's place is the control's own less its offset, unless the control
    // itself is where window coordinates start.
    if (w->isWindow() || isContentRoot(w))
        return windowOrigin(w->parentWidget());
    return windowPos() - w->pos();
}

int Control::Left() const { return windowPos().x(); }
int Control::Top() const { return windowPos().y(); }
int Control::Width() const { const QWidget* w = widget(); return w ? w->width() : 0; }
int Control::Height() const { const QWidget* w = widget(); return w ? w->height() : 0; }

void Control::SetLeft(int x)
{
    if (QWidget* w = widget())
        w->move(x - parentWindowPos().x(), w->y());
}

void Control::SetTop(int y)
{
    if (QWidget* w = widget())
        w->move(w->x(), y - parentWindowPos().y());
}

void Control::SetBounds(int x, int y, int wd, int ht)
{
    if (QWidget* w = widget()) {
        const QPoint o = parentWindowPos();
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
FittedLine FittedLine::fit(const QRect& r, Qt::Alignment align, const QString& text, QFont f)
{
    const QChar ideographicSpace(0x3000);
    FittedLine line;
    line.runs = text.split(ideographicSpace);
    const QStringList& runs = line.runs;
    const int gaps = int(runs.size()) - 1;
    const qreal room = r.width() - 1;
    // Each run is measured once for each font it is tried in.
    QList<qreal> runWidths(runs.size());
    qreal runsWidth = 0;
    // A run of one character (most keys of the kana keyboard) is measured by its glyph's
    // advance, with no shaping.
    auto measure = [&](const QFontMetricsF& fm) {
        runsWidth = 0;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const QString& run = runs[i];
            runsWidth += runWidths[i] = run.size() == 1 ? fm.horizontalAdvance(run[0]) : fm.horizontalAdvance(run);
        }
    };
    QFontMetricsF fm(f);
    measure(fm);
    qreal gap = fm.horizontalAdvance(ideographicSpace);
    qreal width = runsWidth + gaps * gap;
    if (width > room && gaps > 0) {
        gap = qMax(gap / 4, gap - (width - room) / gaps);
        width = runsWidth + gaps * gap;
    }
    if (width > room) {
        const int stretch = qMax(60, int(100 * room / width));
        f.setStretch(stretch);
        fm = QFontMetricsF(f);
        measure(fm);
        gap = gap * stretch / 100;
        width = runsWidth + gaps * gap;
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
    line.font = f;
    line.at.reserve(runs.size());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        line.at.append(QPointF(x, y));
        x += runWidths[i] + gap;
    }
    return line;
}

void FittedLine::draw(QPainter& p) const
{
    p.setFont(font);
    for (qsizetype i = 0; i < runs.size(); ++i)
        p.drawText(at[i], runs[i]);
}

QString controlkeys::keyText(const QKeyEvent* e)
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
