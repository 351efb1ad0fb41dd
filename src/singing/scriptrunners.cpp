/*
 * Turns a fixed script name into a file path beside the running program and hands that path, with
 * the caller's parameters, to the current script port. The five public functions differ only in
 * the name they give runScript, which gets the path from scriptFile and stops there if it is
 * empty.
 */
#include "singing/scriptrunners.h"

#include "singing/speechport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace scripts {

QString scriptFile(const QString& name)
{
    if (!QCoreApplication::instance())
        return {};
    const QString exe = QCoreApplication::applicationFilePath();
    if (exe.isEmpty())
        return {};
    // For /opt/app/bin/prog the folder is /opt/app/bin, cdUp makes it /opt/app, and Say2.scpt
    // becomes /opt/app/Resources/Say2.scpt.
    QDir dir = QFileInfo(exe).absoluteDir();
    if (!dir.cdUp())
        return {};
    // Neither the folder nor the file is tested: a missing script is the runner's affair.
    return QDir::cleanPath(dir.absolutePath() + QStringLiteral("/Resources/") + name);
}

// True means only that the port was given the script; run returns nothing, so a script that fails
// later is not noticed here.
static bool runScript(const char* name, const QVariantList& params)
{
    const QString file = scriptFile(QString::fromLatin1(name));
    if (file.isEmpty()) {
        qWarning().noquote() << "no Resources folder for" << name;
        return false;
    }
    scriptPort().run(file, params);
    return true;
}

bool SetVolume(const QVariantList& params) { return runScript("SetVolume.scpt", params); }
bool macsay2(const QVariantList& params) { return runScript("macsay2.scpt", params); }
bool Say2(const QVariantList& params) { return runScript("Say2.scpt", params); }
bool Speach(const QVariantList& params) { return runScript("Speach.scpt", params); }
bool SaveAiff(const QVariantList& params) { return runScript("SaveAiff.scpt", params); }

} // namespace scripts
