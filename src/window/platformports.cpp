#include "window/platformports.h"

#include "window/controls.h"
#include "platform/notesynth.h"
#include "platform/scripts.h"
#include "platform/services.h"
#include "platform/speech.h"
#include "singing/speechport.h"

#include <QFileInfo>

namespace {

class EngineSpeech : public SpeechPort {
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
};

class LinuxScripts : public ScriptPort {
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
    static EngineSpeech speech;
    static LinuxScripts scripts;
    setSpeechPort(&speech);
    setScriptPort(&scripts);
    NotePlayer::setSink([](int channel, int program, int note, int velocity) {
        platform::noteSynth().playNote(channel, program, note, velocity);
    });
}
