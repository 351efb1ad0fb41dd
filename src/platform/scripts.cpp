/*
 * Turns a script name and its parameter list into speech, a volume change or an AIFF file. Speech
 * requests go straight to the speech object on the caller's thread, while volume tools and file
 * writing are queued on two thread pools. Queued volume jobs use this object's members, so both
 * pools are drained before it is destroyed. The static helpers only build strings, paths and
 * command lists.
 */
#include "platform/scripts.h"

#include "platform/services.h"
#include "platform/speech.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

// The tools' own words (pactl's "Connection failure" where no server answers) do not reach the
// terminal: a failure is told once, in ours.
static bool runProcess(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(3000))
        return false;
    // One tool can hold its thread for about nine seconds: three to start, five to finish, one
    // after the kill. That is why run() calls this from a pool thread.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash counts as failure
    // whatever the code.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

LinuxScripts::LinuxScripts()
    : m_speech([]() -> Speech& { return platform::speech(); }),
      m_runProcess(runProcess),
      m_haveTool([](const QString& t) { return !QStandardPaths::findExecutable(t).isEmpty(); })
{
    m_files.setMaxThreadCount(2);
    m_volume.setMaxThreadCount(1);
}

LinuxScripts::~LinuxScripts() { waitForDone(); }

void LinuxScripts::waitForDone()
{
    // A volume job touches m_volumeFailureTold, which is declared after the pools and so destroyed
    // before them; the pools' own destructors would wait too late.
    m_files.waitForDone();
    m_volume.waitForDone();
}

static QString param(const QVariantList& p, int i) { return i < p.size() ? p.at(i).toString() : QString(); }

static QString number(const QVariant& v, const QString& fallback)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Numbers are rewritten in short form, so "0.50" becomes "0.5"; text that does not parse gives
    // the fallback.
    return ok ? QString::number(d, 'g', 10) : fallback;
}

QString LinuxScripts::speachText(const QVariantList& p)
{
    // Index 3 is skipped because run() passes it as the voice. With only "abc" given, the result
    // is "[[pbas 69;volm 0.5;rate 160;pmod 0]]abc". The spoken text is appended after arg(), so a
    // "%1" in it stays as it is.
    const QString pbas = p.size() > 1 ? number(p.at(1), "69") : QStringLiteral("69");
    const QString volm = p.size() > 2 ? number(p.at(2), "0.5") : QStringLiteral("0.5");
    const QString rate = p.size() > 4 ? number(p.at(4), "160") : QStringLiteral("160");
    const QString pmod = p.size() > 5 ? number(p.at(5), "0") : QStringLiteral("0");
    return QStringLiteral("[[pbas %1;volm %2;rate %3;pmod %4]]").arg(pbas, volm, rate, pmod) + param(p, 0);
}

QString LinuxScripts::aiffFileName(const QString& given)
{
    static const QString ext = QStringLiteral(".aiff");
    // The match is case-sensitive: "a.aiff" keeps its name, while "a.AIFF" becomes "a.AIFF.aiff".
    QString stem = given.endsWith(ext) ? given.left(given.size() - ext.size()) : given;
    for (QChar& c : stem) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            c = QLatin1Char('_');
    }
    // Separators are already replaced here, so "../x" arrives as ".._x" and leaves as "___x".
    for (QChar& c : stem) { // no hidden files, no "." or ".."
        if (c != QLatin1Char('.'))
            break;
        c = QLatin1Char('_');
    }
    // Reached for an empty name or a bare ".aiff".
    if (stem.isEmpty())
        stem = QStringLiteral("名称未決定");
    return stem + ext;
}

QString LinuxScripts::desktopFolder()
{
    const QString desk = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desk.isEmpty() && QFileInfo(desk).isDir())
        return desk;
    return QDir::homePath();
}

QList<QPair<QString, QStringList>> LinuxScripts::volumeCommands(int level)
{
    // Clamping comes before both forms are made: 150 gives "1.00" and "100%", 7 gives "0.07" and
    // "7%".
    level = qBound(0, level, 100);
    const QString fraction = QString::number(level / 100.0, 'f', 2);
    const QString percent = QString::number(level) + QLatin1Char('%');
    return {
        {QStringLiteral("wpctl"), {QStringLiteral("set-volume"), QStringLiteral("@DEFAULT_AUDIO_SINK@"), fraction}},
        {QStringLiteral("pactl"), {QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), percent}},
        {QStringLiteral("amixer"), {QStringLiteral("-q"), QStringLiteral("sset"), QStringLiteral("Master"), percent}},
    };
}

void LinuxScripts::run(const QString& scriptName, const QVariantList& params)
{
    if (scriptName == QLatin1String("Say2.scpt") || scriptName == QLatin1String("macsay2.scpt")) {
        m_speech().sayBackground(param(params, 1), param(params, 0));
    } else if (scriptName == QLatin1String("Speach.scpt")) {
        m_speech().sayBackground(param(params, 3), speachText(params));
    } else if (scriptName == QLatin1String("SetVolume.scpt")) {
        bool ok = false;
        // A missing or non-numeric level leaves ok false and the volume untouched; 49.9 is cut to
        // 49.
        const int level = params.isEmpty() ? -1 : int(params.at(0).toDouble(&ok));
        if (!ok)
            return;
        const auto commands = volumeCommands(level);
        // Copied on the calling thread, so replacing the runner or finder later does not affect a
        // job already queued.
        auto runner = m_runProcess;
        auto have = m_haveTool;
        // The pool is waited for before this object goes.
        m_volume.start([this, commands, runner, have] {
            QStringList failed;
            for (const auto& c : commands) {
                // A tool that is not installed is no failure, so with none installed nothing is
                // reported.
                if (!have(c.first))
                    continue;
                if (runner(c.first, c.second))
                    return;
                failed << c.first;
            }
            if (!failed.isEmpty() && !m_volumeFailureTold.exchange(true))
                qWarning().noquote() << "the output volume could not be set:" << failed.join(QStringLiteral(", "))
                                     << "failed (not told again)";
        });
    } else if (scriptName == QLatin1String("SaveAiff.scpt")) {
        const QString folder = m_outputFolder.isEmpty() ? desktopFolder() : m_outputFolder;
        const QString path = QDir(folder).filePath(aiffFileName(param(params, 2)));
        // Folder, path and speech object are settled before queuing; the job keeps a bare pointer,
        // so the speech object must outlive it.
        Speech* speech = &m_speech();
        const QString text = param(params, 0), voice = param(params, 1);
        m_files.start([speech, voice, text, path] { speech->sayToFile(voice, text, path); });
    }
    // Any other name: there is no such script, and nothing happens.
}

} // namespace platform
