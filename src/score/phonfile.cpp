/*
 * Turns the bytes of a song file into a Song and back, touching neither the disk nor a window.
 * Reading checks the byte size, decodes and cleans the text, splits it at ";", then at blanks,
 * then at ",", and stops at the first bound that is passed. Writing joins the same fields in the
 * same order but checks nothing and escapes nothing, so separatorProblems has to be asked first
 * when every text must come back unchanged.
 */
#include "score/phonfile.h"

#include <QStringDecoder>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace phonfile {

namespace {

// The marker is itself a valid qint64, so a caller cannot tell a number out of range from a
// genuine -2^63.
constexpr qint64 kOutOfRange = std::numeric_limits<qint64>::min();

// ASCII digits only: QChar::isDigit also takes digits of other scripts, for which subtracting '0'
// in numberOf would give no value from 0 to 9.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Copies the view, so the song does not depend on the decoded text; a record cut short gives empty
// texts.
QString fieldAt(const QList<QStringView>& fields, qsizetype k)
{
    return k < fields.size() ? fields[k].toString() : QString();
}

// The order here is the file format: parse reads the same twelve fields by index, 0 for left up to
// 11 for words, so both must change together.
QString recordText(const NoteRecord& r)
{
    const QChar c(',');
    return QString::number(r.left) + c + QString::number(r.top) + c
        + (r.position ? QLatin1Char('1') : QLatin1Char('0')) + c + QString::number(r.noteNo) + c
        + QString::number(r.nline) + c + QString::number(r.sf) + c + QString::number(r.sib) + c
        + QString::number(r.ks) + c + r.ve + c + r.dr + c + r.note + c + r.words;
}

} // namespace

qint64 numberOf(QStringView t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    const qsizetype intStart = i;
    while (i < n && isDigit(t[i]))
        ++i;
    const qsizetype intEnd = i;
    qsizetype fracDigits = 0;
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(t[i]))
            ++i, ++fracDigits;
    }
    // A sign or a point alone is no number, while ".5" is one and truncates to 0.
    if (intEnd == intStart && fracDigits == 0)
        return 0;

    // An exponent needs floating point; the plain form is read exactly.
    if (i + 1 < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        // The exponent counts only when a digit follows it: "2.5e1" gives 25, but "12e" and "12e+"
        // fall through to the plain form and give 12.
        qsizetype j = i + 1;
        if (j < n && (t[j] == QLatin1Char('-') || t[j] == QLatin1Char('+')))
            ++j;
        if (j < n && isDigit(t[j])) {
            while (j < n && isDigit(t[j]))
                ++j;
            const std::string s = t.first(j).toLatin1().toStdString();
            const long double v = std::strtold(s.c_str(), nullptr);
            if (std::isnan(v))
                return kOutOfRange;
            const long double tr = std::trunc(v);
            // 2^63 is exact in long double; the range is [-2^63, 2^63).
            if (tr >= 9223372036854775808.0L || tr < -9223372036854775808.0L)
                return kOutOfRange;
            return qint64(tr);
        }
    }

    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    for (qsizetype k = intStart; k < intEnd; ++k) {
        const quint64 d = quint64(t[k].unicode() - '0');
        // Tested before multiplying, so magnitude cannot wrap. With the positive limit ending in
        // 807, 922337203685477580 may still take a 7 but not an 8.
        if (magnitude > (limit - d) / 10)
            return kOutOfRange;
        magnitude = magnitude * 10 + d;
    }
    // 2^63 does not fit in a qint64, so it cannot be converted and then negated; kOutOfRange
    // already has the value wanted, -2^63.
    if (negative)
        return magnitude == (quint64(1) << 63) ? kOutOfRange : -qint64(magnitude);
    return qint64(magnitude);
}

