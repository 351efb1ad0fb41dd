// Sung playback: play order, the command text of each sung cell, the play and stop
// buttons with their pictures, and how a stop meets a syllable being sung.

#include "singingfixture.h"

#include "window/score/scoreedit.h"

#include <QtTest>

// Plays short songs on the real window, with a recorder in place of the speech engine, and checks
// what is sung, in which order and what the buttons show. Most tests replace time by hand: a press
// on play builds the order, tick() starts the syllable at the cursor, and speech.finish() runs its
// end callback, which moves the cursor on. A syllable stays in flight between those two calls, and
// many cases act just there. The window, recorder and cells are shared, so init() stops playback
// before it empties the recorder and deletes the cells.
class TestSinging : public QObject {
    Q_OBJECT

private:
    MW* m = nullptr;
    RecordingSpeech speech;
    RecordingScripts scriptsRec;
    // Both buttons are PlayCV members, 0 for play and 1 for stop.
    Canvas* play = nullptr;
    Canvas* stop = nullptr;
    // The score's scroll bar. Playback returns it to 0 at the start and whenever the song wraps,
    // so tests move it away first to see that happen.
    ScrollBar* msb = nullptr;
    // The play timer, in multiple mode while a song plays and off otherwise.
    Timer* ti0 = nullptr;

    // The result tells whether playback started: it is false with no cells, while a song is
    // already playing, and after a failed start.
    bool pressPlay() { return fx::press(play, Event::MouseDown); }
    bool pressStop() { return fx::press(stop, Event::MouseDown); }
    // Runs one step of the play timer at once, so a test need not wait for the real interval.
    void tick() { fx::press(ti0, Event::Action); }
    // Lists the texts handed to the speech port in call order. A text appears when its syllable
    // starts, not when it ends.
    QStringList sungTexts() const
    {
        QStringList out;
        for (const auto& c : speech.calls)
            out << c.text;
        return out;
    }
    // Two cells, "a" and "b", played until "b" is being sung.
    bool singingTheSecondOfTwo()
    {
        fx::cell(m, 1, 152, "a");
        fx::cell(m, 2, 224, "b");
        if (!pressPlay())
            return false;
        // The first tick starts "a", its end moves the cursor to 1, and the second tick starts
        // "b". The callback of "b" is left pending, so the caller decides when that syllable ends.
        tick();
        speech.finish();
        tick();
        return true;
    }
    // Matches the defaults of fx::cell: note 60, volume "4" and duration "3", which gives rate
    // 180. Cells with other values need their command text written out.
    static QString textFor(const char* words) { return QStringLiteral("[[inpt PHON;pbas 60;volm 4;rate 180;pmod 10]]") + QString::fromUtf8(words); }

private slots:
    void initTestCase()
    {
        // Both recorders are in place before the window is fetched, so speech or scripts started
        // by that call would be recorded.
        setSpeechPort(&speech);
        setScriptPort(&scriptsRec);
        m = MW::instance();
        QVERIFY(m);
        play = need<Canvas>(m, "PlayCV", 0);
        stop = need<Canvas>(m, "PlayCV", 1);
        msb = need<ScrollBar>(m, "MSB");
        ti0 = need<Timer>(m, "Ti0");
        QVERIFY(play && stop && msb && ti0);
    }

    void init()
    {
        // Playback is stopped first, since speech.clear() runs the callbacks still held. In a
        // running song those would move the cursor on and could make further syllables ready.
        pressStop();
        fx::press(stop, Event::MouseUp);
        speech.clear();
        // Cells go last, when no syllable is in flight and nothing is playing that could still
        // look for them.
        fx::clearCells(m);
        m->voiceName = QStringLiteral("Agnes");
        msb->setValue(0);
    }

    void cleanupTestCase()
    {
        // Runs after a failed initTestCase too, when a control may be missing.
        if (stop)
            pressStop();
        // Lets a syllable still held come to its end while the recorder is installed, before the
        // ports lose it.
        speech.clear();
        setSpeechPort(nullptr);
        setScriptPort(nullptr);
    }

