// The note codes: pitch names, labels, staff rows, code tables and glyph names.

#include "score/notecodes.h"

#include <QTest>

using namespace notecodes;

// Qt Test pairs the private slots by name: one ending in _data fills a table, and the slot without
// that ending then runs once for each row and fetches its columns. A new table test needs both
// halves declared here. The three slots without a table check whole ranges in loops instead. No
// slot leaves state behind for another.
class TstNoteCodes : public QObject {
    Q_OBJECT
private slots:
    void pitchName_data();
    void pitchName();
    void pitchListsAgreeOnNaturals();
    void noteLabel_data();
    void noteLabel();
    void staffRows_data();
    void staffRows();
    void staffRowsCoverPlacement();
    void codeTables();
    void glyphNames_data();
    void glyphNames();
    void changepreNBB_data();
    void changepreNBB();
    void snapRoundsHalvesAlike_data();
    void snapRoundsHalvesAlike();
    void textToInt_data();
    void textToInt();
};

void TstNoteCodes::pitchName_data()
{
    // The column type has to match both what the rows stream in and what QFETCH reads. That is why
    // the numbers are wrapped in qint64: a bare 60 is an int, and Qt Test rejects it.
    QTest::addColumn<qint64>("n");
    QTest::addColumn<qint64>("sf");
    QTest::addColumn<QString>("name");
    QTest::newRow("C4 natural") << qint64(60) << qint64(0) << "C4";
    QTest::newRow("C4 under a flat") << qint64(60) << qint64(-1) << "C4";
    QTest::newRow("61 sharp") << qint64(61) << qint64(1) << "C4#";
    QTest::newRow("61 no accidental") << qint64(61) << qint64(0) << "C4#";
    // One number has two spellings, chosen by the sign of sf: 61 with -1 gives D4b, while 0 and 1
    // both give C4#.
    QTest::newRow("61 flat") << qint64(61) << qint64(-1) << "D4b";
    QTest::newRow("70 sharp") << qint64(70) << qint64(0) << "A4#";
    QTest::newRow("70 flat") << qint64(70) << qint64(-1) << "B4b";
    // Numbers below 12 have no octave digit. They carry a leading dash instead, so 1 is -C# and 11
    // is -B, and C0 starts at 12.
    QTest::newRow("1 sharp") << qint64(1) << qint64(0) << "-C#";
    QTest::newRow("1 flat") << qint64(1) << qint64(-1) << "-Db";
    QTest::newRow("2") << qint64(2) << qint64(-1) << "-D";
    QTest::newRow("11") << qint64(11) << qint64(0) << "-B";
    QTest::newRow("0") << qint64(0) << qint64(0) << "00";
    QTest::newRow("12") << qint64(12) << qint64(0) << "C0";
    QTest::newRow("108") << qint64(108) << qint64(-1) << "C8";
    // 108 is the last entry, so 109 and -1 lie just past either end and must give an empty string,
    // not a neighbouring name.
    QTest::newRow("109") << qint64(109) << qint64(0) << "";
    QTest::newRow("-1") << qint64(-1) << qint64(-1) << "";
    QTest::newRow("sf 2 spells sharp") << qint64(63) << qint64(2) << "D4#";
}

void TstNoteCodes::pitchName()
{
    QFETCH(qint64, n);
    QFETCH(qint64, sf);
    QFETCH(QString, name);
    QCOMPARE(PitchName(n, sf), name);
}

void TstNoteCodes::pitchListsAgreeOnNaturals()
{
    // 109 names each; they differ at exactly the 45 pitches between naturals.
    const QStringList sharp = QString::fromLatin1(SharpPitchNames).split(',');
    const QStringList flat = QString::fromLatin1(FlatPitchNames).split(',');
    // The sizes are checked before the loop because a failed QCOMPARE leaves the slot, which keeps
    // sharp[n] and flat[n] within their lists.
    QCOMPARE(sharp.size(), 109);
    QCOMPARE(flat.size(), 109);
    int differ = 0;
    for (int n = 0; n < 109; ++n) {
        if (sharp[n] != flat[n]) {
            ++differ;
            QVERIFY2(sharp[n].endsWith('#') && flat[n].endsWith('b'), qPrintable(sharp[n] + " " + flat[n]));
        }
    }
    // Numbers 0 to 107 span nine octaves with five such pitches each, 9 * 5 = 45, and 108 is a C
    // that both lists spell alike.
    QCOMPARE(differ, 45);
    // Every number that note entry and placement give a cell has a name in both.
    for (qint64 n = 21; n <= 94; ++n) {
        QVERIFY(!PitchName(n, 0).isEmpty());
        QVERIFY(!PitchName(n, -1).isEmpty());
    }
}

