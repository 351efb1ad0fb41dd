/*
 * Translates score codes into pitches, names, captions and picture names, and reads fields and
 * integers from text. The functions work from their arguments and fixed tables, with no shared
 * state that changes, so they can be called in any order. The table lookups answer a code or row
 * outside their range with an empty string, 0 or -1, which callers have to tell from a real
 * result.
 */
#include "score/notecodes.h"

#include <cmath>
#include <limits>

namespace notecodes {

// Fields count from 1 and empty ones keep their place: field 3 of "a,,c" is "c". A k past the end
// gives an empty string, just as an empty field does.
QString Field(const QString& text, QChar sep, qint64 k)
{
    if (k < 1)
        return {};
    const QStringList fields = text.split(sep);
    return k <= fields.size() ? fields.at(int(k - 1)) : QString();
}

// Reads an optional sign and the digits right after it, then stops: "-12.7" gives -12, and " 5"
// gives 0 because leading blanks are not skipped.
qint64 TextToInt(const QString& text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 n = 0;
    bool any = false;
    // Digits past the decimal point only truncate away, so they are not read.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        any = true;
        // The limit leaves room for one more digit of 9, so the multiplication and addition cannot
        // overflow.
        if (n < (std::numeric_limits<qint64>::max() - 9) / 10)
            n = n * 10 + (text[i].unicode() - '0');
    }
    return any ? (negative ? -n : n) : 0;
}

// Rounds to the nearest multiple of step, halves away from zero: 9 with step 6 gives 12, and -9
// gives -12. The step must not be zero.
int Snap(int value, int step)
{
    return step * int(std::round(double(value) / double(step)));
}

int RestRow(int top)
{
    return top < 192 ? 160 : 232;
}

namespace {
// Row 1 is the highest. The values run down through the natural notes, so neighbours differ by 1
// or 2.
constexpr qint64 kStaffRows[StaffRowCount] = {
    93, 91, 89, 88, 86, 84, 83, 81, 79, 77, 76, 74, 72, 71, 69, 67, 65, 64, 62, 60, 59, 57,
    55, 53, 52, 50, 48, 47, 45, 43, 41, 40, 38, 36, 35, 33, 31, 29, 28, 26, 24, 23, 21, 19};
} // namespace

qint64 StaffRowPitchOfRow(qint64 row)
{
    return row >= 1 && row <= StaffRowCount ? kStaffRows[row - 1] : 0;
}

qint64 StaffRowPitch(int top)
{
    // Integer division toward zero, as the row of a Top has always been taken.
    const int row = (top - 60) / 6;
    // Tops 66 to 71 are row 1, pitch 93; 60 to 65 are row 0 and give 0. PlacementRowCount must not
    // exceed the table's length.
    return row >= 1 && row <= PlacementRowCount ? kStaffRows[row - 1] : 0;
}

// The position in the list is the pitch number: 0 is "00", 12 is C0, 60 is C4 and 108 is C8. The
// flat list must keep the same positions.
const char* const SharpPitchNames =
    "00,-C#,-D,-D#,-E,-F,-F#,-G,-G#,-A,-A#,-B,C0,C0#,D0,D0#,E0,F0,F0#,G0,G0#,A0,A0#,B0,"
    "C1,C1#,D1,D1#,E1,F1,F1#,G1,G1#,A1,A1#,B1,C2,C2#,D2,D2#,E2,F2,F2#,G2,G2#,A2,A2#,B2,"
    "C3,C3#,D3,D3#,E3,F3,F3#,G3,G3#,A3,A3#,B3,C4,C4#,D4,D4#,E4,F4,F4#,G4,G4#,A4,A4#,B4,"
    "C5,C5#,D5,D5#,E5,F5,F5#,G5,G5#,A5,A5#,B5,C6,C6#,D6,D6#,E6,F6,F6#,G6,G6#,A6,A6#,B6,"
    "C7,C7#,D7,D7#,E7,F7,F7#,G7,G7#,A7,A7#,B7,C8";

const char* const FlatPitchNames =
    "00,-Db,-D,-Eb,-E,-F,-Gb,-G,-Ab,-A,-Bb,-B,C0,D0b,D0,E0b,E0,F0,G0b,G0,A0b,A0,B0b,B0,"
    "C1,D1b,D1,E1b,E1,F1,G1b,G1,A1b,A1,B1b,B1,C2,D2b,D2,E2b,E2,F2,G2b,G2,A2b,A2,B2b,B2,"
    "C3,D3b,D3,E3b,E3,F3,G3b,G3,A3b,A3,B3b,B3,C4,D4b,D4,E4b,E4,F4,G4b,G4,A4b,A4,B4b,B4,"
    "C5,D5b,D5,E5b,E5,F5,G5b,G5,A5b,A5,B5b,B5,C6,D6b,D6,E6b,E6,F6,G6b,G6,A6b,A6,B6b,B6,"
    "C7,D7b,D7,E7b,E7,F7,G7b,G7,A7b,A7,B7b,B7,C8";

