#pragma once
// The speech service the window sings and previews through.
#include <QObject>
#include <QString>
#include <functional>

namespace platform {

class Speech : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Speech() override = default;
    // Returns when the last sample has been heard.
    virtual bool say(const QString& voice, const QString& text) = 0;
    // Starts and returns at once; several may overlap.
    virtual void sayBackground(const QString& voice, const QString& text) = 0;
    // Starts one utterance and returns at once; `done` runs on the calling thread, through
    // its event loop, once the last sample has been heard (soon when synthesis failed).
    virtual void sayThen(const QString& voice, const QString& text, std::function<void()> done) = 0;
    // A hint that this utterance is likely asked for next: it may be made ready ahead, so
    // that it sounds at once when it comes.
    virtual void prepare(const QString& voice, const QString& text)
    {
        Q_UNUSED(voice);
        Q_UNUSED(text);
    }
    // The song stopped: what was made ready ahead is dropped, and an utterance of sayThen not
    // yet sounding is abandoned (its `done` still runs); one already sounding ends on its own.
    virtual void dropPending() {}
    // The program is ending: every utterance and render stops at once, and nothing runs on.
    virtual void close() {}
    // Writes the utterance to a file, AIFF or WAV by the extension; false on failure.
    virtual bool sayToFile(const QString& voice, const QString& text, const QString& path) = 0;
};

} // namespace platform
