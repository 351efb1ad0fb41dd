#include "window/notecv.h"

#include "window/factory.h"
#include "window/pictures.h"
#include "window/record.h"
#include "window/registry.h"
#include "score/notecodes.h"
#include "score/ticks.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <functional>

using namespace notecodes;

namespace {

const QString kVelocityMenu = QStringLiteral("音量の変更");
const QString kDurationMenu = QStringLiteral("音長の変更");
const QString kToggle = QStringLiteral("音符/休符変換");
const QString kAccidentalMenu = QStringLiteral("臨時符号");
const QString kVoiceMenu = QStringLiteral("音声入力");
const QString kOpenWindow = QStringLiteral("ウインドウを開く");
const QString kNoAccidental = QStringLiteral("0:  ");
const QString kSharp = QStringLiteral("1:#");
const QString kFlat = QStringLiteral("2:b");

// Marks the first item the test accepts; a submenu carries one mark at most.
void markFirst(QMenu* menu, const std::function<bool(const QString&)>& matches)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (matches(a->text())) {
            a->setCheckable(true);
            a->setChecked(true);
            return;
        }
    }
}

QFont cellFont()
{
    return ControlFactory::fontFor(QString(), 14, false, false, false);
}

} // namespace

NoteCV::NoteCV(QWidget* parent) : Canvas(parent, Kind::NoteCell)
{
    setAcceptFocus(true);
}

bool NoteCV::handleOwn(Event e, EventArgs& a)
{
    // A cell handles its own events; the window binds only its entering and leaving.
    switch (e) {
    case Event::Open: Event_Open(); return false;
    case Event::Paint:
        if (a.g)
            Event_Paint(*a.g);
        return false;
    case Event::MouseDown: return Event_MouseDown(a.x, a.y, m_contextualPress);
    case Event::MouseDrag: Event_MouseDrag(a.x, a.y); return false;
    case Event::MouseUp: Event_MouseUp(a.x, a.y); return false;
    case Event::KeyDown: return Event_KeyDown(a.key);
    case Event::ConstructContextualMenu: return Event_ConstructContextualMenu(a.menu, a.x, a.y);
    case Event::ContextualMenuAction: return Event_ContextualMenuAction(a.item);
    default: return false;
    }
}

bool NoteCV::handlesOwn(Event e) const
{
    return e != Event::MouseEnter && e != Event::MouseExit;
}

bool NoteCV::applyKindProperty(const PropIn& value)
{
    // The cell's own fields, then a canvas's keys.
    static const PropertyTable<NoteCV> keys = {
        {"dr", [](NoteCV& c, const PropIn& v) { c.dr = v.toString(); }},
        {"ve", [](NoteCV& c, const PropIn& v) { c.ve = v.toString(); }},
        {"note", [](NoteCV& c, const PropIn& v) { c.note = v.toString(); }},
        {"words", [](NoteCV& c, const PropIn& v) { c.words = v.toString(); }},
        {"mX", [](NoteCV& c, const PropIn& v) { c.mX = v.toInt(); }},
        {"mY", [](NoteCV& c, const PropIn& v) { c.mY = v.toInt(); }},
        {"doubleCT", [](NoteCV& c, const PropIn& v) { c.doubleCT = v.toInt(); }},
        {"sib", [](NoteCV& c, const PropIn& v) { c.sib = v.toInt(); }},
        {"noteNo", [](NoteCV& c, const PropIn& v) { c.noteNo = v.toInt(); }},
        {"oldNoteNo", [](NoteCV& c, const PropIn& v) { c.oldNoteNo = v.toInt(); }},
        {"sf", [](NoteCV& c, const PropIn& v) { c.sf = v.toInt(); }},
        {"nline", [](NoteCV& c, const PropIn& v) { c.nline = v.toInt(); }},
        {"ks", [](NoteCV& c, const PropIn& v) { c.ks = v.toInt(); }},
        {"position", [](NoteCV& c, const PropIn& v) { c.position = v.toBool(); }},
    };
    return keys.apply(*this, value) || Canvas::applyKindProperty(value);
}

// ---- codes and glyphs -----------------------------------------------------------------

QString NoteCV::NoteStr(qint64 n) const
{
    return PitchName(n, sf);
}

void NoteCV::relabel()
{
    note = NoteLabel(noteNo, sf, ve, dr);
}

const Picture* NoteCV::nNotePicture(const QString& code) const
{
    return pictures::nNote(code);
}

const Picture* NoteCV::uNotePicture(const QString& code) const
{
    return pictures::uNote(code);
}

void NoteCV::setGlyph(const QString& pictureName)
{
    // By name, so a picture that cannot be opened yet is tried again when drawn; an
    // empty name (no glyph for the code) clears the backdrop.
    setBackdrop(pictureName);
}

