// The script layer, the input-source switch, the note synthesizer and the services.
#include "platform/audiofile.h"
#include "platform/audioout.h"
#include "platform/enginespeech.h"
#include "platform/inputsource.h"
#include "platform/notesynth.h"
#include "pitchtrack.h"
#include "platform/scripts.h"
#include "platform/services.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

// Records what it is asked to say; files it is asked to write are left unwritten.
class RecordingSpeech : public Speech {
public:
    // how names the overridden method that was called: "say", "background", "then" or "file". path
    // is empty except for sayToFile.
    struct Call {
        QString how, voice, text, path;
    };
    QList<Call> calls;
    // Guards additions to calls. A test that reads calls without it must first wait until the
    // scripts are done.
    QMutex mutex;
    bool say(const QString& v, const QString& t) override { return add({"say", v, t, {}}); }
    void sayBackground(const QString& v, const QString& t) override { add({"background", v, t, {}}); }
    // done runs inside this call, after the record is added and the lock released, so a callback
    // that speaks again does not deadlock. An empty done is accepted.
    void sayThen(const QString& v, const QString& t, std::function<void()> done) override
    {
        add({"then", v, t, {}});
        if (done)
            done();
    }
    bool sayToFile(const QString& v, const QString& t, const QString& p) override { return add({"file", v, t, p}); }

private:
    // Returns true whatever is asked, so say and sayToFile report success even though nothing is
    // spoken or written.
    bool add(const Call& c)
    {
        QMutexLocker lock(&mutex);
        calls << c;
        return true;
    }
};

// Root of the mean square, summed in double so that long renders keep their precision. For {3, 4}
// it is sqrt(25 / 2), about 3.54; no samples give 0 instead of a division by zero.
static double rms(const std::vector<float>& s)
{
    double e = 0;
    for (float x : s)
        e += double(x) * x;
    return s.empty() ? 0 : std::sqrt(e / double(s.size()));
}

