#include "window/score/scoreedit.h"

#include "window/mw.h"
#include "window/notecv.h"

#include <QFileDialog>
#include <QMessageBox>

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
    return h;
}

int toolkitCoordinate(qint64 v)
{
    return int(qBound(-kGeometryLimit, v, kGeometryLimit));
}

} // namespace

Hooks& hooks()
{
    static Hooks h = defaultHooks();
    return h;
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

qint64 staffRowPitch(qint64 row)
{
    static constexpr qint64 rows[] = {93, 91, 89, 88, 86, 84, 83, 81, 79, 77, 76, 74, 72, 71, 69,
                                      67, 65, 64, 62, 60, 59, 57, 55, 53, 52, 50, 48, 47, 45, 43,
                                      41, 40, 38, 36, 35, 33, 31, 29, 28, 26, 24, 23, 21,
                                      // one row past the list: G0
                                      19};
    return row >= 1 && row <= qint64(std::size(rows)) ? rows[row - 1] : 0;
}

int playableNote(qint64 noteNo)
{
    return int(qBound(qint64(0), noteNo, qint64(127)));
}


} // namespace score
