// The lyric page's handlers through the window: conversion into the phoneme area and
// the clipboard, the reading mode, the hand-off to the score page, the kana keys, the
// phoneme palette, the edit keys, the key lights, the input-source switch, the edit keys'
// target after a visit to the score page, and the keys typed into its phoneme area.

#include "lyricfixture.h"
#include "window/lyrics/lyricedit.h"
#include "window/score/scoreedit.h"
#include "platform/services.h"
#include "singing/speechport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

namespace {

// Takes the place of the script runner and only notes what would have run, so speech can be
// checked without sound. Keeping the bare file name frees the tests from where the scripts are
// installed.
struct RecordingScriptNames : ScriptPort {
    struct Call {
        QString script; // file name only
        QVariantList params;
    };
    QList<Call> calls;
    void run(const QString& scriptFile, const QVariantList& params) override
    {
        calls.append({QFileInfo(scriptFile).fileName(), params});
    }
};

// The one message a failed conversion shows; conversion() compares it whole.
const QString Unknown = QStringLiteral("解釈できない文字があります。");

// Types text of any script into a widget, one key press and release per character.
void typeText(QWidget* w, const QString& text)
{
    // Kana have no Qt key code, so the character travels in the event's text. A character outside
    // the basic plane would be sent as its two halves.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// One window serves the whole run. initTestCase looks its controls up once, and init brings the
// shared state back to a known start before each test and each data row. Most tests fire a
// control's handler directly; those about keys, focus and clicks send real events, since what the
// widgets do with them is the point.
class TestLyricHandlers : public QObject {
    Q_OBJECT

private:
    MW* m = nullptr;
    TextArea* kana = nullptr;
    TextArea* phone = nullptr;
    TextArea* efc = nullptr;
    BevelButton* bbc = nullptr;
    BevelButton* make = nullptr;
    // 0 reads the lyric as phonemes, 1 as plain text; only 0 converts.
    RadioButton* mode[2] = {};
    // 0 deletes the character before the caret, 1 puts in a line break, 2 ("全削除") empties the
    // area. They work on the area m->selectTF names.
    BevelButton* edit[3] = {};
    // Both recorders are registered globally by pointer, so they must stay alive until
    // cleanupTestCase takes them out again.
    RecordingScriptNames scripts;
    RecordingInputSource input;
    QStringList messages;

    // The text goes in first because the caret and selection are positions in it. A negative
    // selStart puts the caret at the end.
    void setArea(TextArea* a, const QString& text, int selStart = -1, int selLength = 0)
    {
        a->setText(text);
        a->setSelStart(selStart < 0 ? int(text.size()) : selStart);
        a->setSelLength(selLength);
    }

private slots:
    void initTestCase()
    {
        // The recorders and the message hook go in before the window is created, so that no
        // handler reaches a real script, input source or dialog.
        setScriptPort(&scripts);
        platform::setInputSource(&input);
        score::hooks().message = [this](QWidget*, const QString& text) { messages << text; };
        m = MW::instance();
        QVERIFY(m);
        // The assignment inside QVERIFY is meant: it stores the control and stops here if it is
        // null.
        QVERIFY(kana = lyricfx::textEF(m));
        QVERIFY(phone = lyricfx::phoneEF(m));
        QVERIFY(efc = lyricfx::efc(m));
        QVERIFY(bbc = lyricfx::key(m, "BBC"));
        QVERIFY(make = lyricfx::key(m, "MakeMusicPB"));
        for (qint64 k = 0; k < 2; ++k)
            QVERIFY(mode[k] = lyricfx::readingMode(m, k));
        for (qint64 k = 0; k < 3; ++k)
            QVERIFY(edit[k] = lyricfx::key(m, "BBB", k));
        // Proves the handlers are attached before any test relies on them, and names the control
        // that lacks one. The casts give the list a single element type. Text areas answer to
        // KeyDown, the others to Action.
        for (Control* c : {static_cast<Control*>(kana), static_cast<Control*>(phone),
                           static_cast<Control*>(bbc), static_cast<Control*>(make),
                           static_cast<Control*>(mode[0]), static_cast<Control*>(edit[0])})
            QVERIFY2(c->hasHandler(c->kind() == Kind::TextArea ? Event::KeyDown : Event::Action),
                     qPrintable(c->label()));
        for (RadioButton* r : mode)
            lyricfx::fire(r, Event::Open);
    }

    void cleanupTestCase()
    {
        // The global pointers lead into this object, so they are cleared before it goes away.
        setScriptPort(nullptr);
        platform::setInputSource(nullptr);
    }

    void init()
    {
        scripts.calls.clear();
        input.calls.clear();
        messages.clear();
        // The held keys are kept in a singleton, so a test that stopped between a press and its
        // release would otherwise leave Clear down for the next one.
        lyricedit::KeyboardState::instance().reset();
        // Also restores phoneme reading after textModeConvertsNothing, should that test fail
        // before it switches back.
        mode[0]->setValue(true);
        lyricfx::fire(mode[0], Event::Action);
        // 0 stands for the kana lyric and 1 for the phoneme lyric.
        m->selectTF = 0;
        for (BevelButton* b : edit)
            b->setValue(false);
    }

    // ---- conversion ---------------------------------------------------------------

    void conversion_data()
    {
        QTest::addColumn<QString>("lyric");
        QTest::addColumn<QString>("phonemes");
        QTest::addColumn<bool>("message");
        QTest::newRow("greeting") << QStringLiteral("こ,ん,に,ち,は,") << QStringLiteral("kOW,UHn,nIY,tIY,hAA,") << false;
        // Digits up to one comma are read together and give a single field, not one for each
        // digit.
        QTest::newRow("digits") << QStringLiteral("１２３,") << QStringLiteral("IYCnIYsAAn,") << false;
        // Conversion stops at the syllable it can't read: what came before is kept, and き after it
        // is dropped though it could be read.
        QTest::newRow("unknown kana in the middle") << QStringLiteral("か,ゐ,き,") << QStringLiteral("kAA,") << true;
        // With nothing converted before the failure the result is empty, and it still replaces the
        // old phonemes.
        QTest::newRow("first syllable fails") << QStringLiteral("きゃぁ,") << QString() << true;
        QTest::newRow("empty lyric") << QString() << QString() << false;
    }

    void conversion()
    {
        QFETCH(QString, lyric);
        QFETCH(QString, phonemes);
        QFETCH(bool, message);
        setArea(kana, lyric);
        // Gives the rows with an empty result something to replace, so that a handler that did
        // nothing would be caught.
        setArea(phone, QStringLiteral("old"));
        lyricfx::fire(bbc, Event::Action);
        QCOMPARE(phone->text(), phonemes);
        // The clipboard gets the same text as the area, the empty and the cut-short results
        // included.
        QCOMPARE(QGuiApplication::clipboard()->text(), phonemes);
        QCOMPARE(messages, message ? QStringList{Unknown} : QStringList());
        QCOMPARE(kana->text(), lyric);
        // Replacing the phoneme lyric is one edit that Undo takes back.
        phone->undo();
        QCOMPARE(phone->text(), QStringLiteral("old"));
    }

    void returnTypedIntoTheLyricConvertsAsABlank()
    {
        setArea(kana, QString());
        // Typed as real keys, so that Return passes through the area's own key handler and is
        // shown to leave a line break in the text.
        typeText(kana, QStringLiteral("か,"));
        QTest::keyClick(kana, Qt::Key_Return);
        typeText(kana, QStringLiteral("き,"));
        QCOMPARE(kana->text(), QStringLiteral("か,\nき,"));
        lyricfx::fire(bbc, Event::Action);
        // The line break between the two fields turns into one blank, and no message is shown for
        // it.
        QCOMPARE(phone->text(), QStringLiteral("kAA, kIY,"));
        QVERIFY(messages.isEmpty());
    }

    void textModeConvertsNothing()
    {
        // The clipboard is filled beforehand because an untouched one could not be told from one
        // that was overwritten.
        QGuiApplication::clipboard()->setText(QStringLiteral("board"));
        setArea(kana, QStringLiteral("か,"));
        setArea(phone, QStringLiteral("kept"));
        mode[1]->setValue(true);
        lyricfx::fire(mode[1], Event::Action);
        QCOMPARE(m->headString, QStringLiteral("[[inpt TEXT]]"));
        lyricfx::fire(bbc, Event::Action);
        QCOMPARE(phone->text(), QStringLiteral("kept"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("board"));
        // Switching back and converting the same lyric shows that the mode held the button back,
        // not something in the text.
        mode[0]->setValue(true);
        lyricfx::fire(mode[0], Event::Action);
        QCOMPARE(m->headString, QStringLiteral("[[inpt PHON]]"));
        lyricfx::fire(bbc, Event::Action);
        QCOMPARE(phone->text(), QStringLiteral("kAA,"));
    }

    // ---- hand-off and score -------------------------------------------------------

    void pageChangeHandsThePhonemesToTheScorePage()
    {
        TabPanel* tp = m->MainTP();
        QVERIFY(tp);
        setArea(phone, QStringLiteral("kAA,kIY,"));
        setArea(efc, QStringLiteral("typed"));
        // Goes to whichever of the two pages is not showing, so there is a real page change
        // whatever page an earlier test left.
        tp->setValue(tp->value() == 0 ? 1 : 0);
        QCOMPARE(efc->text(), QStringLiteral("kAA,kIY,"));
        // The hand-off replaces the score page's text as one edit, so a single undo brings back
        // what was typed there.
        efc->undo();
        QCOMPARE(efc->text(), QStringLiteral("typed"));
        // An empty phoneme lyric is handed over too and clears the score page's area. Firing
        // Change directly does this without turning the page.
        setArea(phone, QString());
        lyricfx::fire(tp, Event::Change);
        QCOMPARE(efc->text(), QString());
    }

    void scoreFromThePhonemeLyric_data()
    {
        QTest::addColumn<QString>("phonemes");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("two syllables") << QStringLiteral("kAA,kIY,") << QStringList{QStringLiteral("kAA"), QStringLiteral("kIY")};
        // A field counts only once its comma is there, so lOW gets no note.
        QTest::newRow("field after the last comma") << QStringLiteral("kAA,lOW") << QStringList{QStringLiteral("kAA")};
        QTest::newRow("empty") << QString() << QStringList();
    }

    void scoreFromThePhonemeLyric()
    {
        QFETCH(QString, phonemes);
        QFETCH(QStringList, words);
        setArea(phone, phonemes);
        // The phonemes must be handed to the score page before the key is pressed, as turning the
        // page would do.
        lyricfx::fire(m->MainTP(), Event::Change);
        lyricfx::fire(make, Event::Action);
        QStringList got;
        // Notes are numbered from 1 and the first missing one ends the loop. They stand 72 apart:
        // the first at 152, the second at 224.
        for (qint64 i = 1; NoteCV* c = m->ICV(i); ++i) {
            got << c->words;
            QCOMPARE(c->Left(), int(72 * i + 80));
        }
        QCOMPARE(got, words);
    }

    // ---- kana keys ----------------------------------------------------------------

    void kanaKeys_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("spoken"); // empty: silent
        // Each row is named after its key, as in "KBB(5)", so a failure says which key is wrong.
        // Kana need fromUtf8; the family names are plain Latin.
        auto row = [](const char* f, qint64 i, const char* w, const char* s) {
            QTest::addRow("%s(%lld)", f, i) << QString::fromLatin1(f) << i << QString::fromUtf8(w) << QString::fromUtf8(s);
        };
        row("KBB", 5, "か,", "");
        row("KBB", 46, "ゐ,", "");
        row("YBB", 15, "きゃ,", "きゃ");
        row("YBB", 59, "ぢょ,", "ぢょ");
        row("YBB2", 27, "ふぅ,", "ふぅ");
        row("YBB2", 30, "びゃ,", "びゃ");
        row("YBB2", 34, "びょ,", "びょ");
        row("YBB2", 35, "ぴゃ,", "ぴゃ");
        row("YBB2", 39, "ぴょ,", "ぴょ");
        row("DBB", 2, "ゔ,", "ゔ");
        row("DBB", 30, "っ,", "っ");
        row("DBB", 31, "ー,", "ー");
    }

    void kanaKeys()
    {
        QFETCH(QString, family);
        QFETCH(qint64, index);
        QFETCH(QString, written);
        QFETCH(QString, spoken);
        BevelButton* b = lyricfx::key(m, family.toLatin1().constData(), index);
        // Checked before firing, so a key with no handler is reported as such and not as wrong
        // text.
        QVERIFY(b && b->hasHandler(Event::Action));
        // Into the selection of the kana lyric.
        setArea(kana, QStringLiteral("あXい"), 1, 1);
        // The selected X is replaced and the caret ends behind the comma: か, puts it at 3 and きゃ,
        // at 4, since a small kana is a character of its own.
        lyricfx::fire(b, Event::Action);
        QCOMPARE(kana->text(), QStringLiteral("あ") + written + QStringLiteral("い"));
        QCOMPARE(kana->selStart(), int(1 + written.size()));
        if (spoken.isEmpty()) {
            QVERIFY(scripts.calls.isEmpty());
        } else {
            // Spoken once, without the comma that is written, and in a fixed voice whatever the
            // window's voice is.
            QCOMPARE(scripts.calls.size(), 1);
            QCOMPARE(scripts.calls[0].script, QStringLiteral("Say2.scpt"));
            QCOMPARE(scripts.calls[0].params, QVariantList({spoken, QStringLiteral("Kyoko")}));
        }
    }

    void everyEnabledKanaKeyWritesItsCaption()
    {
        // The window's own keys: what a key says is what it writes and speaks.
        int keys = 0;
        for (const char* family : {"KBB", "YBB", "YBB2", "DBB"}) {
            // Goes through the keys the window really has, not a list kept here, so a key whose
            // caption and output have come apart is found without a row of its own.
            for (Control* c : m->registry().members(QString::fromLatin1(family))) {
                auto* b = dynamic_cast<BevelButton*>(c);
                QVERIFY(b);
                // A disabled or blank key has nothing to write. The count at the end keeps this
                // test from passing because too many were skipped.
                if (!b->isEnabled() || b->caption().isEmpty())
                    continue;
                ++keys;
                setArea(kana, QString());
                // Cleared for each key, so a recorded call can only belong to the key just fired.
                scripts.calls.clear();
                lyricfx::fire(b, Event::Action);
                QVERIFY2(kana->text() == b->caption() + u',',
                         qPrintable(b->label() + QStringLiteral(" says %1, writes %2").arg(b->caption(), kana->text())));
                // Some keys are silent, so speech is compared only where there was some.
                if (!scripts.calls.isEmpty())
                    QCOMPARE(scripts.calls.last().params.value(0).toString(), b->caption());
            }
        }
        // 203 keys, 14 of them disabled.
        QCOMPARE(keys, 189);
    }

    void kanaKeysInTurn()
    {
        setArea(kana, QString());
        // Each key writes at the caret the one before left behind its comma, so the three line up
        // in order. Three keys give two calls because か is silent.
        for (auto [f, i] : {std::pair{"KBB", 5}, {"YBB", 15}, {"DBB", 5}}) {
            BevelButton* b = lyricfx::key(m, f, i);
            QVERIFY(b);
            lyricfx::fire(b, Event::Action);
        }
        QCOMPARE(kana->text(), QStringLiteral("か,きゃ,が,"));
        QCOMPARE(scripts.calls.size(), 2);
    }

    // ---- phoneme palette ----------------------------------------------------------

    void paletteKeys_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("preview"); // empty: none
        // A previewed phoneme is spoken behind a switch to phoneme input and a "~"; only the
        // phoneme itself goes into the text. Marks and commands have no preview.
        auto row = [](const char* f, qint64 i, const char* ins, const char* pre) {
            QTest::addRow("%s(%lld)", f, i) << QString::fromLatin1(f) << i << QString::fromUtf8(ins) << QString::fromUtf8(pre);
        };
        row("VoBB", 0, "AA", "[[inpt PHON]]~AA");
        row("CBB", 12, "k", "[[inpt PHON]]~k");
        row("CBB", 26, " ", "[[inpt PHON]]~ ");
        row("MBB", 8, "\\", "");
        row("PBB", 0, ",", "");
        row("PBB", 6, "()", "");
        row("PBB", 7, "\"", "");
        row("PBB", 11, "&", "");
        row("FBB", 5, "[[rate 50-500]]", "");
        row("FBB", 6, "[[volm 0.00-1.00]]", "");
        row("FBB", 7, "[[pbas 60;volm 1.0;rate 80]]", "");
    }

    void paletteKeys()
    {
        QFETCH(QString, family);
        QFETCH(qint64, index);
        QFETCH(QString, inserted);
        QFETCH(QString, preview);
        BevelButton* b = lyricfx::key(m, family.toLatin1().constData(), index);
        QVERIFY(b && b->hasHandler(Event::Action));
        // Unlike the kana keys, the palette speaks in the window's chosen voice, so a known name
        // is set to compare with.
        m->voiceName = QStringLiteral("Agnes");
        setArea(phone, QStringLiteral("kXY"), 1, 1);
        // Shows that the palette writes to the phoneme lyric even though init left selectTF on the
        // kana lyric.
        setArea(kana, QStringLiteral("untouched"));
        lyricfx::fire(b, Event::Action);
        QCOMPARE(phone->text(), QStringLiteral("k") + inserted + QStringLiteral("Y"));
        QCOMPARE(kana->text(), QStringLiteral("untouched"));
        if (preview.isEmpty()) {
            QVERIFY(scripts.calls.isEmpty());
        } else {
            QCOMPARE(scripts.calls.size(), 1);
            QCOMPARE(scripts.calls[0].script, QStringLiteral("macsay2.scpt"));
            QCOMPARE(scripts.calls[0].params, QVariantList({preview, QStringLiteral("Agnes"), QString()}));
        }
    }

    // ---- edit keys ----------------------------------------------------------------

    void editKeys_data()
    {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<qint64>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        QTest::newRow("delete at the end") << qint64(0) << qint64(0) << QStringLiteral("あ,い,") << 4 << 0 << QStringLiteral("あ,い") << 3;
        // The selection covers 567, yet it is the 4 before it that goes. The key deletes the
        // character left of the selection's start, unlike Backspace on a keyboard, and the caret
        // moves from 5 to 4.
        QTest::newRow("delete keeps the selection") << qint64(1) << qint64(0) << QStringLiteral("0123456789") << 5 << 3 << QStringLiteral("012356789") << 4;
        QTest::newRow("delete at the start does nothing") << qint64(0) << qint64(0) << QStringLiteral("あい") << 0 << 0 << QStringLiteral("あい") << 0;
        // Nothing stands before the selection, so nothing is deleted, though two characters are
        // selected.
        QTest::newRow("delete a selection at the start does nothing") << qint64(0) << qint64(0) << QStringLiteral("あい") << 0 << 2 << QStringLiteral("あい") << 0;
        // The emoji takes two UTF-16 units, so the caret at 3 is the end of the text. Both units
        // must go; removing one would leave half a character.
        QTest::newRow("delete a whole emoji") << qint64(1) << qint64(0) << QStringLiteral("a\U0001F600") << 3 << 0 << QStringLiteral("a") << 1;
        // Here the selection is replaced, unlike with delete: bc gives way to the break and the
        // caret follows it.
        QTest::newRow("line break over a selection") << qint64(0) << qint64(1) << QStringLiteral("abcd") << 1 << 2 << QStringLiteral("a\nd") << 2;
        QTest::newRow("line break in an empty area") << qint64(1) << qint64(1) << QString() << 0 << 0 << QStringLiteral("\n") << 1;
        // The caret at 2 makes no difference: the whole area is emptied.
        QTest::newRow("clear all") << qint64(1) << qint64(2) << QStringLiteral("kAA,") << 2 << 0 << QString() << 0;
    }

    void editKeys()
    {
        QFETCH(qint64, target);
        QFETCH(qint64, key);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, after);
        QFETCH(int, caret);
        TextArea* area = target == 0 ? kana : phone;
        TextArea* other = target == 0 ? phone : kana;
        setArea(other, QStringLiteral("other"));
        setArea(area, text, selStart, selLength);
        // The target is set by hand, without focus, to show that the keys go by selectTF alone.
        m->selectTF = target;
        lyricfx::fire(edit[key], Event::Action);
        QCOMPARE(area->text(), after);
        QCOMPARE(area->selStart(), caret);
        QCOMPARE(other->text(), QStringLiteral("other"));
        // Emptying loses the most text, so it must come back with a single undo.
        if (key == 2) {
            area->undo();
            QCOMPARE(area->text(), text);
        }
    }

