#pragma once
// Shared pieces of the score editor: closing and placing a cell, and a cell's fields
// as the song file keeps them.

#include "score/phonfile.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class MW;
class NoteCV;
class QWidget;

namespace score {

// Closes one cell: it leaves ICV at once (the members above move down), any note
// it auditions ends, and it is destroyed.
void closeCell(MW& w, NoteCV* cell);

// Around an operation that makes or closes many cells at a time (opening, doubling,
// clearing, notes from phonemes): the staff is taken off the screen meanwhile, so the
// cells appear together when it comes back instead of one by one, and from `busyAt`
// cells on the pointer shows that the program is busy. Nests.
class CellBatch {
public:
    CellBatch(MW& w, qint64 cells);
    ~CellBatch();
    CellBatch(const CellBatch&) = delete;
    CellBatch& operator=(const CellBatch&) = delete;
    static constexpr qint64 busyAt = 1000;

private:
    QPointer<QWidget> m_staff;
    QPointer<QWidget> m_focus;
    bool m_busy = false;
};

// The number of cells of the song.
qint64 cellCount(const MW& w);
// Whether the song holds as many cells as a song file takes.
bool songFull(const MW& w);
// "音符は 10000 個までです。"
QString songFullText();

// A cell's place in the song. Geometry handed to the toolkit is kept in a safe range;
// the numbers that were asked for are kept with the cell, so they are written back as
// long as the cell stays where it was put.
void placeCell(NoteCV* cell, qint64 left, qint64 top);
qint64 songLeft(const NoteCV* cell);
qint64 songTop(const NoteCV* cell);
// The range of window coordinates handed to the toolkit.
constexpr qint64 kGeometryLimit = 1000000;

// A cell's fields as the song file keeps them, at its place in the song.
phonfile::NoteRecord cellRecord(const NoteCV* cell);
// Gives a new cell a stored note's place, fields and glyph, and shows it. The syllable
// comes along only with `withWords`: a copied cell keeps its own.
void fillCell(NoteCV* cell, const phonfile::NoteRecord& r, bool withWords);

} // namespace score
