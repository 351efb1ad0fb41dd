// Canvases: custom-drawn areas with a backdrop picture.

#include "window/controls.h"

#include "window/controls/controlkeys.h"
#include "window/notecv.h"
#include "window/pictures.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <utility>

using namespace controlkeys;

// Strips as wide as a few columns of cells and as high as the canvas, placed from an
// origin that moves with the contents, so that a scroll keeps every strip.
struct Canvas::Strips {
    static constexpr int kWidth = 144; // a bar: scrolls keep strips on whole strips
    static constexpr int kKept = 48; // about six screens of the staff
    int origin = 0;
    qreal dpr = 0;
    int height = 0;
    QHash<int, QImage> kept;

    // The strip holding pixel column x.
    int at(int x) const { return int(std::floor(double(x - origin) / kWidth)); }
    QRect place(int k, int h) const { return QRect(origin + k * kWidth, 0, kWidth, h); }
    // Forgets the strips that hold any column of area: from its first column to its
    // last (right() is the last, not one past it). A cell spans a strip or two; an
    // area wider than what is kept is looked for among the kept strips instead.
    void drop(const QRect& area)
    {
        if (area.isEmpty() || kept.isEmpty())
            return;
        const int first = at(area.left()), last = at(area.right());
        if (qint64(last) - first < kept.size()) {
            for (int k = first; k <= last; ++k)
                kept.remove(k);
            return;
        }
        for (auto it = kept.begin(); it != kept.end();)
            it = it.key() >= first && it.key() <= last ? kept.erase(it) : std::next(it);
    }
};

Canvas::Canvas(QWidget* parent, Kind kind) : QWidget(parent), Control(kind)
{
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
}

Canvas::~Canvas() = default;

void Canvas::setKeepsDrawing(bool keep)
{
    if (keep == keepsDrawing())
        return;
    m_strips = keep ? std::make_unique<Strips>() : nullptr;
    update();
}

void Canvas::changed()
{
    redraw();
}

void Canvas::redraw()
{
    if (m_strips)
        m_strips->kept.clear();
    update();
}

void Canvas::redraw(const QRect& area)
{
    if (m_strips)
        m_strips->drop(area);
    update(area);
}

void Canvas::scrollContents(int dx)
{
    if (dx == 0)
        return;
    if (m_strips)
        m_strips->origin += dx;
    // On the screen one scroll of the canvas moves every child without a repaint of
    // each; off it the toolkit scrolls nothing, so they are moved one by one. Either
    // way the whole canvas is drawn again; the strips moved with the origin.
    if (isVisible()) {
        scroll(dx, 0);
    } else {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->x() + dx, child->y());
    }
    update();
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
    changed();
}

void Canvas::setBackdrop(const Picture* p)
{
    m_backdrop = p;
    m_backdropName = p ? p->name() : QString();
    changed();
}

void Canvas::setTransparent(bool t)
{
    m_transparent = t;
    setAttribute(Qt::WA_TranslucentBackground, t);
    changed();
}

void Canvas::setAcceptFocus(bool a)
{
    setFocusPolicy(a ? Qt::ClickFocus : Qt::NoFocus);
}

void Canvas::paintEvent(QPaintEvent* e)
{
    if (m_strips) {
        paintFromStrips(e->rect());
        return;
    }
    QPainter p(this);
    paintContents(p, e->rect());
}

void Canvas::paintContents(QPainter& p, const QRect& area)
{
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_transparent && m_eraseBackground)
        p.fillRect(rect(), palette().window());
    if (const Picture* pic = backdrop())
        pic->draw(p, QPointF(0, 0));
    EventArgs a;
    a.g = &p;
    fire(Event::Paint, a);
    NoteCV::drawCellsOn(p, *this, area);
}

void Canvas::paintFromStrips(const QRect& area)
{
    Strips& s = *m_strips;
    const qreal dpr = devicePixelRatioF();
    if (s.dpr != dpr || s.height != height()) {
        s.kept.clear();
        s.dpr = dpr;
        s.height = height();
    }
    const int first = s.at(area.left()), last = s.at(area.right());
    if (s.kept.size() + (last - first + 1) > Strips::kKept) {
        // Only the strips in view stay.
        for (auto it = s.kept.begin(); it != s.kept.end();)
            it = it.key() < first || it.key() > last ? s.kept.erase(it) : std::next(it);
    }
    // Drawn as the canvas itself would be, on whole pixels, so that a strip's pixels are
    // the canvas's own. Only a strip wholly inside the canvas is kept: the drawing is
    // clipped to the canvas, and a strip that a scroll brings into view must be whole.
    auto draw = [&](const QRect& place) {
        QImage img(place.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter q(&img);
        q.translate(-place.topLeft());
        paintContents(q, place);
        return img;
    };
    QPainter p(this);
    for (int k = first; k <= last; ++k) {
        const QRect place = s.place(k, height());
        if (!rect().contains(place)) {
            const QRect part = place & rect();
            if (!part.isEmpty())
                p.drawImage(part.topLeft(), draw(part));
            continue;
        }
        QImage& strip = s.kept[k];
        if (strip.isNull())
            strip = draw(place);
        p.drawImage(place.topLeft(), strip);
    }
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
