#include "window/platformports.h"

#include "window/controls.h"
#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/notesynth.h"
#include "platform/scripts.h"
#include "platform/services.h"
#include "platform/speech.h"
#include "singing/speechport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <thread>

namespace {

// Two seams, one on each side: singing sits beside platform, not on it, so the window
// sings through singing's ports (what tests replace); platform has its own Speech and
// ScriptRunner, which velmora-say and the platform's tests use with no window at all.
// These adapters are the one place where the two meet.

// The singing port on the platform's voice engine.
class EngineSpeechPort : public SpeechPort {
public:
    bool sayThen(const QString& voice, const QString& text, std::function<void()> sung) override
    {
        platform::speech().sayThen(voice, text, std::move(sung));
        return true;
    }
    void sayBackground(const QString& voice, const QString& text) override
    {
        platform::speech().sayBackground(voice, text);
    }
    void prepare(const QString& voice, const QString& text) override { platform::speech().prepare(voice, text); }
    void dropPending() override { platform::speech().dropPending(); }
};

// The script port on the platform's script host.
class ScriptHostPort : public ScriptPort {
public:
    void run(const QString& scriptFile, const QVariantList& params) override
    {
        // The layer knows each script by its file name; where the file would lie
        // does not matter here.
        platform::scripts().run(QFileInfo(scriptFile).fileName(), params);
    }
};

} // namespace

void installPlatformServices()
{
    static EngineSpeechPort speech;
    static ScriptHostPort scripts;
    setSpeechPort(&speech);
    setScriptPort(&scripts);
    // The engine's threads outlive the window: at quit a render still running is ended, so
    // that the program does not wait for it.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { platform::speech().close(); });
    // The voice's stream, open long before the first syllable is sung.
    platform::AudioOut::instance().warmSoon(platform::Audio{}.sampleRate);
    NotePlayer::setSink([](int channel, int program, int note, int velocity) {
        platform::noteSynth().playNote(channel, program, note, velocity);
    });
    // Reading the soundfont takes a tenth of a second or more (seconds for a large one); done
    // on the first pointer over a note, it held the window and that note up. The synthesizer
    // is never destroyed, so the thread may outlive anything that asked for it.
    std::thread([] { platform::noteSynth(); }).detach();
}
