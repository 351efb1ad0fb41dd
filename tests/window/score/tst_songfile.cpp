// The ".phon" reader and writer, and opening, saving and dropping through the window.

#include "scorefixture.h"
#include "score/phonfile.h"
#include "window/filetypes.h"
#include "window/dialogs.h"

#include <QAction>
#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phonfile {
// QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// Song. Qt Test frees the result with delete[], which is why it comes from qstrdup. The text is
// limited to 400 bytes, so a failure with a huge song stays readable.
char* toString(const Song& s)
{
    QByteArray b = write(s);
    return qstrdup(b.left(400).constData());
}
} // namespace phonfile

using phonfile::NoteRecord;
using phonfile::ReadError;
using phonfile::Song;

namespace {

// The reference file. Each cell is twelve comma-separated fields followed by a blank; then come
// title, timeN, phoneme lyric and kana lyric, each behind a semicolon, and a line feed at the end.
// The blank after the last cell belongs to the written form, so byte comparisons depend on it.
const QByteArray kExample =
    "144,180,1,60,60,0,0,0,4,3,C443,lAA 176,168,1,64,64,0,0,0,4,3,E443,kAA ;名称未決定;0;lAA,kAA,;ら,か,\n";

// The same song as kExample in memory. The two are compared in both directions, so a change to one
// needs the matching change in the other.
Song exampleSong()
{
    Song s;
    s.notes = {{144, 180, true, 60, 60, 0, 0, 0, "4", "3", "C443", "lAA"},
               {176, 168, true, 64, 64, 0, 0, 0, "4", "3", "E443", "kAA"}};
    s.title = QStringLiteral("名称未決定");
    s.timeN = 0;
    s.phonemeLyric = QStringLiteral("lAA,kAA,");
    s.kanaLyric = QStringLiteral("ら,か,");
    return s;
}

// Parses and falls back to an empty song with a warning when the bytes are refused. The caller's
// comparison then fails normally instead of reading a missing value.
Song parsed(const QByteArray& b)
{
    const phonfile::ReadResult r = phonfile::parse(b);
    if (!r.song)
        qWarning("file refused");
    return r.song.value_or(Song{});
}

// The system's cause as the window gives it, in the locale the test runs in.
QString sysText(int errnum) { return QString::fromLocal8Bit(std::strerror(errnum)); }

// Besides being the lower limit, kMin is the value that numberOf gives for numbers outside the
// 64-bit range, positive ones included.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

} // namespace