void NoteCV::setWords(const QString& w)
{
    if (words == w)
        return;
    words = w;
    changed();
}

// ---- life of a cell -------------------------------------------------------------------

void NoteCV::Event_Open()
{
    SetLeft(120);
    SetTop(117);
    noteNo = 60;
    ve = QStringLiteral("4");
    dr = QStringLiteral("3");
    note = QLatin1String(NewCellLabel);
    sib = 0;
    sf = 0;
    words = QStringLiteral("lAA");
}

void NoteCV::Close()
{
    if (m_closing)
        return;
    leave();
    hide();
    deleteLater();
}

void NoteCV::closeNow()
{
    if (m_closing || m_inEvent > 0) {
        Close();
        return;
    }
    leave();
    if (!isHidden())
        dirtied(geometry());
    delete this;
}

void NoteCV::leave()
{
    m_closing = true;
    // Out of the array at once, so the cells after it answer one index lower and no
    // walk over the song meets it again.
    if (ControlRegistry* r = registry())
        r->remove(this);
    // The pointer may still rest on it: its note ends, and only its own.
    if (s_hooks.leaving)
        s_hooks.leaving(*this);
}

// ---- mouse and keys -------------------------------------------------------------------

bool NoteCV::event(QEvent* e)
{
    // Its deletion is no event to count: the count would outlive the cell.
    if (e->type() == QEvent::DeferredDelete)
        return Canvas::event(e);
    // Counted, so that the cell is not deleted at once while it handles an event.
    struct InEvent {
        explicit InEvent(int& n) : n(n) { ++n; }
        ~InEvent() { --n; }
        int& n;
    } inEvent(m_inEvent);
    // The toolkit leaves a cell its canvas draws out of its own bookkeeping: where it
    // was and where it is now are the canvas's to draw again.
    switch (e->type()) {
    case QEvent::ParentChange:
        followCanvas();
        break;
    case QEvent::Move:
        if (!isHidden()) {
            dirtied(QRect(static_cast<QMoveEvent*>(e)->oldPos(), size()));
            dirtied(geometry());
        }
        break;
    case QEvent::Resize:
        if (!isHidden()) {
            dirtied(QRect(pos(), static_cast<QResizeEvent*>(e)->oldSize()));
            dirtied(geometry());
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
        dirtied(geometry());
        break;
    default:
        break;
    }
    return Canvas::event(e);
}

CellLayer::CellLayer(Canvas* canvas) : QWidget(canvas)
{
    setObjectName(QStringLiteral("cells"));
    setGeometry(-kReach, -kReach, 2 * kReach + canvas->width(), 2 * kReach + canvas->height());
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setUpdatesEnabled(false);
    show();
}

CellLayer* CellLayer::of(const QWidget& canvas)
{
    for (QObject* o : canvas.children())
        if (auto* layer = qobject_cast<CellLayer*>(o))
            return layer;
    return nullptr;
}

Canvas* NoteCV::canvas() const
{
    QWidget* p = parentWidget();
    if (auto* layer = qobject_cast<CellLayer*>(p))
        return static_cast<Canvas*>(layer->parentWidget());
    return qobject_cast<Canvas*>(p);
}

void NoteCV::joinLayer()
{
    auto* staff = qobject_cast<Canvas*>(parentWidget());
    if (!staff || !staff->keepsDrawing() || !transparent())
        return;
    CellLayer* layer = CellLayer::of(*staff);
    if (!layer)
        layer = new CellLayer(staff);
    moveInto(layer, pos() - layer->pos());
}

void NoteCV::moveInto(QWidget* parent, const QPoint& at)
{
    const bool shown = !isHidden();
    setParent(parent);
    move(at);
    if (shown)
        show();
}

void NoteCV::followCanvas()
{
    const bool byCanvas = transparent() && qobject_cast<CellLayer*>(parentWidget());
    if (byCanvas == m_byCanvas)
        return;
    if (!isHidden())
        dirtied(geometry()); // leaving a canvas that still shows it
    m_byCanvas = byCanvas;
    if (!isHidden())
        dirtied(geometry());
}

void NoteCV::dirtied(const QRect& place)
{
    // Hidden or not: a canvas that keeps its drawing must forget this place.
    if (m_byCanvas)
        canvas()->redraw(place.translated(parentWidget()->pos()));
}

void NoteCV::changed()
{
    // A cell no longer transparent is drawn by the toolkit: it leaves the layer, which
    // the toolkit never draws.
    if (!transparent())
        if (auto* layer = qobject_cast<CellLayer*>(parentWidget())) {
            dirtied(geometry());
            moveInto(layer->parentWidget(), pos() + layer->pos());
        }
    followCanvas();
    if (!m_byCanvas)
        Canvas::changed();
    else if (!isHidden())
        dirtied(geometry());
}

void NoteCV::mousePressEvent(QMouseEvent* e)
{
    if (m_closing) {
        e->accept();
        return;
    }
    if (e->button() == Qt::RightButton) {
        // A contextual click is a mouse-down too: within 30 ticks of a plain one it
        // deletes the cell instead of opening the menu.
        EventArgs a;
        a.x = int(e->position().x());
        a.y = int(e->position().y());
        m_contextualPress = true;
        fire(Event::MouseDown, a);
        m_contextualPress = false;
        e->accept();
        return;
    }
    Canvas::mousePressEvent(e);
}

void NoteCV::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    if (m_closing)
        return; // the press that came with it deleted the cell
    Canvas::contextMenuEvent(e);
}