void TstNoteCodes::noteLabel_data()
{
    QTest::addColumn<qint64>("noteNo");
    QTest::addColumn<qint64>("sf");
    QTest::addColumn<QString>("ve");
    QTest::addColumn<QString>("dr");
    QTest::addColumn<QString>("label");
    // The label is the pitch name, ve and dr joined with no separator: "C4" + "4" + "3" gives
    // C443.
    QTest::newRow("C4 m quarter") << qint64(60) << qint64(0) << "4" << "3" << "C443";
    QTest::newRow("D4b mf dotted quarter") << qint64(61) << qint64(-1) << "5" << "2" << "D4b52";
    QTest::newRow("C4# sharp") << qint64(61) << qint64(1) << "5" << "4" << "C4#54";
    QTest::newRow("D4b flat") << qint64(61) << qint64(-1) << "5" << "4" << "D4b54";
    QTest::newRow("entered rest") << qint64(0) << qint64(0) << "0" << "7" << "0007";
    // 200 has no pitch name, so that part is empty and the two codes still come through.
    QTest::newRow("no name") << qint64(200) << qint64(0) << "4" << "3" << "43";
}

void TstNoteCodes::noteLabel()
{
    QFETCH(qint64, noteNo);
    QFETCH(qint64, sf);
    QFETCH(QString, ve);
    QFETCH(QString, dr);
    QFETCH(QString, label);
    QCOMPARE(NoteLabel(noteNo, sf, ve, dr), label);
}

void TstNoteCodes::staffRows_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<qint64>("pitch");
    // A row number follows from top as (top - 60) / 6, so 66 is row 1 and 180 is row 20, which
    // holds pitch 60.
    QTest::newRow("A6 highest") << 66 << qint64(93);
    QTest::newRow("F4 lowest shift row") << 162 << qint64(65);
    QTest::newRow("E4") << 168 << qint64(64);
    QTest::newRow("C4") << 180 << qint64(60);
    QTest::newRow("B3") << 186 << qint64(59);
    QTest::newRow("C2 lowest") << 264 << qint64(36);
    QTest::newRow("last field") << 270 << qint64(35);
    // Tops 60 and 276 are one row height outside the table on either side, and 0 stands for no
    // pitch.
    QTest::newRow("above the table") << 60 << qint64(0);
    QTest::newRow("below the table") << 276 << qint64(0);
}

void TstNoteCodes::staffRows()
{
    QFETCH(int, top);
    QFETCH(qint64, pitch);
    QCOMPARE(StaffRowPitch(top), pitch);
}

void TstNoteCodes::staffRowsCoverPlacement()
{
    // 35 placement rows of the one staff table, all natural pitches, falling one scale
    // step per row; entry reaches nine rows further, down to G0.
    QCOMPARE(PlacementRowCount, 35);
    // The two lookups must agree on a field, whether it is given by top or by row: row 1 is top 66
    // and row 35 is top 270.
    for (qint64 row = 1; row <= PlacementRowCount; ++row)
        QCOMPARE(StaffRowPitch(int(60 + 6 * row)), StaffRowPitchOfRow(row));
    // Lookup by row reaches further than lookup by top: row 36 still has a pitch, though its top,
    // 276, gives 0. The last row is 35 + 9 = 44.
    QCOMPARE(StaffRowPitchOfRow(StaffRowCount), qint64(19));
    QCOMPARE(StaffRowPitchOfRow(StaffRowCount + 1), qint64(0));
    QCOMPARE(StaffRowPitchOfRow(0), qint64(0));
    // The loop stops one short of the last row because it reads row + 1. Neighbouring naturals lie
    // one or two semitones apart, as 65 to 64 and 62 to 60 do, so a repeated row (0) or a skipped
    // one (3 or more) fails.
    for (qint64 row = 1; row < StaffRowCount; ++row) {
        const qint64 step = StaffRowPitchOfRow(row) - StaffRowPitchOfRow(row + 1);
        QVERIFY2(step == 1 || step == 2, qPrintable(QString::number(row)));
    }
    // The row below is read too, so LowestTop has to lie above the last field. From top 270 the
    // next lookup would give 0, a difference of 35.
    for (int top = HighestTop; top <= LowestTop; top += RowHeight) {
        const qint64 p = StaffRowPitch(top);
        QVERIFY(!PitchName(p, 0).contains('#'));
        const qint64 below = StaffRowPitch(top + RowHeight);
        QVERIFY2(p - below == 1 || p - below == 2, qPrintable(QString::number(top)));
    }
}

