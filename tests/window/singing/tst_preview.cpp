// Voice choice, the speaker buttons, the volume slider, the AIFF save and the key
// filter of the score page's phoneme area, checked against recorded script calls.

#include "singingfixture.h"
#include "singing/scriptrunners.h"
#include "window/mainmenubar.h"

#include <QClipboard>
#include <QtTest>

namespace {

// Drives the speech controls of the score page by firing their events, then compares what reached
// the script and speech recorders with a table of expected calls. One window and two recorders
// serve the whole run: initTestCase() installs the recorders and looks up the controls, and init()
// puts voice, mode text, reset timer and icons back before each test. Presses run their handlers
// at once, so results are read straight after them; the exception is the delayed icon reset, which
// is awaited in the event loop. The helpers here turn a script name into a full path and compare
// parameter lists strictly.
QString resourcesFile(const char* name)
{
    // cleanPath folds the "..", so /x/bin/../Resources/a.scpt becomes /x/Resources/a.scpt. The
    // recorded paths are compared as plain strings, so both sides need this folded form.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/")
                           + QString::fromLatin1(name));
}

// Values and their exact types: a number passed as text is a fault.
void compareParams(const QVariantList& got, const QVariantList& want)
{
    // The sizes are compared first because the loop indexes `got` by the length of `want`. A
    // failed QCOMPARE returns from this helper and marks the test failed, but the calling test
    // function carries on.
    QCOMPARE(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        // QVariant treats an int 100 and a qint64 100 as equal, so comparing values alone would
        // miss a changed number type. The types are therefore compared on their own first.
        QCOMPARE(got[i].metaType(), want[i].metaType());
        QCOMPARE(got[i], want[i]);
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named X_data fills the
// table for X, and init() runs again before each row, so rows do not see each other's recorded
// calls.
class TestPreview : public QObject {
    Q_OBJECT

private:
    MW* m = nullptr;
    RecordingSpeech speech;
    RecordingScripts scriptsRec;
    // Indexed by SpeakCV member: 0 speaks the word field, 1 the score lyric, 2 the kana lyric and
    // 3 the phoneme lyric.
    Canvas* speakers[4] = {};
    TextField* wordText = nullptr;
    TextArea* efc = nullptr;
    TextArea* textEF = nullptr;
    TextArea* phoneEF = nullptr;
    TextArea* title = nullptr;
    // A press on a speaker button sets this timer to fire once, and its action gives the four
    // speaker buttons their normal picture again.
    Timer* ti1 = nullptr;
    Slider* volume = nullptr;
    Canvas* volumeIcon = nullptr;
    PopupMenu* voices = nullptr;
    BevelButton* bbf = nullptr;

private slots:
    void initTestCase()
    {
        // The recorders go in before the window is fetched, so speech or a script started while it
        // comes up would be recorded instead of run.
        setSpeechPort(&speech);
        setScriptPort(&scriptsRec);
        m = MW::instance();
        QVERIFY(m);
        for (qint64 k = 0; k < 4; ++k)
            QVERIFY(speakers[k] = need<Canvas>(m, "SpeakCV", k));
        wordText = need<TextField>(m, "WordText");
        efc = need<TextArea>(m, "EFC");
        textEF = need<TextArea>(m, "TextEF");
        phoneEF = need<TextArea>(m, "PhoneEF");
        title = need<TextArea>(m, "EF", 0);
        ti1 = need<Timer>(m, "Ti1");
        volume = need<Slider>(m, "VolumeSL");
        volumeIcon = need<Canvas>(m, "SpeakerCV");
        voices = need<PopupMenu>(m, "VoicePM");
        bbf = need<BevelButton>(m, "BBF");
        // When this fails, Qt Test skips the test functions, which is why they use these pointers
        // without checking them.
        QVERIFY(wordText && efc && textEF && phoneEF && title && ti1 && volume && volumeIcon && voices && bbf);
    }

    void init()
    {
        // This also runs the end callbacks still held by the recorder and lifts a refusal, so
        // nothing from the previous row is left waiting.
        speech.clear();
        scriptsRec.calls.clear();
        m->voiceName = QStringLiteral("Agnes");
        m->headString = QStringLiteral("[[inpt PHON]]");
        // A reset still due from an earlier press would otherwise fire in the middle of this row
        // and undo an icon under test.
        ti1->setMode(Timer::ModeOff);
        for (Canvas* s : speakers)
            s->setBackdrop(QStringLiteral("Speaker2"));
    }

    void cleanupTestCase()
    {
        // The ports were given the addresses of members of this test object, so they are detached
        // before the object goes away.
        setSpeechPort(nullptr);
        setScriptPort(nullptr);
    }

    void voiceByRow_data()
    {
        // Rows count from 0. The names after row 8 would all be off by one if a voice were missing
        // or doubled there, which is what "after it" and "last" would show.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("voice");
        QTest::newRow("first") << 0 << "Agnes";
        QTest::newRow("name with a blank") << 2 << "Bad News";
        QTest::newRow("printed 07 twice") << 8 << "Junior";
        QTest::newRow("after it") << 9 << "Kathy";
        QTest::newRow("Pipe Organ") << 10 << "Pipe Organ";
        QTest::newRow("Japanese female") << 16 << "Kyoko";
        QTest::newRow("last") << 17 << "Otoya";
    }

    void voiceByRow()
    {
        QFETCH(int, row);
        QFETCH(QString, voice);
        // Moves to a different row first, so that choosing `row` is a real change of selection;
        // row 5 itself would start from 6. The name is cleared after this detour, so it can come
        // from the second choice alone.
        voices->setListIndex(row == 5 ? 6 : 5);
        m->voiceName.clear();
        voices->setListIndex(row);
        QCOMPARE(m->voiceName, voice);

        // Open always chooses the first voice and leaves the popup alone.
        fx::press(voices, Event::Open);
        QCOMPARE(m->voiceName, QStringLiteral("Agnes"));
        QCOMPARE(voices->listIndex(), row);
    }

    void speakerPress_data()
    {
        // Member 0 runs Speach.scpt with six parameters, members 1 and 3 run Say2.scpt with text
        // and voice, and member 2 uses the speech port instead of a script. The spoken text is the
        // mode prefix followed by the field's text with nothing trimmed, so an empty field still
        // sends the bare prefix.
        QTest::addColumn<int>("member");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QString>("script");     // empty: the background `say`
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("icon");
        const QString phon = QStringLiteral("[[inpt PHON]]"), text = QStringLiteral("[[inpt TEXT]]");
        QTest::newRow("word field") << 0 << phon << "Agnes" << "lAA" << "Speach.scpt" << "[[inpt PHON]]lAA"
            << QVariantList{QStringLiteral("[[inpt PHON]]lAA"), qint64(69), 0.5, QStringLiteral("Agnes"), qint64(160), qint64(0)}
            << "Speaker2B";
        QTest::newRow("word field, text mode, other voice") << 0 << text << "Zarvox" << "hello" << "Speach.scpt" << "[[inpt TEXT]]hello"
            << QVariantList{QStringLiteral("[[inpt TEXT]]hello"), qint64(69), 0.5, QStringLiteral("Zarvox"), qint64(160), qint64(0)}
            << "Speaker2B";
        // The commas, the line break and the embedded silence command have to arrive in the script
        // exactly as they stand in the field.
        QTest::newRow("score lyric") << 1 << phon << "Bad News" << "lAA,kAA,\n[[slnc 200]]sAA," << "Say2.scpt"
            << "[[inpt PHON]]lAA,kAA,\n[[slnc 200]]sAA,"
            << QVariantList{QStringLiteral("[[inpt PHON]]lAA,kAA,\n[[slnc 200]]sAA,"), QStringLiteral("Bad News")}
            << "Speaker2B";
        // The kana button ignores both settings: with the phoneme prefix and "Agnes" chosen, it
        // still speaks with the text prefix and the voice "Kyoko".
        QTest::newRow("kana lyric, phoneme mode") << 2 << phon << "Agnes" << "さくら、" << "" << "[[inpt TEXT]]さくら、"
            << QVariantList{} << "Speaker2";
        QTest::newRow("kana lyric, text mode") << 2 << text << "Fred" << "" << "" << "[[inpt TEXT]]"
            << QVariantList{} << "Speaker2";
        // Members 2 and 3 expect the normal picture after a press, because their press does not
        // light the icon; members 0 and 1 do light it.
        QTest::newRow("phoneme lyric, empty") << 3 << phon << "Agnes" << "" << "Say2.scpt" << "[[inpt PHON]]"
            << QVariantList{QStringLiteral("[[inpt PHON]]"), QStringLiteral("Agnes")} << "Speaker2";
        QTest::newRow("phoneme lyric, text mode") << 3 << text << "Vicki" << "kAA," << "Say2.scpt" << "[[inpt TEXT]]kAA,"
            << QVariantList{QStringLiteral("[[inpt TEXT]]kAA,"), QStringLiteral("Vicki")} << "Speaker2";
    }

    void speakerPress()
    {
        QFETCH(int, member);
        QFETCH(QString, head);
        QFETCH(QString, voice);
        QFETCH(QString, fieldText);
        QFETCH(QString, script);
        QFETCH(QString, spoken);
        QFETCH(QVariantList, params);
        QFETCH(QString, icon);
        m->headString = head;
        m->voiceName = voice;
        // Fills just the field that this member reads. The other fields keep what earlier rows
        // left in them, so reading the wrong one would normally show up in the spoken text.
        switch (member) {
        case 0: wordText->setText(fieldText); break;
        case 1: efc->setText(fieldText); break;
        case 2: textEF->setText(fieldText); break;
        case 3: phoneEF->setText(fieldText); break;
        }

        // The press is reported as not handled, although it has done its work.
        QVERIFY(!fx::press(speakers[member], Event::MouseDown));
        QCOMPARE(m->speaktext, spoken);
        // An empty script name in the row selects the speech port. Each branch also checks that
        // the other recorder stayed empty, so a button that used both ways would fail.
        if (script.isEmpty()) {
            QVERIFY(scriptsRec.calls.isEmpty());
            QCOMPARE(speech.calls.size(), 1);
            QVERIFY(speech.calls[0].background);
            QCOMPARE(speech.calls[0].voice, QStringLiteral("Kyoko"));
            QCOMPARE(speech.calls[0].text, spoken);
        } else {
            QVERIFY(speech.calls.isEmpty());
            QCOMPARE(scriptsRec.calls.size(), 1);
            QCOMPARE(scriptsRec.calls[0].file, resourcesFile(script.toLatin1().constData()));
            compareParams(scriptsRec.calls[0].params, params);
        }
        QCOMPARE(speakers[member]->backdropName(), icon);
        // The handler has just armed the reset, and no event loop has run since, so the mode still
        // reads single here.
        QCOMPARE(ti1->mode(), int(Timer::ModeSingle));

        // Releasing the button changes nothing.
        fx::press(speakers[member], Event::MouseUp);
        QCOMPARE(speakers[member]->backdropName(), icon);
        // The two recorders are added up because the row decides which of them holds the one call.
        QCOMPARE(scriptsRec.calls.size() + speech.calls.size(), 1);
    }

    void speakerIconsLightAndReset()
    {
        fx::press(speakers[3], Event::MouseEnter);
        QCOMPARE(speakers[3]->backdropName(), QStringLiteral("Speaker2B"));
        fx::press(speakers[3], Event::MouseExit);
        QCOMPARE(speakers[3]->backdropName(), QStringLiteral("Speaker2"));

        // A press on one button resets all four shortly after, not the volume icon.
        volumeIcon->setBackdrop(QStringLiteral("Speaker3"));
        // Two buttons are lit by pointer entry and a third by a press, so the reset has to cover
        // buttons that were not pressed themselves.
        fx::press(speakers[2], Event::MouseEnter);
        fx::press(speakers[0], Event::MouseEnter);
        fx::press(speakers[1], Event::MouseDown);
        QCOMPARE(speakers[1]->backdropName(), QStringLiteral("Speaker2B"));
        // Runs the event loop until the single shot has fired; the icons are read after that.
        QTRY_COMPARE(ti1->mode(), int(Timer::ModeOff));
        for (Canvas* s : speakers)
            QCOMPARE(s->backdropName(), QStringLiteral("Speaker2"));
        QCOMPARE(volumeIcon->backdropName(), QStringLiteral("Speaker3"));

        // Under the pointer, a second press on member 3 leaves it normal.
        fx::press(speakers[3], Event::MouseEnter);
        fx::press(speakers[3], Event::MouseDown);
        QCOMPARE(speakers[3]->backdropName(), QStringLiteral("Speaker2B"));
        // Fires the reset by hand instead of waiting. Member 3 is now normal although the pointer
        // has not left it, and the next press must not light it again.
        fx::press(ti1, Event::Action);
        fx::press(speakers[3], Event::MouseDown);
        QCOMPARE(speakers[3]->backdropName(), QStringLiteral("Speaker2"));
    }

    void volumeOpenSendsFullVolume()
    {
        volumeIcon->setBackdrop(QStringLiteral("Speaker2"));
        fx::press(volume, Event::Open);
        // Opening sends 100 and then shows 50 on the slider. One recorded call means that placing
        // the slider at 50 sent no second volume.
        QCOMPARE(scriptsRec.calls.size(), 1);
        QCOMPARE(scriptsRec.calls[0].file, resourcesFile("SetVolume.scpt"));
        compareParams(scriptsRec.calls[0].params, QVariantList{qint64(100)});
        QCOMPARE(volume->value(), 50);
        QCOMPARE(volumeIcon->backdropName(), QStringLiteral("Speaker2"));

        // One line step right of 50 sends 60, a drop from 100.
        volume->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // The line step is 10, so 50 becomes 60. This is a real change of the slider and adds one
        // call to the one made on opening.
        QCOMPARE(scriptsRec.calls.size(), 2);
        compareParams(scriptsRec.calls[1].params, QVariantList{qint64(60)});
        volume->setValue(50);
        compareParams(scriptsRec.calls.last().params, QVariantList{qint64(50)});
        QCOMPARE(volumeIcon->backdropName(), QStringLiteral("Speaker2"));
    }

    void volumeIconByRange_data()
    {
        // The rows sit on both sides of each limit, 19/20, 39/40 and 69/70, with the two ends of
        // the slider, 0 and 100.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0") << 0 << "Speaker0";
        QTest::newRow("19") << 19 << "Speaker0";
        QTest::newRow("20") << 20 << "Speaker1";
        QTest::newRow("39") << 39 << "Speaker1";
        QTest::newRow("40") << 40 << "Speaker2";
        QTest::newRow("69") << 69 << "Speaker2";
        QTest::newRow("70") << 70 << "Speaker3";
        QTest::newRow("100") << 100 << "Speaker3";
    }

    void volumeIconByRange()
    {
        QFETCH(int, level);
        QFETCH(QString, icon);
        // A slider reports a change only when its value differs, so it is first moved off the
        // level under test. Whether this move itself sent a call depends on the previous row, and
        // the clear below removes it either way.
        volume->setValue(level == 50 ? 51 : 50);
        scriptsRec.calls.clear();
        volume->setValue(level);
        QCOMPARE(scriptsRec.calls.size(), 1);
        compareParams(scriptsRec.calls[0].params, QVariantList{qint64(level)});
        QCOMPARE(volumeIcon->backdropName(), icon);
    }

    void saveAsAiff_data()
    {
        // The suffix is appended to the title without looking at it: "x.aiff" gives "x.aiff.aiff"
        // and an empty title gives ".aiff". Empty phonemes do not prevent the save.
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("phonemes");
        QTest::addColumn<QString>("songTitle");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("file");
        QTest::newRow("initial title") << "[[inpt PHON]]" << "lAA,kAA," << "名称未決定"
                                       << "[[inpt PHON]]lAA,kAA," << "名称未決定.aiff";
        QTest::newRow("empty title") << "[[inpt PHON]]" << "lAA," << "" << "[[inpt PHON]]lAA," << ".aiff";
        QTest::newRow("empty phonemes") << "[[inpt PHON]]" << "" << "song" << "[[inpt PHON]]" << "song.aiff";
        QTest::newRow("text mode") << "[[inpt TEXT]]" << "lAA," << "song" << "[[inpt TEXT]]lAA," << "song.aiff";
        QTest::newRow("title ending in .aiff") << "[[inpt PHON]]" << "a" << "x.aiff" << "[[inpt PHON]]a" << "x.aiff.aiff";
    }

    void saveAsAiff()
    {
        QFETCH(QString, head);
        QFETCH(QString, phonemes);
        QFETCH(QString, songTitle);
        QFETCH(QString, spoken);
        QFETCH(QString, file);
        m->headString = head;
        m->voiceName = QStringLiteral("Good News");
        phoneEF->setText(phonemes);
        title->setText(songTitle);
        // Clicks through the button's own click path instead of firing an event at the control.
        // The checks below cover both what the window keeps and what the script receives.
        bbf->click();
        QCOMPARE(m->speaktext, spoken);
        QCOMPARE(m->fileName, file);
        QCOMPARE(scriptsRec.calls.size(), 1);
        QCOMPARE(scriptsRec.calls[0].file, resourcesFile("SaveAiff.scpt"));
        compareParams(scriptsRec.calls[0].params, QVariantList{spoken, QStringLiteral("Good News"), file});
    }

    void phonemeAreaKeys_data()
    {
        // `dropped` is true when the filter swallows the key. Case matters: "C" passes while "c"
        // is dropped, though "M" and "m" both pass.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("dropped");
        for (const char* k : {"C", "A", "M", "m", "u", "7", "#", "+", "-", "(", ")", " "})
            QTest::newRow(k) << QString::fromLatin1(k) << false;
        for (const char* k : {"c", "O", "l", "k", "y", "2", "8", "0", ",", "."})
            QTest::newRow(k) << QString::fromLatin1(k) << true;
        // Backspace and the left and right arrows arrive as control characters 8, 28 and 29 and
        // must pass, or the text could not be corrected. Enter, return, the up and down arrows and
        // forward delete are dropped.
        QTest::newRow("backspace") << QString(QChar(8)) << false;
        QTest::newRow("left") << QString(QChar(28)) << false;
        QTest::newRow("right") << QString(QChar(29)) << false;
        QTest::newRow("enter") << QString(QChar(3)) << true;
        QTest::newRow("return") << QString(QChar(13)) << true;
        QTest::newRow("up") << QString(QChar(30)) << true;
        QTest::newRow("down") << QString(QChar(31)) << true;
        QTest::newRow("forward delete") << QString(QChar(127)) << true;
        QTest::newRow("kana") << QStringLiteral("あ") << true;
    }

    void phonemeAreaKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, dropped);
        // Calls the filter directly with one character, so neither focus nor the text already in
        // the area plays a part.
        QCOMPARE(m->EFC_KeyDown(*efc, key), dropped);
    }

    void phonemeAreaTyping()
    {
        efc->setText(QStringLiteral("lAA,kAA,")); // text set by the program is not filtered
        QCOMPARE(efc->text(), QStringLiteral("lAA,kAA,"));
        efc->moveCursor(QTextCursor::End);
        // Of these six keys "c", "," and "." are dropped, which leaves "C7 " after the set text.
        // The commas already there stay, since they were not typed.
        QTest::keyClicks(efc, QStringLiteral("Cc,.7 "));
        QTest::keyClick(efc, Qt::Key_Return);
        QCOMPARE(efc->text(), QStringLiteral("lAA,kAA,C7 "));
        // From "C7 " the first backspace removes the blank, Left moves between "C" and "7", and
        // the second backspace removes the "C", leaving "7".
        QTest::keyClick(efc, Qt::Key_Backspace);
        QTest::keyClick(efc, Qt::Key_Left);
        QTest::keyClick(efc, Qt::Key_Backspace);
        QCOMPARE(efc->text(), QStringLiteral("lAA,kAA,7"));
    }

    void editShortcutsInFilteredAreas_data()
    {
        QTest::addColumn<bool>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        // From "lAA,kAA," with the cursor at its end and "CAA," on the clipboard.
        for (bool field : {false, true}) {
            const char* area = field ? "filtering field: " : "EFC: ";
            // Starts a row with the area's name as prefix, which keeps the row names distinct
            // between the two rounds, and fills the first column. In `keys` each letter stands for
            // one Ctrl chord, pressed in turn.
            auto row = [&](const char* name) -> QTestData& { return QTest::newRow((QByteArray(area) + name).constData()) << field; };
            row("select all, copy") << "AC" << "lAA,kAA," << "lAA,kAA,";
            row("select all, cut") << "AX" << "" << "lAA,kAA,";
            row("paste") << "V" << "lAA,kAA,CAA," << "CAA,";
            row("paste, undo") << "VZ" << "lAA,kAA," << "CAA,";
        }
    }

    // Ctrl+key is a command: it reaches the Edit menu's item, however the area's key
    // filter treats the control character it carries.
    void editShortcutsInFilteredAreas()
    {
        QFETCH(bool, field);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QWidget* target = efc;
        if (field) {
            // A text field whose filter drops every key stands for any filtered area.
            wordText->setHandler(Event::KeyDown, [](Control&, EventArgs&) { return true; });
            target = wordText;
        }
        // A widget on a hidden tab page cannot take the focus, so the tab is switched before the
        // focus is set.
        if (TabPanel* tp = m->MainTP())
            tp->setValue(1);
        m->activateWindow();
        // Key shortcuts are matched against the active window, so the chords below depend on this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(m));
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        auto textOf = [&] { return field ? wordText->text() : efc->text(); };
        if (field) {
            wordText->setText(QStringLiteral("lAA,kAA,"));
            wordText->end(false);
        } else {
            efc->setText(QStringLiteral("lAA,kAA,"));
            efc->moveCursor(QTextCursor::End);
        }
        // Set after the target's text, so each row starts from the same clipboard, including the
        // rows that follow a cut or a copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("CAA,"));
        static const QHash<QChar, QString> items{{'A', "EditSelectAll"}, {'C', "EditCopy"},
                                                 {'X', "EditCut"}, {'V', "EditPaste"}, {'Z', "EditUndo"}};
        for (QChar k : keys) {
            QAction* item = MainMenuBar::instance()->item(items.value(k));
            QVERIFY(item);
            QSignalSpy chosen(item, &QAction::triggered);
            // Qt's letter keys are consecutive: 'V' - 'A' is 21, and Key_A + 21 is Key_V.
            QTest::keyClick(target, Qt::Key(Qt::Key_A + (k.unicode() - 'A')), Qt::ControlModifier);
            // Exactly one trigger: none would mean that the filter took the chord, and two that it
            // was delivered twice.
            QCOMPARE(chosen.count(), 1);
        }
        QCOMPARE(textOf(), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        // Plain typing is still filtered.
        QTest::keyClick(target, Qt::Key_K);
        QCOMPARE(textOf(), text);
        // The field is shared by the tests of this class, so the filter that drops everything is
        // taken off again.
        wordText->setHandler(Event::KeyDown, {});
    }

    void scriptsAreFoundBesideTheProgram()
    {
        // Checks the path without running anything; the call below then shows that a run uses the
        // same path and goes through the recording port.
        QCOMPARE(scripts::scriptFile(QStringLiteral("macsay2.scpt")), resourcesFile("macsay2.scpt"));
        QVERIFY(scripts::macsay2({QStringLiteral("[[inpt PHON]]~AA"), QStringLiteral("Agnes"), QString()}));
        QCOMPARE(scriptsRec.calls.size(), 1);
        QCOMPARE(scriptsRec.calls[0].file, resourcesFile("macsay2.scpt"));
    }
};

// Creates the application object that widgets need before running the slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
