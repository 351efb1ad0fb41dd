#pragma once
// What the singing code needs of the speech engine and of the script runner. The
// window talks only to these two ports: the program puts the platform's engine and
// script host behind them at start-up (installPlatformServices), and tests put
// recorders in their place. This is the one seam for a fake speech engine.

#include <QString>
#include <QVariantList>

#include <functional>

class SpeechPort {
public:
    virtual ~SpeechPort() = default;

    // One `say` run: voice is the name after "-v", text the whole text argument, both
    // passed on as they are. Returns at once. When the text has been spoken, `sung`
    // runs on the GUI thread, once. Returns false when the run could not be started at
    // all; `sung` then never runs.
    virtual bool sayThen(const QString& voice, const QString& text, std::function<void()> sung) = 0;

    // One `say` run left to itself: returns at once, nobody waits for it or stops it;
    // a second call while the first still speaks starts a second run beside it.
    virtual void sayBackground(const QString& voice, const QString& text) = 0;

    // A hint that sayThen(voice, text) is likely next, so that it can be made ready while
    // the current syllable is sung. Nothing is said.
    virtual void prepare(const QString& voice, const QString& text)
    {
        Q_UNUSED(voice);
        Q_UNUSED(text);
    }

    // The song stopped: what prepare made ready is dropped, and a sayThen run not yet
    // sounding is abandoned (its `sung` still runs); one already sounding ends on its own.
    virtual void dropPending() {}
};

class ScriptPort {
public:
    virtual ~ScriptPort() = default;

    // Runs the compiled script at scriptFile with params in their order (each a
    // QString, a qint64 or a double, as the caller built it). Returns at once; no
    // result is read.
    virtual void run(const QString& scriptFile, const QVariantList& params) = 0;
};

// The ports in use. Until one is set, speech is silent (each syllable counts as sung
// at once) and scripts do nothing. Setting nullptr puts the silent default back. The
// caller keeps ownership.
SpeechPort& speechPort();
void setSpeechPort(SpeechPort* port);
ScriptPort& scriptPort();
void setScriptPort(ScriptPort* port);
