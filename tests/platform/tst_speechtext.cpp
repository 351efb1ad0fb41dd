// The text side of the voice engine: embedded commands and the phoneme codes.
#include "platform/phonemes.h"
#include "platform/speechtext.h"
#include "platform/voices.h"

#include <QSet>
#include <QTest>

using namespace platform;

// Qt Test runs each private slot as a test of its own, and a slot ending in `_data` supplies the
// rows for the slot named without that suffix. The column names and types set up there must match
// the QFETCH lines in the partner slot. The slots share no members, so a new one can go anywhere.
class TestSpeechText : public QObject {
    Q_OBJECT
private slots:
    void sungNoteBlock()
    {
        const auto segs = parseSpeechText(QStringLiteral("[[inpt PHON;pbas 60;volm 4;rate 180;pmod 10]]lAA"));
        // A failed QCOMPARE returns from the slot, so checking the size first keeps `segs[0]` from
        // being read out of an empty list.
        QCOMPARE(segs.size(), 1);
        const SpeechSettings& s = segs[0].settings;
        QVERIFY(s.phonemes);
        QCOMPARE(s.pbas, 60.0);
        QCOMPARE(s.volm, 1.0); // 4 clamps to full volume
        QCOMPARE(s.rate, 180.0);
        QCOMPARE(s.pmod, 10.0);
        QCOMPARE(segs[0].text, QStringLiteral("lAA"));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken"); // the segments' texts joined by "|"
        QTest::addColumn<double>("pbas");
        QTest::addColumn<double>("volm");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("phonemes");
        // With no command in the text, the expected settings are the defaults: pbas -1, volm 1,
        // rate 175, phonemes off. Later rows repeat these values wherever a command must have no
        // effect.
        QTest::newRow("plain text") << "hello" << "hello" << -1.0 << 1.0 << 175.0 << false;
        // Passes because no segment comes back and the settings checks are skipped. A segment with
        // empty text and pbas 60 would fail against the -1 here.
        QTest::newRow("block alone") << "[[inpt PHON;pbas 60]]" << "" << -1.0 << 1.0 << 175.0 << false;
        QTest::newRow("fraction pitch") << "[[pbas 60.5]]a" << "a" << 60.5 << 1.0 << 175.0 << false;
        QTest::newRow("volume zero") << "[[volm 0]]a" << "a" << -1.0 << 0.0 << 175.0 << false;
        QTest::newRow("negative volume") << "[[volm -3]]a" << "a" << -1.0 << 0.0 << 175.0 << false;
        // Unusable values leave the defaults standing. A rate of 0 or below is refused, unlike a
        // negative volume, which becomes 0.
        QTest::newRow("bad numbers kept out") << "[[pbas x1;volm ;rate 0;rate -5]]a" << "a" << -1.0 << 1.0 << 175.0
                                              << false;
        // The value must be refused whole; reading just its leading digits would give pbas 1.
        QTest::newRow("range template") << "[[pbas 1-127]]a" << "a" << -1.0 << 1.0 << 175.0 << false;
        QTest::newRow("unknown command") << "[[zzzz 5;rate 90]]a" << "a" << -1.0 << 1.0 << 90.0 << false;
        // Without a closing pair only the brackets vanish: "ab" and "pbas 60" join into one spoken
        // segment, and no pitch is set.
        QTest::newRow("unclosed block") << "ab[[pbas 60" << "abpbas 60" << -1.0 << 1.0 << 175.0 << false;
        QTest::newRow("empty block") << "[[]]a" << "a" << -1.0 << 1.0 << 175.0 << false;
        QTest::newRow("blanks around") << "[[ inpt  PHON ; pbas  62 ]]kAA" << "kAA" << 62.0 << 1.0 << 175.0 << true;
        // phonemes is still true after the second block, which shows that settings carry over from
        // one block to the next.
        QTest::newRow("two blocks") << "[[inpt PHON]]~[[pbas 60;volm 1.0;rate 80]]k" << "~|k" << 60.0 << 1.0 << 80.0
                                    << true;
        QTest::newRow("single brackets stay text") << "a]]b[c" << "a]]b[c" << -1.0 << 1.0 << 175.0 << false;
    }
    void commands()
    {
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        QFETCH(double, pbas);
        QFETCH(double, volm);
        QFETCH(double, rate);
        QFETCH(bool, phonemes);
        const auto segs = parseSpeechText(text);
        QStringList texts;
        for (const auto& s : segs)
            texts << s.text;
        QCOMPARE(texts.join(QLatin1Char('|')), spoken);
        if (!segs.isEmpty()) {
            // Only the last segment is compared, so a row with several segments checks the
            // settings in force at the end.
            const SpeechSettings& s = segs.last().settings;
            QCOMPARE(s.pbas, pbas);
            QCOMPARE(s.volm, volm);
            QCOMPARE(s.rate, rate);
            QCOMPARE(s.phonemes, phonemes);
        }
    }

