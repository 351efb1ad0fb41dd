#pragma once
// The note codes and their tables: duration and velocity codes, pitch names, note
// labels and the staff rows of a note cell. Pure functions of their arguments.

#include <QString>
#include <QStringList>

namespace notecodes {

// ---- text helpers with the program's field and number rules ------------------------

// Field k (from 1) of a text split at sep; empty when there is no such field.
QString Field(const QString& text, QChar sep, qint64 k);
// The decimal number at the start of a text, truncated toward zero; 0 when the text
// does not begin with one.
qint64 TextToInt(const QString& text);
// value rounded to the nearest multiple of step (halves away from zero); note entry
// on the staff snaps with the same rule.
int Snap(int value, int step);

// ---- score grid of a note cell -----------------------------------------------------

constexpr int ColumnWidth = 16;
constexpr int RowHeight = 6;
constexpr int HighestTop = 66;       // A6
constexpr int LowestTop = 264;       // C2
constexpr int LowestShiftTop = 162;  // F4: a note stepping off taken places goes no lower
constexpr int LastUpperTop = 180;    // C4: the last row drawn with the upper glyph set
constexpr int DoubleClickTicks = 30;

// Rows of a rest dropped or toggled: 160 above 192, 232 from there.
int RestRow(int top);

// The natural pitch of each 6-pixel staff row, row 1 (Top 66, A6) first, down to
// row 44 (Top 324, G0): one past the lowest row a note is entered on, where entry may
// push a note stepping off taken places.
constexpr int StaffRowCount = 44;
// Rows a placed cell takes its pitch from: row 1 (A6) to row 35 (B1).
constexpr int PlacementRowCount = 35;
// The MIDI number of staff row `row` (1..44); 0 outside the table.
qint64 StaffRowPitchOfRow(qint64 row);
// The MIDI number of the placement row at that Top: row (top - 60) / 6, 0 outside
// rows 1..35.
qint64 StaffRowPitch(int top);

// ---- pitch names and labels ---------------------------------------------------------

extern const char* const SharpPitchNames;
extern const char* const FlatPitchNames;
// Name of MIDI number n (0..108): the flat list when sf is -1, else the sharp list;
// empty outside the lists.
QString PitchName(qint64 n, qint64 sf);
// The label of a cell: pitch name, then velocity code, then duration code.
QString NoteLabel(qint64 noteNo, qint64 sf, const QString& ve, const QString& dr);
// The label a new cell has until it is placed. Not the label of its fields (middle C,
// "4", "3" make "C443"): songs keep it as it was always written.
inline constexpr char NewCellLabel[] = "C434";

// ---- duration and velocity codes ------------------------------------------------------

// The eight DurCode captions of the cell menu, "0:全音符" to "7:16音符".
const QStringList& DurCodeCaptions();
// The eight VelCode captions of the cell menu, "0:休符" to "7:ff".
const QStringList& VelCodeCaptions();
// The dynamics names of the VelCodes "0" to "7" ("0", "pp" ... "ff").
const QStringList& VelCodeNames();
// Code "0".."7" of a whole-text match, or -1.
int DurCodeNumber(const QString& code);

// Glyph picture names of a DurCode, empty for any other code.
QString nNotePictureName(const QString& code);
QString uNotePictureName(const QString& code);
QString rNotePictureName(const QString& code);
// The glyph of a cell made from stored fields (loading a song, copying a cell): the
// upper half (position true) pairs with set u, the lower with set n; a rest (ve "0")
// takes the rest set.
QString StoredCellPictureName(bool position, const QString& ve, const QString& dr);

// ---- time signatures ------------------------------------------------------------------

// The time signatures of the staff head, in menu order: the menu caption, the picture
// of the signature canvas and the code the song keeps (timeN).
struct TimeSignature {
    const char* caption;
    const char* picture;
    qint64 code;
};
extern const TimeSignature TimeSignatures[4];
// The picture of a kept code; empty for any other code.
QString TimeSignaturePicture(qint64 code);

// The DurCode of a note-length palette index (0..15); empty outside.
QString ChangepreNBB(qint64 index);

// The MIDI number of a cell as the note player takes it: 0 to 127.
int PlayableNote(qint64 noteNo);

} // namespace notecodes
