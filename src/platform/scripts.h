#pragma once
// The five scripts the window runs ("Say2.scpt", "macsay2.scpt", "Speach.scpt",
// "SetVolume.scpt", "SaveAiff.scpt"), as our own layer.
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>
#include <atomic>
#include <functional>

namespace platform {

class Speech;

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    // Runs the script with its parameters, in their order; returns at once.
    virtual void run(const QString& scriptName, const QVariantList& params) = 0;
};

class LinuxScripts : public ScriptRunner {
public:
    // Runs a program with an argument list and tells whether it ended with status 0.
    using ProcessRunner = std::function<bool(const QString& program, const QStringList& args)>;

    LinuxScripts();
    ~LinuxScripts() override;

    void run(const QString& scriptName, const QVariantList& params) override;

    // Waits until the work started by run() has ended.
    void waitForDone();

    // What the layer uses; tests replace them.
    void setSpeech(std::function<Speech&()> s) { m_speech = std::move(s); }
    void setProcessRunner(ProcessRunner r) { m_runProcess = std::move(r); }
    void setToolFinder(std::function<bool(const QString&)> f) { m_haveTool = std::move(f); }
    void setOutputFolder(const QString& folder) { m_outputFolder = folder; }

    // The bare file name a "SaveAiff.scpt" file name becomes.
    static QString aiffFileName(const QString& given);
    // The folder the AIFF files go to: the desktop, or home when there is none.
    static QString desktopFolder();
    // The commands that may set the output volume, best first.
    static QList<QPair<QString, QStringList>> volumeCommands(int level);
    // The text the "Speach.scpt" parameters make.
    static QString speachText(const QVariantList& params);

private:
    std::function<Speech&()> m_speech;
    ProcessRunner m_runProcess;
    std::function<bool(const QString&)> m_haveTool;
    QString m_outputFolder;
    QThreadPool m_files;  // AIFF writing
    QThreadPool m_volume; // one at a time, so the last level set wins
    std::atomic<bool> m_volumeFailureTold{false};
};

} // namespace platform