// Tests of the song format in two layers. The first calls phonfile directly with bytes and Song
// values; the second opens, saves and drops files through the window. There the fixture stands in
// for the dialogs: openName and saveName are the chosen paths, with empty meaning Cancel, answer
// replies to questions, and questions, messages and hints record what the user would have seen.
// The temporary folder is shared by all tests, so files stay until the run ends and a reused name
// is overwritten.
class TstSongFile : public QObject {
    Q_OBJECT
    ScoreFixture f;
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }
    // As at start-up: the file types are declared and the window takes drops.
    void windowTakesDrops()
    {
        // The registry outlives a single test, so the types are declared only if they are not
        // there yet. The same holds for the window's drop setting below.
        if (!FileTypeRegistry::byName(QStringLiteral("Any")))
            FileTypes1::Initialize();
        if (!f.w->acceptDrops())
            f.w->AcceptFileDrop(QStringLiteral("Any"));
    }
    // WriteOnly truncates an existing file. The QFile closes when the function returns, so the
    // bytes are on disk before the window reads them.
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile out(path(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // A file that cannot be opened gives an empty array, the same as an empty file, so where
    // absence matters the tests ask QFile::exists instead.
    QByteArray get(const QString& name) const
    {
        QFile in(path(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private slots:
    // Nearly everything in the second half needs the folder, so the run stops here if it could not
    // be made.
    void initTestCase() { f.setUp(); QVERIFY(dir.isValid()); }
    void init() { f.reset(); }

    // ---- the format ----
    void workedExample();
    void lineEnds_data();
    void lineEnds();
    void numbers_data();
    void numbers();
    void records();
    void fields();
    void bounds_data();
    void bounds();
    void roundTrip();
    void separators_data();
    void separators();

    // ---- through the window ----
    void saveExample();
    void openExample();
    void openKeepsSongUntilFileIsGood();
    void numbersKeptThroughLoadAndSave();
    void savedTimeSignature();
    void separatorQuestion();
    void saveName_data();
    void saveName();
    void largestSongOpens();
    void doublingPastTheBoundOpensAgain();
    void areasHeldToTheFile_data();
    void areasHeldToTheFile();
    void syllableFieldsHeldToTheFile();
    void fullFieldsSaveAndOpen();
    void failedSave();
    void causeInTheUsersLanguage();
    void drop();
    void dropFirstItemOnly_data();
    void dropFirstItemOnly();
    void dropOnALyricArea_data();
    void dropOnALyricArea();
    void openHostile_data();
    void openHostile();
    void saveHostile_data();
    void saveHostile();
};

// Writer and reader are each checked against the fixed bytes before they are combined. A round
// trip alone would also pass if both had the same mistake.
void TstSongFile::workedExample()
{
    QCOMPARE(phonfile::write(exampleSong()), kExample);
    QCOMPARE(parsed(kExample), exampleSong());
    QCOMPARE(phonfile::write(parsed(kExample)), kExample);
}

void TstSongFile::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray body = kExample;
    // Takes off the final line feed, so that each row can add its own line end. All of them, and a
    // leading byte order mark, must give the same song.
    body.chop(1);
    QTest::newRow("none") << body;
    QTest::newRow("CR") << body + "\r";
    QTest::newRow("CRLF") << body + "\r\n";
    QTest::newRow("BOM") << "\xEF\xBB\xBF" + kExample;
}

void TstSongFile::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(parsed(bytes), exampleSong());
}

// Numbers are read leniently: the longest numeric beginning counts, fractions are cut toward zero
// (-3.5 gives -3), and text without a number gives 0. A value that does not fit gives kMin.
void TstSongFile::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "144" << qint64(144);
    QTest::newRow("negative") << "-3" << qint64(-3);
    QTest::newRow("fraction") << "12.9" << qint64(12);
    QTest::newRow("negative fraction") << "-3.5" << qint64(-3);
    QTest::newRow("small negative") << "-0.5" << qint64(0);
    QTest::newRow("letters") << "abc" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("trailing text") << "60x" << qint64(60);
    QTest::newRow("exponent") << "1.5e3" << qint64(1500);
    // This value must be read as an integer. A double cannot hold it and would round it up to one
    // past the largest, which is the next case and gives kMin.
    QTest::newRow("largest") << "9223372036854775807" << kMax;
    QTest::newRow("smallest") << "-9223372036854775808" << kMin;
    QTest::newRow("one past largest") << "9223372036854775808" << kMin;
    QTest::newRow("huge") << "123456789012345678901234567890" << kMin;
    QTest::newRow("huge exponent") << "1e400" << kMin;
    QTest::newRow("sign only") << "-" << qint64(0);
}

void TstSongFile::numbers()
{
    QFETCH(QString, text);
    QTEST(phonfile::numberOf(text), "value");
}

// The note list is split at single blanks. Missing fields become 0 or empty text, except position,
// which is true unless the field is exactly "0": absent, empty and "yes" all give true.
void TstSongFile::records()
{
    // Short, empty and split records, and position read as only "0" is False.
    const Song s = parsed("5,6 1,2,yes  3,4,,7,,,,,0,1,x,w y,1,0,0 ;t;1;p;k");
    // The list holds "5,6", "1,2,yes", an empty record from the double blank, the full record and
    // "y,1,0,0". The blank before the semicolon is trimmed and adds no sixth.
    QCOMPARE(s.notes.size(), 5);
    QCOMPARE(s.notes[0], (NoteRecord{5, 6, true, 0, 0, 0, 0, 0, "", "", "", ""}));
    QCOMPARE(s.notes[1].position, true);
    QCOMPARE(s.notes[2], NoteRecord{}); // two blanks in a row
    QCOMPARE(s.notes[3], (NoteRecord{3, 4, true, 7, 0, 0, 0, 0, "0", "1", "x", "w"}));
    // The rest of the words after the blank becomes a record of its own.
    QCOMPARE(s.notes[4], (NoteRecord{0, 1, false, 0, 0, 0, 0, 0, "", "", "", ""}));
    // An empty note list and one made only of blanks both give no cells, although blanks between
    // other records do make empty ones.
    QVERIFY(parsed(";t;0;;").notes.isEmpty());
    QVERIFY(parsed("   ;t;0;;").notes.isEmpty());
    // Fields past the twelfth are ignored.
    QCOMPARE(parsed("1,2,0,3,4,5,6,7,8,9,a,b,c,d ;").notes.value(0).words, QStringLiteral("b"));
}

void TstSongFile::fields()
{
    Song empty = parsed("");
    QCOMPARE(empty, Song{});

    // A ";" in the phoneme lyric cuts it; what follows becomes the kana lyric.
    Song cut = parsed(" ;title;2;lAA;kAA,;ら,か,;more\n");
    QCOMPARE(cut.title, QStringLiteral("title"));
    QCOMPARE(cut.timeN, 2);
    QCOMPARE(cut.phonemeLyric, QStringLiteral("lAA"));
    QCOMPARE(cut.kanaLyric, QStringLiteral("kAA,"));

    // Carriage returns go everywhere; line feeds stay, except the last line end.
    Song lines = parsed(" ;a\r\nb;x;p\nq;ら\rか\n\n");
    QCOMPARE(lines.title, QStringLiteral("a\nb"));
    QCOMPARE(lines.timeN, 0);
    QCOMPARE(lines.phonemeLyric, QStringLiteral("p\nq"));
    QCOMPARE(lines.kanaLyric, QStringLiteral("らか\n"));
}

// Each limit is tested at its last allowed value and one step beyond, since an error of one would
// either refuse valid songs or let the window write files it cannot open.
void TstSongFile::bounds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error");
    QByteArray records;
    for (int i = 0; i < 10000; ++i)
        records += "1,2 ";
    QTest::newRow("10000 records") << records + ";;;;" << int(ReadError::None);
    QTest::newRow("10001 records") << records + "1 ;;;;" << int(ReadError::TooManyRecords);
    // Each blank ends an empty record, and empty records count toward the limit. Without that, a
    // small file of blanks could ask for any number of cells.
    QTest::newRow("10001 empty records") << QByteArray(10001, ' ') + "x;" << int(ReadError::TooManyRecords);
    // The whole content is one numeric field here, so no text limit applies and the size alone
    // decides.
    QTest::newRow("16 MiB") << QByteArray(phonfile::MaxBytes, 'a') << int(ReadError::None);
    QTest::newRow("past 16 MiB") << QByteArray(phonfile::MaxBytes + 1, 'a') << int(ReadError::TooLarge);
    // Four kinds of malformed UTF-8: a byte that never occurs, an overlong form, a sequence cut
    // off by the end of the file and an encoded surrogate. The file is refused as a whole; no
    // replacement characters are put in.
    QTest::newRow("stray byte") << QByteArray(" ;t\xFF;0;;") << int(ReadError::NotUtf8);
    QTest::newRow("overlong") << QByteArray(" ;\xC0\xAF;0;;") << int(ReadError::NotUtf8);
    QTest::newRow("cut sequence") << QByteArray(" ;;0;;\xE3\x81") << int(ReadError::NotUtf8);
    QTest::newRow("surrogate") << QByteArray(" ;\xED\xA0\x80;0;;") << int(ReadError::NotUtf8);
    const QByteArray lyric(phonfile::MaxLyricLength, 'a');
    const QByteArray title(phonfile::MaxTitleLength, 'a');
    const QByteArray code(phonfile::MaxCodeLength, '4');
    const QByteArray label(phonfile::MaxLabelLength, 'C');
    const QByteArray words(phonfile::MaxWordsLength, 'a');
    const QByteArray cell = "1,2,1,60,60,0,0,0,";
    QTest::newRow("lyrics at their bound") << " ;" + title + ";0;" + lyric + ";" + lyric << int(ReadError::None);
    QTest::newRow("phoneme lyric past") << " ;;0;" + lyric + "a;" << int(ReadError::FieldTooLong);
    QTest::newRow("kana lyric past") << " ;;0;;" + lyric + "a" << int(ReadError::FieldTooLong);
    QTest::newRow("title past") << " ;" + title + "a;0;;" << int(ReadError::FieldTooLong);
    QTest::newRow("cell texts at their bound")
        << cell + code + "," + code + "," + label + "," + words + " ;;0;;" << int(ReadError::None);
    QTest::newRow("velocity past") << cell + code + "4,3,C443,lAA ;;0;;" << int(ReadError::FieldTooLong);
    QTest::newRow("duration past") << cell + "4," + code + "3,C443,lAA ;;0;;" << int(ReadError::FieldTooLong);
    QTest::newRow("label past") << cell + "4,3," + label + "C,lAA ;;0;;" << int(ReadError::FieldTooLong);
    // The first cell is valid and the second is one character over, which shows that the check
    // goes on past the first record.
    QTest::newRow("words of the second cell past")
        << cell + "4,3,C443,lAA " + cell + "4,3,C443," + words + "a ;;0;;" << int(ReadError::FieldTooLong);
    // The length 11 has to be given, because a constructor without it would stop at the first NUL.
    // NUL counts as an ordinary character in the title and in both lyrics.
    QTest::newRow("NUL bytes are text") << QByteArray(" ;a\0b;0;\0;\0", 11) << int(ReadError::None);
}

void TstSongFile::bounds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    const phonfile::ReadResult r = phonfile::parse(bytes);
    QCOMPARE(int(r.error), error);
    // A song is present exactly when there is no error, so callers may test either one.
    QCOMPARE(r.song.has_value(), error == int(ReadError::None));
}

