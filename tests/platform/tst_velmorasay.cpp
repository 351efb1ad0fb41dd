// velmora-say as a command-line tool: options, voices, and what each output name gets.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run {
    int code = -1;
    QByteArray out, err;
};

Run say(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_SAY), args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

mode_t lmode(const QString& p)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

class TstVelmoraSay : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
private slots:
    void options_data();
    void options();
    void outputs_data();
    void outputs();
    void fifoReaderGetsTheSound();
};

void TstVelmoraSay::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stderrHas");

    QTest::newRow("unknown option") << QStringList{"-x", "hi"} << 2 << "unknown option -x";
    QTest::newRow("unknown long option") << QStringList{"--loud", "hi"} << 2 << "usage:";
    QTest::newRow("option without value") << QStringList{"-v"} << 2 << "usage:";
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
    QTest::newRow("other extension refused") << "a.txt" << 2 << QByteArray() << QByteArray();
    QTest::newRow("no extension refused") << "sound" << 2 << QByteArray() << QByteArray();
    QTest::newRow("standard output") << "-" << 0 << QByteArray() << QByteArray("RIFF");
    QTest::newRow("/dev/stdout") << "/dev/stdout" << 0 << QByteArray() << QByteArray("RIFF");
    QTest::newRow("/dev/null stays a device") << "/dev/null" << 0 << QByteArray() << QByteArray();
    QTest::newRow("folder refused") << "folder.wav" << 1 << QByteArray() << QByteArray();
    QTest::newRow("read-only file kept") << "readonly.wav" << 1 << QByteArray("old!") << QByteArray();
}

void TstVelmoraSay::outputs()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QByteArray, fileStarts);
    QFETCH(QByteArray, stdoutStarts);
    QVERIFY(dir.isValid());
    QDir().mkpath(dir.filePath(QStringLiteral("folder.wav")));
    if (QFile ro(dir.filePath(QStringLiteral("readonly.wav"))); !ro.exists() && ro.open(QIODevice::WriteOnly)) {
        ro.write("old!");
        ro.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    const QString path = name.startsWith(QLatin1Char('/')) || name == QLatin1String("-") ? name : dir.filePath(name);
    const Run r = say({"-o", path, "hello"});
    QCOMPARE(r.code, code);
    QVERIFY(r.out.startsWith(stdoutStarts));
    if (stdoutStarts.isEmpty())
        QVERIFY(r.out.isEmpty());
    if (code != 0)
        QVERIFY(!r.err.isEmpty());
    if (!fileStarts.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(4) == fileStarts);
    } else if (code != 0 && !name.contains(QLatin1String("folder"))) {
        QVERIFY(!QFile::exists(path));
    }
    if (name == QLatin1String("/dev/null"))
        QVERIFY(S_ISCHR(lmode(path)));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("-"))));
}

void TstVelmoraSay::fifoReaderGetsTheSound()
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.wav"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const int rfd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(rfd >= 0);
    // Read while the tool writes, as a player on the FIFO would.
    QProcess p;
    p.start(QStringLiteral(VELMORA_SAY), {"-o", fifo, "hi"});
    QByteArray got;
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
    QVERIFY(got.size() > 44);
    QCOMPARE(got.left(4), QByteArray("RIFF"));
    QVERIFY(S_ISFIFO(lmode(fifo)));
}

QTEST_GUILESS_MAIN(TstVelmoraSay)
#include "tst_velmorasay.moc"
