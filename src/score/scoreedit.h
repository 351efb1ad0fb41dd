#pragma once
// Shared pieces of the score editor: the replaceable dialogs and clock, the one way a
// note cell is made, closed and placed, and the note codes it needs.

#include <QString>

#include <functional>

class MW;
class NoteCV;
class QWidget;
struct ControlRecord;

namespace score {

// What the editor asks of the user and of the clock. Tests replace these so nothing
// blocks; the defaults are the toolkit's dialogs and a monotonic clock.
struct Hooks {
    // The chosen file, or an empty text on Cancel.
    std::function<QString(QWidget* parent)> openFileName;
    std::function<QString(QWidget* parent, const QString& defaultName)> saveFileName;
    std::function<void(QWidget* parent, const QString& text)> message;
    // True to go on.
    std::function<bool(QWidget* parent, const QString& text)> question;
    // Ticks: sixtieths of a second.
    std::function<qint64()> ticks;
};
Hooks& hooks();
// Puts the toolkit's dialogs and the clock back.
void resetHooks();

// The stored template every new cell copies; nullptr when the window has none.
const ControlRecord* cellTemplate();
// For a fixture without the full control table: the template to use instead.
void setCellTemplate(const ControlRecord* rec);

// A new, hidden cell made from the template: the next member of ICV, its Open run.
NoteCV* NewICV(MW& w);
// Closes one cell: it leaves ICV (the members above move down) and is destroyed.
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

// ---- note codes owned by the note cells; local until theirs are merged ---------------
namespace standin {
// Duration code of a note-length palette index ("" outside 0..15).
QString ChangepreNBB(qint64 index);
// Picture names of the glyph choosers ("" for a code outside "0".."7").
QString nNotePictureName(const QString& dr);
QString uNotePictureName(const QString& dr);
QString rNotePictureName(const QString& dr);
// Pitch name of a MIDI number, flat spellings when sf is -1 ("" outside 0..108).
QString NoteStr(qint64 n, qint64 sf);
} // namespace standin

} // namespace score