// Takes values the window would hardly produce, such as 64-bit limits, a negative timeN and line
// feeds in the lyrics, and requires them back unchanged. The empty song has its own fixed form,
// with no blank before the first semicolon.
void TstSongFile::roundTrip()
{
    Song s;
    s.notes = {{kMin, kMax, false, -1, 300, -1, 2, 9, "9", "7", "D4b97", "kyAA"},
               {0, 0, true, 0, 0, 0, 0, 0, "", "", "", ""},
               {-16, 324, true, 19, 19, 1, 1, 0, "0", "0", "G0#00", "あ"}};
    s.title = QStringLiteral("曲\n名");
    s.timeN = -7;
    s.phonemeLyric = QStringLiteral("lAA,\n,kAA,");
    s.kanaLyric = QStringLiteral("ら\nか\n🎵");
    // This is the promise the format makes: a song for which separatorProblems finds nothing must
    // read back equal.
    QVERIFY(phonfile::separatorProblems(s).isEmpty());
    QCOMPARE(parsed(phonfile::write(s)), s);
    QCOMPARE(parsed(phonfile::write(Song{})), Song{});
    QCOMPARE(phonfile::write(Song{}), QByteArray(";;0;;\n"));
}

// The field is kept as an int because the enumeration is not set up for use as a test data column.
void TstSongFile::separators_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QChar>("sep");
    QTest::newRow("title") << int(phonfile::SeparatorProblem::Title) << QChar(';');
    QTest::newRow("phoneme lyric") << int(phonfile::SeparatorProblem::PhonemeLyric) << QChar(';');
    QTest::newRow("kana lyric") << int(phonfile::SeparatorProblem::KanaLyric) << QChar(';');
    QTest::newRow("words blank") << int(phonfile::SeparatorProblem::Words) << QChar(' ');
    QTest::newRow("words comma") << int(phonfile::SeparatorProblem::Words) << QChar(',');
    QTest::newRow("note semicolon") << int(phonfile::SeparatorProblem::Note) << QChar(';');
    QTest::newRow("ve blank") << int(phonfile::SeparatorProblem::Ve) << QChar(' ');
    QTest::newRow("dr comma") << int(phonfile::SeparatorProblem::Dr) << QChar(',');
    // Removed on reading, or not writable as UTF-8 at all.
    QTest::newRow("title carriage return") << int(phonfile::SeparatorProblem::Title) << QChar('\r');
    QTest::newRow("phoneme lyric carriage return") << int(phonfile::SeparatorProblem::PhonemeLyric) << QChar('\r');
    QTest::newRow("kana lyric carriage return") << int(phonfile::SeparatorProblem::KanaLyric) << QChar('\r');
    QTest::newRow("words carriage return") << int(phonfile::SeparatorProblem::Words) << QChar('\r');
    QTest::newRow("title high surrogate alone") << int(phonfile::SeparatorProblem::Title) << QChar(0xD83D);
    QTest::newRow("phoneme lyric low surrogate alone") << int(phonfile::SeparatorProblem::PhonemeLyric) << QChar(0xDFB5);
    QTest::newRow("kana lyric high surrogate alone") << int(phonfile::SeparatorProblem::KanaLyric) << QChar(0xD800);
}

void TstSongFile::separators()
{
    QFETCH(int, field);
    QFETCH(QChar, sep);
    using P = phonfile::SeparatorProblem;
    // One field gets "a", the separator and "b", and the rest stays valid, so exactly one problem
    // may be reported. Cell fields are changed in the second note to check that the record number
    // is 1, counted from 0.
    Song s = exampleSong();
    const QString bad = QStringLiteral("a") + sep + QStringLiteral("b");
    switch (P::Field(field)) {
    case P::Title: s.title = bad; break;
    case P::PhonemeLyric: s.phonemeLyric = bad; break;
    case P::KanaLyric: s.kanaLyric = bad; break;
    case P::Ve: s.notes[1].ve = bad; break;
    case P::Dr: s.notes[1].dr = bad; break;
    case P::Note: s.notes[1].note = bad; break;
    case P::Words: s.notes[1].words = bad; break;
    }
    const QList<P> problems = phonfile::separatorProblems(s);
    QCOMPARE(problems.size(), 1);
    QCOMPARE(int(problems[0].field), field);
    QCOMPARE(problems[0].separator, sep);
    // The cell fields come from Ve onward in the enumeration, after the song's own fields. The
    // record number is checked for those alone.
    if (field >= int(P::Ve))
        QCOMPARE(problems[0].record, 1);
    // Without the check this would not read back as written.
    QVERIFY(parsed(phonfile::write(s)) != s);
    QVERIFY(phonfile::separatorProblems(exampleSong()).isEmpty());

    // A line break ends a syllable safely, except in the last cell, where the reader
    // trims the note list's white space.
    Song lines = exampleSong();
    lines.notes[0].words = QStringLiteral("lAA\n");
    QVERIFY(phonfile::separatorProblems(lines).isEmpty());
    QCOMPARE(parsed(phonfile::write(lines)), lines);
    lines.notes[1].words = QStringLiteral("kAA\n");
    QCOMPARE(phonfile::separatorProblems(lines).size(), 1);
    QCOMPARE(phonfile::separatorProblems(lines)[0].record, 1);
}

// The example entered by double clicks, with the score scrolled away.
static void enterExample(ScoreFixture& f)
{
    // The syllable field is read when the cell is made, so it has to be filled before each double
    // click.
    f.w->WordText()->setText(QStringLiteral("lAA"));
    f.doubleClick(24, 152);
    f.w->WordText()->setText(QStringLiteral("kAA"));
    // x 56 gives 48 + 128 = 176, and y 140 gives the row at 168, two natural pitches above C4 at
    // 180, which is E4, number 64.
    f.doubleClick(56, 140);
    f.w->EFC()->setText(QStringLiteral("lAA,kAA,"));
    f.w->TextEF()->setText(QStringLiteral("ら,か,"));
    // Leaves the view at 288, where the first cell stands at 144 - 288 = -144. A save that did not
    // return to 0 first, or did not allow for the scroll, would write wrong positions.
    f.w->MSB()->setValue(288);
}

void TstSongFile::saveExample()
{
    enterExample(f);
    f.saveName = path("example.phon");
    f.w->SaveFile();
    QCOMPARE(f.saveDefaults, QStringList{"名称未決定.phon"});
    QCOMPARE(get("example.phon"), kExample);
    // Saving leaves the view at the start of the score, and a song without separator problems
    // raises no question.
    QCOMPARE(f.w->MSB()->value(), 0);
    QVERIFY(f.questions.isEmpty());
    QVERIFY(f.messages.isEmpty());

    // Cancel writes nothing, and the score is scrolled back all the same.
    f.w->MSB()->setValue(144);
    // An empty name stands for Cancel in the file dialog.
    f.saveName.clear();
    f.w->SaveFile();
    QCOMPARE(f.w->MSB()->value(), 0);

    // The menu's handler does the same and reports the command handled.
    f.saveName = path("menu.phon");
    QVERIFY(f.w->FileSave_Action());
    QCOMPARE(get("menu.phon"), kExample);
}

