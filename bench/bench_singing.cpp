// Sings a short song through the window's playback and the real voice engine (on the
// silent sink when there is no sound device) and reports the gaps between syllables:
// the window's share (one syllable heard to the next one asked for) plus the engine's
// time to its first sample (its render of that syllable).

#include "app/app.h"
#include "window/mw.h"
#include "platform/engine.h"
#include "platform/services.h"
#include "platform/speech.h"
#include "singing/speechport.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

class TimedSpeech : public SpeechPort {
public:
    QElapsedTimer clock;
    std::vector<double> asked, heard, render;
    QString voice;

    bool sayThen(const QString& v, const QString& text, std::function<void()> done) override
    {
        asked.push_back(clock.nsecsElapsed() / 1e6);
        // The engine renders before the first sample plays; time that render apart.
        QElapsedTimer r;
        r.start();
        platform::Audio a;
        platform::VoiceEngine::instance().render(v, text, &a);
        render.push_back(r.nsecsElapsed() / 1e6);
        platform::speech().sayThen(v, text, [this, done] {
            heard.push_back(clock.nsecsElapsed() / 1e6);
            done();
        });
        return true;
    }
    void sayBackground(const QString& v, const QString& text) override { platform::speech().sayBackground(v, text); }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InitFileTypes();
    App* a = NewAppInstance(argc, argv);
    MW* w = MW::instance();
    TimedSpeech speech;
    setSpeechPort(&speech);

    const char* words[] = {"lAA", "kyAA", "SIY", "UHn", "mAA", "nIY", "tOW", "sUW"};
    for (int i = 0; i < 8; ++i) {
        NoteCV* c = w->NewICV();
        c->SetLeft(152 + 48 * i);
        c->noteNo = 60 + (i * 5) % 12;
        c->words = QString::fromLatin1(words[i]);
        c->ve = QStringLiteral("4");
        c->dr = QString::number(3 + i % 3);
        c->SetVisible(true);
    }
    speech.clock.start();
    EventArgs press;
    w->PlayCV(0)->fire(Event::MouseDown, press);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (speech.heard.size() >= 17) {
            w->PlayCV(1)->fire(Event::MouseDown, press);
            a->quit();
        }
    });
    poll.start(5);
    a->exec();

    std::vector<double> gaps;
    for (size_t k = 0; k + 1 < speech.asked.size() && k < speech.heard.size(); ++k)
        gaps.push_back(speech.asked[k + 1] - speech.heard[k] + speech.render[k + 1]);
    std::sort(gaps.begin(), gaps.end());
    QTextStream out(stdout);
    out << "syllables sung: " << speech.heard.size() << "\n";
    if (!gaps.empty())
        out << "gap between consecutive syllables: median " << gaps[gaps.size() / 2] << " ms, worst "
            << gaps.back() << " ms (" << gaps.size() << " gaps)\n";
    setSpeechPort(nullptr);
    MW::shutdown();
    delete a;
    return 0;
}