    void lineBreakKeyConvertsAsABlank()
    {
        setArea(kana, QStringLiteral("か,"));
        m->selectTF = 0;
        // The break comes from the edit key here and from the keyboard in
        // returnTypedIntoTheLyricConvertsAsABlank; both must convert alike.
        lyricfx::fire(edit[1], Event::Action);
        setArea(kana, kana->text() + QStringLiteral("き,"));
        lyricfx::fire(bbc, Event::Action);
        QCOMPARE(phone->text(), QStringLiteral("kAA, kIY,"));
    }

    // ---- key lights and the keypad Clear key --------------------------------------

    void keyLights_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("lit"); // the edit key shown pressed while held; -1 none
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0;
        QTest::newRow("return") << int(Qt::Key_Return) << 1;
        QTest::newRow("enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("letter") << int(Qt::Key_A) << -1;
    }

    void keyLights()
    {
        QFETCH(int, qtKey);
        QFETCH(int, lit);
        for (TextArea* area : {kana, phone}) {
            setArea(area, QStringLiteral("ab"));
            // Switched on beforehand so the test can see which key events leave it alone and which
            // put it off.
            edit[2]->setValue(true);
            QTest::keyPress(area, Qt::Key(qtKey));
            // "全削除" was on already; nothing puts it off on a key press.
            for (int k = 0; k < 3; ++k)
                QCOMPARE(edit[k]->value(), k == lit || k == 2);
            QTest::keyRelease(area, Qt::Key(qtKey));
            QCOMPARE(edit[0]->value(), false);
            QCOMPARE(edit[1]->value(), false);
            // Releasing any other key puts "全削除" off.
            QCOMPARE(edit[2]->value(), lit >= 0);
            // The second area must start from the same lights as the first.
            edit[2]->setValue(false);
        }
        // The area did the key itself, once: Backspace removed one character.
        if (qtKey == Qt::Key_Backspace)
            QCOMPARE(phone->text(), QStringLiteral("a"));
    }

