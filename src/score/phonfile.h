#pragma once
// The ".phon" song file as plain data: one line of five ";"-separated fields, the first
// holding one ","-separated record per note cell, each followed by a blank.
// Only QtCore here, so the reader can be built and fuzzed on its own.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace phonfile {

// One note cell as the file keeps it. Numbers are kept as read, whatever their range.
struct NoteRecord {
    qint64 left = 0;
    qint64 top = 0;
    bool position = true;
    qint64 noteNo = 0;
    qint64 nline = 0;
    qint64 sf = 0;
    qint64 sib = 0;
    qint64 ks = 0;
    QString ve;
    QString dr;
    QString note;
    QString words;
    bool operator==(const NoteRecord&) const = default;
};

struct Song {
    QList<NoteRecord> notes;
    QString title;
    qint64 timeN = 0;
    QString phonemeLyric;
    QString kanaLyric;
    bool operator==(const Song&) const = default;
};

// One bound per kind, shared by the reader and by every operation of the window that adds
// to a song, so that whatever the window makes opens again. Lengths are in characters
// (UTF-16 units, as the texts hold them).
constexpr qint64 MaxRecords = 10000;          // note cells
constexpr qint64 MaxTitleLength = 4096;       // the title
constexpr qint64 MaxLyricLength = 256 * 1024; // each lyric: a syllable for every cell and more
constexpr qint64 MaxWordsLength = 256;        // a cell's syllable
constexpr qint64 MaxCodeLength = 32;          // a cell's velocity and duration codes
constexpr qint64 MaxLabelLength = 2 * MaxCodeLength + 8; // a cell's label: a pitch name and both codes

// The file's own bound against harm. A song within the bounds above always fits, so it
// never refuses a song the window made.
constexpr qint64 MaxBytes = 16 * 1024 * 1024;
namespace detail {
constexpr qint64 kNumber = 20;     // "-9223372036854775808"
constexpr qint64 kUtf8PerChar = 3; // a surrogate pair takes 4 bytes for 2 characters
constexpr qint64 kRecordBytes = 7 * kNumber + 1 + 11 + 1
    + kUtf8PerChar * (MaxWordsLength + 2 * MaxCodeLength + MaxLabelLength);
constexpr qint64 kSongBytes = MaxRecords * kRecordBytes + 4 + kNumber + 1
    + kUtf8PerChar * (MaxTitleLength + 2 * MaxLyricLength);
static_assert(kSongBytes <= MaxBytes, "a song within the bounds must fit in a file the reader takes");
} // namespace detail

enum class ReadError { None, TooLarge, TooManyRecords, NotUtf8, FieldTooLong };

// A field that holds its own separator, white space where the reader trims it, a
// carriage return (removed on reading) or half of a surrogate pair (not writable as
// UTF-8), and so would not read back as written.
struct SeparatorProblem {
    enum Field { Title, PhonemeLyric, KanaLyric, Ve, Dr, Note, Words };
    Field field;
    int record = -1;   // 0-based record, for the cell fields
    QChar separator;
};

struct ReadResult {
    std::optional<Song> song; // set exactly when error is None
    ReadError error = ReadError::None;
    // For FieldTooLong: the first field past its bound (separator unused).
    SeparatorProblem tooLong{SeparatorProblem::Title, -1, QChar()};
};

// Reads a whole file. Short records, missing fields and odd numbers read as zeros and
// empty texts; only the bounds above refuse a file.
ReadResult parse(const QByteArray& bytes);

// The file's bytes: the line followed by one line feed.
QByteArray write(const Song& song);

// A decimal number from the start of the text (a fraction allowed), truncated toward
// zero; 0 when the text does not begin with one; the smallest 64-bit integer when it
// lies outside the 64-bit range.
qint64 numberOf(QStringView text);

// The fields that would not read back as written.
QList<SeparatorProblem> separatorProblems(const Song& song);

// The bound of a field in characters.
qint64 fieldBound(SeparatorProblem::Field field);

// The text cut to at most `bound` characters, never between the halves of a surrogate pair.
QString boundedText(const QString& text, qint64 bound);

} // namespace phonfile
