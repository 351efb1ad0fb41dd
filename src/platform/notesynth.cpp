#include "platform/notesynth.h"

#include <QFile>
#include <QFileInfo>

#include <fluidsynth.h>
#include <portaudio.h>

#include <algorithm>
#include <mutex>

namespace platform {

PaError quietPaInitialize(); // audioout.cpp

struct NoteSynth::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int sfont = -1;
    int rate = 44100;
    int programs[16];
    PaStream* stream = nullptr;
    bool paUp = false;
    std::mutex mutex;

    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        float* out = static_cast<float*>(output); // interleaved stereo
        fluid_synth_write_float(self->synth, int(frames), out, 0, 2, out, 1, 2);
        return paContinue;
    }
};

QString NoteSynth::defaultSoundfont()
{
    const QStringList candidates = {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
                                    QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"),
                                    QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2")};
    for (const QString& c : candidates)
        if (QFileInfo::exists(c))
            return c;
    return {};
}

NoteSynth::NoteSynth(const QString& soundfont, bool withAudioOut) : d(std::make_unique<Impl>())
{
    std::fill(std::begin(d->programs), std::end(d->programs), -1);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    d->settings = new_fluid_settings();
    if (!d->settings)
        return;
    fluid_settings_setnum(d->settings, "synth.sample-rate", d->rate);
    fluid_settings_setnum(d->settings, "synth.gain", 0.5);
    d->synth = new_fluid_synth(d->settings);
    if (!d->synth)
        return;
    const QString path = soundfont.isEmpty() ? defaultSoundfont() : soundfont;
    if (!path.isEmpty() && QFileInfo::exists(path))
        d->sfont = fluid_synth_sfload(d->synth, QFile::encodeName(path).constData(), 1);
    if (d->sfont < 0 || !withAudioOut)
        return;
    if (quietPaInitialize() != paNoError)
        return;
    d->paUp = true;
    if (Pa_GetDefaultOutputDevice() == paNoDevice)
        return;
    if (Pa_OpenDefaultStream(&d->stream, 0, 2, paFloat32, d->rate, paFramesPerBufferUnspecified, &Impl::callback,
                             d.get()) != paNoError ||
        Pa_StartStream(d->stream) != paNoError) {
        if (d->stream)
            Pa_CloseStream(d->stream);
        d->stream = nullptr;
    }
}

NoteSynth::~NoteSynth()
{
    if (d->stream) {
        Pa_AbortStream(d->stream);
        Pa_CloseStream(d->stream);
    }
    if (d->paUp)
        Pa_Terminate();
    if (d->synth)
        delete_fluid_synth(d->synth);
    if (d->settings)
        delete_fluid_settings(d->settings);
}

void NoteSynth::playNote(int channel, int program, int note, int velocity)
{
    if (!d->synth || d->sfont < 0)
        return;
    channel = std::clamp(channel, 0, 15);
    note = std::clamp(note, 0, 127);
    velocity = std::clamp(velocity, 0, 127);
    std::lock_guard<std::mutex> lock(d->mutex);
    const int prog = std::clamp(program, 1, 128) - 1;
    if (d->programs[channel] != prog) {
        fluid_synth_program_change(d->synth, channel, prog);
        d->programs[channel] = prog;
    }
    if (velocity > 0)
        fluid_synth_noteon(d->synth, channel, note, velocity);
    else
        fluid_synth_noteoff(d->synth, channel, note);
}

std::vector<float> NoteSynth::render(int frames)
{
    std::vector<float> mono(size_t(std::max(0, frames)), 0.0f);
    if (!d->synth || d->sfont < 0 || frames <= 0) // nothing to sound with: silence
        return mono;
    std::vector<float> l(mono.size()), r(mono.size());
    fluid_synth_write_float(d->synth, frames, l.data(), 0, 1, r.data(), 0, 1);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (l[i] + r[i]);
    return mono;
}

int NoteSynth::sampleRate() const { return d->rate; }

bool NoteSynth::hasSoundfont() const { return d->sfont >= 0; }

} // namespace platform