    void keypadClearEmptiesTheArea()
    {
        setArea(kana, QStringLiteral("か,"));
        setArea(phone, QStringLiteral("kAA,"));
        // Only pressed, not released: the area empties on the press and the light stays on while
        // the key is down.
        QTest::keyPress(phone, Qt::Key_Clear, Qt::KeypadModifier);
        QCOMPARE(phone->text(), QString());
        QCOMPARE(kana->text(), QStringLiteral("か,"));
        QVERIFY(edit[2]->value());
        QTest::keyRelease(phone, Qt::Key_Clear, Qt::KeypadModifier);
        QVERIFY(!edit[2]->value());
        // Emptying is one edit that Undo takes back.
        phone->undo();
        QCOMPARE(phone->text(), QStringLiteral("kAA,"));
        // A letter typed while Clear is held empties the area too, then goes in.
        QTest::keyPress(phone, Qt::Key_Clear, Qt::KeypadModifier);
        // Filled again because the press emptied it. The letter then clears kIY, and goes in
        // itself, leaving just "b".
        setArea(phone, QStringLiteral("kIY,"));
        QTest::keyClick(phone, Qt::Key_B);
        QCOMPARE(phone->text(), QStringLiteral("b"));
        QTest::keyRelease(phone, Qt::Key_Clear, Qt::KeypadModifier);
        // Released, letters are typing again.
        QTest::keyClick(phone, Qt::Key_C);
        QCOMPARE(phone->text(), QStringLiteral("bc"));
    }

