#pragma once
// The speech service on our own voice engine.
#include "platform/speech.h"

#include <QThreadPool>
#include <atomic>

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

    // Waits until every utterance started in the background has ended.
    void waitForBackground();

private:
    QThreadPool m_pool;
    std::atomic<bool> m_closing{false};
};

} // namespace platform