void TstSongFile::openExample()
{
    put("open.phon", kExample);
    // This cell, the old title, timeN 3 and the scroll value give every part of the window
    // something to lose, so a part that the load forgot would show.
    f.doubleClick(300, 100); // replaced by the file
    f.w->EF(0)->setText(QStringLiteral("old"));
    f.w->timeN = 3;
    f.w->MSB()->setValue(432);
    f.openName = path("open.phon");
    QVERIFY(f.w->FileOpen_Action());
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.cellCount(), 2);
    QCOMPARE(f.w->MSB()->value(), 0);
    NoteCV* a = f.w->ICV(1);
    NoteCV* b = f.w->ICV(2);
    // Positions from the file are those of the unscrolled score. They come out right here only if
    // the bar is at 0 when the cells are placed.
    QCOMPARE(QPoint(a->Left(), a->Top()), QPoint(144, 180));
    QCOMPARE(QPoint(b->Left(), b->Top()), QPoint(176, 168));
    QCOMPARE(b->noteNo, 64);
    QCOMPARE(b->nline, 64);
    QCOMPARE(b->note, QStringLiteral("E443"));
    QCOMPARE(b->words, QStringLiteral("kAA"));
    QVERIFY(b->position);
    // Loading pairs the upper half with set u.
    QCOMPARE(a->backdropName(), QStringLiteral("u4"));
    QVERIFY(a->Visible());
    QCOMPARE(f.w->EF(0)->text(), QStringLiteral("名称未決定"));
    QCOMPARE(f.w->timeN, 0);
    QCOMPARE(f.w->TCV()->backdropName(), QStringLiteral("T4"));
    QCOMPARE(f.w->EFC()->text(), QStringLiteral("lAA,kAA,"));
    // The phoneme lyric is stored once in the file but shown on two pages, so a load has to fill
    // both areas.
    QCOMPARE(f.w->PhoneEF()->text(), QStringLiteral("lAA,kAA,"));
    QCOMPARE(f.w->TextEF()->text(), QStringLiteral("ら,か,"));

    // Saving it again gives the same bytes.
    f.saveName = path("again.phon");
    f.w->SaveFile();
    QCOMPARE(get("again.phon"), kExample);

    // Rests get the rest glyph whatever their position; set n for the lower half.
    put("glyphs.phon", "1,2,0,0,0,0,0,0,0,5,x,w 3,4,0,0,0,0,0,0,4,5,x,w 5,6,1,0,0,0,0,0,4,9,x,w ;;0;;");
    f.openName = path("glyphs.phon");
    f.w->OpenFile();
    QCOMPARE(f.w->ICV(1)->backdropName(), QStringLiteral("r8"));
    QCOMPARE(f.w->ICV(2)->backdropName(), QStringLiteral("n8"));
    QCOMPARE(f.w->ICV(3)->backdropName(), QString());
}

void TstSongFile::openKeepsSongUntilFileIsGood()
{
    enterExample(f);
    f.w->EF(0)->setText(QStringLiteral("mine"));
    f.w->timeN = 2;
    // Samples the cell count, title, timeN and kana lyric. A load that began to replace the song
    // before it had accepted the file would change at least one of them.
    auto unchanged = [this] {
        return f.cellCount() == 2 && f.w->EF(0)->text() == QLatin1String("mine") && f.w->timeN == 2
            && f.w->TextEF()->text() == QStringLiteral("ら,か,");
    };

    f.openName.clear(); // Cancel
    f.w->OpenFile();
    QVERIFY(unchanged());
    QVERIFY(f.messages.isEmpty());

    put("damaged.phon", QByteArray(" ;t\xFF;0;;"));
    // The blank before the semicolon is trimmed, which leaves 10001 records, one over the limit.
    put("many.phon", QByteArray("1 ").repeated(10001) + ";;;;");
    put("big.phon", QByteArray(phonfile::MaxBytes + 10, ' '));
    // Damaged text, too many records, too many bytes and a file that does not exist. Each gives
    // one message naming the file and leaves the song alone.
    for (const char* name : {"damaged.phon", "many.phon", "big.phon", "missing.phon"}) {
        f.messages.clear();
        f.openName = path(name);
        f.w->OpenFile();
        QVERIFY2(unchanged(), name);
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages[0].contains(QString::fromLatin1(name)));
    }
    // A drop of a damaged file changes nothing either.
    f.messages.clear();
    f.w->Event_DropObject({path("damaged.phon")});
    QVERIFY(unchanged());
    QCOMPARE(f.messages.size(), 1);
}

// Values from a file may be far outside what a widget or a MIDI note can take. They are limited
// only where they are used, while the cell keeps the number it read, so that saving an untouched
// song loses nothing.
void TstSongFile::numbersKeptThroughLoadAndSave()
{
    const QByteArray odd =
        "99999999999,-5000000,0,300,-2,7,9,-9223372036854775808,4,3,zz,w 12.9,abc,1,0,0,0,0,0,4,3,C434,x ;;-1;;\n";
    put("odd.phon", odd);
    f.openName = path("odd.phon");
    f.w->OpenFile();
    QCOMPARE(f.cellCount(), 2);
    NoteCV* c = f.w->ICV(1);
    // The toolkit gets a safe place; the cell keeps what it read.
    QCOMPARE(c->Left(), int(score::kGeometryLimit));
    QCOMPARE(c->Top(), int(-score::kGeometryLimit));
    QCOMPARE(c->noteNo, 300);
    QCOMPARE(c->ks, kMin);
    c->fire(Event::MouseEnter);
    c->fire(Event::MouseExit);
    QCOMPARE(f.notes, (QList<NoteEvent>{{0, 127, 100}, {0, 127, 0}}));
    // The bar for doubling comes from the stored position and not from the limited widget
    // position. It is far beyond the last bar that can be copied.
    f.w->BarDouble(); // rightmost beyond bar 36: nothing copied
    QCOMPARE(f.cellCount(), 2);

    f.saveName = path("odd-again.phon");
    // Scrolling moves the widget, and the save scrolls it back. Neither may count as a move by the
    // user, or the limited position would replace the stored one.
    f.w->MSB()->setValue(288);
    f.w->SaveFile();
    // The first record returns exactly. In the second, 12.9 and abc come back as 12 and 0, because
    // reading had already turned them into whole numbers.
    QCOMPARE(get("odd-again.phon"),
             QByteArray("99999999999,-5000000,0,300,-2,7,9,-9223372036854775808,4,3,zz,w "
                        "12,0,1,0,0,0,0,0,4,3,C434,x ;;-1;;\n"));
    // A cell moved by the user is saved where it now stands.
    c->SetLeft(400);
    c->SetTop(180);
    f.w->SaveFile();
    QVERIFY(get("odd-again.phon").startsWith("400,180,0,300,"));
}

