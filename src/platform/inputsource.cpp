/*
 * Switches the desktop's input method between Japanese and plain typing by running the fcitx5 or
 * ibus command-line tools. Requests queue on a one-thread pool, so the caller does not wait for
 * the tools and the last request made is the last applied. ibus is tried only when fcitx5 is
 * absent or reports no usable state.
 */
#include "platform/inputsource.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {

// Blocks for up to about 2 s on the start and 3 s on the run, hence its use on the pool's thread.
static LinuxInputSource::Result runTool(const QString& program, const QStringList& args)
{
    LinuxInputSource::Result r;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(2000))
        return r;
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

LinuxInputSource::LinuxInputSource()
    : m_run(runTool), m_haveTool([](const QString& t) { return !QStandardPaths::findExecutable(t).isEmpty(); })
{
    m_pool.setMaxThreadCount(1); // in the order asked
}

LinuxInputSource::~LinuxInputSource() { waitForDone(); }

void LinuxInputSource::waitForDone() { m_pool.waitForDone(); }

void LinuxInputSource::selectJapanese() { select(true); }

void LinuxInputSource::selectAsciiCapable() { select(false); }

void LinuxInputSource::select(bool japanese)
{
    // Copied so that the queued task does not reach back into this object.
    auto run = m_run;
    auto have = m_haveTool;
    m_pool.start([run, have, japanese] {
        const QString fcitx = QStringLiteral("fcitx5-remote");
        if (have(fcitx)) {
            // Without options it prints the state: 1 inactive, 2 active; no daemon, no state.
            const Result state = run(fcitx, {});
            const QString s = state.output.trimmed();
            // Any other answer, such as "0", falls through to ibus.
            if (state.ok && (s == QLatin1String("1") || s == QLatin1String("2"))) {
                run(fcitx, {japanese ? QStringLiteral("-o") : QStringLiteral("-c")});
                return;
            }
        }
        const QString ibus = QStringLiteral("ibus");
        if (!have(ibus))
            return;
        const Result list = run(ibus, {QStringLiteral("list-engine"), QStringLiteral("--name-only")});
        if (!list.ok)
            return;
        QStringList names;
        for (const QString& line : list.output.split(QLatin1Char('\n'))) {
            const QString n = line.trimmed();
            if (!n.isEmpty() && !n.contains(QLatin1Char(' ')))
                names << n;
        }
        static const QStringList japaneseEngines = {"mozc-jp", "mozc", "anthy", "kkc", "skk"};
        static const QStringList plainEngines = {"xkb:jp::jpn", "xkb:us::eng"};
        // The wanted list sets the priority, not ibus's order: with anthy listed before mozc-jp,
        // mozc-jp is still chosen.
        for (const QString& want : japanese ? japaneseEngines : plainEngines) {
            if (names.contains(want)) {
                run(ibus, {QStringLiteral("engine"), want});
                return;
            }
        }
        // Any keyboard layout serves for plain typing, so the first listed is taken; without a
        // known Japanese engine the current one stays.
        if (!japanese) {
            for (const QString& n : names)
                if (n.startsWith(QLatin1String("xkb:"))) {
                    run(ibus, {QStringLiteral("engine"), n});
                    return;
                }
        }
    });
}

} // namespace platform
