#pragma once
// The speech service on our own voice engine.
#include "platform/speech.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace platform {

struct Audio;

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

    // Waits until every utterance started in the background has ended.
    void waitForBackground();

private:
    struct Prepared;
    // The utterance's audio: made ready ahead if it was prepared, rendered now if not.
    bool renderOrTake(const QString& voice, const QString& text, Audio* out);

    QThreadPool m_pool;
    QThreadPool m_ahead; // one thread: renders ahead, in the order asked
    std::mutex m_preparedMutex;
    std::condition_variable m_preparedDone;
    std::deque<std::shared_ptr<Prepared>> m_prepared;
    std::atomic<bool> m_closing{false};
};

} // namespace platform
