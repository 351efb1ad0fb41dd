#include "platform/enginespeech.h"

#include "platform/audiofile.h"
#include "platform/audioout.h"
#include "platform/engine.h"

#include <QMetaObject>
#include <QPointer>

namespace platform {

EngineSpeech::EngineSpeech(QObject* parent) : Speech(parent)
{
    m_pool.setMaxThreadCount(8);
}

EngineSpeech::~EngineSpeech()
{
    m_closing = true;
    m_pool.waitForDone();
}

bool EngineSpeech::say(const QString& voice, const QString& text)
{
    Audio a;
    const bool ok = VoiceEngine::instance().render(voice, text, &a);
    if (ok)
        AudioOut::instance().playAndWait(a.samples, a.sampleRate);
    return ok;
}

void EngineSpeech::sayBackground(const QString& voice, const QString& text)
{
    m_pool.start([this, voice, text] {
        Audio a;
        if (!m_closing && VoiceEngine::instance().render(voice, text, &a))
            AudioOut::instance().playAndWait(a.samples, a.sampleRate, &m_closing);
    });
}

void EngineSpeech::sayThen(const QString& voice, const QString& text, std::function<void()> done)
{
    // Lives on the calling thread, so that `done` is delivered through that thread's loop.
    auto* receiver = new QObject;
    m_pool.start([this, voice, text, done = std::move(done), receiver] {
        Audio a;
        if (!m_closing && VoiceEngine::instance().render(voice, text, &a))
            AudioOut::instance().playAndWait(a.samples, a.sampleRate, &m_closing);
        const bool closing = m_closing;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, done, closing] {
                delete receiver;
                if (!closing && done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

bool EngineSpeech::sayToFile(const QString& voice, const QString& text, const QString& path)
{
    Audio a;
    if (!VoiceEngine::instance().render(voice, text, &a))
        return false;
    return writeAudioFile(path, a.samples, a.sampleRate);
}

void EngineSpeech::waitForBackground() { m_pool.waitForDone(); }

} // namespace platform
