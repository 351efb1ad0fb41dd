/*
 * Keeps the speech port and script port in use as two plain pointers, with do-nothing ports
 * standing in while a pointer is null. The getters choose at each call, so a newly set port serves
 * the next caller that asks.
 */
#include "singing/speechport.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

class SilentSpeech : public SpeechPort {
public:
    bool sayThen(const QString&, const QString&, std::function<void()> sung) override
    {
        // No engine: the syllable is over at once, but never inside the caller.
        QObject* ctx = QCoreApplication::instance();
        if (!ctx)
            return false;
        // The zero timer runs sung from the event loop, after the caller has returned, so a chain
        // of syllables does not nest.
        QTimer::singleShot(0, ctx, std::move(sung));
        return true;
    }
    void sayBackground(const QString&, const QString&) override {}
};

class NoScripts : public ScriptPort {
public:
    void run(const QString&, const QVariantList&) override {}
};

SilentSpeech sSilent;
NoScripts sNoScripts;
SpeechPort* sSpeech = nullptr;
ScriptPort* sScripts = nullptr;

} // namespace

SpeechPort& speechPort() { return sSpeech ? *sSpeech : sSilent; }
void setSpeechPort(SpeechPort* port) { sSpeech = port; }
ScriptPort& scriptPort() { return sScripts ? *sScripts : sNoScripts; }
void setScriptPort(ScriptPort* port) { sScripts = port; }
