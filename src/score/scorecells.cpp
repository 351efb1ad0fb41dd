/*
 * Makes, places and closes note cells, and supplies the dialogs, clock and note codes used around
 * them. NewICV builds a cell from the template, placeCell gives it a position, songLeft and
 * songTop read that position back, and closeCell ends it. The hooks and the override template are
 * shared by the whole process, so a replacement stays in force until it is put back.
 */
#include "score/scoreedit.h"

#include "mainwindow/mw.h"
#include "mainwindow/tables/controltable.h"
#include "score/notecv.h"

#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>

#include <chrono>

namespace score {

namespace {

const ControlRecord* sTemplateOverride = nullptr;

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
        // Save alone counts as yes, and Cancel is the default button, so pressing Enter does not
        // go on.
        return QMessageBox::question(parent, QStringLiteral("Velmora"), text,
                                     QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Save;
    };
    h.ticks = []() -> qint64 {
        using namespace std::chrono;
        // Multiplying before dividing keeps the fraction of a second: 50 ms gives 3 ticks, where
        // 50 / 1000 first would give 0.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000;
    };
    return h;
}

// Limits the value while it is still 64 bits wide, so the narrowing to int cannot change it.
int toolkitCoordinate(qint64 v)
{
    return int(qBound(-kGeometryLimit, v, kGeometryLimit));
}

} // namespace

// Returned by reference, so assigning to a member replaces that hook for later callers.
Hooks& hooks()
{
    static Hooks h = defaultHooks();
    return h;
}

void resetHooks()
{
    hooks() = defaultHooks();
}

// A template found in the control table wins; the override serves only when there is none.
const ControlRecord* cellTemplate()
{
    if (const ControlRecord* r = templateRecord(QStringLiteral("ICV")))
        return r;
    return sTemplateOverride;
}

// Only the pointer is kept, so the record must outlive its use; nullptr removes the override.
void setCellTemplate(const ControlRecord* rec)
{
    sTemplateOverride = rec;
}

// Callers must test for null: it means no template, a layout failure, or a member that is not a
// NoteCV.
NoteCV* NewICV(MW& w)
{
    const ControlRecord* rec = cellTemplate();
    if (!rec)
        return nullptr;
    try {
        return dynamic_cast<NoteCV*>(w.factory().createMember(*rec));
    } catch (const LayoutFailure& f) {
        // Nothing may unwind through the event loop: the maker gets no cell instead.
        qWarning().noquote() << "ICV:" << f.text();
        return nullptr;
    }
}

void closeCell(MW& w, NoteCV* cell)
{
    if (!cell)
        return;
    // Removed while the pointer still names a living cell; after the delete no caller may use it.
    w.registry().remove(cell);
    delete cell;
}

// A left of 3000000 is shown at 1000000, yet songLeft gives 3000000 until the cell moves.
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

// Both axes must match: a cell moved only downward also gives up its stored left. A cell never
// placed has no stored point and counts by its own position.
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

// Row 20, at Top 180, reads rows[19] and gives 60, middle C; rows 0 and 45 give 0.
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

namespace standin {

// The sixteen indexes run through the eight codes twice: 3 and 11 both give "3".
QString ChangepreNBB(qint64 index)
{
    return index >= 0 && index <= 15 ? QString::number(index % 8) : QString();
}

// Code "1" in set 'n' gives "n2" and "7" gives "nB"; the test above the lookup keeps the index
// within 0 to 7.
static QString glyph(char set, const QString& dr)
{
    static const char* const names[] = {"0", "2", "3", "4", "6", "8", "9", "B"};
    if (dr.size() != 1 || dr[0] < QLatin1Char('0') || dr[0] > QLatin1Char('7'))
        return {};
    return QLatin1Char(set) + QLatin1String(names[dr[0].unicode() - '0']);
}

QString nNotePictureName(const QString& dr) { return glyph('n', dr); }
QString uNotePictureName(const QString& dr) { return glyph('u', dr); }
QString rNotePictureName(const QString& dr) { return glyph('r', dr); }

// 61 gives "C4#", or "D4b" when sf is -1. Numbers 1 to 11 lie below octave 0 and take a minus sign
// instead of a digit, so 11 is "-B"; 0 is the special text "00".
QString NoteStr(qint64 n, qint64 sf)
{
    if (n < 0 || n > 108)
        return {};
    if (n == 0)
        return QStringLiteral("00");
    static const char* const sharp[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static const char* const flat[] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    const QString name = QString::fromLatin1((sf == -1 ? flat : sharp)[n % 12]);
    if (n < 12)
        return QLatin1Char('-') + name;
    // Letter, octave digit, then the sign.
    return name.left(1) + QString::number(n / 12 - 1) + name.mid(1);
}

} // namespace standin

} // namespace score
