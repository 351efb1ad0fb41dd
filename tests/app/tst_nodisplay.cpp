// The program started where no window can be shown: one line of its own and status 1, not
// Qt's abort.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

// Starts the real program as a child process, once per data row, with an environment and arguments
// that leave it no usable display. A row gives the variables to set, the arguments and a text its
// message must contain. Success means a normal exit with status 1, one line on standard error and
// nothing on standard output.
class TstNoDisplay : public QObject {
    Q_OBJECT
private slots:
    void saysSoAndEnds_data();
    void saysSoAndEnds();
};

// A display number no X server listens on here.
static QString deadDisplay()
{
    // Takes the first number from 87 up without a socket file. With X87 present and X88 absent,
    // the result is ":88".
    for (int n = 87;; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return QStringLiteral(":%1").arg(n);
}

void TstNoDisplay::saysSoAndEnds_data()
{
    QTest::addColumn<QStringList>("env"); // NAME=VALUE added to an environment without any display
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");

    QTest::newRow("nothing set") << QStringList{} << QStringList{} << "DISPLAY and WAYLAND_DISPLAY are not set";
    QTest::newRow("Wayland alone") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList{} << "XWayland";
    QTest::newRow("xcb asked for") << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList{} << "DISPLAY";
    QTest::newRow("wayland asked for, falling back to xcb")
        << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=wayland-0"} << QStringList{} << "XWayland";
    const QString dead = deadDisplay();
    QTest::newRow("X server not answering") << QStringList{"DISPLAY=" + dead} << QStringList{} << "\"" + dead + "\"";
    QTest::newRow("-display not answering") << QStringList{} << QStringList{"-display", dead} << "\"" + dead + "\"";
    QTest::newRow("-platform xcb over offscreen")
        << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{"-platform", "xcb"} << "DISPLAY";
}

void TstNoDisplay::saysSoAndEnds()
{
    QFETCH(QStringList, env);
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The tester's own display settings would otherwise reach the child and let it open a window.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(QString::fromLatin1(name));
    // Splits at the first "=", so a value that holds another "=" stays whole.
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(VELMORA_BIN), args);
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // Checked before the exit code, which has no meaning after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit); // not Qt's abort
    QCOMPARE(p.exitCode(), 1);
    const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Also guards first() below, which needs a non-empty list.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QLatin1String("velmora: ")), qPrintable(err));
    QVERIFY2(lines.first().contains(says), qPrintable(err));
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TstNoDisplay)
#include "tst_nodisplay.moc"