// Only an sf of exactly -1 selects flats: pitch 61 is "D4b" then and "C4#" for any other value.
// The lists are split once, on first use.
QString PitchName(qint64 n, qint64 sf)
{
    static const QStringList sharp = QString::fromLatin1(SharpPitchNames).split(QLatin1Char(','));
    static const QStringList flat = QString::fromLatin1(FlatPitchNames).split(QLatin1Char(','));
    const QStringList& names = sf == -1 ? flat : sharp;
    return n >= 0 && n < names.size() ? names.at(int(n)) : QString();
}

QString NoteLabel(qint64 noteNo, qint64 sf, const QString& ve, const QString& dr)
{
    return PitchName(noteNo, sf) + ve + dr;
}

const QStringList& DurCodeCaptions()
{
    static const QStringList captions{
        QStringLiteral("0:全音符"), QStringLiteral("1:2音符"), QStringLiteral("2:点4音符"),
        QStringLiteral("3:4音符"), QStringLiteral("4:点8音符"), QStringLiteral("5:8音符"),
        QStringLiteral("6:点16音符"), QStringLiteral("7:16音符")};
    return captions;
}

const QStringList& VelCodeCaptions()
{
    static const QStringList captions{
        QStringLiteral("0:休符"), QStringLiteral("1:pp"), QStringLiteral("2:p"), QStringLiteral("3:mp"),
        QStringLiteral("4:m"), QStringLiteral("5:mf"), QStringLiteral("6:f"), QStringLiteral("7:ff")};
    return captions;
}

// Same order as VelCodeCaptions, so a code indexes both lists alike.
const QStringList& VelCodeNames()
{
    static const QStringList names{
        QStringLiteral("0"), QStringLiteral("pp"), QStringLiteral("p"), QStringLiteral("mp"),
        QStringLiteral("m"), QStringLiteral("mf"), QStringLiteral("f"), QStringLiteral("ff")};
    return names;
}

int DurCodeNumber(const QString& code)
{
    // Whole-text comparison: "03", " 3" and "8" are no codes.
    if (code.size() != 1)
        return -1;
    // Comparing code units instead of using isDigit keeps out digits of other scripts.
    const ushort c = code.at(0).unicode();
    return c >= '0' && c <= '7' ? int(c - '0') : -1;
}

// Picture name suffixes of the codes "0" to "7".
static QString glyphName(char set, const QString& code)
{
    // Indexed by the code's number: "3" in set 'n' gives "n4".
    static const char suffixes[] = {'0', '2', '3', '4', '6', '8', '9', 'B'};
    const int k = DurCodeNumber(code);
    if (k < 0)
        return {};
    return QString(QLatin1Char(set)) + QLatin1Char(suffixes[k]);
}

QString nNotePictureName(const QString& code) { return glyphName('n', code); }
QString uNotePictureName(const QString& code) { return glyphName('u', code); }
QString rNotePictureName(const QString& code) { return glyphName('r', code); }

QString StoredCellPictureName(bool position, const QString& ve, const QString& dr)
{
    // Velocity "0" marks a rest and is tested first, so a rest looks the same whatever position
    // says.
    if (ve == QLatin1String("0"))
        return rNotePictureName(dr);
    return position ? uNotePictureName(dr) : nNotePictureName(dr);
}

const TimeSignature TimeSignatures[4] = {
    {"0:4/4", "T4", 0}, {"1:6/8", "T7", 1}, {"2:3/4", "T3", 2}, {"3:なし", "T0", 3}};

QString TimeSignaturePicture(qint64 code)
{
    for (const TimeSignature& t : TimeSignatures)
        if (t.code == code)
            return QString::fromLatin1(t.picture);
    return {};
}

// Clamps in 64 bits before narrowing, so a huge number becomes 127 and does not wrap.
int PlayableNote(qint64 noteNo)
{
    return int(qBound(qint64(0), noteNo, qint64(127)));
}

// Field counts from 1, hence the + 1. Indexes 0 to 15 give the index modulo 8 as text, so 9 gives
// "1"; 16 gives an empty string.
QString ChangepreNBB(qint64 index)
{
    return Field(QStringLiteral("0,1,2,3,4,5,6,7,0,1,2,3,4,5,6,7"), QLatin1Char(','), index + 1);
}

} // namespace notecodes
