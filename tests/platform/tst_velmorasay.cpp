// velmora-say as a command-line tool: options, voices, and what each output name gets.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one run of the tool left behind. The code stays -1 unless the process ended normally in
// time, so a crash or a hang cannot pass for one of the exit codes 0, 1 and 2 that the tests
// expect.
struct Run {
    int code = -1;
    QByteArray out, err;
};

// `env`: NAME=VALUE settings added to the test's own environment.
Run say(const QStringList& args, const QByteArray& input = {}, const QString& cacheHome = {},
        const QStringList& env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    if (!cacheHome.isEmpty())
        e.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    // Splits at the first equals sign only, so a value may hold more of them. These settings go in
    // after the cache folder and win if they name the same variable.
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(VELMORA_SAY), args);
    Run r;
    if (!input.isEmpty())
        p.write(input);
    // Closed even when there is no input: a run without words reads its text from standard input
    // and would otherwise wait there for an end that never comes. Data already written is still
    // delivered first.
    p.closeWriteChannel();
    // A run that takes longer than a minute gives the untouched Run, with code -1 and no output;
    // the QProcess destructor then kills the process.
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Looks at the name itself and not through a link, so a symbolic link shows as a link even when
// its target is a regular file. A failed lstat gives 0, which none of the S_IS checks accepts.
mode_t lmode(const QString& p)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

// Apart from the FIFO test, which must read while the tool runs, the tests start the tool through
// say() and judge the finished Run. The temporary folder is shared by all tests and their rows, so
// a file made by one row is still there for the next; use a name of its own or remove it first.
class TstVelmoraSay : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
private slots:
    void options_data();
    void options();
    void outputs_data();
    void outputs();
    void fifoReaderGetsTheSound();
    void helpListsTheVoices();
    void noSoundOutput_data();
    void noSoundOutput();
    void textBound_data();
    void textBound();
    void cacheHoldingWhatIsNotOursIsPutRight();
};

void TstVelmoraSay::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stderrHas");

    QTest::newRow("unknown option") << QStringList{"-x", "hi"} << 2 << "unknown option -x";
    QTest::newRow("unknown long option") << QStringList{"--loud", "hi"} << 2 << "usage:";
    QTest::newRow("option without value") << QStringList{"-v"} << 2 << "usage:";
    // An unknown voice is only a warning: the text is still spoken and the exit code is 0, where a
    // bad option gives 2.
    QTest::newRow("unknown voice falls back")
        << QStringList{"-v", "Nobody", "-o", "-", "hi"} << 0 << "unknown voice \"Nobody\"";
    QTest::newRow("text after --") << QStringList{"-o", "-", "--", "-x"} << 0 << "";
}

void TstVelmoraSay::options()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, stderrHas);
    const Run r = say(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(stderrHas.toUtf8()), r.err.constData());
    if (code == 2)
        QVERIFY(r.out.isEmpty());
}

void TstVelmoraSay::outputs_data()
{
    QTest::addColumn<QString>("name"); // in the test folder unless absolute or "-"
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("fileStarts"); // what the name holds afterwards
    QTest::addColumn<QByteArray>("stdoutStarts");

    QTest::newRow("wav") << "a.wav" << 0 << QByteArray("RIFF") << QByteArray();
    QTest::newRow("aiff") << "a.aiff" << 0 << QByteArray("FORM") << QByteArray();
    QTest::newRow("upper-case WAV") << "b.WAV" << 0 << QByteArray("RIFF") << QByteArray();
    // Two kinds of failure are told apart: 2 for a name refused by its extension, as for a bad
    // option, and 1 for a name of the right form that cannot be written, as in the folder and
    // read-only rows.
    QTest::newRow("other extension refused") << "a.txt" << 2 << QByteArray() << QByteArray();
    QTest::newRow("no extension refused") << "sound" << 2 << QByteArray() << QByteArray();
    QTest::newRow("standard output") << "-" << 0 << QByteArray() << QByteArray("RIFF");
    QTest::newRow("/dev/stdout") << "/dev/stdout" << 0 << QByteArray() << QByteArray("RIFF");
    QTest::newRow("/dev/null stays a device") << "/dev/null" << 0 << QByteArray() << QByteArray();
    QTest::newRow("folder refused") << "folder.wav" << 1 << QByteArray() << QByteArray();
    QTest::newRow("read-only file kept") << "readonly.wav" << 1 << QByteArray("old!") << QByteArray();
    QTest::newRow("dangling link: its target made") << "dangling.wav" << 0 << QByteArray("RIFF") << QByteArray();
}

