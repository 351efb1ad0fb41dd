#pragma once
// The speech service on our own voice engine.
#include "platform/engine.h"
#include "platform/speech.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class EngineSpeech : public Speech {
    Q_OBJECT
public:
    explicit EngineSpeech(QObject* parent = nullptr);
    ~EngineSpeech() override;

    bool say(const QString& voice, const QString& text) override;
    void sayBackground(const QString& voice, const QString& text) override;
    void sayThen(const QString& voice, const QString& text, std::function<void()> done) override;
    bool sayToFile(const QString& voice, const QString& text, const QString& path) override;
    // Renders the utterance ahead (time stretch and all) while the one before it sounds.
    void prepare(const QString& voice, const QString& text) override;
    void dropPending() override;
    // Also what the destructor does.
    void close() override;

    // Waits until every utterance started in the background has ended.
    void waitForBackground();

    // What the service renders and plays with (the voice engine, the sound output); tests
    // replace them before the first utterance.
    using Renderer = std::function<bool(const QString& voice, const QString& text, Audio* out,
                                        const VoiceEngine::Cancelled& cancelled)>;
    using Player = std::function<void(const std::vector<float>& samples, int sampleRate,
                                      const std::atomic<bool>* cancel)>;
    void setRenderer(Renderer r) { m_render = std::move(r); }
    void setPlayer(Player p) { m_play = std::move(p); }

private:
    struct Prepared;
    // The utterance's audio: made ready ahead if it was prepared, rendered now if not.
    bool renderOrTake(const QString& voice, const QString& text, Audio* out, const VoiceEngine::Cancelled& cancelled);
    // Whether what sayThen or prepare began in song `run` is still wanted.
    bool stale(quint64 run) const { return m_closing || m_songRun != run; }

    Renderer m_render;
    Player m_play;

    QThreadPool m_pool;
    QThreadPool m_ahead; // one thread: renders ahead, in the order asked
    std::mutex m_preparedMutex;
    std::condition_variable m_preparedDone;
    std::deque<std::shared_ptr<Prepared>> m_prepared;
    std::atomic<bool> m_closing{false};
    std::atomic<quint64> m_songRun{0}; // moves on at each dropPending
};

} // namespace platform