void TstSongFile::savedTimeSignature()
{
    QMenu menu;
    // The handler goes by the text of the action, so one made by hand serves as well as a row of
    // the real menu.
    QAction* six = menu.addAction(QStringLiteral("1:6/8"));
    f.w->TCV_ContextualMenuAction(*f.w->TCV(), six);
    f.saveName = path("six.phon");
    f.w->SaveFile();
    // A score without cells starts directly with the semicolon, and the title is the default one.
    QCOMPARE(get("six.phon"), QByteArray(";名称未決定;1;;\n"));
    // Changes the value away from the saved one, so that the 1 and the picture T7 can only come
    // from the file.
    f.w->timeN = 0;
    f.openName = path("six.phon");
    f.w->OpenFile();
    QCOMPARE(f.w->timeN, 1);
    QCOMPARE(f.w->TCV()->backdropName(), QStringLiteral("T7"));
    QCOMPARE(f.cellCount(), 0);
}

void TstSongFile::separatorQuestion()
{
    enterExample(f);
    f.w->EF(0)->setText(QStringLiteral("a;b"));
    f.w->ICV(2)->words = QStringLiteral("k AA");
    f.saveName = path("sep.phon");
    // Answers No to the question. It comes before the file dialog, so a refusal leaves both
    // saveDefaults and the disk untouched.
    f.answer = false;
    f.w->SaveFile();
    QCOMPARE(f.questions.size(), 1);
    QVERIFY(f.questions[0].contains(QStringLiteral("曲名")));
    // The question counts notes from 1, as the cells do, while separatorProblems counts records
    // from 0.
    QVERIFY(f.questions[0].contains(QStringLiteral("2 番目の音符の音素")));
    QVERIFY(f.saveDefaults.isEmpty()); // no dialog, nothing written
    QVERIFY(!QFile::exists(path("sep.phon")));

    f.answer = true;
    f.w->SaveFile();
    QCOMPARE(f.questions.size(), 2);
    // After Yes the text is written as it stands, so the title's semicolon ends up in the file and
    // is not replaced.
    QVERIFY(get("sep.phon").contains(";a;b;0;"));

    // A carriage return and half of a surrogate pair are named too; a whole pair is
    // written as it stands.
    f.questions.clear();
    f.w->EF(0)->setText(QStringLiteral("曲🎵"));
    f.w->ICV(2)->words = QStringLiteral("kAA");
    // Puts in the first half of a surrogate pair without its second half. The title holds a whole
    // pair, which must not be mentioned.
    f.w->EFC()->setText(QStringLiteral("lAA,") + QChar(0xD83D) + QStringLiteral("kAA,"));
    f.w->ICV(1)->words = QStringLiteral("l\rAA");
    f.w->SaveFile();
    QCOMPARE(f.questions.size(), 1);
    QVERIFY(f.questions[0].contains(QStringLiteral("音素歌詞に対になっていないサロゲート U+D83D")));
    QVERIFY(f.questions[0].contains(QStringLiteral("1 番目の音符の音素に改行文字 CR")));
    QVERIFY(!f.questions[0].contains(QStringLiteral("曲名")));
    f.questions.clear();
    f.w->EFC()->setText(QStringLiteral("lAA,kAA,"));
    f.w->ICV(1)->words = QStringLiteral("lAA");
    f.w->SaveFile();
    // With the bad texts replaced, no question is asked any more.
    QVERIFY(f.questions.isEmpty());
    QVERIFY(get("sep.phon").contains(";曲🎵;0;"));

}

void TstSongFile::saveName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("as entered") << "名称未決定" << "名称未決定.phon";
    QTest::newRow("empty: not a hidden file") << "" << "名称未決定.phon";
    // A title read from a file does not lead the dialog into another folder, nor
    // name a hidden file.
    QTest::newRow("other folder") << "../../x" << "___.._x.phon";
    QTest::newRow("leading dot") << ".song" << "_song.phon";
    QTest::newRow("dot inside") << "a.b" << "a.b.phon";
    // A long title still gives a name the system takes (255 bytes).
    QTest::newRow("long title") << QString(300, QLatin1Char('t')) << QString(250, QLatin1Char('t')) + ".phon";
    QTest::newRow("long kana title") << QString(100, QChar(0x3042)) << QString(83, QChar(0x3042)) + ".phon";
    // A surrogate pair is four bytes in UTF-8: 200 letters and 12 pairs make 248 bytes, and a
    // thirteenth pair would pass 250. The cut must also fall between whole pairs. The replace call
    // merely repeats the pair.
    QTest::newRow("long title of pairs") << QString(200, QLatin1Char('a')) + QString(40, QLatin1Char(' ')).replace(QLatin1String(" "), QStringLiteral("🎵"))
                                        << QString(200, QLatin1Char('a')) + QString(12, QLatin1Char(' ')).replace(QLatin1String(" "), QStringLiteral("🎵")) + ".phon";
}

// The fixture records the suggested name before it answers the dialog, so the check needs no file
// to be written.
void TstSongFile::saveName()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    f.w->EF(0)->setText(title);
    f.w->SaveFile();
    QCOMPARE(f.saveDefaults, QStringList{name});
}

void TstSongFile::largestSongOpens()
{
    // Every field at its bound, in the widest characters and numbers: the file still opens.
    const auto wide = [](qint64 n) { return QString(qsizetype(n), QChar(0x3042)); };
    NoteRecord r{kMin, kMin, false, kMin, kMin, kMin, kMin, kMin, wide(phonfile::MaxCodeLength),
                 wide(phonfile::MaxCodeLength), wide(phonfile::MaxLabelLength), wide(phonfile::MaxWordsLength)};
    Song s;
    s.notes = QList<NoteRecord>(phonfile::MaxRecords, r);
    s.title = wide(phonfile::MaxTitleLength);
    s.timeN = kMin;
    s.phonemeLyric = wide(phonfile::MaxLyricLength);
    s.kanaLyric = wide(phonfile::MaxLyricLength);
    const QByteArray bytes = phonfile::write(s);
    // Ties the separate limits together. Raising the record count or a text length without raising
    // MaxBytes could let the window save a song it then refuses to open, and this line would fail.
    QVERIFY(bytes.size() <= phonfile::MaxBytes);
    const phonfile::ReadResult back = phonfile::parse(bytes);
    QCOMPARE(int(back.error), int(ReadError::None));
    QVERIFY(*back.song == s);
}