    void playOrder_data()
    {
        // `lefts` gives the positions in the order the cells are made, and `order` the resulting
        // cell indices, counted from 1 and sorted by position.
        QTest::addColumn<QList<int>>("lefts");
        QTest::addColumn<QList<qint64>>("order");
        QTest::newRow("one cell") << QList<int>{200} << QList<qint64>{1};
        QTest::newRow("made left to right") << QList<int>{152, 224, 296} << QList<qint64>{1, 2, 3};
        QTest::newRow("made right to left") << QList<int>{400, 300, 200} << QList<qint64>{3, 2, 1};
        // Sorted by left, 120, 200, 250 and 300 belong to cells 1, 3, 4 and 2. The first cell
        // shares the template's left, and the template itself must not appear in the order.
        QTest::newRow("at the template's left") << QList<int>{120, 300, 200, 250} << QList<qint64>{1, 3, 4, 2};
        // Cells 2 and 4 share left 152 and keep their index order, so the sort has to be stable:
        // 2, 4, then 200, 250 and 300 as 1, 5, 3.
        QTest::newRow("stacked cells keep index order") << QList<int>{200, 152, 300, 152, 250}
                                                        << QList<qint64>{2, 4, 1, 5, 3};
        // A click at the very left edge of the staff: sung first, the start does not fail.
        QTest::newRow("left of the template") << QList<int>{200, 112, 300} << QList<qint64>{2, 1, 3};
        // 104 and 112 both lie left of the template and still sort between themselves: cell 3,
        // then cell 1, then the cell at 300.
        QTest::newRow("two left of the template") << QList<int>{112, 300, 104} << QList<qint64>{3, 1, 2};
    }

    void playOrder()
    {
        QFETCH(QList<int>, lefts);
        QFETCH(QList<qint64>, order);
        for (int i = 0; i < lefts.size(); ++i)
            QVERIFY(fx::cell(m, i + 1, lefts[i]));
        // Eight stale entries, more than the longest row has cells, so an order that was appended
        // to or only partly overwritten would fail the comparison.
        m->noteOrder = {9, 9, 9, 9, 9, 9, 9, 9};
        m->PlayNotes();
        QCOMPARE(m->noteOrder, QVector<qint64>(order.begin(), order.end()));
        // noteCount is the index of the last entry, not the number of cells: three cells give 2.
        QCOMPARE(m->noteCount, qint64(order.size() - 1));

        // The press builds the same order and starts whatever the positions.
        QVERIFY(pressPlay());
        QCOMPARE(m->noteOrder, QVector<qint64>(order.begin(), order.end()));
        QVERIFY(m->playflag);
    }

    void commandText_data()
    {
        // The note number becomes pbas, `ve` becomes volm and `dr` selects the rate, while pmod
        // stays 10. Over the rows, the codes "0" to "7" give 75, 100, 150, 180, 200, 250, 375 and
        // 500.
        QTest::addColumn<QString>("words");
        QTest::addColumn<qint64>("noteNo");
        QTest::addColumn<QString>("ve");
        QTest::addColumn<QString>("dr");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("text");
        const QString agnes = QStringLiteral("Agnes");
        QTest::newRow("quarter C4") << "lAA" << qint64(60) << "4" << "3" << agnes
                                    << "[[inpt PHON;pbas 60;volm 4;rate 180;pmod 10]]lAA";
        // A rest is not skipped. It is sent with its words at pitch 0 and volume 0, so the speech
        // still paces the song through it.
        QTest::newRow("rest at volume 0") << "lAA" << qint64(0) << "0" << "5" << agnes
                                          << "[[inpt PHON;pbas 0;volm 0;rate 250;pmod 10]]lAA";
        QTest::newRow("toggled from a rest") << "kAA" << qint64(48) << "9" << "1" << agnes
                                             << "[[inpt PHON;pbas 48;volm 9;rate 100;pmod 10]]kAA";
        QTest::newRow("mf") << "mAA" << qint64(100) << "5" << "2" << agnes
                            << "[[inpt PHON;pbas 100;volm 5;rate 150;pmod 10]]mAA";
        QTest::newRow("empty words") << "" << qint64(62) << "4" << "4" << agnes
                                     << "[[inpt PHON;pbas 62;volm 4;rate 200;pmod 10]]";
        QTest::newRow("whole") << "AA" << qint64(60) << "4" << "0" << agnes << "[[inpt PHON;pbas 60;volm 4;rate 75;pmod 10]]AA";
        QTest::newRow("dotted sixteenth") << "AA" << qint64(60) << "4" << "6" << agnes << "[[inpt PHON;pbas 60;volm 4;rate 375;pmod 10]]AA";
        QTest::newRow("sixteenth") << "AA" << qint64(60) << "4" << "7" << agnes << "[[inpt PHON;pbas 60;volm 4;rate 500;pmod 10]]AA";
        // A code outside "0" to "7", or none at all, falls back to rate 250, the same as code "5".
        QTest::newRow("code 8") << "AA" << qint64(60) << "4" << "8" << agnes << "[[inpt PHON;pbas 60;volm 4;rate 250;pmod 10]]AA";
        QTest::newRow("code F") << "AA" << qint64(60) << "4" << "F" << agnes << "[[inpt PHON;pbas 60;volm 4;rate 250;pmod 10]]AA";
        QTest::newRow("no code") << "AA" << qint64(60) << "4" << "" << agnes << "[[inpt PHON;pbas 60;volm 4;rate 250;pmod 10]]AA";
        QTest::newRow("voice with a blank") << "lAA" << qint64(60) << "4" << "3" << "Bad News"
                                            << "[[inpt PHON;pbas 60;volm 4;rate 180;pmod 10]]lAA";
        // Quotes, brackets and line breaks in the words are neither escaped nor removed, even
        // where they look like speech commands.
        QTest::newRow("odd characters pass unchanged")
            << "a\"b';c [[x]] d\ne" << qint64(61) << "7" << "3" << agnes
            << "[[inpt PHON;pbas 61;volm 7;rate 180;pmod 10]]a\"b';c [[x]] d\ne";
    }