void TstNoteCodes::codeTables()
{
    QCOMPARE(DurCodeCaptions(), (QStringList{"0:全音符", "1:2音符", "2:点4音符", "3:4音符", "4:点8音符",
                                             "5:8音符", "6:点16音符", "7:16音符"}));
    QCOMPARE(VelCodeCaptions(), (QStringList{"0:休符", "1:pp", "2:p", "3:mp", "4:m", "5:mf", "6:f", "7:ff"}));
    QCOMPARE(VelCodeNames(), (QStringList{"0", "pp", "p", "mp", "m", "mf", "f", "ff"}));
    // Each caption begins with the code it sets.
    for (int k = 0; k < 8; ++k) {
        // Two characters are enough for the digit and its colon because the codes stop at 7.
        QCOMPARE(DurCodeCaptions()[k].left(2), QString::number(k) + ':');
        QCOMPARE(VelCodeCaptions()[k].left(2), QString::number(k) + ':');
        QCOMPARE(DurCodeNumber(QString::number(k)), k);
    }
}

void TstNoteCodes::glyphNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("u");
    QTest::addColumn<QString>("r");
    // The character at position k belongs to code k. The suffixes skip 1, 5 and 7, so code and
    // suffix drift apart: code 2 gives n3, u3 and r3, and code 7 gives nB, uB and rB.
    const char* suffix = "0234689B";
    for (int k = 0; k < 8; ++k) {
        const QString s{QChar(suffix[k])};
        QTest::addRow("code %d", k) << QString::number(k) << "n" + s << "u" + s << "r" + s;
    }
    // "03" and " 3" would both read as 3 if converted to a number, so these rows hold the lookups
    // to the exact one-character text.
    for (const char* bad : {"", "8", "9", "A", "F", "03", " ", " 3"})
        QTest::addRow("not a code '%s'", bad) << QString::fromLatin1(bad) << "" << "" << "";
}

void TstNoteCodes::glyphNames()
{
    QFETCH(QString, code);
    QFETCH(QString, n);
    QFETCH(QString, u);
    QFETCH(QString, r);
    QCOMPARE(nNotePictureName(code), n);
    QCOMPARE(uNotePictureName(code), u);
    QCOMPARE(rNotePictureName(code), r);
}

void TstNoteCodes::changepreNBB_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("code");
    QTest::newRow("first note") << qint64(0) << "0";
    QTest::newRow("quarter note") << qint64(3) << "3";
    // The palette has sixteen places, eight notes and then eight rests, and both halves use the
    // same codes: 11 - 8 = 3, the quarter again.
    QTest::newRow("quarter rest") << qint64(11) << "3";
    QTest::newRow("sixteenth rest") << qint64(15) << "7";
    QTest::newRow("past the palette") << qint64(16) << "";
    QTest::newRow("before it") << qint64(-1) << "";
}

void TstNoteCodes::changepreNBB()
{
    QFETCH(qint64, index);
    QFETCH(QString, code);
    QCOMPARE(ChangepreNBB(index), code);
}

void TstNoteCodes::snapRoundsHalvesAlike_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("snapped");
    QTest::newRow("133 to column 128") << 133 << 16 << 128;
    QTest::newRow("137 to column 144") << 137 << 16 << 144;
    // 136 / 16 is exactly 8.5 and must go up to 9 * 16 = 144. Rounding halves to even would give
    // 128 here, and 96 instead of 102 for 99 with step 6.
    QTest::newRow("half column up") << 136 << 16 << 144;
    QTest::newRow("100 to row 102") << 100 << 6 << 102;
    QTest::newRow("half row up") << 99 << 6 << 102;
    // -8 / 16 is -0.5 and must become -1, hence -16. Adding a half and taking the floor would give
    // 0.
    QTest::newRow("negative half away from zero") << -8 << 16 << -16;
}

void TstNoteCodes::snapRoundsHalvesAlike()
{
    QFETCH(int, value);
    QFETCH(int, step);
    QFETCH(int, snapped);
    QCOMPARE(Snap(value, step), snapped);
}

void TstNoteCodes::textToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "93" << qint64(93);
    QTest::newRow("negative") << "-12" << qint64(-12);
    // The fraction is cut off, not rounded: 3.9 stays 3.
    QTest::newRow("fraction truncates") << "3.9" << qint64(3);
    QTest::newRow("trailing text") << "35abc" << qint64(35);
    // Text without a number gives 0, so a caller cannot tell it from a real "0" by the result.
    QTest::newRow("no number") << "abc" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
}

void TstNoteCodes::textToInt()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(TextToInt(text), value);
}

// The tests run without an application object, so code called from here must not depend on one or
// on an event loop.
QTEST_APPLESS_MAIN(TstNoteCodes)
#include "tst_notecodes.moc"