void TstSongFile::doublingPastTheBoundOpensAgain()
{
    // 6000 cells doubled: the copies stop at the bound, said once, and that song is
    // saved and opened again as it stands.
    const qint64 n = 6000;
    for (qint64 i = 0; i < n; ++i) {
        // The last column is 144 + 16 * 299 = 4928, which is in bar 34. That is within the 36 bars
        // that may be doubled, so it is the record limit that stops the copying.
        NoteCV* c = f.cell(144 + 16 * (i % 300), 168 + 12 * (i % 3), "4", QString::number(i % 8), 60 + i % 12);
        c->words = QStringLiteral("k%1").arg(i);
    }
    f.w->BarDouble();
    QCOMPARE(f.cellCount(), int(phonfile::MaxRecords));
    QCOMPARE(f.messages.size(), 1);
    // The message gives the number of copies that still fitted: 10000 - 6000 = 4000.
    QVERIFY2(f.messages[0].contains(QString::number(phonfile::MaxRecords - n)), qPrintable(f.messages[0]));

    QList<NoteRecord> before;
    // ICV returns null after the last cell, which ends the loop. Index 0 is left out because it is
    // not part of the song.
    for (qint64 i = 1; NoteCV* c = f.w->ICV(i); ++i)
        before << score::cellRecord(c);
    f.saveName = path("doubled.phon");
    f.w->SaveFile();
    QVERIFY(f.questions.isEmpty());
    QCOMPARE(f.messages.size(), 1);
    // The score is emptied before the load, so the records collected afterwards can come only from
    // the file.
    f.w->ClearNotes();
    f.openName = path("doubled.phon");
    f.w->OpenFile();
    QCOMPARE(f.messages.size(), 1);
    QList<NoteRecord> after;
    for (qint64 i = 1; NoteCV* c = f.w->ICV(i); ++i)
        after << score::cellRecord(c);
    QCOMPARE(after.size(), before.size());
    QVERIFY(after == before);
}

// The last column is the word the hint must contain, so the user can tell which field was cut.
// Both phoneme areas share one bound and one word because they show the same song field.
void TstSongFile::areasHeldToTheFile_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QString>("named");
    QTest::newRow("title") << "EF" << phonfile::MaxTitleLength << "曲名";
    QTest::newRow("score page's phonemes") << "EFC" << phonfile::MaxLyricLength << "音素歌詞";
    QTest::newRow("lyric page's phonemes") << "PhoneEF" << phonfile::MaxLyricLength << "音素歌詞";
    QTest::newRow("kana lyric") << "TextEF" << phonfile::MaxLyricLength << "かな歌詞";
}

void TstSongFile::areasHeldToTheFile()
{
    QFETCH(QString, area);
    QFETCH(qint64, bound);
    QFETCH(QString, named);
    // The title is reached by index, the other areas by name alone in the registry.
    TextArea* t = area == QLatin1String("EF") ? f.w->EF(0) : f.w->registry().get<TextArea>(area);
    QVERIFY(t);
    const QString full(qsizetype(bound), QLatin1Char('a'));

    // A text set past the bound keeps its start.
    t->setText(full + QStringLiteral("bcd"));
    QCOMPARE(t->text(), full);
    QCOMPARE(f.hints.size(), 1);
    QVERIFY2(f.hints[0].contains(named) && f.hints[0].contains(QString::number(bound)), qPrintable(f.hints[0]));

    // An insertion is cut where it passes the bound, not the text after it.
    t->setText(full.left(bound - 1));
    QTextCursor c = t->textCursor();
    c.setPosition(0);
    // textCursor returns a copy, so the moved cursor must be set back before the insertion uses
    // it.
    t->setTextCursor(c);
    t->insertPlainText(QStringLiteral("XYZ"));
    QCOMPARE(t->text(), QStringLiteral("X") + full.left(bound - 1));
    // Nor between the halves of a pair.
    t->setText(full.left(bound - 1));
    t->moveCursor(QTextCursor::End);
    // The pair needs two units and one is free, so nothing goes in at all.
    t->insertPlainText(QStringLiteral("🎵"));
    QCOMPARE(t->text(), full.left(bound - 1));
    // One hint for each of the three cuts: the text set too long, the insertion at the front and
    // the pair.
    QCOMPARE(f.hints.size(), 3);
    // At the bound, nothing more is taken; one undo takes back what was typed.
    t->setText(full.left(bound - 1));
    t->moveCursor(QTextCursor::End);
    // The first A takes the last free place and the second is refused.
    QTest::keyClicks(t, QStringLiteral("AA"));
    QCOMPARE(t->text().size(), bound);
    // Empties the area and the list of hints, so nothing from this row is left over in the shared
    // window.
    t->setText(QString());
    f.hints.clear();
}

void TstSongFile::syllableFieldsHeldToTheFile()
{
    WordsWindow* words = WordsWindow::instance();
    // The same rule holds for the field on the score page and for the one in the syllable window,
    // so both go through the same steps.
    for (QLineEdit* field : {static_cast<QLineEdit*>(f.w->WordText()), static_cast<QLineEdit*>(words->WordsTextField())}) {
        f.hints.clear();
        field->setText(QString(qsizetype(phonfile::MaxWordsLength) + 9, QLatin1Char('a')));
        QCOMPARE(field->text().size(), phonfile::MaxWordsLength);
        field->setFocus();
        // Puts the cursor at the end without a selection. Typing over selected text would shorten
        // the field and make room for the new letter.
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("b"));
        QCOMPARE(field->text(), QString(qsizetype(phonfile::MaxWordsLength), QLatin1Char('a')));
        // The text that was set too long and the refused key press together give exactly one hint.
        QCOMPARE(f.hints.size(), 1);
        QVERIFY(f.hints[0].contains(QStringLiteral("音素")));
    }
    // The syllable window is a single shared object and would otherwise stay open for later tests.
    words->hide();
}

void TstSongFile::fullFieldsSaveAndOpen()
{
    // Every text the window takes at its bound: saved without a question, opened the same.
    const auto wide = [](qint64 n) { return QString(qsizetype(n), QChar(0x3042)); };
    f.w->WordText()->setText(wide(phonfile::MaxWordsLength));
    QVERIFY(f.doubleClick(24, 152));
    f.w->EF(0)->setText(wide(phonfile::MaxTitleLength));
    f.w->EFC()->setText(wide(phonfile::MaxLyricLength));
    f.w->TextEF()->setText(wide(phonfile::MaxLyricLength));
    f.saveName = path("full.phon");
    f.w->SaveFile();
    QVERIFY(f.questions.isEmpty());
    QVERIFY(f.messages.isEmpty());
    // Resets the window between saving and opening, so all the texts compared below come from the
    // file.
    f.reset();
    f.openName = path("full.phon");
    f.w->OpenFile();
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.cellCount(), 1);
    QCOMPARE(f.w->ICV(1)->words, wide(phonfile::MaxWordsLength));
    QCOMPARE(f.w->EF(0)->text(), wide(phonfile::MaxTitleLength));
    QCOMPARE(f.w->EFC()->text(), wide(phonfile::MaxLyricLength));
    QCOMPARE(f.w->TextEF()->text(), wide(phonfile::MaxLyricLength));
    // Texts exactly at the bound must pass through the length limits of the areas without a cut,
    // so no hint may appear.
    QVERIFY(f.hints.isEmpty());
}

void TstSongFile::failedSave()
{
    put("keep.phon", "old contents");
    put("afile", "x");
    enterExample(f);
    // The folder is a file: nothing can be made there.
    f.saveName = path("afile/song.phon");
    f.w->SaveFile();
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains(QStringLiteral("song.phon")));
    QCOMPARE(get("keep.phon"), QByteArray("old contents"));
    // A save that works replaces the old file whole.
    f.messages.clear();
    f.saveName = path("keep.phon");
    f.w->SaveFile();
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(get("keep.phon"), kExample);
}