void TstVelmoraSay::outputs()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QByteArray, fileStarts);
    QFETCH(QByteArray, stdoutStarts);
    QVERIFY(dir.isValid());
    // The setup runs again for each row and has to put up with its own leftovers: mkpath accepts
    // an existing folder, the read-only file is written only while absent, and linking over an
    // existing name just fails.
    QDir().mkpath(dir.filePath(QStringLiteral("folder.wav")));
    if (QFile ro(dir.filePath(QStringLiteral("readonly.wav"))); !ro.exists() && ro.open(QIODevice::WriteOnly)) {
        ro.write("old!");
        ro.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    // The target is relative, so it resolves beside the link, in the test folder. It does not
    // exist until the tool writes through the link.
    QFile::link(QStringLiteral("made.wav"), dir.filePath(QStringLiteral("dangling.wav")));
    const QString path = name.startsWith(QLatin1Char('/')) || name == QLatin1String("-") ? name : dir.filePath(name);
    const Run r = say({"-o", path, "hello"});
    QCOMPARE(r.code, code);
    QVERIFY(r.out.startsWith(stdoutStarts));
    // Each array starts with an empty one, so the check above proves nothing when no sound is
    // expected on standard output; this one does.
    if (stdoutStarts.isEmpty())
        QVERIFY(r.out.isEmpty());
    if (code != 0)
        QVERIFY(!r.err.isEmpty());
    if (!fileStarts.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(4) == fileStarts);
    } else if (code != 0 && !name.contains(QLatin1String("folder"))) {
        // A refused name must leave no file behind, as a.txt with code 2 shows. The folder is left
        // out because the setup made it.
        QVERIFY(!QFile::exists(path));
    }
    if (name == QLatin1String("/dev/null"))
        QVERIFY(S_ISCHR(lmode(path)));
    if (name == QLatin1String("dangling.wav"))
        QVERIFY(S_ISLNK(lmode(path)) && QFileInfo(dir.filePath(QStringLiteral("made.wav"))).isFile());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("-"))));
}

void TstVelmoraSay::fifoReaderGetsTheSound()
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.wav"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // Opened for reading before the tool starts. Without O_NONBLOCK this open would wait for a
    // writer, and the tool that is to be the writer is only started further down.
    const int rfd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(rfd >= 0);
    // Read while the tool writes, as a player on the FIFO would.
    QProcess p;
    p.start(QStringLiteral(VELMORA_SAY), {"-o", fifo, "hi"});
    QByteArray got;
    // A read yields 0 while no writer has the FIFO open and -1 while one has but sent nothing;
    // both mean waiting, unless the process has ended. Reading comes before the state check, so
    // what is left in the pipe is drained first. waitForFinished also updates the state, as no
    // event loop runs here; 3000 waits of 20 ms bound the loop at about a minute.
    for (int i = 0; i < 3000; ++i) {
        char buf[4096];
        const ssize_t n = ::read(rfd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
        else if (p.state() == QProcess::NotRunning)
            break;
        else
            p.waitForFinished(20);
    }
    ::close(rfd);
    QCOMPARE(p.exitCode(), 0);
    // A plain PCM WAV header takes 44 bytes, so more than that means samples followed it.
    QVERIFY(got.size() > 44);
    QCOMPARE(got.left(4), QByteArray("RIFF"));
    QVERIFY(S_ISFIFO(lmode(fifo)));
}

void TstVelmoraSay::helpListsTheVoices()
{
    const Run r = say({"--help"});
    QCOMPARE(r.code, 0);
    // The voices a user of the window knows, English and Japanese, each on a line of its own.
    for (const char* voice : {"Agnes", "Bad News", "Zarvox", "Kyoko"})
        QVERIFY2(r.out.split('\n').contains(QByteArray("           ") + voice), r.out.constData());
}

// No sound server answering and no ALSA device: speaking says so and fails; writing a file
// needs neither.
void TstVelmoraSay::noSoundOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("outStarts");

    QTest::newRow("speaking") << QStringList{"hello"} << 1 << QByteArray();
    // With no words the text comes from standard input, where the test sends "hello" in every row.
    QTest::newRow("standard input spoken") << QStringList{} << 1 << QByteArray();
    QTest::newRow("to standard output") << QStringList{"-o", "-", "hello"} << 0 << QByteArray("RIFF");
    QTest::newRow("to a file") << QStringList{"-o", "FILE", "hello"} << 0 << QByteArray();
}

void TstVelmoraSay::noSoundOutput()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, outStarts);
    QVERIFY(dir.isValid());
    // ALSA's configuration replaced by one whose default is a card that is not there.
    const QString conf = dir.filePath(QStringLiteral("asound.conf"));
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("pcm.!default { type hw card 31 }\n");
    // Closed before the tool starts, so that the configuration is on disk when ALSA reads it.
    f.close();
    const QString file = dir.filePath(QStringLiteral("nooutput.wav"));
    QFile::remove(file);
    // The data function cannot name the real path as simply, so FILE stands in the row and is
    // replaced here; the size check at the end looks for the replaced path.
    for (QString& a : args)
        if (a == QLatin1String("FILE"))
            a = file;
    const Run r = say(args, "hello", {},
                      {"PULSE_SERVER=unix:" + dir.filePath(QStringLiteral("no-server/native")),
                       "ALSA_CONFIG_PATH=" + conf});
    QCOMPARE(r.code, code);
    QVERIFY(r.out.startsWith(outStarts));
    if (code != 0)
        QVERIFY2(r.err.startsWith("velmora-say: no sound output"), r.err.constData());
    else
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    if (args.contains(file))
        QVERIFY(QFileInfo(file).size() > 44);
}

