// Canvases: custom-drawn areas with a backdrop picture.

#include "window/controls.h"

#include "window/controls/controlkeys.h"
#include "window/notecv.h"
#include "window/pictures.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>

#include <utility>

using namespace controlkeys;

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
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_transparent && m_eraseBackground)
        p.fillRect(rect(), palette().window());
    if (const Picture* pic = backdrop())
        pic->draw(p, QPointF(0, 0));
    EventArgs a;
    a.g = &p;
    fire(Event::Paint, a);
    NoteCV::drawCellsOn(p, *this, e->rect());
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