void TstSongFile::causeInTheUsersLanguage()
{
    // The system's cause comes in the user's language, as the C library words it.
    const QByteArray was = setlocale(LC_ALL, nullptr);
    // A failed call leaves the locale as it was, so this early exit needs no restoring.
    if (!setlocale(LC_ALL, "ja_JP.UTF-8"))
        QSKIP("no Japanese locale installed (locale -a)");
    const QString japanese = QString::fromLocal8Bit(std::strerror(EISDIR));
    QDir(dir.path()).mkdir(QStringLiteral("folder.phon"));
    enterExample(f);
    f.saveName = path("folder.phon");
    f.w->SaveFile();
    // The locale goes back before any check or skip can leave the function; otherwise later tests
    // would run in Japanese.
    setlocale(LC_ALL, was.constData());
    // Having the locale does not mean its messages are installed. An English text here shows that
    // there is no translation to look for.
    if (japanese == QLatin1String("Is a directory"))
        QSKIP("the C library has no Japanese messages (libc-l10n)");
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].contains(japanese), qPrintable(f.messages[0]));
}

// The four files have the same contents, so only the name and the place in the list can decide
// whether one is opened.
void TstSongFile::drop()
{
    put("drop.phon", kExample);
    put("drop.txt", kExample);
    put("DROP.PHON", kExample);
    put("phon", kExample);
    f.doubleClick(300, 100);

    // The song comes second and is ignored, since the first item alone decides. A file that is not
    // a song is passed over without a message, and so is the name "phon", which has no extension.
    f.w->Event_DropObject({path("drop.txt"), path("drop.phon")}); // only the first counts
    QCOMPARE(f.cellCount(), 1);
    f.w->Event_DropObject({path("phon")});
    QCOMPARE(f.cellCount(), 1);
    QVERIFY(f.messages.isEmpty());

    f.w->MSB()->setValue(144);
    f.w->Event_DropObject({path("drop.phon"), path("drop.txt")});
    QCOMPARE(f.cellCount(), 2);
    QCOMPARE(f.w->MSB()->value(), 0);
    QCOMPARE(f.w->ICV(2)->words, QStringLiteral("kAA"));
    f.w->Event_DropObject({path("DROP.PHON")});
    QCOMPARE(f.cellCount(), 2);
}

// The taken column is the answer to the drag entry, and the cells column shows whether a song was
// read. They differ for the text file, which is accepted but leaves the one old cell.
void TstSongFile::dropFirstItemOnly_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("cells");
    // The score holds one cell before the drop; the song has two. Files of any type
    // are taken; only a song is read.
    QTest::newRow("web link, then song") << QStringList{"https://example.org/drop.phon", "file:drop.phon"} << false << 1;
    QTest::newRow("text file, then song") << QStringList{"file:drop.txt", "file:drop.phon"} << true << 1;
    QTest::newRow("song, then web link") << QStringList{"file:drop.phon", "https://example.org/x"} << true << 2;
    QTest::newRow("song alone") << QStringList{"file:drop.phon"} << true << 2;
}

void TstSongFile::dropFirstItemOnly()
{
    QFETCH(QStringList, items);
    QFETCH(bool, taken);
    QFETCH(int, cells);
    put("drop.phon", kExample);
    put("drop.txt", kExample);
    f.doubleClick(300, 100);
    QList<QUrl> urls;
    // The prefix "file:" marks a name in the test folder and is cut off before the local address
    // is built. Anything else is used as a web address.
    for (const QString& i : items)
        urls << (i.startsWith(QLatin1String("file:")) ? QUrl::fromLocalFile(path(i.mid(5))) : QUrl(i));
    windowTakesDrops();
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.w, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    // The drop itself decides too: it reaches the window after an accepted entry.
    QMimeData song;
    song.setUrls({QUrl::fromLocalFile(path("drop.phon"))});
    QDragEnterEvent opened(QPoint(500, 300), Qt::CopyAction, &song, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.w, &opened);
    QVERIFY(opened.isAccepted());
    // Carries the row's own items although the entry just before had a valid song, so the window
    // must judge the drop by its own contents.
    QDropEvent drop(QPointF(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.w, &drop);
    QCOMPARE(f.cellCount(), cells);
    QVERIFY(f.messages.isEmpty());
}

// NoIndex marks a control registered by name alone; the title is one of an indexed group and needs
// 0.
void TstSongFile::dropOnALyricArea_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<qint64>("index");
    QTest::newRow("kana lyric") << "TextEF" << NoIndex;
    QTest::newRow("phoneme lyric") << "PhoneEF" << NoIndex;
    QTest::newRow("score page's lyric") << "EFC" << NoIndex;
    QTest::newRow("title") << "EF" << qint64(0);
    QTest::newRow("a new note's syllable") << "WordText" << NoIndex;
    QTest::newRow("the staff") << "MCV" << NoIndex;
}

void TstSongFile::dropOnALyricArea()
{
    // A song dropped on a text area opens, as it does anywhere on the window; the
    // area shows what the song holds, and nothing of the file's address.
    QFETCH(QString, area);
    QFETCH(qint64, index);
    put("drop.phon", kExample);
    windowTakesDrops();
    f.doubleClick(300, 100);
    struct Text {
        const char* name;
        qint64 index;
        QString before, after;
    };
    const Song song = exampleSong();
    // Each text control with what it holds before the drop and what it must hold afterwards. All
    // start with something different, so a stray insertion or a field left unfilled will show.
    const QList<Text> texts = {
        {"TextEF", NoIndex, QStringLiteral("さ,"), song.kanaLyric},
        {"PhoneEF", NoIndex, QStringLiteral("sAA,"), song.phonemeLyric},
        {"EFC", NoIndex, QStringLiteral("sAA,"), song.phonemeLyric},
        {"EF", 0, QStringLiteral("前の曲"), song.title},
        {"WordText", NoIndex, QStringLiteral("mI"), QStringLiteral("mI")}, // no song field
    };
    auto control = [&](const char* name, qint64 i) { return find(f.w->registry(), QString::fromLatin1(name), i); };
    // The two kinds of text control have no common setter here, so the helper tries each type in
    // turn.
    auto setText = [](Control* c, const QString& t) {
        if (auto* a = dynamic_cast<TextArea*>(c))
            a->setText(t);
        else if (auto* l = dynamic_cast<TextField*>(c))
            l->setText(t);
    };
    for (const Text& t : texts)
        setText(control(t.name, t.index), t.before);

    // Delivered as the toolkit delivers a drag: to the deepest widget under the pointer
    // that takes drops, whose entry, if it is ignored, goes on to its parents.
    Control* c = find(f.w->registry(), area, index);
    QVERIFY(c && c->widget());
    QWidget* target = c->widget();
    // In a scroll area, drag events arrive at the viewport and not at the outer widget.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(target))
        target = scroll->viewport();
    // Climbs to the nearest widget that accepts drops. If the area takes none itself, the event
    // goes to whichever parent does, as in a real drag.
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    QVERIFY(target);
    const QPoint at = target->rect().center();
    // As a file manager gives it: the address as a link and as text.
    QMimeData data;
    const QUrl file = QUrl::fromLocalFile(path("drop.phon"));
    data.setUrls({file});
    // With the address present as text too, an area using its ordinary text drop would insert it,
    // and the comparison at the end would fail.
    data.setText(file.toString());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);

    QCOMPARE(f.cellCount(), int(song.notes.size()));
    QCOMPARE(f.w->ICV(2)->words, QStringLiteral("kAA"));
    // All the controls are checked, not just the one under the pointer, because a song fills
    // several and a wrong insertion could land in any of them.
    for (const Text& t : texts)
        QCOMPARE(textOf(control(t.name, t.index)), t.after);
    QVERIFY(f.messages.isEmpty());
}