    void commandText()
    {
        QFETCH(QString, words);
        QFETCH(qint64, noteNo);
        QFETCH(QString, ve);
        QFETCH(QString, dr);
        QFETCH(QString, voice);
        QFETCH(QString, text);
        NoteCV* c = fx::cell(m, 1, 200);
        c->words = words;
        c->noteNo = noteNo;
        c->ve = ve;
        c->dr = dr;
        m->voiceName = voice;
        // The press starts playback but sings nothing by itself; the single call checked below
        // comes from the tick.
        QVERIFY(pressPlay());
        tick();
        QCOMPARE(speech.calls.size(), 1);
        QCOMPARE(speech.calls[0].text, text);
        QCOMPARE(speech.calls[0].voice, voice);
        // Sung syllables must use the call that reports their end. The background call has no end
        // callback, and the song could not advance on it.
        QVERIFY(!speech.calls[0].background);
    }

    void startAndStopPictures()
    {
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButton"));
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));

        // No note cell: nothing happens.
        QVERIFY(!pressPlay());
        QVERIFY(!m->playflag);
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButton"));
        QCOMPARE(ti0->mode(), int(Timer::ModeOff));

        // Made right to left, so the order 2, 1 checked below differs from the index order.
        fx::cell(m, 1, 300);
        fx::cell(m, 2, 200);
        // A start has to bring the score back from here to 0.
        msb->setValue(288);
        QVERIFY(pressPlay());
        QVERIFY(m->playflag);
        QCOMPARE(msb->value(), 0);
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButtonB"));
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));
        QCOMPARE(ti0->mode(), int(Timer::ModeMultiple));
        QCOMPARE(m->noteOrder, (QVector<qint64>{2, 1}));
        QCOMPARE(m->noteNo, qint64(0));

        // Play while playing is refused and changes nothing.
        QVERIFY(!pressPlay());
        QVERIFY(m->playflag);
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButtonB"));

        // Moves the cursor to 1, so that its return to 0 on stop can be seen.
        tick();
        speech.finish();
        QCOMPARE(m->noteNo, qint64(1));

        // Stop: idle at once; the stop button looks pressed until released.
        QVERIFY(pressStop());
        QVERIFY(!m->playflag);
        QCOMPARE(m->noteNo, qint64(0));
        QCOMPARE(ti0->mode(), int(Timer::ModeOff));
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButton"));
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButtonB"));
        // A stop resets the cursor but leaves the order as it was; the next start builds it anew.
        QCOMPARE(m->noteOrder, (QVector<qint64>{2, 1}));
        fx::press(stop, Event::MouseUp);
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));

        // Stop while idle, and leaving the button instead of releasing it.
        QVERIFY(pressStop());
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButton"));
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButtonB"));
        QCOMPARE(ti0->mode(), int(Timer::ModeOff));
        fx::press(stop, Event::MouseExit);
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));

        // The play button's release, exit and entry change nothing.
        QVERIFY(pressPlay());
        fx::press(play, Event::MouseUp);
        fx::press(play, Event::MouseExit);
        fx::press(play, Event::MouseEnter);
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButtonB"));
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));
    }

    void stopButtonLeftWhileHeld()
    {
        // The pointer slides off the held stop button: its picture is back at once,
        // and the release outside changes nothing more.
        auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
            // Builds a real mouse event in the button's own coordinates, so the control's mouse
            // handling is tested and not just a fired event. `held` is the button state after the
            // event, hence none on release.
            QMouseEvent e(type, QPointF(at), QPointF(stop->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(stop, &e);
        };
        send(QEvent::MouseButtonPress, {19, 19}, Qt::LeftButton);
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButtonB"));
        // This point is still on the button, so the pressed picture stays; the next one, at 60,
        // lies outside it.
        send(QEvent::MouseMove, {25, 19}, Qt::LeftButton);
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButtonB"));
        // While a button is held, Qt keeps sending the moves to the pressed widget, and the Leave
        // event follows only after the release. The exit therefore has to be recognised from the
        // position.
        send(QEvent::MouseMove, {60, 19}, Qt::LeftButton);
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));
        send(QEvent::MouseButtonRelease, {60, 19}, Qt::NoButton);
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));
        // The Leave that arrives after the release must find nothing left to change.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(stop, &leave);
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));

        // The play button shows the same as before whatever the pointer does.
        fx::cell(m, 1, 200);
        QVERIFY(pressPlay());
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 19), QPointF(play->mapToGlobal(QPoint(60, 19))),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(play, &move);
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButtonB"));
    }

    void failedStartReturnsToIdle()
    {
        fx::cell(m, 1, 200);
        // Takes the bar out of the lookup without destroying it, which makes the start fail after
        // it has begun.
        m->registry().remove(msb); // a start that cannot scroll the score back fails
        const bool started = pressPlay();
        // The bar goes back before the checks, because a failed QVERIFY returns at once and would
        // leave it out for the tests that follow.
        m->registry().add(msb);
        QVERIFY(!started);
        QVERIFY(!m->playflag);
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButton"));
        QCOMPARE(ti0->mode(), int(Timer::ModeOff));
        // Play is not refused afterwards.
        QVERIFY(pressPlay());
        QVERIFY(m->playflag);
    }

    void ticksWalkTheOrderAndRepeat()
    {
        // By position the cells are sung as "a", "b", "c", from the indices 2, 3, 1.
        fx::cell(m, 1, 300, "c");
        fx::cell(m, 2, 152, "a");
        fx::cell(m, 3, 224, "b");
        QVERIFY(pressPlay());
        QList<qint64> cursor;
        for (int round = 0; round < 4; ++round) {
            tick();
            tick(); // the syllable is still being sung: nothing starts
            // Round 2 sings the last cell. Scrolling away during it shows that its end wraps the
            // cursor to 0 and takes the score back to 0 as well.
            if (round == 2)
                msb->setValue(144);
            speech.finish();
            cursor << m->noteNo;
            if (round == 2)
                QCOMPARE(msb->value(), 0);
        }
        // Two ticks a round but one syllable each: the second tick is ignored while the first
        // one's callback is pending. The fourth round starts the song over.
        QCOMPARE(sungTexts(), (QStringList{textFor("a"), textFor("b"), textFor("c"), textFor("a")}));
        QCOMPARE(cursor, (QList<qint64>{1, 2, 0, 1}));
    }

    void singleCellRepeats()
    {
        fx::cell(m, 1, 200);
        QVERIFY(pressPlay());
        for (int i = 0; i < 3; ++i) {
            // With one cell, the end of each syllable is also the end of the song, so the scroll
            // back happens in each round while the cursor stays 0.
            msb->setValue(144);
            tick();
            speech.finish();
            QCOMPARE(m->noteNo, qint64(0));
            QCOMPARE(msb->value(), 0);
        }
        QCOMPARE(speech.calls.size(), 3);
    }

    void cellEditedWhilePlayingIsSungAsEdited()
    {
        NoteCV* c = fx::cell(m, 1, 200);
        QVERIFY(pressPlay());
        tick();
        speech.finish();
        // The command text is put together from the cell at the tick that sings it, not when play
        // is pressed, so edits made in between are heard.
        c->words = QStringLiteral("kUW");
        c->noteNo = 67;
        tick();
        QCOMPARE(speech.calls.last().text, QStringLiteral("[[inpt PHON;pbas 67;volm 4;rate 180;pmod 10]]kUW"));
    }

    void stopWhileSinging()
    {
        QVERIFY(singingTheSecondOfTwo());
        QCOMPARE(m->noteNo, qint64(1));
        QVERIFY(pressStop());
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButton"));
        // The late callback must not count as progress: the cursor was reset by the stop and has
        // to stay at 0 instead of moving to 1.
        speech.finish(); // "b" ends after the stop
        QCOMPARE(m->noteNo, qint64(0));
        QVERIFY(!m->syllableInFlight());
        // Gives the real timer time to fire, in case the stop had left it running; the count stays
        // at the two syllables sung before.
        QTest::qWait(250);
        QCOMPARE(speech.calls.size(), 2);

        // The next start sings from the first cell.
        fx::press(stop, Event::MouseUp);
        QVERIFY(pressPlay());
        tick();
        QCOMPARE(speech.calls.last().text, textFor("a"));
    }

    // The syllables made ready ahead will not be sung after a stop: they are dropped, and
    // the end of the one being sung makes none ready again.
    void stopDropsTheSyllablesMadeAhead()
    {
        fx::cell(m, 1, 152, "a");
        fx::cell(m, 2, 224, "b");
        fx::cell(m, 3, 296, "c");
        QVERIFY(pressPlay());
        tick();
        // While "a" is being sung, the two syllables after it have already been handed over for
        // preparation.
        QVERIFY(speech.prepared.contains(textFor("b")) && speech.prepared.contains(textFor("c")));
        QVERIFY(pressStop());
        QVERIFY(speech.prepared.isEmpty());
        speech.finish(); // "a" ends after the stop
        // The wait also catches a preparation that would be started later from the event loop, not
        // just one made directly by the callback.
        QTest::qWait(250);
        QVERIFY(speech.prepared.isEmpty());
        QCOMPARE(sungTexts(), QStringList{textFor("a")});
    }

    void restartWhileTheLastSyllableIsStillSung()
    {
        QVERIFY(singingTheSecondOfTwo());
        QVERIFY(pressStop());
        // Play is accepted although "b" is still in flight, since the stop has already made the
        // player idle.
        QVERIFY(pressPlay());
        tick(); // waits for "b" to end: never two syllables at once
        QCOMPARE(speech.calls.size(), 2);
        // This end belongs to the stopped run. If it moved the new run's cursor to 1, the song
        // would begin with "b" and leave out "a".
        speech.finish();
        QCOMPARE(m->noteNo, qint64(0));
        tick();
        QCOMPARE(sungTexts(), (QStringList{textFor("a"), textFor("b"), textFor("a")}));
    }

    void deletedCellIsSkippedNoOther_data()
    {
        QTest::addColumn<bool>("whileSung");
        QTest::newRow("deleted while it is sung") << true;
        QTest::newRow("deleted before its turn") << false;
    }

    void deletedCellIsSkippedNoOther()
    {
        // Made out of order, so that the indices above the deleted cell close up:
        // sung a, d, b, c from the indices 2, 1, 4, 3.
        QFETCH(bool, whileSung);
        // Once "d" at index 1 is closed, "a", "c" and "b" become 1, 2 and 3. The order 2, 1, 4, 3
        // has to follow: an unadjusted entry 4 would find no cell, and entry 3 would sing "b" in
        // place of "c".
        fx::cell(m, 1, 200, "d");
        fx::cell(m, 2, 152, "a");
        fx::cell(m, 3, 296, "c");
        fx::cell(m, 4, 224, "b");
        QVERIFY(pressPlay());
        tick();
        speech.finish(); // "a"
        NoteCV* d = m->ICV(1);
        if (whileSung) {
            // Here the closed cell's callback is still pending, and the end of "d" must lead on to
            // "b" without skipping it.
            tick(); // "d" is being sung
            score::closeCell(*m, d);
            speech.finish();
        } else {
            score::closeCell(*m, d);
        }
        // Three rounds sing "b" and "c" and then wrap to "a", which shows that the shortened order
        // also ends in the right place.
        for (int i = 0; i < 3; ++i) {
            tick();
            speech.finish();
        }
        const QStringList sung = whileSung
            ? QStringList{textFor("a"), textFor("d"), textFor("b"), textFor("c"), textFor("a")}
            : QStringList{textFor("a"), textFor("b"), textFor("c"), textFor("a")};
        QCOMPARE(sungTexts(), sung);
    }

    void missingCellsAreSkipped()
    {
        fx::cell(m, 1, 152, "a");
        fx::cell(m, 2, 224, "b");
        fx::cell(m, 3, 296, "c");
        QVERIFY(pressPlay());
        tick();
        speech.finish();
        // Deletes the cell directly instead of through score::closeCell, so the tick has to cope
        // with an order entry that has no cell behind it.
        delete m->ICV(3); // closed while the song plays
        tick();
        speech.finish();
        msb->setValue(144);
        // The same tick that finds the gap goes on to sing "a" and scrolls the score back, so no
        // step is lost in silence.
        tick(); // entry 3 has no cell: back to the first
        QCOMPARE(sungTexts(), (QStringList{textFor("a"), textFor("b"), textFor("a")}));
        QCOMPARE(msb->value(), 0);
        speech.finish();
        // After the fallback the cursor counts from the first cell again, so the end of "a" takes
        // it to 1.
        QCOMPARE(m->noteNo, qint64(1));
    }

    void noCellLeftStopsPlayback()
    {
        fx::cell(m, 1, 152);
        fx::cell(m, 2, 224);
        QVERIFY(pressPlay());
        tick();
        speech.finish();
        fx::clearCells(m);
        // With no cell left to move on to, the tick has to end playback instead of searching on.
        // It leaves the state a stop would, except that the stop button is not shown pressed.
        tick();
        QCOMPARE(speech.calls.size(), 1);
        QVERIFY(!m->playflag);
        QCOMPARE(m->noteNo, qint64(0));
        QCOMPARE(ti0->mode(), int(Timer::ModeOff));
        QCOMPARE(play->backdropName(), QStringLiteral("PlayButton"));
        QCOMPARE(stop->backdropName(), QStringLiteral("StopButton"));
        fx::cell(m, 1, 200);
        QVERIFY(pressPlay());
    }

    void sayThatCannotStartIsTriedAgain()
    {
        fx::cell(m, 1, 152, "a");
        fx::cell(m, 2, 224, "b");
        QVERIFY(pressPlay());
        // A refused call returns false and its callback is not kept, so no end will ever be
        // reported for it.
        speech.refuse = true;
        tick();
        // If the syllable counted as in flight here, the player would wait for an end that never
        // comes. The cursor stays on the same cell, so the next tick tries it again.
        QVERIFY(!m->syllableInFlight());
        QCOMPARE(m->noteNo, qint64(0));
        speech.refuse = false;
        tick();
        QCOMPARE(sungTexts(), QStringList{textFor("a")});
    }

    // With the real timer: one syllable at a time, paced by the speech, and a stop
    // that lets the current syllable end but sings nothing after it.
    void timerPacesBySpeech()
    {
        fx::cell(m, 1, 152, "a");
        fx::cell(m, 2, 224, "b");
        QVERIFY(pressPlay());
        QTRY_COMPARE(speech.calls.size(), 1);
        // The timer runs on during this wait, but the end of "a" is held back, so no second
        // syllable may start.
        QTest::qWait(300);
        QCOMPARE(speech.calls.size(), 1);
        speech.finish();
        QTRY_COMPARE(speech.calls.size(), 2);
        QCOMPARE(speech.calls[1].text, textFor("b"));
        QVERIFY(pressStop());
        // "b" ends after the stop; the wait that follows shows that the real timer starts nothing
        // more.
        speech.finish();
        QTest::qWait(300);
        QCOMPARE(speech.calls.size(), 2);
        QCOMPARE(m->noteNo, qint64(0));
    }

    // Until an engine is wired in, the song runs silently instead of hanging.
    void silentDefaultEngine()
    {
        // A null port selects the built-in silent engine instead of leaving the window without
        // one.
        setSpeechPort(nullptr);
        fx::cell(m, 1, 152);
        fx::cell(m, 2, 224);
        QVERIFY(pressPlay());
        tick();
        QVERIFY(m->syllableInFlight());
        // Nobody calls finish() here: the default engine has to report the end by itself while the
        // event loop runs.
        QTRY_VERIFY(!m->syllableInFlight());
        // Playback is stopped before the recorder returns, so no syllable of this silent run is
        // recorded for a later test.
        pressStop();
        setSpeechPort(&speech);
    }
};

// Provides the application object and runs the slots above; the class is defined in this source
// file, so its moc output is included below.
QTEST_MAIN(TestSinging)
#include "tst_singing.moc"