    void settingsChangeInsideText()
    {
        // emph reaches only the segment right after its block and is 0 again in the third, while
        // pbas 64 lasts until another command changes it.
        const auto segs = parseSpeechText(QStringLiteral("[[inpt PHON;pbas 60]]lAA[[pbas 64;emph +]]lIY[[inpt TEXT]]go"));
        QCOMPARE(segs.size(), 3);
        QCOMPARE(segs[0].settings.pbas, 60.0);
        QCOMPARE(segs[1].settings.pbas, 64.0);
        QCOMPARE(segs[1].settings.emph, 1);
        QCOMPARE(segs[2].settings.emph, 0);
        QVERIFY(!segs[2].settings.phonemes);
        QCOMPARE(segs[2].settings.pbas, 64.0);
    }

    void phonemeCodes_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("espeak");
        QTest::newRow("ra") << "lAA" << "r`a";
        QTest::newRow("kya") << "kyAA" << "k_ja";
        QTest::newRow("shi") << "SIY" << "s\\i";
        QTest::newRow("chi") << "CIY" << "t_s\\i";
        // The vowel decides how t is read: tIY gives the same as CIY, tUH gives t_s, and the T of
        // TyIY further down stays a plain t.
        QTest::newRow("chi table") << "tIY" << "t_s\\i";
        QTest::newRow("tsu") << "tUH" << "t_su";
        // An n with no vowel after it becomes N\, written with a doubled backslash in the literal.
        QTest::newRow("n") << "UHn" << "uN\\";
        QTest::newRow("fu") << "hUW" << "p\\u";
        QTest::newRow("hi") << "hIY" << "Ci";
        QTest::newRow("fa") << "fAO" << "p\\o";
        QTest::newRow("ja") << "ZAA" << "d_z\\a";
        QTest::newRow("ji") << "zIY" << "d_z\\i";
        QTest::newRow("she") << "SAE" << "s\\e";
        QTest::newRow("ryo") << "ryAO" << "r`_jo";
        QTest::newRow("va") << "bwAA" << "va";
        QTest::newRow("wa small") << "wvAA" << "wa";
        QTest::newRow("ti") << "TyIY" << "ti";
        QTest::newRow("di") << "DyIY" << "di";
        QTest::newRow("yi") << "yIY" << "i";
        QTest::newRow("diphthong") << "AY" << "ai";
        // A comma becomes a separate "_" set off by blanks, with no blank left at the end.
        QTest::newRow("two syllables with comma") << "kAA,sAA," << "ka _ sa _";
        QTest::newRow("marks dropped") << "~1kAA=" << "ka";
        QTest::newRow("long mark") << "@@" << "_ _";
        QTest::newRow("lengthen") << "kAA>" << "ka:";
        QTest::newRow("no codes") << "#$*" << "";
        QTest::newRow("blank") << " " << "";
    }
    void phonemeCodes()
    {
        QFETCH(QString, codes);
        QFETCH(QString, espeak);
        QCOMPARE(toEspeakPhonemes(codes), espeak);
    }

    void tokensTakeTwoLetterVowelsFirst()
    {
        // Taking the longest match first gives IY and C; the single U in the last case still
        // stands as its own token.
        QCOMPARE(tokenizePhonemes(QStringLiteral("IYC")), (QStringList{"IY", "C"}));
        QCOMPARE(tokenizePhonemes(QStringLiteral("AEN")), (QStringList{"AE", "N"}));
        QCOMPARE(tokenizePhonemes(QStringLiteral("pwU")), (QStringList{"p", "w", "U"}));
    }

    void voiceTable()
    {
        const QStringList names = QStringLiteral("Agnes,Alex,Bad News,Boing,Bruce,Cellos,Fred,Good News,Junior,Kathy,"
                                                 "Pipe Organ,Princess,Ralph,Vicki,Victoria,Zarvox,Kyoko,Otoya")
                                      .split(QLatin1Char(','));
        // The qualifier is needed because this slot has the same name and would hide the free
        // function.
        const auto& t = platform::voiceTable();
        QCOMPARE(t.size(), names.size());
        QSet<QString> keys;
        for (int i = 0; i < t.size(); ++i) {
            QCOMPARE(t[i].name, names[i]);
            QCOMPARE(voiceFor(names[i]).name, names[i]);
            keys.insert(t[i].key);
        }
        // A set drops duplicates, so two voices sharing a key would make it smaller than the name
        // list.
        QCOMPARE(keys.size(), names.size());
        QCOMPARE(voiceFor(QStringLiteral("Kyoko")).language, QStringLiteral("ja"));
        QCOMPARE(voiceFor(QStringLiteral("Otoya")).language, QStringLiteral("ja"));
        QVERIFY(voiceFor(QStringLiteral("Agnes")).language.startsWith(QLatin1String("en")));
        // An unknown name and a null string both fall back to Agnes, the first entry in the table.
        QCOMPARE(voiceFor(QStringLiteral("Nobody")).name, QStringLiteral("Agnes"));
        QCOMPARE(voiceFor(QString()).name, QStringLiteral("Agnes"));
    }
};

QTEST_GUILESS_MAIN(TestSpeechText)
#include "tst_speechtext.moc"