    void clearKeyForgottenWhenTheApplicationLosesFocus()
    {
        // Stands for a key held while the user switches to another application, whose release
        // never arrives here.
        lyricedit::KeyboardState::instance().setDown(Qt::Key_Clear, true);
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &deactivate);
        setArea(kana, QStringLiteral("kept"));
        // If the key were still taken as held, this letter would empty the area and leave only
        // "b".
        QTest::keyClick(kana, Qt::Key_B);
        QCOMPARE(kana->text(), QStringLiteral("keptb"));
    }

    void ctrlKeysAreCommandsNotTyping()
    {
        setArea(kana, QStringLiteral("abc"));
        // Ctrl+H and Ctrl+M give the codes of Backspace and Return; they light nothing.
        QTest::keyPress(kana, Qt::Key_H, Qt::ControlModifier);
        // Both keys are held down together before the lights are read, as a light shows only while
        // its key is down.
        QTest::keyPress(kana, Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!edit[0]->value());
        QVERIFY(!edit[1]->value());
        QTest::keyRelease(kana, Qt::Key_M, Qt::ControlModifier);
        QTest::keyRelease(kana, Qt::Key_H, Qt::ControlModifier);
        // Undo with Clear held undoes; it does not empty the area.
        setArea(kana, QStringLiteral("abc"));
        // A typed letter gives undo one step to take back.
        QTest::keyClicks(kana, QStringLiteral("d"));
        // Set directly, because a real press of Clear would itself empty the area before undo
        // could be tried.
        lyricedit::KeyboardState::instance().setDown(Qt::Key_Clear, true);
        QTest::keyClick(kana, Qt::Key_Z, Qt::ControlModifier);
        lyricedit::KeyboardState::instance().setDown(Qt::Key_Clear, false);
        QCOMPARE(kana->text(), QStringLiteral("abc"));
    }

    // ---- focus and the input source -----------------------------------------------

    void focusPicksTheEditTargetAndJapanese()
    {
        m->show();
        m->activateWindow();
        // Focus events reach the areas only in an active window, so the test waits for that before
        // moving the focus.
        QVERIFY(QTest::qWaitForWindowActive(m));
        m->MainTP()->setValue(0); // the lyric page
        phone->setFocus(Qt::MouseFocusReason);
        // Waits for the value instead of reading it once, since focus changes may need the event
        // loop to run.
        QTRY_COMPARE(m->selectTF, qint64(1));
        QCOMPARE(input.calls, QStringList{QStringLiteral("ja")});
        // A kana key writes into the kana lyric and leaves the focus where it was.
        BevelButton* ka = lyricfx::key(m, "KBB", 5);
        QVERIFY(ka);
        setArea(kana, QStringLiteral("x"));
        setArea(phone, QStringLiteral("kAA"));
        // A mouse click needs a visible widget, wherever on the page the key is.
        ka->show();
        QTest::mouseClick(ka, Qt::LeftButton);
        QCOMPARE(kana->text(), QStringLiteral("xか,"));
        // The click must not take the focus away, or the next typed key would miss the area being
        // edited.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(phone));
        // The edit keys act on the phoneme lyric, focused last.
        lyricfx::fire(edit[0], Event::Action);
        // The kana key wrote to the kana lyric, yet delete still works on the phoneme lyric:
        // writing there doesn't change the target, focus does.
        QCOMPARE(phone->text(), QStringLiteral("kA"));
        kana->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(m->selectTF, qint64(0));
        // Each of the two lyric areas asks for Japanese once when it gets the focus.
        QCOMPARE(input.calls, (QStringList{QStringLiteral("ja"), QStringLiteral("ja")}));
        // Other text controls leave the target as it was.
        efc->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(efc->hasFocus());
        QCOMPARE(m->selectTF, qint64(0));
    }

    // ---- the score page and back --------------------------------------------------

    void editKeysKeepTheirTargetAfterOtherTextControls_data()
    {
        QTest::addColumn<qint64>("lyric"); // the lyric area clicked first
        // Both lyric areas are tried with both detours, as either could wrongly take over the
        // target.
        QTest::addColumn<bool>("scorePage"); // typed into EFC on the score page, else into the title
        QTest::newRow("kana lyric, score page") << qint64(0) << true;
        QTest::newRow("phoneme lyric, score page") << qint64(1) << true;
        QTest::newRow("kana lyric, title") << qint64(0) << false;
        QTest::newRow("phoneme lyric, title") << qint64(1) << false;
    }

    void editKeysKeepTheirTargetAfterOtherTextControls()
    {
        QFETCH(qint64, lyric);
        QFETCH(bool, scorePage);
        showWindow(0);
        TextArea* title = m->EF(0);
        QVERIFY(title);
        TextArea* target = lyric == 0 ? kana : phone;
        TextArea* other = lyric == 0 ? phone : kana;
        setArea(kana, QStringLiteral("あいう"));
        setArea(phone, QStringLiteral("kAA,"));
        // Kept to show at the end that the clear key emptied only the target.
        const QString otherText = other->text();
        // Clicks land on the viewport because that is the child widget of a text area that
        // receives the mouse.
        QTest::mouseClick(target->viewport(), Qt::LeftButton);
        QCOMPARE(m->selectTF, lyric);
        if (scorePage) {
            // The page is turned by clicking its tab, so the focus moves as it would for a user.
            clickTab(1);
            QTest::mouseClick(efc->viewport(), Qt::LeftButton);
            // C is one of the phoneme characters this area lets in; the check after it proves that
            // typing really reached the area.
            QTest::keyClicks(efc, QStringLiteral("C"));
            QVERIFY(efc->text().contains(QLatin1Char('C')));
            clickTab(0);
            // Back on the lyric page, typing goes on in the area left.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(target));
        } else {
            QTest::mouseClick(title->viewport(), Qt::LeftButton);
            QTest::keyClicks(title, QStringLiteral("C"));
            QVERIFY(title->hasFocus());
        }
        QCOMPARE(m->selectTF, lyric);
        // On the title rows the title still has the focus here, so an edit key that went by focus
        // would empty the wrong control.
        QTest::mouseClick(edit[2], Qt::LeftButton);
        QCOMPARE(target->text(), QString());
        QCOMPARE(other->text(), otherText);
        // The window is shared, so the title typed here is removed for the tests that follow.
        title->setText(QString());
    }

    void phonemeAreaKeys_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("after"); // from "kAA,\nkIY," with the caret at 2: the key, then "C"
        // The caret at 2 is between the two A's, so C typed there gives kACA: the key before it
        // neither moved the caret nor changed the text.
        const QString kept = QStringLiteral("kACA,\nkIY,");
        // Hands back the unfinished row so that each call can stream in its last column.
        auto row = [](const char* name, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) -> QTestData& {
            return QTest::newRow(name) << int(key) << int(mods);
        };
        // The caret goes from 2 to 1, so C lands right after the k.
        row("left", Qt::Key_Left) << QStringLiteral("kCAA,\nkIY,");
        row("right", Qt::Key_Right) << QStringLiteral("kAAC,\nkIY,");
        // Backspace takes the first A and C fills its place.
        row("backspace", Qt::Key_Backspace) << QStringLiteral("kCA,\nkIY,");
        row("home", Qt::Key_Home) << kept;
        row("end", Qt::Key_End) << kept;
        row("page up", Qt::Key_PageUp) << kept;
        row("page down", Qt::Key_PageDown) << kept;
        row("up", Qt::Key_Up) << kept;
        row("down", Qt::Key_Down) << kept;
        row("forward delete", Qt::Key_Delete) << kept;
        row("return", Qt::Key_Return) << kept;
        row("shift+return", Qt::Key_Return, Qt::ShiftModifier) << kept;
        row("enter", Qt::Key_Enter, Qt::KeypadModifier) << kept;
        row("escape", Qt::Key_Escape) << kept;
        // Tab stays in the area, so the next key is typed there.
        row("tab", Qt::Key_Tab) << kept;
        row("shift+tab", Qt::Key_Backtab, Qt::ShiftModifier) << kept;
    }

    // Real key presses in the score page's phoneme area: only the phoneme characters,
    // Backspace and the left and right arrows get in.
    void phonemeAreaKeys()
    {
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(QString, after);
        showWindow(1);
        efc->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(efc->hasFocus());
        setArea(efc, QStringLiteral("kAA,\nkIY,"), 2);
        QTest::keyClick(efc, Qt::Key(qtKey), Qt::KeyboardModifiers(modifiers));
        // Sent to whatever has the focus, not to efc, so a Tab that left the area would show as a
        // missing C.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("C"));
        QCOMPARE(efc->text(), after);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(efc));
    }

private:
    // Makes the window active before choosing the page, as focus and key tests depend on it.
    void showWindow(int page)
    {
        m->show();
        m->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m));
        m->MainTP()->setValue(page);
    }

    void clickTab(int page)
    {
        // tabRect is in the tab bar's own coordinates, so the click goes to the bar and not to the
        // tab panel.
        QTabBar* bar = m->MainTP()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        QCOMPARE(m->MainTP()->value(), page);
    }
};

// Creates the application and runs the private slots as tests. The .moc below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLyricHandlers)
#include "tst_lyrichandlers.moc"