// A whole lyric as the window sends it is taken; past that the text is refused before any
// of it is spoken or written, and standard input is not read to its end.
void TstVelmoraSay::textBound_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");

    // 262144 + 1024 = 263168 characters, the number the error message in textBound() must show.
    // One letter and most - 1 blanks hit it exactly; "ab" and the same blanks make 263169 and are
    // refused.
    const qsizetype most = 256 * 1024 + 1024;
    // Mostly blanks, so that the texts at the bound are quick to speak.
    const QString blanks(most - 1, QLatin1Char(' '));
    QTest::newRow("standard input") << QStringList() << QByteArray("hello from standard input") << 0;
    QTest::newRow("standard input at the bound") << QStringList() << ("a" + blanks).toUtf8() << 0;
    // The bound counts characters and not bytes: this text is 789504 bytes of UTF-8 and is still
    // taken.
    QTest::newRow("kana at the bound, three bytes each")
        << QStringList() << (QStringLiteral("か") + QString(most - 1, QChar(0x3000))).toUtf8() << 0;
    // An argument is at most 128 KiB: three words and the two spaces joining them.
    const qsizetype third = (most - 2) / 3;
    QTest::newRow("words at the bound")
        << QStringList{"a" + QString(third - 1, QLatin1Char(' ')), QString(third, QLatin1Char(' ')),
                       QString(most - 2 - 2 * third, QLatin1Char(' '))}
        << QByteArray() << 0;
    QTest::newRow("standard input one past the bound") << QStringList() << ("ab" + blanks).toUtf8() << 1;
    QTest::newRow("standard input past the bound") << QStringList() << QByteArray(most + 1, 'a') << 1;
    QTest::newRow("kana past the bound") << QStringList() << QStringLiteral("か").repeated(most + 1).toUtf8() << 1;
    QTest::newRow("endless input") << QStringList() << QByteArray(64 * 1024 * 1024, 'a') << 1;
    QTest::newRow("words past the bound")
        << QStringList(3, QString(most / 3 + 1, QLatin1Char('a'))) << QByteArray() << 1;
}

void TstVelmoraSay::textBound()
{
    QFETCH(QStringList, words);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("bound.wav"));
    // An earlier row's file would make the existence check below pass or fail for the wrong
    // reason.
    QFile::remove(out);
    const Run r = say(QStringList({"-o", out, "--"}) + words, input);
    QCOMPARE(r.code, code);
    QCOMPARE(QFile::exists(out), code == 0);
    if (code != 0)
        QVERIFY2(r.err.contains("the text is longer than 263168 characters"), r.err.constData());
}

// The engine's cache is walked by espeak-ng, which a link loop there once brought down on the
// first word. What the program did not put there goes; what it did stays.
void TstVelmoraSay::cacheHoldingWhatIsNotOursIsPutRight()
{
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    // The first run fills an empty cache; the checks after it make sure there is a real layout to
    // spoil before the second run.
    QCOMPARE(say({"-o", "-", "hi"}, {}, cache.path()).code, 0);
    const QString data = cache.filePath(QStringLiteral("velmora/espeak/espeak-ng-data"));
    const QString variants = data + QStringLiteral("/voices/!v");
    QVERIFY(QFileInfo(variants).isDir());
    const QString phontab = QFileInfo(data + QStringLiteral("/phontab")).symLinkTarget();
    QVERIFY(!phontab.isEmpty());

    // The link leads to the parent of the folder it lies in, so a walk that follows links comes
    // back to the same folder again and again.
    auto loop = [](const QString& folder) {
        return QDir().mkpath(folder) && QFile::link(QStringLiteral(".."), folder + QStringLiteral("/up"));
    };
    QVERIFY(loop(variants + QStringLiteral("/x")));
    QVERIFY(loop(data + QStringLiteral("/extra/y")));
    // Here a wrong thing takes the place of a name the program needs: clearing it away is not
    // enough, and the link must return with its old target.
    QVERIFY(QFile::remove(data + QStringLiteral("/phontab")));
    QVERIFY(loop(data + QStringLiteral("/phontab")));
    QVERIFY(QFile::link(QStringLiteral("/"), data + QStringLiteral("/voices/root")));
    // A voice file of a running process (this one) is the program's own.
    const QString live = variants + QStringLiteral("/vm%1-agnes-0").arg(QCoreApplication::applicationPid());
    QFile f(live);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("name x\n");
    f.close();

    const Run r = say({"-o", "-", "hello"}, {}, cache.path());
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.startsWith("RIFF"));
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too, to
    // catch a link left behind.
    for (const QString& gone : {variants + "/x", data + "/extra", data + "/voices/root"})
        QVERIFY2(!QFileInfo(gone).exists() && !QFileInfo(gone).isSymLink(), qPrintable(gone));
    QCOMPARE(QFileInfo(data + QStringLiteral("/phontab")).symLinkTarget(), phontab);
    QVERIFY(QFileInfo(live).isFile());
}

QTEST_GUILESS_MAIN(TstVelmoraSay)
#include "tst_velmorasay.moc"