// What a name given to the window may be made into.
static QString makeHostile(const QTemporaryDir& dir, const QString& kind, const QString& name)
{
    const QString p = dir.filePath(name);
    const QByteArray n = QFile::encodeName(p);
    if (kind == QLatin1String("folder"))
        ::mkdir(n.constData(), 0700);
    else if (kind == QLatin1String("fifo"))
        ::mkfifo(n.constData(), 0600);
    else if (kind == QLatin1String("device link"))
        ::symlink("/dev/zero", n.constData());
    else if (kind == QLatin1String("null link"))
        ::symlink("/dev/null", n.constData());
    else if (kind == QLatin1String("loop"))
        ::symlink(n.constData(), n.constData());
    return p;
}

// Uses lstat, so a link is reported as a link and not as what it points to. With stat, a replaced
// link could go unnoticed and a link loop would just fail. Zero means that nothing is there.
static mode_t typeOf(const QString& p)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Each case runs through the open command and through a drop, because both have to refuse the file
// with the same message. Causes from the system are taken from strerror and not written out, so
// they match the locale of the run.
void TstSongFile::openHostile_data()
{
    QTest::addColumn<QString>("kind");  // a name made in the test, or file contents
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cause"); // in the message
    QTest::addColumn<bool>("byDrop");

    const QByteArray longLyric = " ;;0;" + QByteArray(phonfile::MaxLyricLength + 1, 'a') + ";";
    const QByteArray longWords = "1,2,1,60,60,0,0,0,4,3,C443," + QByteArray(phonfile::MaxWordsLength + 1, 'a') + " ;;0;;";
    for (bool drop : {false, true}) {
        const char* how = drop ? "drop: " : "open: ";
        auto row = [&](const char* name) -> QTestData& { return QTest::newRow((QByteArray(how) + name).constData()); };
        row("folder") << "folder" << QByteArray() << sysText(EISDIR) << drop;
        // Opening a FIFO for reading normally blocks until a writer appears, so the kind of file
        // has to be settled without such an open. A failure here can show as a hanging test.
        row("FIFO (would wait for ever)") << "fifo" << QByteArray() << "通常のファイルではありません" << drop;
        // This device never reports an end, so reading until the end of the file would not finish.
        row("link to an endless device") << "device link" << QByteArray() << "通常のファイルではありません" << drop;
        row("link loop") << "loop" << QByteArray() << sysText(ELOOP) << drop;
        row("lyric past its bound") << "bytes" << longLyric << "音素歌詞が長すぎます" << drop;
        row("words past their bound") << "bytes" << longWords << "1 番目の音符の音素が長すぎます" << drop;
    }
}

void TstSongFile::openHostile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cause);
    QFETCH(bool, byDrop);
    // Each row has a folder of its own, so the same file name can be used again for a different
    // kind of obstacle.
    QTemporaryDir here;
    const QString p = kind == QLatin1String("bytes") ? here.filePath("bad.phon") : makeHostile(here, kind, "bad.phon");
    if (kind == QLatin1String("bytes")) {
        QFile out(p);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    enterExample(f);
    if (byDrop) {
        f.w->Event_DropObject({p});
    } else {
        f.openName = p;
        f.w->OpenFile();
    }
    // One failure gives one message, and it must hold both the file name and the cause.
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].contains(QStringLiteral("bad.phon")), qPrintable(f.messages[0]));
    QVERIFY2(f.messages[0].contains(cause), qPrintable(f.messages[0]));
    // The song is untouched.
    QCOMPARE(f.cellCount(), 2);
    QCOMPARE(f.w->EFC()->text(), QStringLiteral("lAA,kAA,"));
}

// The last column is the file type expected after the failed save. A FIFO, link or folder at the
// target has to survive, so a save must not replace it with a regular file.
void TstSongFile::saveHostile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("typeAfter");

    QTest::newRow("FIFO") << "fifo" << "保存先が通常のファイルではありません" << int(S_IFIFO);
    QTest::newRow("link to a device") << "null link" << "保存先が通常のファイルではありません" << int(S_IFLNK);
    QTest::newRow("folder") << "folder" << sysText(EISDIR) << int(S_IFDIR);
    QTest::newRow("link loop") << "loop" << sysText(ELOOP) << int(S_IFLNK);
    // Here the target is an ordinary file and the writing itself fails, because the limit set in
    // the test is far smaller than the song.
    QTest::newRow("full (a file size limit)") << "full" << sysText(EFBIG) << int(S_IFREG);
}

void TstSongFile::saveHostile()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QFETCH(int, typeAfter);
    QTemporaryDir here;
    const QString p = makeHostile(here, kind, "song.phon");
    if (kind == QLatin1String("full")) {
        QFile old(p);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    enterExample(f);
    f.saveName = p;
    struct rlimit was {};
    ::getrlimit(RLIMIT_FSIZE, &was);
    // Passing the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with EFBIG instead and the save can report it.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    if (kind == QLatin1String("full")) {
        struct rlimit small = was;
        // Only the soft limit is lowered, to 16 bytes, so an ordinary user can raise it again
        // afterwards. The example song is much longer than that.
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    f.w->SaveFile();
    ::setrlimit(RLIMIT_FSIZE, &was);
    // Limit and signal handler are restored before the first check, since a failing check returns
    // at once and would leave later file output limited.
    std::signal(SIGXFSZ, handler);
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].contains(cause), qPrintable(f.messages[0]));
    QCOMPARE(int(typeOf(p)), typeAfter);
    if (kind == QLatin1String("full")) {
        QFile old(p);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The old contents must survive a save that fails halfway, so the new bytes may not be
        // written over the file in place.
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
    // Nothing else may be left in the folder, such as a half-written helper file. Hidden and
    // System are needed to list dot files, FIFOs and links that lead nowhere.
    QCOMPARE(QDir(here.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"song.phon"});
}

// This test program has its own main, so it runs as a process apart from the score editing tests,
// with its own window and temporary folder.
QTEST_MAIN(TstSongFile)
#include "tst_songfile.moc"
