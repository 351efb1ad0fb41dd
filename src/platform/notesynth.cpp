#include "platform/notesynth.h"

#include "platform/audioout.h"

#include <QFile>
#include <QFileInfo>

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace platform {

struct NoteSynth::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int sfont = -1;
    int rate = 44100;
    int programs[16];
    bool withAudioOut = false;
    std::unique_ptr<AudioOut::Pull> out;
    std::chrono::steady_clock::time_point lastOpen{};
    std::mutex mutex;

    // The synthesizer plays into the output as it pulls; an output that went away (the sound
    // server restarted) is looked for again with the next note, at most once a second.
    void openOut()
    {
        if (!withAudioOut || (out && out->alive()))
            return;
        const auto now = std::chrono::steady_clock::now();
        if (lastOpen != std::chrono::steady_clock::time_point{} && now - lastOpen < std::chrono::seconds(1))
            return;
        lastOpen = now;
        out.reset();
        out = AudioOut::instance().openPull(rate, 2, [this](float* frames, int n) {
            fluid_synth_write_float(synth, n, frames, 0, 2, frames, 1, 2); // interleaved stereo
        });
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
    // The stream opens with the first note: a synthesizer made ahead (the window makes it at
    // start-up) keeps none running meanwhile.
    d->withAudioOut = d->sfont >= 0 && withAudioOut;
}

NoteSynth::~NoteSynth()
{
    d->out.reset(); // before the synthesizer it pulls from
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
    d->openOut();
    const int prog = std::clamp(program, 1, 128) - 1;
    if (d->programs[channel] != prog) {
        fluid_synth_program_change(d->synth, channel, prog);
        d->programs[channel] = prog;
    }
    if (velocity > 0) {
        fluid_synth_noteon(d->synth, channel, note, velocity);
        // The stream stops after a while of silence; it plays again for this note.
        if (d->out)
            d->out->wake();
    } else {
        fluid_synth_noteoff(d->synth, channel, note);
    }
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