bool NoteCV::Event_MouseDown(int x, int y, bool contextual)
{
    if (m_closing)
        return false;
    const qint64 now = ticks::Ticks();
    if (now - doubleCT < DoubleClickTicks) {
        Close();
        return false;
    }
    if (contextual)
        return false;
    if (s_hooks.picked)
        s_hooks.picked(*this);
    doubleCT = now;
    mX = x;
    mY = y;
    return true;
}

void NoteCV::Event_MouseDrag(int x, int y)
{
    SetLeft(int(Left() + (x - mX)));
    SetTop(int(Top() + (y - mY)));
}

void NoteCV::Event_MouseUp(int, int)
{
    const int left = Snap(Left(), ColumnWidth);
    int top = qBound(HighestTop, Snap(Top(), RowHeight), LowestTop);
    if (ve == QLatin1String("0")) {
        // Rests sit on their own rows and keep glyph, pitch and label.
        SetLeft(left);
        SetTop(RestRow(top));
        return;
    }
    // Step down off any other cell of the song on the same place; no lower than row
    // 162, where a taken place leaves the note over the other cell.
    if (ControlRegistry* r = registry()) {
        const QList<Control*> song = r->members(name());
        for (qsizetype i = 0; i < song.size(); ++i) {
            const Control* c = song[i];
            if (c == this || c->Left() != left || c->Top() != top)
                continue;
            const int before = top;
            top = qMin(top + RowHeight, LowestShiftTop);
            if (top == before)
                break;
            i = -1;
        }
    }
    SetLeft(left);
    SetTop(top);
    if (top <= LastUpperTop) {
        position = true;
        setGlyph(nNotePictureName(dr));
    } else {
        position = false;
        setGlyph(uNotePictureName(dr));
    }
    nline = StaffRowPitch(top);
    if (sib == 1)
        sf = 1;
    else if (sib == 2)
        sf = -1;
    else if (sib == 0)
        sf = 0;
    noteNo = nline + sf;
    relabel();
}

bool NoteCV::Event_KeyDown(const QString& key)
{
    if (!key.isEmpty() && key.at(0).unicode() == 8) {
        Close();
        return true;
    }
    setCursor(Qt::OpenHandCursor);
    return false;
}

// ---- painting -------------------------------------------------------------------------

void NoteCV::paintEvent(QPaintEvent* e)
{
    if (!transparent()) {
        Canvas::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, drawing());
}

void NoteCV::drawCellsOn(QPainter& p, const QWidget& canvas, const QRect& area)
{
    const CellLayer* layer = CellLayer::of(canvas);
    if (!layer || layer->isHidden())
        return;
    const QRect seen = area.translated(-layer->pos());
    bool any = false;
    for (QObject* o : layer->children()) {
        // The place first: most cells of a long song lie outside the area.
        if (!o->isWidgetType() || !static_cast<QWidget*>(o)->geometry().intersects(seen))
            continue;
        auto* cell = qobject_cast<NoteCV*>(o);
        if (!cell || !cell->m_byCanvas || cell->isHidden())
            continue;
        if (!any) {
            // As the cell's own painter would: no hints, no clip but the canvas's.
            p.save();
            p.setRenderHints(p.renderHints(), false);
            p.setClipping(false);
            any = true;
        }
        p.drawPixmap(cell->pos() + layer->pos(), cell->drawing());
    }
    if (any)
        p.restore();
}

const QPixmap& NoteCV::drawing()
{
    // Cells that look alike share one drawing, made once: a screenful of the staff
    // holds hundreds of cells, and a scroll draws them all again.
    const Picture* glyph = backdrop();
    const qreal dpr = devicePixelRatioF();
    if (!m_drawn.pixmap.isNull() && m_drawn.sib == sib && m_drawn.position == position
        && m_drawn.dpr == dpr && m_drawn.size == size() && m_drawn.ve == ve && m_drawn.words == words
        && m_drawn.glyph == (glyph ? glyph->name() : QString()))
        return m_drawn.pixmap;
    Drawn now;
    now.glyph = glyph ? glyph->name() : QString();
    now.ve = ve;
    now.words = words;
    now.sib = sib;
    now.position = position;
    now.dpr = dpr;
    now.size = size();
    const QString key = QStringLiteral("velmoraCell\x1f%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6\x1f%7x%8")
                            .arg(now.glyph, QString::number(sib), ve, words,
                                 position ? QStringLiteral("1") : QStringLiteral("0"),
                                 QString::number(dpr))
                            .arg(width())
                            .arg(height());
    QPixmap drawn;
    if (!QPixmapCache::find(key, &drawn)) {
        drawn = QPixmap(size() * dpr);
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        if (glyph)
            glyph->draw(p, QPointF(0, 0));
        EventArgs a;
        a.g = &p;
        fire(Event::Paint, a);
        p.end();
        QPixmapCache::insert(key, drawn);
    }
    now.pixmap = drawn;
    m_drawn = std::move(now);
    return m_drawn.pixmap;
}

