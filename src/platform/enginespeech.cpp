#include "platform/enginespeech.h"

#include "platform/audiofile.h"
#include "platform/audioout.h"
#include "platform/engine.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

namespace platform {

namespace {
// A few are enough: the next syllables, and what a stop left unsung.
constexpr size_t kPreparedKept = 8;
} // namespace

struct EngineSpeech::Prepared {
    QString voice, text;
    quint64 run = 0;      // the song it was made ahead for
    bool started = false; // the read-ahead worker has begun it
    bool taken = false;   // asked for before the worker came to it: rendered by the caller
    bool done = false;
    bool ok = false;
    std::atomic<bool> dropped{false}; // pushed out by later ones
    Audio audio;
};

EngineSpeech::EngineSpeech(QObject* parent)
    : Speech(parent),
      m_render([](const QString& voice, const QString& text, Audio* out, const VoiceEngine::Cancelled& cancelled) {
          return VoiceEngine::instance().render(voice, text, out, cancelled);
      }),
      m_play([](const std::vector<float>& samples, int sampleRate, const std::atomic<bool>* cancel) {
          AudioOut::instance().playAndWait(samples, sampleRate, cancel);
      })
{
    m_pool.setMaxThreadCount(8);
    m_ahead.setMaxThreadCount(1);
}

EngineSpeech::~EngineSpeech() { close(); }

void EngineSpeech::close()
{
    m_closing = true;
    dropPending();
    m_ahead.waitForDone();
    m_pool.waitForDone();
}

void EngineSpeech::dropPending()
{
    std::lock_guard<std::mutex> lock(m_preparedMutex);
    ++m_songRun; // renders of the song before see it, and end
    m_prepared.clear();
}

void EngineSpeech::prepare(const QString& voice, const QString& text)
{
    if (m_closing)
        return;
    auto p = std::make_shared<Prepared>();
    p->voice = voice;
    p->text = text;
    {
        std::lock_guard<std::mutex> lock(m_preparedMutex);
        for (const auto& q : m_prepared)
            if (q->voice == voice && q->text == text)
                return;
        p->run = m_songRun;
        m_prepared.push_back(p);
        while (m_prepared.size() > kPreparedKept) {
            m_prepared.front()->dropped = true;
            m_prepared.pop_front();
        }
    }
    m_ahead.start([this, p] {
        {
            std::lock_guard<std::mutex> lock(m_preparedMutex);
            if (p->taken)
                return;
            p->started = true;
        }
        const auto unwanted = [this, p] { return p->dropped || stale(p->run); };
        Audio a;
        const bool ok = !unwanted() && m_render(p->voice, p->text, &a, unwanted);
        const int rate = a.sampleRate;
        {
            std::lock_guard<std::mutex> lock(m_preparedMutex);
            p->audio = std::move(a);
            p->ok = ok;
            p->done = true;
        }
        m_preparedDone.notify_all();
        // A song's first syllable then finds its stream open.
        if (ok && !unwanted())
            AudioOut::instance().warm(rate);
    });
}

bool EngineSpeech::renderOrTake(const QString& voice, const QString& text, Audio* out,
                                const VoiceEngine::Cancelled& cancelled)
{
    std::shared_ptr<Prepared> p;
    {
        std::unique_lock<std::mutex> lock(m_preparedMutex);
        for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it) {
            if ((*it)->voice == voice && (*it)->text == text) {
                p = *it;
                m_prepared.erase(it);
                break;
            }
        }
        // Still waiting its turn behind later syllables: the one asked for now goes first,
        // rendered here, and the worker passes it over.
        if (p && !p->started) {
            p->taken = true;
            p.reset();
        }
        // Rendering: waiting for it is never slower than rendering it again.
        if (p) {
            m_preparedDone.wait(lock, [&] { return p->done; });
            *out = std::move(p->audio);
            return p->ok;
        }
    }
    return m_render(voice, text, out, cancelled);
}

bool EngineSpeech::say(const QString& voice, const QString& text)
{
    Audio a;
    const bool ok = renderOrTake(voice, text, &a, [this] { return bool(m_closing); });
    if (ok)
        m_play(a.samples, a.sampleRate, &m_closing);
    return ok;
}

void EngineSpeech::sayBackground(const QString& voice, const QString& text)
{
    m_pool.start([this, voice, text] {
        const auto closing = [this] { return bool(m_closing); };
        Audio a;
        if (!closing() && renderOrTake(voice, text, &a, closing))
            m_play(a.samples, a.sampleRate, &m_closing);
    });
}

void EngineSpeech::sayThen(const QString& voice, const QString& text, std::function<void()> done)
{
    // Lives on the calling thread, so that `done` is delivered through that thread's loop.
    auto* receiver = new QObject;
    const quint64 run = m_songRun;
    m_pool.start([this, voice, text, done = std::move(done), receiver, run] {
        // A stop abandons it until it sounds; from then on it plays to its end.
        const auto unwanted = [this, run] { return stale(run); };
        Audio a;
        if (!unwanted() && renderOrTake(voice, text, &a, unwanted) && !unwanted())
            m_play(a.samples, a.sampleRate, &m_closing);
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
    if (!m_render(voice, text, &a, [this] { return bool(m_closing); }))
        return false;
    // A FIFO or a device under the name is refused: no one sees this write but the log.
    FileProblem why;
    if (writeAudioFile(path, a.samples, a.sampleRate, Streams::Refuse, &why))
        return true;
    qWarning().noquote() << "cannot write" << path << ":" << why.text();
    return false;
}

void EngineSpeech::waitForBackground() { m_pool.waitForDone(); }

} // namespace platform
