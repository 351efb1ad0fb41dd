/*
 * Moves note data between cells and song records, and holds the dialogs and the bulk-change guard
 * used around that work. placeCell gives the toolkit a clamped position and keeps the requested
 * one in dynamic properties; songLeft and songTop read it back, cellRecord gathers it with the
 * other fields, and fillCell does the reverse for a new cell. CellBatch hides the staff from its
 * construction to its destruction, so it must outlive the loop that makes or closes cells.
 */
#include "window/score/scoreedit.h"

#include "window/mw.h"
#include "score/notecodes.h"
#include "window/notecv.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QToolTip>

namespace score {

namespace {

const char* const kSongLeft = "velmoraSongLeft";
const char* const kSongTop = "velmoraSongTop";
const char* const kPlacedAt = "velmoraPlacedAt";

Hooks defaultHooks()
{
    Hooks h;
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
        return QMessageBox::question(parent, QStringLiteral("Velmora"), text,
                                     QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Save;
    };
    h.hint = [](QWidget* at, const QString& text) {
        QToolTip::showText(at->mapToGlobal(QPoint(0, at->height())), text, at);
    };
    return h;
}

int toolkitCoordinate(qint64 v)
{
    return int(qBound(-kGeometryLimit, v, kGeometryLimit));
}

} // namespace

Hooks& hooks()
{
    // Built on the first call and handed out by reference, so a function replaced in it stays
    // replaced for later callers.
    static Hooks h = defaultHooks();
    return h;
}

CellBatch::CellBatch(MW& w, qint64 cells)
{
    if (cells >= busyAt) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        m_busy = true;
    }
    // A nested batch finds the staff already hidden by the outer one and leaves m_staff null, so
    // only the outer destructor shows it again.
    QWidget* staff = w.MCV();
    if (!staff || !staff->isVisible())
        return; // not on the screen, or an outer batch has it
    m_staff = staff;
    // Hiding a widget takes the focus from its children, so the holder is noted before the hide.
    QWidget* focus = QApplication::focusWidget();
    if (focus && staff->isAncestorOf(focus))
        m_focus = focus;
    staff->hide();
}

CellBatch::~CellBatch()
{
    // Both pointers are QPointers, so a staff or focus widget destroyed during the batch reads as
    // null here.
    if (m_staff) {
        m_staff->show();
        if (m_focus && m_focus->isVisible())
            m_focus->setFocus(Qt::OtherFocusReason);
    }
    if (m_busy)
        QGuiApplication::restoreOverrideCursor();
}

qint64 cellCount(const MW& w)
{
    // Index 0 is left out and the walk stops at the first gap, so 1..n must be contiguous.
    qint64 n = 0;
    while (w.ICV(n + 1))
        ++n;
    return n;
}

void closeCell(MW& w, NoteCV* cell)
{
    if (!cell)
        return;
    if (w.auditionCell == cell)
        w.EndAudition();
    cell->Close();
}

void placeCell(NoteCV* cell, qint64 left, qint64 top)
{
    // A left of 1500000 reaches the toolkit as 1000000 but is stored as 1500000; songLeft returns
    // 1500000 until the cell's position differs from the stored point.
    const int x = toolkitCoordinate(left), y = toolkitCoordinate(top);
    cell->SetLeft(x);
    cell->SetTop(y);
    // Kept beside the unscrolled place it was given, so a move or a drag makes the
    // cell's own position count again.
    cell->setProperty(kSongLeft, left);
    cell->setProperty(kSongTop, top);
    cell->setProperty(kPlacedAt, QPoint(x, y));
}

static bool atPlacedPosition(const NoteCV* cell)
{
    const QVariant at = cell->property(kPlacedAt);
    // Both coordinates must match: a cell moved only vertically also reports its current Left() as
    // its song position.
    return at.isValid() && at.toPoint() == QPoint(cell->Left(), cell->Top());
}

qint64 songLeft(const NoteCV* cell)
{
    return atPlacedPosition(cell) ? cell->property(kSongLeft).toLongLong() : cell->Left();
}

qint64 songTop(const NoteCV* cell)
{
    return atPlacedPosition(cell) ? cell->property(kSongTop).toLongLong() : cell->Top();
}

phonfile::NoteRecord cellRecord(const NoteCV* cell)
{
    phonfile::NoteRecord r;
    r.left = songLeft(cell);
    r.top = songTop(cell);
    r.position = cell->position;
    r.noteNo = cell->noteNo;
    r.nline = cell->nline;
    r.sf = cell->sf;
    r.sib = cell->sib;
    r.ks = cell->ks;
    r.ve = cell->ve;
    r.dr = cell->dr;
    r.note = cell->note;
    r.words = cell->words;
    return r;
}

void fillCell(NoteCV* cell, const phonfile::NoteRecord& r, bool withWords)
{
    placeCell(cell, r.left, r.top);
    cell->noteNo = r.noteNo;
    cell->nline = r.nline;
    cell->sf = r.sf;
    cell->sib = r.sib;
    cell->ks = r.ks;
    cell->ve = r.ve;
    cell->dr = r.dr;
    cell->note = r.note;
    if (withWords)
        cell->words = r.words;
    cell->position = r.position;
    cell->setBackdrop(notecodes::StoredCellPictureName(r.position, r.ve, r.dr));
    // Showing it draws it; one more repaint request per cell would cost a look at
    // every other cell when the window paints.
    cell->SetVisible(true);
}

} // namespace score