ReadResult parse(const QByteArray& bytes)
{
    ReadResult out;
    if (bytes.size() > MaxBytes) {
        out.error = ReadError::TooLarge;
        return out;
    }
    // Stateless makes a sequence cut off at the end of the bytes an error. The decoding happens on
    // assignment to the QString, so hasError means something only after that.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) {
        out.error = ReadError::NotUtf8;
        return out;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(QChar('\r'));
    // The writer's own line end belongs to no field.
    if (text.endsWith(QChar('\n')))
        text.chop(1);

    // These views point into text, which must stay alive and unchanged until the last field has
    // been copied out.
    const QList<QStringView> fields = QStringView(text).split(QChar(';'));
    // The blank after the last record would otherwise make one more, empty record.
    QStringView list = fields.value(0);
    while (!list.isEmpty() && list.back().isSpace())
        list.chop(1);
    // Counting blanks first refuses an oversized list before it is split: 10000 blanks inside it
    // mean 10001 records.
    if (!list.isEmpty() && list.count(QChar(' ')) + 1 > MaxRecords) {
        out.error = ReadError::TooManyRecords;
        return out;
    }

    // Returns true when the field is refused, with the error and its place already filled in, so
    // the caller only has to return out.
    auto tooLong = [&out](QStringView field, SeparatorProblem::Field which, int record) {
        if (field.size() <= fieldBound(which))
            return false;
        out.error = ReadError::FieldTooLong;
        out.tooLong = {which, record, QChar()};
        return true;
    };
    if (tooLong(fields.value(1), SeparatorProblem::Title, -1)
        || tooLong(fields.value(3), SeparatorProblem::PhonemeLyric, -1)
        || tooLong(fields.value(4), SeparatorProblem::KanaLyric, -1))
        return out;

    // Built apart and moved into the result at the end, so a return from inside the loop leaves
    // out.song unset.
    Song song;
    song.title = fieldAt(fields, 1);
    song.timeN = numberOf(fields.value(2));
    song.phonemeLyric = fieldAt(fields, 3);
    song.kanaLyric = fieldAt(fields, 4);
    if (!list.isEmpty()) {
        const QList<QStringView> records = list.split(QChar(' '));
        song.notes.reserve(records.size());
        for (QStringView rec : records) {
            const QList<QStringView> f = rec.split(QChar(','));
            const int at = int(song.notes.size());
            if (tooLong(f.value(8), SeparatorProblem::Ve, at)
                || tooLong(f.value(9), SeparatorProblem::Dr, at)
                || tooLong(f.value(10), SeparatorProblem::Note, at)
                || tooLong(f.value(11), SeparatorProblem::Words, at))
                return out;
            NoteRecord r;
            r.left = numberOf(f.value(0));
            r.top = numberOf(f.value(1));
            // Anything but exactly "0" is true, a missing field included, which agrees with the
            // default in NoteRecord.
            r.position = f.value(2) != QLatin1String("0");
            r.noteNo = numberOf(f.value(3));
            r.nline = numberOf(f.value(4));
            r.sf = numberOf(f.value(5));
            r.sib = numberOf(f.value(6));
            r.ks = numberOf(f.value(7));
            r.ve = fieldAt(f, 8);
            r.dr = fieldAt(f, 9);
            r.note = fieldAt(f, 10);
            r.words = fieldAt(f, 11);
            song.notes.append(std::move(r));
        }
    }
    out.song = std::move(song);
    return out;
}

// An empty song with timeN 0 becomes ";;0;;" and a line feed. The blank after each record is
// written even for the last one.
QByteArray write(const Song& song)
{
    QString line;
    for (const NoteRecord& r : song.notes)
        line += recordText(r) + QLatin1Char(' ');
    line += QLatin1Char(';') + song.title + QLatin1Char(';') + QString::number(song.timeN)
        + QLatin1Char(';') + song.phonemeLyric + QLatin1Char(';') + song.kanaLyric
        + QLatin1Char('\n');
    return line.toUtf8();
}

namespace {

// A character the file cannot carry: a carriage return, which the reader removes, or
// half of a surrogate pair, which UTF-8 cannot write. Null when there is none.
QChar unwritable(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r'))
            return c;
        // A complete pair is stepped over whole, so a surrogate that reaches the next test lacks
        // its partner.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return c;
    }
    return {};
}

} // namespace

qint64 fieldBound(SeparatorProblem::Field field)
{
    switch (field) {
    case SeparatorProblem::Title: return MaxTitleLength;
    case SeparatorProblem::PhonemeLyric:
    case SeparatorProblem::KanaLyric: return MaxLyricLength;
    case SeparatorProblem::Ve:
    case SeparatorProblem::Dr: return MaxCodeLength;
    case SeparatorProblem::Note: return MaxLabelLength;
    case SeparatorProblem::Words: return MaxWordsLength;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

QString boundedText(const QString& text, qint64 bound)
{
    if (text.size() <= bound)
        return text;
    qsizetype n = qsizetype(qMax<qint64>(bound, 0));
    // The text is longer than n here, so at(n) exists. With bound 3 and two letters followed by a
    // pair, n drops from 3 to 2 and the whole pair goes.
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

QList<SeparatorProblem> separatorProblems(const Song& song)
{
    QList<SeparatorProblem> out;
    // Adds at most one problem per call: the first separator in the order of seps, else the first
    // unwritable character. A comma or blank is harmless in the title and lyrics, which are split
    // only at ";".
    auto check = [&out](const QString& text, SeparatorProblem::Field f, int record,
                        std::initializer_list<char> seps) {
        for (char s : seps) {
            if (text.contains(QLatin1Char(s))) {
                out.append({f, record, QLatin1Char(s)});
                return;
            }
        }
        if (const QChar c = unwritable(text); !c.isNull())
            out.append({f, record, c});
    };
    check(song.title, SeparatorProblem::Title, -1, {';'});
    check(song.phonemeLyric, SeparatorProblem::PhonemeLyric, -1, {';'});
    check(song.kanaLyric, SeparatorProblem::KanaLyric, -1, {';'});
    for (int i = 0; i < song.notes.size(); ++i) {
        const NoteRecord& r = song.notes[i];
        check(r.ve, SeparatorProblem::Ve, i, {';', ',', ' '});
        check(r.dr, SeparatorProblem::Dr, i, {';', ',', ' '});
        check(r.note, SeparatorProblem::Note, i, {';', ',', ' '});
        check(r.words, SeparatorProblem::Words, i, {';', ',', ' '});
    }
    // The reader trims white space at the end of the note list, which is where the
    // last cell's words end.
    if (!song.notes.isEmpty()) {
        // A trailing blank is left out because check has already reported these words. Other white
        // space is no separator, so it needs this test of its own.
        const QString& w = song.notes.last().words;
        if (!w.isEmpty() && w.back().isSpace() && w.back() != QLatin1Char(' '))
            out.append({SeparatorProblem::Words, int(song.notes.size() - 1), w.back()});
    }
    return out;
}

} // namespace phonfile
