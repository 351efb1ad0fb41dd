// A short song sung end to end: the window's playback, the real command texts and the
// real voice engine, rendered into buffers instead of a sound device.

#include "window/mw.h"
#include "platform/engine.h"
#include "pitchtrack.h"
#include "singing/speechport.h"

#include <QtTest>

namespace {

// Renders each syllable with the engine and hands the "sung" callback back at once.
class RenderingSpeech : public SpeechPort {
public:
    struct Syllable {
        QString text;
        platform::Audio audio;
    };
    QList<Syllable> sung;

    bool sayThen(const QString& voice, const QString& text, std::function<void()> done) override
    {
        Syllable s{text, {}};
        if (!platform::VoiceEngine::instance().render(voice, text, &s.audio))
            return false;
        sung << s;
        QTimer::singleShot(0, [done] { done(); });
        return true;
    }
    void sayBackground(const QString&, const QString&) override {}
};

} // namespace

class TestSingingEngine : public QObject {
    Q_OBJECT
private slots:
    void threeNotesAreSungInOrderAtTheirPitches();
};

void TestSingingEngine::threeNotesAreSungInOrderAtTheirPitches()
{
    if (!platform::VoiceEngine::instance().available())
        QSKIP("the speech synthesizer's data is not installed");
    MW* w = MW::instance();
    QVERIFY(w);
    RenderingSpeech speech;
    setSpeechPort(&speech);

    // Made out of order on purpose: playback goes by Left.
    struct Note { int left; qint64 midi; };
    const Note notes[] = {{300, 69}, {152, 57}, {232, 64}};
    for (const Note& n : notes) {
        NoteCV* c = w->NewICV();
        QVERIFY(c);
        c->SetLeft(n.left);
        c->noteNo = n.midi;
        c->words = QStringLiteral("lAA");
        c->ve = QStringLiteral("4");
        c->dr = QStringLiteral("3");
        c->SetVisible(true);
    }

    EventArgs press;
    press.x = 10;
    press.y = 10;
    QVERIFY(w->PlayCV(0)->fire(Event::MouseDown, press));
    QTRY_VERIFY_WITH_TIMEOUT(speech.sung.size() >= 3, 20000);
    EventArgs stop = press;
    w->PlayCV(1)->fire(Event::MouseDown, stop);
    w->PlayCV(1)->fire(Event::MouseUp, stop);
    setSpeechPort(nullptr);

    const qint64 expected[] = {57, 64, 69};
    for (int i = 0; i < 3; ++i) {
        const RenderingSpeech::Syllable& s = speech.sung[i];
        QVERIFY2(s.text.startsWith(QStringLiteral("[[inpt PHON;pbas %1;volm 4;rate 180;pmod 10]]").arg(expected[i])),
                 qPrintable(s.text));
        QVERIFY(!s.audio.samples.empty());
        // Found without knowing the note: the voiced middle's median pitch.
        const double hz = platform::medianVoicedPitch(platform::trackPitch(s.audio.samples, s.audio.sampleRate));
        const double cents = platform::centsBetween(hz, platform::VoiceEngine::noteHz(double(expected[i])));
        QVERIFY2(std::abs(cents) < 30, qPrintable(QStringLiteral("note %1 sung at %2 Hz (%3 cents off)")
                                                      .arg(expected[i]).arg(hz).arg(cents)));
    }
}

QTEST_MAIN(TestSingingEngine)
#include "tst_singing_engine.moc"
