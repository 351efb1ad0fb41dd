#include "platform/audiooutputs.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace platform::audio {

namespace {

using std::chrono::milliseconds;

constexpr int kLeadMs = 2;

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaBackend : public AudioOut::Backend {
public:
    static std::shared_ptr<AlsaBackend> open()
    {
        // ALSA names on stderr every card and plugin it cannot find; none of that is ours.
        static std::once_flag once;
        std::call_once(once, [] { snd_lib_error_set_handler(&quietAlsa); });
        snd_pcm_t* h = nullptr;
        if (snd_pcm_open(&h, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return nullptr;
        snd_pcm_close(h);
        return std::make_shared<AlsaBackend>();
    }

    ~AlsaBackend() override
    {
        for (const Pcm& p : m_idle)
            snd_pcm_close(p.h);
    }

    AudioOut::Route route() const override { return AudioOut::Route::Alsa; }
    bool alive() const override { return !m_dead; }

    Played play(const std::vector<float>& samples, int rate, const std::atomic<bool>* cancel) override
    {
        // Through ALSA's pulse plugin a stream just started loses its first millisecond or
        // two to the server; a few milliseconds of silence ahead of the sound are lost instead.
        std::vector<float> led(size_t(rate) * kLeadMs / 1000, 0.0f);
        led.insert(led.end(), samples.begin(), samples.end());
        const auto deadline = Clock::now() + lengthOf(led.size(), rate) + kDrainMargin;
        snd_pcm_t* h = acquire(rate);
        if (!h)
            return Played::Lost;
        Played result = Played::Whole;
        const float* p = led.data();
        snd_pcm_uframes_t left = led.size();
        while (left > 0 && result == Played::Whole) {
            snd_pcm_sframes_t n = snd_pcm_writei(h, p, left);
            if (n == -EAGAIN) {
                snd_pcm_wait(h, 10);
            } else if (n < 0) {
                if (snd_pcm_recover(h, int(n), 1) < 0)
                    result = Played::Lost;
            } else {
                p += n;
                left -= snd_pcm_uframes_t(n);
            }
            if (cancelled(cancel))
                result = Played::Cancelled;
            else if (Clock::now() >= deadline)
                result = Played::Lost;
        }
        // The drain, in non-blocking mode so that it keeps a deadline: it starts a sound
        // shorter than the buffer, and the state leaves DRAINING once all has been played.
        if (result == Played::Whole) {
            const int r = snd_pcm_drain(h);
            if (r < 0 && r != -EAGAIN)
                result = Played::Lost;
        }
        while (result == Played::Whole && snd_pcm_state(h) == SND_PCM_STATE_DRAINING) {
            if (cancelled(cancel))
                result = Played::Cancelled;
            else if (Clock::now() >= deadline)
                result = Played::Lost;
            else
                std::this_thread::sleep_for(milliseconds(1));
        }
        snd_pcm_drop(h);
        if (result == Played::Lost)
            closeVoice(h);
        else
            release(h, rate);
        return result;
    }

    void warm(int rate) override
    {
        if (m_voicePcms > 0 || m_dead)
            return;
        if (snd_pcm_t* h = acquire(rate))
            release(h, rate);
    }

    class AlsaPull : public AudioOut::Pull {
    public:
        AlsaPull(snd_pcm_t* h, int channels, std::function<void(float*, int)> fill)
            : m_h(h), m_channels(channels), m_fill(std::move(fill))
        {
            m_thread = std::thread([this] { run(); });
        }
        ~AlsaPull() override
        {
            m_stop = true;
            m_thread.join();
            snd_pcm_close(m_h);
        }
        bool alive() const override { return !m_failed; }

    private:
        void run()
        {
            snd_pcm_uframes_t buffer = 0, period = 0;
            if (snd_pcm_get_params(m_h, &buffer, &period) < 0 || period == 0)
                period = 256;
            std::vector<float> buf(size_t(period) * size_t(m_channels));
            size_t have = 0, at = 0; // frames made and frames written of them
            while (!m_stop) {
                if (at == have) {
                    std::fill(buf.begin(), buf.end(), 0.0f);
                    m_fill(buf.data(), int(period));
                    have = period;
                    at = 0;
                }
                const snd_pcm_sframes_t n = snd_pcm_writei(m_h, buf.data() + at * size_t(m_channels), have - at);
                if (n == -EAGAIN) {
                    snd_pcm_wait(m_h, 20);
                } else if (n < 0) {
                    if (snd_pcm_recover(m_h, int(n), 1) < 0) {
                        m_failed = true;
                        return;
                    }
                } else {
                    at += size_t(n);
                }
            }
        }

        snd_pcm_t* m_h;
        int m_channels;
        std::function<void(float*, int)> m_fill;
        std::atomic<bool> m_stop{false};
        std::atomic<bool> m_failed{false};
        std::thread m_thread;
    };

    std::unique_ptr<AudioOut::Pull> pull(const std::shared_ptr<Backend>&, int rate, int channels,
                                         std::function<void(float*, int)> fill) override
    {
        snd_pcm_t* h = openPcm(rate, channels, 40000);
        if (!h)
            return nullptr;
        return std::make_unique<AlsaPull>(h, channels, std::move(fill));
    }

private:
    struct Pcm {
        snd_pcm_t* h;
        int rate;
    };

    static snd_pcm_t* openPcm(int rate, int channels, unsigned latencyUs)
    {
        snd_pcm_t* h = nullptr;
        if (snd_pcm_open(&h, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return nullptr;
        if (snd_pcm_set_params(h, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                               unsigned(rate), 1, latencyUs) < 0) {
            snd_pcm_close(h);
            return nullptr;
        }
        return h;
    }

    snd_pcm_t* acquire(int rate)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
                if (it->rate == rate) {
                    snd_pcm_t* h = it->h;
                    m_idle.erase(it);
                    if (snd_pcm_prepare(h) == 0)
                        return h;
                    closeVoice(h);
                    break;
                }
            }
        }
        snd_pcm_t* h = openPcm(rate, 1, 60000);
        if (!h)
            m_dead = true; // the device went away: look for an output again
        else
            ++m_voicePcms;
        return h;
    }

    void release(snd_pcm_t* h, int rate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (int(m_idle.size()) >= kIdleStreams) {
            closeVoice(m_idle.front().h);
            m_idle.erase(m_idle.begin());
        }
        m_idle.push_back({h, rate});
    }

    void closeVoice(snd_pcm_t* h)
    {
        snd_pcm_close(h);
        --m_voicePcms;
    }

    std::mutex m_mutex;
    std::vector<Pcm> m_idle;
    std::atomic<bool> m_dead{false};
    std::atomic<int> m_voicePcms{0}; // open, idle or playing
};

} // namespace

std::shared_ptr<AudioOut::Backend> openAlsa() { return AlsaBackend::open(); }

} // namespace platform::audio