class TestPlatformLayers : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so the setting holds before a test makes a
    // synthesizer or an engine.
    void initTestCase() { AudioOut::forceSilent(true); }

    // The rows pin one rule: one trailing ".aiff" is set aside, an empty title gets the default
    // name, separators and control characters become one underscore each, leading dots become
    // underscores, and ".aiff" is put back.
    void aiffFileName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("name");
        QTest::newRow("initial title") << "名称未決定.aiff" << "名称未決定.aiff";
        QTest::newRow("empty title") << ".aiff" << "名称未決定.aiff";
        QTest::newRow("plain") << "Song 1.aiff" << "Song 1.aiff";
        // The title is "../../etc/passwd". Its three slashes become underscores and its two
        // leading dots do too, which gives "__", "_", "..", "_etc_passwd". The inner dots stay, as
        // without a slash they no longer climb out of the folder.
        QTest::newRow("path separators") << "../../etc/passwd.aiff" << "___.._etc_passwd.aiff";
        QTest::newRow("backslash") << "a\\b.aiff" << "a_b.aiff";
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc\x7f.aiff") << "a_b_c_.aiff";
        QTest::newRow("hidden file") << ".hidden.aiff" << "_hidden.aiff";
        // Taking ".aiff" off "...aiff" leaves "..", so both dots are replaced and the title is not
        // taken for an empty one.
        QTest::newRow("dots only") << "...aiff" << "__.aiff";
        QTest::newRow("title ending in aiff") << "x.aiff.aiff" << "x.aiff.aiff";
        QTest::newRow("no extension given") << "take" << "take.aiff";
    }
    void aiffFileName()
    {
        QFETCH(QString, given);
        QFETCH(QString, name);
        QCOMPARE(LinuxScripts::aiffFileName(given), name);
    }

    void speakingScripts()
    {
        RecordingSpeech rec;
        LinuxScripts scripts;
        // The speech is handed over as a function that returns a reference. rec is declared before
        // scripts and so outlives it.
        scripts.setSpeech([&]() -> Speech& { return rec; });
        scripts.run(QStringLiteral("Say2.scpt"), {QStringLiteral("[[inpt PHON]]kAA"), QStringLiteral("Bad News")});
        scripts.run(QStringLiteral("macsay2.scpt"), {QStringLiteral("[[inpt PHON]]~k"), QStringLiteral("Agnes"), QString()});
        // The arguments here are text, pitch, volume, voice, rate and pitch modulation, unlike the
        // two scripts above, where the voice comes straight after the text.
        scripts.run(QStringLiteral("Speach.scpt"), {QStringLiteral("[[inpt PHON]]lAA"), qint64(69), 0.5,
                                                    QStringLiteral("Kathy"), qint64(160), qint64(0)});
        // A script name that is not known is ignored, which is why four runs leave three calls.
        scripts.run(QStringLiteral("Nothing.scpt"), {QStringLiteral("x")});
        scripts.waitForDone();
        QCOMPARE(rec.calls.size(), 3);
        QCOMPARE(rec.calls[0].how, QStringLiteral("background"));
        QCOMPARE(rec.calls[0].voice, QStringLiteral("Bad News"));
        QCOMPARE(rec.calls[0].text, QStringLiteral("[[inpt PHON]]kAA"));
        QCOMPARE(rec.calls[1].text, QStringLiteral("[[inpt PHON]]~k"));
        QCOMPARE(rec.calls[2].voice, QStringLiteral("Kathy"));
        // 69, 0.5, 160 and 0 become pbas, volm, rate and pmod in a command block of their own, set
        // before the block the text already starts with.
        QCOMPARE(rec.calls[2].text, QStringLiteral("[[pbas 69;volm 0.5;rate 160;pmod 0]][[inpt PHON]]lAA"));
    }

    void saveAiffWritesIntoTheFolder()
    {
        QTemporaryDir dir;
        LinuxScripts scripts;
        EngineSpeech speech;
        scripts.setSpeech([&]() -> Speech& { return speech; });
        scripts.setOutputFolder(dir.path());
        // The slash in the name must not lead into a subfolder: "a/b.aiff" has to arrive as
        // "a_b.aiff" directly in the output folder.
        scripts.run(QStringLiteral("SaveAiff.scpt"),
                    {QStringLiteral("[[inpt PHON]]kAA,sAA,"), QStringLiteral("Agnes"), QStringLiteral("a/b.aiff")});
        scripts.waitForDone();
        const QString path = dir.filePath(QStringLiteral("a_b.aiff"));
        AudioFileInfo info;
        QVERIFY(readAudioFile(path, &info));
        QVERIFY(info.aiff);
        QCOMPARE(info.sampleRate, 22050);
        // 1000 frames at 22050 Hz are about 45 ms, a floor that rules out a file with a header and
        // next to no sound without fixing the engine's exact length.
        QVERIFY(info.frames > 1000);
        // Nothing else landed there: no temporary left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a_b.aiff")});
    }

    // isDir is false for a missing path as well as for a plain file, so one check covers both.
    void desktopFolderExists() { QVERIFY(QFileInfo(LinuxScripts::desktopFolder()).isDir()); }

    // The tools are tried in the order wpctl, pactl, amixer, and the first that succeeds ends the
    // search.
    void setVolume_data()
    {
        QTest::addColumn<QStringList>("tools");  // the tools installed
        QTest::addColumn<QStringList>("failing"); // those that end with an error
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<QStringList>("expected"); // the commands run, "program args..."
        // wpctl takes a fraction with two decimals, so 100 becomes 1.00, where the other two tools
        // take a percentage.
        QTest::newRow("pipewire") << QStringList{"wpctl", "pactl", "amixer"} << QStringList{} << QVariant(qint64(100))
                                  << QStringList{"wpctl set-volume @DEFAULT_AUDIO_SINK@ 1.00"};
        QTest::newRow("pulseaudio") << QStringList{"pactl", "amixer"} << QStringList{} << QVariant(qint64(60))
                                    << QStringList{"pactl set-sink-volume @DEFAULT_SINK@ 60%"};
        // The failed attempt stays in the expected list: level 5 is first tried as 0.05 with
        // wpctl, then as 5% with pactl.
        QTest::newRow("wpctl without its server")
            << QStringList{"wpctl", "pactl"} << QStringList{"wpctl"} << QVariant(qint64(5))
            << QStringList{"wpctl set-volume @DEFAULT_AUDIO_SINK@ 0.05", "pactl set-sink-volume @DEFAULT_SINK@ 5%"};
        QTest::newRow("alsa only") << QStringList{"amixer"} << QStringList{} << QVariant(qint64(0))
                                   << QStringList{"amixer -q sset Master 0%"};
        // 250 is brought down to 100 before the command is built.
        QTest::newRow("out of range") << QStringList{"amixer"} << QStringList{} << QVariant(qint64(250))
                                      << QStringList{"amixer -q sset Master 100%"};
        QTest::newRow("no tool") << QStringList{} << QStringList{} << QVariant(qint64(50)) << QStringList{};
        // A level that is no number must run nothing. Read as 0 it would mute the output.
        QTest::newRow("not a number") << QStringList{"amixer"} << QStringList{} << QVariant(QStringLiteral("x"))
                                      << QStringList{};
    }
    void setVolume()
    {
        QFETCH(QStringList, tools);
        QFETCH(QStringList, failing);
        QFETCH(QVariant, level);
        QFETCH(QStringList, expected);
        LinuxScripts scripts;
        QStringList ran;
        QMutex m;
        scripts.setToolFinder([tools](const QString& t) { return tools.contains(t); });
        // ran and m are destroyed before scripts, so no call of this runner may be pending when
        // the test returns; waitForDone sees to that.
        scripts.setProcessRunner([&](const QString& p, const QStringList& args) {
            QMutexLocker lock(&m);
            // Noted before the result is decided, so failed attempts count too, and the comparison
            // checks their order.
            ran << (QStringList{p} + args).join(QLatin1Char(' '));
            return !failing.contains(p);
        });
        scripts.run(QStringLiteral("SetVolume.scpt"), {level});
        scripts.waitForDone();
        QCOMPARE(ran, expected);
    }

    // An empty fcitxState makes the status query fail, as with no fcitx5 running; an empty
    // ibusEngines makes the engine listing fail.
    void inputSource_data()
    {
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("fcitxState");
        QTest::addColumn<QString>("ibusEngines");
        QTest::addColumn<bool>("japanese");
        QTest::addColumn<QStringList>("switches"); // commands run that change something
        // A running fcitx5 is used even though ibus is installed as well.
        QTest::newRow("fcitx5 running") << QStringList{"fcitx5-remote", "ibus"} << "1" << "" << true
                                        << QStringList{"fcitx5-remote -o"};
        QTest::newRow("fcitx5 back to keyboard") << QStringList{"fcitx5-remote"} << "2" << "" << false
                                                 << QStringList{"fcitx5-remote -c"};
        // The failed status query sends the switch on to ibus, where mozc-jp is chosen over anthy
        // although anthy is listed first.
        QTest::newRow("fcitx5 not running, ibus with mozc")
            << QStringList{"fcitx5-remote", "ibus"} << "" << "xkb:us::eng\nanthy\nmozc-jp\n" << true
            << QStringList{"ibus engine mozc-jp"};
        QTest::newRow("ibus with anthy") << QStringList{"ibus"} << "" << "xkb:us::eng\nanthy\n" << true
                                         << QStringList{"ibus engine anthy"};
        // Going back to the keyboard takes the xkb engine from the list, whatever its layout, not
        // a fixed US one.
        QTest::newRow("ibus keyboard") << QStringList{"ibus"} << "" << "xkb:de::ger\nanthy\n" << false
                                       << QStringList{"ibus engine xkb:de::ger"};
        // With no Japanese engine in the list the current one is left alone.
        QTest::newRow("ibus without Japanese") << QStringList{"ibus"} << "" << "xkb:us::eng\n" << true << QStringList{};
        QTest::newRow("nothing installed") << QStringList{} << "" << "" << true << QStringList{};
    }
    void inputSource()
    {
        QFETCH(QStringList, tools);
        QFETCH(QString, fcitxState);
        QFETCH(QString, ibusEngines);
        QFETCH(bool, japanese);
        QFETCH(QStringList, switches);
        LinuxInputSource src;
        QStringList ran;
        src.setToolFinder([tools](const QString& t) { return tools.contains(t); });
        src.setProcessRunner([&](const QString& p, const QStringList& args) {
            LinuxInputSource::Result r;
            // Without arguments fcitx5-remote asks for the state; with -o or -c it changes it and
            // lands in the last branch. Queries are answered but not noted, so ran holds just the
            // switches.
            if (p == QLatin1String("fcitx5-remote") && args.isEmpty()) {
                r.ok = !fcitxState.isEmpty();
                r.output = fcitxState + QLatin1Char('\n');
            } else if (p == QLatin1String("ibus") && args.value(0) == QLatin1String("list-engine")) {
                r.ok = !ibusEngines.isEmpty();
                r.output = ibusEngines;
            } else {
                ran << (QStringList{p} + args).join(QLatin1Char(' '));
                r.ok = true;
            }
            return r;
        });
        src.keyScript(japanese ? 1 : 0);
        src.waitForDone();
        QCOMPARE(ran, switches);
    }

    // The real process runners, with tools that are not there or that fail, talking as pactl
    // does where no server answers. Their words do not reach the terminal; a volume that could
    // not be set is told once, in our words; nothing else is told.
    void missingToolsAreNoFailure_data()
    {
        QTest::addColumn<QStringList>("tools");   // put on the PATH: NAME=STATUS
        QTest::addColumn<QStringList>("warnings"); // what is logged, over two levels set

        QTest::newRow("none there") << QStringList{} << QStringList{"the output volume could not be set: wpctl, pactl, amixer failed (not told again)"};
        QTest::newRow("each failing")
            << QStringList{"wpctl=1", "pactl=1", "amixer=1", "fcitx5-remote=1", "ibus=1"}
            << QStringList{"the output volume could not be set: wpctl, pactl, amixer failed (not told again)"};
        // wpctl and pactl fail here too, but a later tool that works makes the whole attempt a
        // success, so nothing is logged.
        QTest::newRow("the last one working")
            << QStringList{"wpctl=1", "pactl=1", "amixer=0", "fcitx5-remote=1", "ibus=1"} << QStringList{};
    }
    void missingToolsAreNoFailure()
    {
        QFETCH(QStringList, tools);
        QFETCH(QStringList, warnings);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        for (const QString& t : tools) {
            QFile f(bin.filePath(t.section(QLatin1Char('='), 0, 0)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\necho 'Connection failure: Connection refused'\n"
                    "echo 'pa_context_connect() failed' >&2\nexit " + t.section(QLatin1Char('='), 1).toLatin1() + "\n");
            // Closing writes out the buffered text and leaves no writable handle on the script
            // when it is started.
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        // Replaced, not extended, so that the machine's real tools cannot be found and change its
        // volume or input method.
        qputenv("PATH", QFile::encodeName(bin.path()));
        // Our own standard error, where a child's inherited one would write.
        const QString errPath = bin.filePath(QStringLiteral("stderr"));
        const int errFd = ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(errFd >= 0);
        // Keeps the real standard error so that it can be put back after the redirection.
        const int savedErr = ::dup(STDERR_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        // The handler must be a plain function pointer, so its lambda cannot capture; static
        // variables can be used without that. They outlive a row, hence the clear before each.
        static QMutex logged;
        static QStringList told;
        told.clear();
        // Logged messages are collected here and do not reach standard error, so whatever turns up
        // in the file was written past the log.
        const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            QMutexLocker lock(&logged);
            told << m;
        });
        {
            LinuxScripts scripts;
            // Saying yes to every tool makes the real runner try to start it, which is how the
            // "none there" row reaches the failed start.
            scripts.setToolFinder([](const QString&) { return true; }); // found, whether there or not
            scripts.run(QStringLiteral("SetVolume.scpt"), {qint64(40)});
            scripts.run(QStringLiteral("SetVolume.scpt"), {qint64(60)});
            scripts.waitForDone();
            LinuxInputSource src;
            src.setToolFinder([](const QString&) { return true; });
            src.selectJapanese();
            src.selectAsciiCapable();
            src.waitForDone();
        }
        // The handler, standard error and PATH are put back before the checks, since a failing
        // QCOMPARE returns at once and would leave later tests redirected.
        qInstallMessageHandler(before);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
        ::close(errFd);
        qputenv("PATH", path);
        QCOMPARE(told, warnings);
        QFile err(errPath);
        QVERIFY(err.open(QIODevice::ReadOnly));
        QCOMPARE(err.readAll(), QByteArray());
    }

    void noteSynthSoundsTheNote()
    {
        NoteSynth synth(QString(), false);
        if (!synth.hasSoundfont())
            QSKIP("no General MIDI soundfont installed");
        // MIDI key 69 is the A at 440 Hz, the pitch measured below.
        synth.playNote(0, 1, 69, 100);
        const std::vector<float> s = synth.render(synth.sampleRate() / 2);
        // Checked before the pitch, as a pitch taken from near silence would mean nothing.
        QVERIFY(rms(s) > 0.005);
        const double med = sungPitch(s, synth.sampleRate(), 440.0);
        // 15 cents around 440 Hz is roughly 436.2 to 443.8 Hz, well inside a semitone of 100
        // cents.
        QVERIFY2(std::abs(centsBetween(med, 440.0)) < 15, qPrintable(QString::number(med)));
    }

    void noteOffEndsOnlyItsOwnChannel()
    {
        NoteSynth synth(QString(), false);
        if (!synth.hasSoundfont())
            QSKIP("no General MIDI soundfont installed");
        const int sr = synth.sampleRate();
        synth.playNote(0, 1, 60, 100);
        // Rendering is what moves the synthesizer's time on, so this lets the note sound for a
        // tenth of a second.
        synth.render(sr / 10);
        synth.playNote(1, 1, 60, 0); // the other player's note-off
        // A full second passes before the level is taken, so a note wrongly ended by the other
        // player would have had time to fade.
        synth.render(sr);
        const double held = rms(synth.render(sr / 10));
        QVERIFY(held > 0.002);
        synth.playNote(0, 1, 60, 0);
        synth.render(sr * 2);
        // Measured against the held level, not a fixed one, because soundfonts differ in loudness.
        // A twentieth is a drop of about 26 dB.
        QVERIFY(rms(synth.render(sr / 10)) < held / 20);
    }

    void noSoundfontIsSilent()
    {
        NoteSynth synth(QStringLiteral("/nonexistent/none.sf2"), false);
        QVERIFY(!synth.hasSoundfont());
        // Notes and rendering must still be accepted without a soundfont, so callers need not ask
        // first.
        synth.playNote(0, 1, 60, 100);
        synth.playNote(0, 1, 60, 0);
        QVERIFY(rms(synth.render(1000)) < 1e-6);
    }

    void servicesTakeFakes()
    {
        QCOMPARE(&speech(), &speech()); // one engine, made once
        struct NoScripts : ScriptRunner {
            void run(const QString&, const QVariantList&) override {}
        } fake;
        // Taken before the fake is set, to prove later that the same runner comes back.
        ScriptRunner& standard = scripts();
        setScripts(&fake);
        QCOMPARE(&scripts(), static_cast<ScriptRunner*>(&fake));
        // Null brings the standard runner back. It must be done before fake goes out of scope, or
        // the service would keep a pointer to a destroyed object.
        setScripts(nullptr);
        QCOMPARE(&scripts(), &standard);
        // The namespace is spelled out because this class has a slot called inputSource, which
        // hides the service function.
        QCOMPARE(&platform::inputSource(), &platform::inputSource());
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestPlatformLayers)
#include "tst_platformlayers.moc"
