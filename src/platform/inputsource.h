#pragma once
// The keyboard input source: switching typing to a Japanese input method.
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>

namespace platform {

class InputSource {
public:
    virtual ~InputSource() = default;
    // Selects a Japanese input method; with none, nothing happens. Returns at once.
    virtual void selectJapanese() = 0;
    // Selects the plain keyboard layout again. Returns at once.
    virtual void selectAsciiCapable() = 0;
    // n other than 0: Japanese; 0: the plain keyboard.
    void keyScript(qint64 n)
    {
        if (n != 0)
            selectJapanese();
        else
            selectAsciiCapable();
    }
};

// A running Fcitx5 or IBus, asked through its command-line tool off the GUI thread.
class LinuxInputSource : public InputSource {
public:
    struct Result {
        bool ok = false;  // started and ended with status 0
        QString output;   // its standard output
    };
    using ProcessRunner = std::function<Result(const QString& program, const QStringList& args)>;

    LinuxInputSource();
    ~LinuxInputSource() override;
    void selectJapanese() override;
    void selectAsciiCapable() override;
    void waitForDone();

    void setProcessRunner(ProcessRunner r) { m_run = std::move(r); }
    void setToolFinder(std::function<bool(const QString&)> f) { m_haveTool = std::move(f); }

private:
    void select(bool japanese);
    ProcessRunner m_run;
    std::function<bool(const QString&)> m_haveTool;
    QThreadPool m_pool;
};

} // namespace platform
