#pragma once
// Shared pieces of the score editor: the replaceable dialogs, closing and placing a
// cell, and the staff rows of the score canvas.

#include <QString>

#include <functional>

class MW;
class NoteCV;
class QWidget;

namespace score {

// What the editor asks of the user. Tests replace these so nothing blocks; the
// defaults are the toolkit's dialogs.
struct Hooks {
    // The chosen file, or an empty text on Cancel.
    std::function<QString(QWidget* parent)> openFileName;
    std::function<QString(QWidget* parent, const QString& defaultName)> saveFileName;
    std::function<void(QWidget* parent, const QString& text)> message;
    // True to go on.
    std::function<bool(QWidget* parent, const QString& text)> question;
};
Hooks& hooks();

// Closes one cell: it leaves ICV at once (the members above move down), any note
// it auditions ends, and it is destroyed.
void closeCell(MW& w, NoteCV* cell);

// A cell's place in the song. Geometry handed to the toolkit is kept in a safe range;
// the numbers that were asked for are kept with the cell, so they are written back as
// long as the cell stays where it was put.
void placeCell(NoteCV* cell, qint64 left, qint64 top);
qint64 songLeft(const NoteCV* cell);
qint64 songTop(const NoteCV* cell);
// The range of window coordinates handed to the toolkit.
constexpr qint64 kGeometryLimit = 1000000;

// Natural pitch of a row of the score canvas (row 1 at Top 66). Row 44 (Top 324),
// where entry may push a note past the list, gives G0, the next natural pitch below.
qint64 staffRowPitch(qint64 row);

// The MIDI number of a cell as the note player takes it: 0 to 127.
int playableNote(qint64 noteNo);

} // namespace score
