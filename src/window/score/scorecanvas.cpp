#include "window/mw.h"

#include "window/pictures.h"
#include "window/notecv.h"
#include "score/notecodes.h"
#include "window/score/scoreedit.h"
#include "score/ticks.h"

#include <QPainter>

#include <cmath>

// The staff canvas: note and rest entry by double click, and the staff picture.

namespace {

constexpr qint64 kDoubleClickTicks = 30;
constexpr qint64 kHighestNoteTop = 66;
constexpr qint64 kLowestClickTop = 264;
constexpr qint64 kLowestNoteTop = 324;

// Whether another cell than the new one stands at its place.
bool placeTaken(MW& w, const NoteCV* cell)
{
    for (qint64 i = 0;; ++i) {
        NoteCV* other = w.ICV(i);
        if (!other)
            return false;
        if (other != cell && other->Left() == cell->Left() && other->Top() == cell->Top())
            return true;
    }
}

void makeEntryCell(MW& w, int x, int y)
{
    if (score::songFull(w)) {
        score::hooks().message(&w, score::songFullText());
        return;
    }
    NoteCV* c = w.NewICV();
    if (!c)
        return;
    const qint64 left = 16 * qint64(std::lround((x + 116) / 16.0));
    qint64 top = 6 * qint64(std::lround((y + 28) / 6.0));

    if (w.preNBB <= 7) {
        top = qBound(kHighestNoteTop, top, kLowestClickTop);
        score::placeCell(c, left, top);
        // Down past taken places; the lowest row is the last stop even when taken.
        while (c->Top() < kLowestNoteTop && placeTaken(w, c))
            score::placeCell(c, left, qMin<qint64>(c->Top() + 12, kLowestNoteTop));
        c->dr = notecodes::ChangepreNBB(w.preNBB);
        c->position = c->Top() <= 180;
        c->setBackdrop(c->position ? notecodes::nNotePictureName(c->dr)
                                   : notecodes::uNotePictureName(c->dr));
        c->nline = notecodes::StaffRowPitchOfRow((c->Top() - 60) / 6);
        c->sf = c->sib == 1 ? 1 : c->sib == 2 ? -1 : 0;
        c->ve = QString::number(w.preVBB);
        c->noteNo = c->nline + c->sf;
        c->note = c->NoteStr(c->noteNo) + c->ve + c->dr;
        TextField* wt = w.WordText();
        c->words = wt ? wt->text() : QString();
    } else {
        score::placeCell(c, left, top < 192 ? 160 : 232);
        // No lowest row for rests; the toolkit's range still ends the walk.
        while (c->Top() < score::kGeometryLimit && placeTaken(w, c))
            score::placeCell(c, left, c->Top() + 18);
        c->dr = notecodes::ChangepreNBB(w.preNBB - 8);
        c->setBackdrop(notecodes::rNotePictureName(c->dr));
        c->noteNo = 0;
        c->ve = QStringLiteral("0");
        c->note = c->NoteStr(0) + c->ve + c->dr;
        c->words = QString();
    }
    c->SetVisible(true);
}

} // namespace

bool MW::MCV_MouseDown(Canvas& canvas, int x, int y)
{
    Q_UNUSED(canvas);
    const qint64 t = ticks::Ticks();
    if (t - dCT < kDoubleClickTicks) {
        makeEntryCell(*this, x, y);
        return true;
    }
    dCT = ticks::Ticks();
    return false;
}

void MW::MCV_Paint(Canvas& canvas, QPainter* g)
{
    if (!g)
        return;
    const Picture* sheet = namedPicture(QStringLiteral("BigSheet0"));
    if (!sheet)
        return;
    ScrollBar* bar = MSB();
    const int v = bar ? bar->value() : 0;
    // The whole picture, unscaled, shifted by the scroll value; the canvas clips it.
    g->save();
    g->setClipRect(QRect(0, 0, canvas.width(), canvas.height()));
    sheet->draw(*g, QRectF(QPointF(-v, 0), QSizeF(sheet->size())));
    g->restore();
}

void MW::MCV_MouseDrag(Canvas&, int, int) {}
void MW::MCV_MouseEnter(Canvas&) {}

// KCV and RMCV take no press and show no menu.
void MW::KCV_MouseDrag(Canvas&, int, int) {}
bool MW::KCV_MouseDown(Canvas&, int, int) { return false; }
bool MW::KCV_ConstructContextualMenu(Canvas&, QMenu*, int, int) { return false; }
bool MW::KCV_ContextualMenuAction(Canvas&, QAction*) { return false; }
void MW::RMCV_MouseDrag(Canvas&, int, int) {}
bool MW::RMCV_MouseDown(Canvas&, int, int) { return false; }
bool MW::RMCV_ConstructContextualMenu(Canvas&, QMenu*, int, int) { return false; }
bool MW::RMCV_ContextualMenuAction(Canvas&, QAction*) { return false; }