void NoteCV::Event_Paint(QPainter& g)
{
    QFont f = cellFont();
    g.setFont(f);
    g.setPen(QColor(0, 0, 255));
    if (sib == 0)
        g.drawText(QPointF(0, 28), QStringLiteral("  "));
    else if (sib == 1)
        g.drawText(QPointF(0, 28), QStringLiteral("#"));
    else if (sib == 2)
        g.drawText(QPointF(0, 28), QStringLiteral("b"));
    if (ve != QLatin1String("0"))
        g.drawText(QPointF(17, 48), ve);
    g.setFont(f);
    g.setPen(QColor(255, 0, 0));
    g.drawText(QPointF(0, position ? 65 : 15), words);
}

// ---- context menu ---------------------------------------------------------------------

bool NoteCV::Event_ConstructContextualMenu(QMenu* base, int, int)
{
    if (m_closing || !base)
        return false;
    if (s_hooks.menuOpened)
        s_hooks.menuOpened(*this);

    QMenu* vel = base->addMenu(kVelocityMenu);
    for (const QString& t : VelCodeCaptions())
        vel->addAction(t);
    markFirst(vel, [this](const QString& t) { return t.left(1) == ve; });
    base->addSeparator();

    QMenu* dur = base->addMenu(kDurationMenu);
    for (const QString& t : DurCodeCaptions())
        dur->addAction(t);
    dur->addSeparator();
    dur->addAction(kToggle);
    markFirst(dur, [this](const QString& t) { return t.left(1) == dr; });
    base->addSeparator();

    QMenu* acc = base->addMenu(kAccidentalMenu);
    for (const QString& t : {kNoAccidental, kSharp, kFlat})
        acc->addAction(t);
    markFirst(acc, [this](const QString& t) { return TextToInt(t.left(1)) == sib; });
    base->addSeparator();

    QMenu* voice = base->addMenu(kVoiceMenu);
    voice->addAction(kOpenWindow);
    return true;
}

bool NoteCV::Event_ContextualMenuAction(QAction* item)
{
    if (!item || m_closing)
        return false;
    const QString t = item->text();

    const QStringList& velocities = VelCodeCaptions();
    if (t == velocities.at(0)) {
        ve = QStringLiteral("0");
        setGlyph(rNotePictureName(dr));
        relabel();
        SetTop(Top() < 234 ? 212 : 284);
    } else if (const int k = int(velocities.indexOf(t)); k > 0) {
        ve = QString::number(k);
    }
    changed();

    if (t == kNoAccidental) {
        sib = 0;
        sf = 0;
    } else if (t == kSharp) {
        sib = 1;
        sf = 1;
    } else if (t == kFlat) {
        sib = 2;
        sf = -1;
    }

    const int d = int(DurCodeCaptions().indexOf(t));
    const QString code = d >= 0 ? QString::number(d) : QString();
    if (ve == QLatin1String("0")) {
        if (d >= 0) {
            setGlyph(rNotePictureName(code));
            dr = code;
        } else if (t == kToggle) {
            toggleRestToNote();
        }
    } else {
        if (d >= 0) {
            setGlyph(position ? nNotePictureName(code) : uNotePictureName(code));
            dr = code;
        } else if (t == kToggle) {
            toggleNoteToRest();
        }
    }

    if (t == kOpenWindow)
        if (s_hooks.wordsAsked)
            s_hooks.wordsAsked(*this);
    changed();
    return false;
}

void NoteCV::toggleRestToNote()
{
    ve = QStringLiteral("9");
    // 84-pixel bands from the top; the upper band of each pair shows set u.
    const int top = Top();
    const bool upper = top <= 150 || (top >= 235 && top <= 318);
    position = upper;
    setGlyph(upper ? uNotePictureName(dr) : nNotePictureName(dr));
}

void NoteCV::toggleNoteToRest()
{
    ve = QStringLiteral("0");
    sib = 0;
    sf = 0;
    setGlyph(rNotePictureName(dr));
    relabel();
    SetTop(RestRow(Top()));
}
