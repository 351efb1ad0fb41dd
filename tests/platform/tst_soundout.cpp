// Live sound through a private sound server (PulseAudio, on a sink that rewinds as a desktop's
// does and on one that does not, in the voice's format or with the null sink's defaults; or
// PipeWire, which resamples), straight or through ALSA's
// pulse plugin: syllables heard whole and in order, velmora-say heard whole, a stop that drops
// the rest, the note player on the same output, streams that let the sink rest and wake whole,
// and a server that goes away or stops answering in the middle of a syllable.
#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/enginespeech.h"
#include "platform/notesynth.h"
#include "soundserver.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <future>
#include <list>
#include <map>
#include <thread>

using namespace platform;
using soundtest::PrivateServer;
using soundtest::PrivatePipeWire;

namespace {

// PipeWire's longest graph cycle at its rate, for the "held cycle" rows.
constexpr int kHeldCycle = 2048;

// Whether this row runs with PipeWire's graph held at kHeldCycle.
bool heldCycleRow() { return QByteArray(QTest::currentDataTag()).startsWith("held cycle"); }

// `phase` lets a tone start at full height (as soundstall's second does).
std::vector<float> tone(double hz, double seconds, int rate = PrivateServer::kRate, double phase = 0)
{
    std::vector<float> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(0.4 * std::sin(2 * M_PI * hz * double(i) / rate + phase));
    return s;
}

// Whether the process is stopped (by a signal), from what the kernel says of it.
bool stopped(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && stat.mid(end + 2, 1) == "T";
}

qsizetype sounding(const std::vector<float>& s)
{
    return std::count_if(s.begin(), s.end(), [](float x) { return x != 0.0f; });
}

QString sung(int pbas, int rate, const char* words)
{
    return QStringLiteral("[[inpt PHON;pbas %1;volm 4;rate %2;pmod 10]]%3").arg(pbas).arg(rate).arg(QLatin1String(words));
}

} // namespace

class TestSoundOut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_pipewire = qgetenv("VELMORA_TEST_SERVER") == "pipewire";
        m_haveServer = m_pipewire ? PrivatePipeWire::installed() : !PrivateServer::program().isEmpty();
        // Where the machine is known to run this kind of server (scripts/fresh-test's roots),
        // one that is missing or does not start fails the tests instead of skipping them.
        m_required = qgetenv("VELMORA_REQUIRE_SOUND_SERVER") == (m_pipewire ? "pipewire" : "pulseaudio");
        // Run again through ALSA's pulse plugin, as a program on ALSA reaches a desktop's server.
        m_route = qgetenv("VELMORA_TEST_ROUTE") == "alsa" ? AudioOut::Route::Alsa : AudioOut::Route::Server;
        AudioOut::preferRoute(m_route);
        // A server that stops answering is given up on sooner than a user's would be.
        AudioOut::setConnectTimeout(std::chrono::milliseconds(500));
    }

    // No server at all (as on a machine with no sound): everything still runs, silently.
    void withoutServer()
    {
        qputenv("PULSE_SERVER", "unix:/nonexistent/velmora/native");
        qputenv("PIPEWIRE_REMOTE", "/nonexistent/velmora/pipewire-0");
        QVERIFY(AudioOut::instance().route() != AudioOut::Route::Server);
        QVERIFY(AudioOut::instance().playAndWait(tone(440, 0.1), PrivateServer::kRate));
        NoteSynth notes;
        notes.playNote(0, 1, 60, 100);
        notes.playNote(0, 1, 60, 0);
    }

    void init()
    {
        if (QByteArray(QTest::currentTestFunction()) == "withoutServer")
            return;
        if (!m_haveServer) {
            const char* why = m_pipewire ? "PipeWire (pipewire, wireplumber, pipewire-pulse, dbus-daemon) is not installed"
                                         : "pulseaudio is not installed: the live sound path is not tested";
            if (m_required)
                QFAIL(why);
            QSKIP(why);
        }
        // Rows tagged "no rewinds" run on a sink without, everything else on one with; rows
        // tagged "defaults" on a sink with the null sink's defaults (16-bit stereo at 44.1 kHz,
        // two seconds ahead while idle), recorded as parec records it, asking nothing of its
        // latency. A server serves the tests after it until one ends it or wants another sink.
        const QByteArray tag = QTest::currentDataTag();
        const bool rewinds = !tag.contains("no rewinds");
        const bool defaults = tag.startsWith("defaults");
        // On PipeWire the sink keeps its own; velmora-say's "defaults" rows still record as parec
        // does, which sets the graph's cycle to a long one, as a desktop's own players do.
        const bool pipewireDefaults = defaults && QByteArray(QTest::currentTestFunction()) == "velmoraSayHeardWhole";
        if (m_pipewire && (!rewinds || (defaults && !pipewireDefaults)))
            QSKIP("PipeWire's null sink has no such choice");
        // Rows tagged "held cycle" run with PipeWire's graph held at its longest cycle,
        // kHeldCycle frames, as a desktop's settings may hold it (clock.force-quantum).
        const bool held = heldCycleRow();
        if (held && !m_pipewire)
            QSKIP("PulseAudio has no graph cycle to hold");
        // A server that went away in an earlier row is started anew, not blamed on this one.
        if (!m_server || !m_server->running() || m_rewinds != rewinds || m_defaults != defaults) {
            m_server.reset();
            m_played.clear();
            m_server = soundtest::makeServer(m_pipewire, rewinds, defaults);
            m_rewinds = rewinds;
            m_defaults = defaults;
            // A server that cannot run here (a root without what it needs) is no fault of
            // the program's: skipped with its own words, and tried again for the next test.
            if (!m_server->start()) {
                const QString why = QStringLiteral("the private sound server did not start here: ") + m_server->log();
                m_server.reset();
                if (m_required)
                    QFAIL(qPrintable(why));
                QSKIP(qPrintable(why));
            }
        }
        m_server->pointClientsHere();
        if (held)
            QVERIFY2(m_server->holdCycle(kHeldCycle), "the graph's cycle could not be held");
        // The output looks for the server again once it has found none for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(AudioOut::instance().route() == m_route, 15000);
        // The program opens the voice's output at start-up, long before its first sound;
        // velmora-say, a program of its own, finds the sink as it is.
        if ((defaults || held) && QByteArray(QTest::currentTestFunction()) != "velmoraSayHeardWhole")
            AudioOut::instance().warm(PrivateServer::kRate);
        m_rec = std::make_unique<soundtest::MonitorRecorder>();
        QVERIFY2(m_rec->start(m_server->address(), m_server->recordRate(), !defaults),
                 qPrintable(QStringLiteral("the monitor could not be recorded; the server said: ") + m_server->log().right(800)));
    }

    void cleanup()
    {
        m_rec.reset();
        if (heldCycleRow() && m_server)
            m_server->holdCycle(0);
        if (QByteArray(QTest::currentTestFunction()) == "serverGoesAway"
            || QByteArray(QTest::currentTestFunction()) == "velmoraSayFailsWhereItsSoundIsLost")
            m_server.reset();
    }

    // Two syllables one after the other: both reach the sink sample for sample, in order, the
    // second right behind the first (through ALSA, close behind it).
    void syllablesHeardWhole_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        for (const char* sink : {"defaults, rewinds", "defaults, no rewinds"})
            QTest::addRow("%s: two short notes", sink) << sung(64, 250, "lAA") << sung(67, 300, "kyAA");
        for (const char* sink : {"rewinds", "no rewinds"}) {
            QTest::addRow("%s: two short notes", sink) << sung(64, 250, "lAA") << sung(67, 300, "kyAA");
            QTest::addRow("%s: a low whole note, then a short one", sink) << sung(43, 50, "mAA") << sung(60, 400, "SIY");
            QTest::addRow("%s: a burst after a vowel", sink) << sung(60, 300, "AA") << sung(64, 300, "tOW");
        }
    }
    void syllablesHeardWhole()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        if (!VoiceEngine::instance().available())
            QSKIP("the voice engine cannot run here");
        Audio a, b;
        QVERIFY(VoiceEngine::instance().render(QStringLiteral("Agnes"), first, &a));
        QVERIFY(VoiceEngine::instance().render(QStringLiteral("Agnes"), second, &b));
        QCOMPARE(a.sampleRate, PrivateServer::kRate);
        QVERIFY(!a.samples.empty() && !b.samples.empty());

        // One after the other from a worker, as the speech service plays them.
        auto played = std::async(std::launch::async, [&] {
            return AudioOut::instance().playAndWait(a.samples, a.sampleRate)
                   && AudioOut::instance().playAndWait(b.samples, b.sampleRate);
        });
        QTRY_VERIFY_WITH_TIMEOUT(played.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 60000);
        QVERIFY(played.get());
        settle();

        const std::vector<float> heard = m_rec->samples();
        const long long atA = heardWhole(heard, a);
        QVERIFY2(atA >= 0, "the first syllable was not heard whole");
        // Through the server the second is written right behind the first: the two are heard as
        // one sound, whole (where the record keeps the rate, the second's first sample is the
        // one after the first's last). Through ALSA it follows as closely as a song needs: from
        // the first's last sounding sample to the second's first, under 20 ms of the record.
        long long atB = -1;
        if (m_route == AudioOut::Route::Server) {
            Audio both = a;
            both.samples.insert(both.samples.end(), b.samples.begin(), b.samples.end());
            const long long at = heardWhole(heard, both);
            QVERIFY2(at >= 0, "the second syllable was not heard right behind the first");
            atB = at + (long long)recorded(a.samples.size(), a.sampleRate);
        } else {
            atB = heardWhole(heard, b, size_t(atA) + recorded(a.samples.size(), a.sampleRate));
            QVERIFY2(atB >= 0, "the second syllable was not heard whole after the first");
            const auto sounds = [](float x) { return x != 0.0f; };
            const auto lastA = size_t(std::find_if(a.samples.rbegin(), a.samples.rend(), sounds).base() - a.samples.begin());
            const auto firstB = size_t(std::find_if(b.samples.begin(), b.samples.end(), sounds) - b.samples.begin());
            const double gapMs = 1000.0
                                 * (double(size_t(atB) + recorded(firstB, b.sampleRate))
                                    - double(size_t(atA) + recorded(lastA, a.sampleRate)))
                                 / m_rec->rate();
            QVERIFY2(gapMs < 20.0, qPrintable(QStringLiteral("%1 ms between the syllables").arg(gapMs, 0, 'f', 1)));
        }
        // Nothing of either was heard twice or cut in between.
        QCOMPARE(heardWhole(heard, b, size_t(atB) + recorded(b.samples.size(), b.sampleRate) / 2), -1LL);
        // And a record that lost a little of the second, a few samples or a cycle, silenced or
        // cut out, is not heard whole.
        const size_t afterA = size_t(atA) + recorded(a.samples.size(), a.sampleRate);
        const size_t mid = size_t(atB) + recorded(b.samples.size(), b.sampleRate) / 2;
        for (const size_t lost : {size_t(256), size_t(m_rec->rate() / 1000)})
            for (const bool cutOut : {false, true}) {
                std::vector<float> damaged = heard;
                if (cutOut)
                    damaged.erase(damaged.begin() + long(mid), damaged.begin() + long(mid + lost));
                else
                    std::fill(damaged.begin() + long(mid), damaged.begin() + long(mid + lost), 0.0f);
                QVERIFY2(heardWhole(damaged, b, afterA) < 0,
                         qPrintable(QStringLiteral("%1 samples %2 in the middle went unnoticed")
                                        .arg(lost)
                                        .arg(cutOut ? QStringLiteral("cut out") : QStringLiteral("silenced"))));
            }
    }

    // velmora-say, a program that plays one sound and exits: heard whole, not cut at the exit.
    // On the ALSA route it finds no server through libpulse, and its ALSA device is the pulse
    // plugin: a new stream that a sink running far ahead holds back before it plays it.
    void velmoraSayHeardWhole_data()
    {
        QTest::addColumn<QString>("text");
        for (const char* sink : {"rewinds", "no rewinds", "defaults, rewinds", "defaults, no rewinds"}) {
            QTest::addRow("%s: a long vowel", sink) << QStringLiteral("[[inpt PHON;pbas 60;volm 1;rate 60;pmod 0]]AA");
            QTest::addRow("%s: a short syllable", sink) << sung(67, 400, "kyAA");
        }
        QTest::newRow("held cycle: a long vowel") << QStringLiteral("[[inpt PHON;pbas 60;volm 1;rate 60;pmod 0]]AA");
        QTest::newRow("held cycle: a short syllable") << sung(67, 400, "kyAA");
    }
    void velmoraSayHeardWhole()
    {
        QFETCH(QString, text);
        if (!VoiceEngine::instance().available())
            QSKIP("the voice engine cannot run here");
        Audio a;
        QVERIFY(VoiceEngine::instance().render(QStringLiteral("Agnes"), text, &a));
        QProcess say;
        QVERIFY(startSay(&say, text));
        QVERIFY(say.waitForFinished(30000));
        QVERIFY2(say.exitCode() == 0, say.readAllStandardError().constData());
        settle();
        // Its own render differs from ours in the last bits, so it is known by its length:
        // from its first sounding sample to its last, with no hole in between.
        const std::vector<float> heard = m_rec->samples();
        const auto own = soundtest::soundingSpan(a.samples);
        const auto got = soundtest::soundingSpan(heard);
        QVERIFY2(got.second > got.first, "velmora-say was not heard");
        const size_t tolerance = size_t(m_rec->rate() / 200);
        const size_t length = recorded(own.second - own.first, a.sampleRate);
        QVERIFY2(got.second - got.first + tolerance >= length,
                 qPrintable(QStringLiteral("heard %1 of %2 samples").arg(got.second - got.first).arg(length)));
        QVERIFY(soundtest::holes(heard, got.first, got.second, size_t(m_rec->rate() / 500)).empty());
    }

    // velmora-say whose server stops answering in the middle of its sound says so and fails:
    // a sound it could not play to its end is no success.
    void velmoraSayFailsWhereItsSoundIsLost()
    {
        if (!VoiceEngine::instance().available())
            QSKIP("the voice engine cannot run here");
        QProcess say;
        QVERIFY(startSay(&say, QStringLiteral("[[inpt PHON;pbas 48;volm 1;rate 20;pmod 0]]AA")));
        QTRY_VERIFY_WITH_TIMEOUT(sounding(m_rec->samples()) > m_rec->rate() / 5, 30000);
        m_rec.reset();
        m_server->freeze();
        QVERIFY(say.waitForFinished(30000));
        QCOMPARE(say.exitCode(), 1);
        QVERIFY2(say.readAllStandardError().startsWith("velmora-say: the sound could not be played"),
                 "no word of the sound lost");
    }

    // A stop drops what is left of the sound at once instead of letting it play out.
    void cancelDropsTheRest()
    {
        const std::vector<float> s = tone(330, 3.0);
        std::atomic<bool> cancel{false};
        auto played = std::async(std::launch::async, [&] {
            return AudioOut::instance().playAndWait(s, PrivateServer::kRate, &cancel);
        });
        // Some of it sounds first.
        QTRY_VERIFY_WITH_TIMEOUT(sounding(m_rec->samples()) > m_rec->rate() / 10, 10000);
        cancel = true;
        QTRY_VERIFY_WITH_TIMEOUT(played.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 20000);
        QVERIFY(!played.get());
        // Let the rest come in, if any does.
        recordPast(m_rec->size() + size_t(m_rec->rate()) * 3, 20000);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(sounding(m_rec->samples()) < qsizetype(recorded(s.size(), PrivateServer::kRate)) * 2 / 3,
                 "the sound played on after the stop");
    }

    // A player every thread of which is kept from running for a while between two sounds, as
    // under a heavy load: its stream runs dry meanwhile, and the next sound is still heard
    // whole, from its first sample to its last (a player that believes it heard sooner exits
    // on a sound not yet played). Stopped as soon as the first sound is handed back, or once
    // its end has been written out.
    void soundAfterAStallHeardWhole_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("stallMs");
        for (const char* sink : {"rewinds", "no rewinds"}) {
            QTest::addRow("%s: stopped at once for 50 ms", sink) << 0 << 50;
            QTest::addRow("%s: stopped at once for 300 ms", sink) << 0 << 300;
            QTest::addRow("%s: stopped after its end for 300 ms", sink) << 100 << 300;
        }
    }
    void soundAfterAStallHeardWhole()
    {
        QFETCH(int, pauseMs);
        QFETCH(int, stallMs);
        if (m_route != AudioOut::Route::Alsa)
            QSKIP("tried through ALSA");
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        soundtest::endsWithUs(player);
        player.start(QStringLiteral(SOUNDSTALL), {QString::number(PrivateServer::kRate), QString::number(pauseMs)});
        QVERIFY(player.waitForStarted());
        // It stops itself once the first sound has been handed back.
        QTRY_VERIFY_WITH_TIMEOUT(stopped(player.processId()) || player.state() == QProcess::NotRunning, 20000);
        QVERIFY2(player.state() == QProcess::Running, "the player ended before the stall");
        QTest::qWait(stallMs);
        ::kill(pid_t(player.processId()), SIGCONT);
        QVERIFY(player.waitForFinished(20000));
        QCOMPARE(player.exitCode(), 0);
        recordPast(m_rec->size() + size_t(m_rec->rate() / 2), 10000);
        if (QTest::currentTestFailed())
            return;

        const std::vector<float> heard = m_rec->samples();
        Audio first, second;
        first.sampleRate = second.sampleRate = PrivateServer::kRate;
        first.samples = tone(440, 0.3);
        second.samples = tone(660, 0.3, PrivateServer::kRate, M_PI / 2);
        // PipeWire holds back a last part of a sound shorter than its cycle until more comes: a
        // player stopped before its line wrote the silence behind the first sound's end has that
        // end played after the stall. The second is looked for behind where the first rose.
        const bool endHeld = m_pipewire && pauseMs == 0;
        long long at = heardWhole(heard, first);
        QVERIFY2(at >= 0 || endHeld, "the sound before the stall was not heard whole");
        if (at < 0)
            at = std::find_if(heard.begin(), heard.end(), [](float x) { return std::fabs(x) > 0.1f; }) - heard.begin();
        QVERIFY2(heardWhole(heard, second, size_t(at) + recorded(first.samples.size(), first.sampleRate)) >= 0,
                 "the sound after the stall was not heard whole");
    }

    // The note player sounds through the same output.
    void noteHeard()
    {
        if (NoteSynth::defaultSoundfont().isEmpty())
            QSKIP("no General MIDI soundfont installed");
        NoteSynth notes;
        QVERIFY(notes.hasSoundfont());
        notes.playNote(0, 1, 60, 100);
        QTRY_VERIFY_WITH_TIMEOUT(sounding(m_rec->samples()) > m_rec->rate() / 10, 20000);
        notes.playNote(0, 1, 60, 0);
    }

    // With nothing to play, every stream of ours is corked or gone within two seconds of its
    // last sound, so that the sink can rest; the next sound, an audition too, is heard from
    // its first sample, and at once: not behind silence a sink left to itself renders ahead.
    void streamsRest_data()
    {
        QTest::addColumn<bool>("audition");
        QTest::newRow("a syllable") << false;
        QTest::newRow("an audition") << true;
        QTest::newRow("defaults, rewinds: a syllable") << false;
        QTest::newRow("defaults, no rewinds: a syllable") << false;
        QTest::newRow("held cycle: a syllable") << false;
    }
    void streamsRest()
    {
        QFETCH(bool, audition);
        std::unique_ptr<NoteSynth> notes;
        Audio a;
        if (audition) {
            if (NoteSynth::defaultSoundfont().isEmpty())
                QSKIP("no General MIDI soundfont installed");
            // Made ahead of its first note (the window makes it at start-up), it keeps no
            // stream of its own on the sink until then.
            bool asked = false;
            const std::map<QString, int> before = streamsByName(&asked);
            QVERIFY2(asked, qPrintable("the server did not list its streams: " + m_server->log()));
            notes = std::make_unique<NoteSynth>();
            QTest::qWait(300);
            const std::map<QString, int> after = streamsByName(&asked);
            QVERIFY2(asked, qPrintable("the server did not list its streams: " + m_server->log()));
            for (const auto& [name, count] : after)
                QVERIFY2(count <= (before.count(name) ? before.at(name) : 0),
                         qPrintable(QStringLiteral("\"%1\" was opened before the first note").arg(name)));
        } else {
            if (!VoiceEngine::instance().available())
                QSKIP("the voice engine cannot run here");
            QVERIFY(VoiceEngine::instance().render(QStringLiteral("Agnes"), sung(64, 250, "lAA"), &a));
        }
        // Another key each time: the synthesizer starts a key it has just played a little
        // differently.
        const int keys[] = {72, 67};
        size_t asked = 0; // where the record stood when the sound was asked for
        auto sound = [&](int key) {
            asked = m_rec->size();
            if (!audition)
                return AudioOut::instance().playAndWait(a.samples, a.sampleRate);
            // What the note sounds like from its first sample, from a synthesizer of its own.
            NoteSynth own(QString(), false);
            own.playNote(0, 1, key, 110);
            a.sampleRate = own.sampleRate();
            a.samples = own.render(own.sampleRate() / 4);
            asked = m_rec->size();
            notes->playNote(0, 1, key, 110);
            QTest::qWait(400);
            notes->playNote(0, 1, key, 0);
            return true;
        };
        for (int round = 0; round < 2; ++round) {
            const size_t from = m_rec->size();
            QVERIFY(sound(keys[round]));
            // Heard, and then died away.
            QTRY_VERIFY_WITH_TIMEOUT(sounding(m_rec->samples()) > 0 && quietAtEnd(m_rec->samples(), from), 20000);
            const std::vector<float> heard = m_rec->samples();
            const long long at = audition ? heardResampled(heard, a.samples, a.sampleRate, from, false) : heardWhole(heard, a, from);
            QVERIFY2(at >= 0, round == 0 ? "the first sound was not heard whole" : "the sound after a rest was not heard whole");
            if (round == 1) {
                // From where the record stood when it was asked for, a tenth of a second at
                // most: the sink's latency (7.5 ms and less for our streams, 2 s on its own)
                // and the record's fragments; a graph held at a long cycle adds up to two.
                QVERIFY2(size_t(at) <= asked + size_t(m_rec->rate() / 10) + (heldCycleRow() ? 2 * kHeldCycle : 0),
                         qPrintable(QStringLiteral("the sound after a rest was heard %1 ms after it was asked for")
                                        .arg(1000.0 * (double(at) - double(asked)) / m_rec->rate(), 0, 'f', 1)));
                break;
            }
            QTest::qWait(2000);
            bool asked = false;
            const std::vector<soundtest::SinkInput> inputs = soundtest::sinkInputs(m_server->address(), &asked);
            QVERIFY2(asked, qPrintable("the server did not list its streams: " + m_server->log()));
            for (const soundtest::SinkInput& in : inputs)
                QVERIFY2(in.corked, qPrintable(QStringLiteral("\"%1\" still plays two seconds after its last sound").arg(in.name)));
        }
    }

    // The window's first sound, a moment after the window opened the output on a sink left
    // to itself (one that idles seconds ahead, where it has its defaults): heard whole and at
    // once, not behind the silence the sink had rendered ahead before the program came.
    void firstSoundSoonAfterOpening_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::newRow("defaults, rewinds: 0.3 s after") << 300;
        QTest::newRow("defaults, rewinds: 1 s after") << 1000;
        QTest::newRow("defaults, no rewinds: 0.3 s after") << 300;
        QTest::newRow("rewinds: 0.3 s after") << 300;
    }
    void firstSoundSoonAfterOpening()
    {
        QFETCH(int, afterMs);
        if (m_route != AudioOut::Route::Server)
            QSKIP("tried on the server's own route");
        if (!VoiceEngine::instance().available())
            QSKIP("the voice engine cannot run here");
        Audio a;
        QVERIFY(VoiceEngine::instance().render(QStringLiteral("Agnes"), sung(64, 250, "lAA"), &a));
        // A server of its own, whose sink no stream of ours has held down yet.
        m_rec.reset();
        m_server.reset();
        m_played.clear();
        m_server = soundtest::makeServer(m_pipewire, m_rewinds, m_defaults);
        QVERIFY2(m_server->start(), qPrintable(m_server->log()));
        m_server->pointClientsHere();
        QTRY_VERIFY_WITH_TIMEOUT(AudioOut::instance().route() == AudioOut::Route::Server, 15000);
        m_rec = std::make_unique<soundtest::MonitorRecorder>();
        QVERIFY(m_rec->start(m_server->address(), m_server->recordRate(), !m_defaults));
        // As the window opens it (warmSoon's thread), then the first click.
        AudioOut::instance().warm(a.sampleRate);
        QTest::qWait(afterMs);
        const size_t asked = m_rec->size();
        QVERIFY(AudioOut::instance().playAndWait(a.samples, a.sampleRate));
        settle();
        const long long at = heardWhole(m_rec->samples(), a, asked);
        QVERIFY2(at >= 0, "the first sound was not heard whole");
        // From where the record stood when it was asked for, a tenth of a second at most (as
        // after a rest). The sink's silence from before sets it seconds further on.
        QVERIFY2(size_t(at) <= asked + size_t(m_rec->rate() / 10),
                 qPrintable(QStringLiteral("the first sound came %1 ms of record after it was asked for")
                                .arg(1000.0 * (double(at) - double(asked)) / m_rec->rate(), 0, 'f', 1)));
    }

    // The server goes away (or stops answering) in the middle of a long syllable: the
    // syllable ends, its caller hears of it, and a further sound still returns.
    void serverGoesAway_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("stops answering") << true;
        QTest::newRow("killed") << false;
    }
    void serverGoesAway()
    {
        QFETCH(bool, frozen);
        if (!VoiceEngine::instance().available())
            QSKIP("the voice engine cannot run here");
        EngineSpeech speech;
        bool done = false;
        speech.sayThen(QStringLiteral("Agnes"), sung(45, 50, "lAA"), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(sounding(m_rec->samples()) > m_rec->rate() / 5, 30000);
        m_rec.reset();
        if (frozen)
            m_server->freeze();
        else
            m_server->kill();
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        auto next = std::async(std::launch::async, [] {
            return AudioOut::instance().playAndWait(tone(440, 0.2), PrivateServer::kRate);
        });
        QTRY_VERIFY_WITH_TIMEOUT(next.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
        NoteSynth notes;
        notes.playNote(0, 1, 60, 100);
        notes.playNote(0, 1, 60, 0);
    }

private:
    // velmora-say started on this server: through ALSA on the ALSA route, finding no server
    // through libpulse there.
    bool startSay(QProcess* say, const QString& text)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), m_server->address());
        if (m_route == AudioOut::Route::Alsa) {
            const QStringList viaAlsa = m_dir.isValid() ? soundtest::alsaRouteEnvironment(m_server->address(), m_dir.path())
                                                        : QStringList();
            if (viaAlsa.isEmpty())
                return false;
            for (const QString& kv : viaAlsa)
                env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        }
        say->setProcessEnvironment(env);
        say->start(QStringLiteral(VELMORA_SAY), {QStringLiteral("-v"), QStringLiteral("Agnes"), QStringLiteral("--"), text});
        return say->waitForStarted(10000);
    }

    // The record has come in past what was played so far: its last fragments a moment later,
    // or, from a sink that may rewind as far as two seconds, once it can no longer be taken back.
    void settle()
    {
        const size_t until = m_rec->size() + size_t(m_defaults && m_rewinds ? m_rec->rate() * 5 / 2 : m_rec->rate() / 2);
        recordPast(until, 10000);
    }

    // The record has come in past `until` within `ms`; where it has not, the server says why.
    void recordPast(size_t until, int ms)
    {
        QVERIFY2(QTest::qWaitFor([&] { return m_rec->size() > until; }, ms),
                 qPrintable(QStringLiteral("the record stopped coming in; the server %1: %2")
                                .arg(m_server->running() ? QStringLiteral("still runs") : QStringLiteral("has gone"),
                                     m_server->log().right(800))));
    }

    // How many streams of each name play into the server's sinks.
    std::map<QString, int> streamsByName(bool* asked) const
    {
        std::map<QString, int> n;
        for (const soundtest::SinkInput& in : soundtest::sinkInputs(m_server->address(), asked))
            ++n[in.name];
        return n;
    }

    // Something sounded after `from`, and the record's last tenth of a second is silent to the ear.
    bool quietAtEnd(const std::vector<float>& s, size_t from) const
    {
        const size_t tail = size_t(m_rec->rate() / 10);
        if (s.size() < from + tail || std::none_of(s.begin() + long(from), s.end(), [](float x) { return std::fabs(x) > 1e-3f; }))
            return false;
        return std::all_of(s.end() - long(tail), s.end(), [](float x) { return std::fabs(x) < 1e-5f; });
    }

    // Samples of a sound `frames` long at `rate`, as the record has them.
    size_t recorded(size_t frames, int rate) const { return size_t(double(frames) * m_rec->rate() / rate); }

    // Where the sound lies in the record, heard whole: sample for sample where the route keeps
    // its rate; where the server resamples, by correlation against it as the server resamples
    // it, over the whole sound and over its first millisecond. -1 when it is not there whole.
    long long heardWhole(const std::vector<float>& heard, const Audio& a, size_t from = 0)
    {
        if (!m_server->resamples(a.sampleRate))
            return soundtest::findWhole(heard, a.samples, from);
        return heardResampled(heard, a.samples, a.sampleRate, from);
    }
    // `exact`: `sound` is what was written, not another synthesizer's render of the same note.
    long long heardResampled(const std::vector<float>& heard, const std::vector<float>& sound, int rate,
                             size_t from = 0, bool exact = true)
    {
        // Against the same sound played whole through the same server, whose resampler made
        // both: to 0.999 over its first millisecond and over each 5 ms of the rest. Where it
        // could not be played so, against the sound resampled here, whose resampler is not the
        // server's, and where the sound is another synthesizer's render of the note: each 5 ms
        // of the rest to 0.998, as near as a burst's noise comes through another resampler (a
        // lost cycle there is under 0.8).
        const std::vector<float>* played = playedWhole(sound, rate);
        const soundtest::Match m = played ? soundtest::findRecorded(heard, m_rec->rate(), *played, sound, rate, from)
                                          : soundtest::findCorrelated(heard, m_rec->rate(), sound, rate, from);
        if (m.at < 0 || m.whole < (played && exact ? 0.999 : 0.998) || m.head < 0.999) {
            qWarning("correlation %.5f whole, %.5f over the first millisecond, against %s", m.whole, m.head,
                     played ? "the sound played whole" : "the sound resampled here");
            return -1;
        }
        return m.at;
    }

    // The record of `sound` played whole through the server (nothing could have cut it short),
    // made once a sound; null where the server would not play it so.
    const std::vector<float>* playedWhole(const std::vector<float>& sound, int rate)
    {
        for (const auto& [written, record] : m_played)
            if (written == sound)
                return &record;
        for (int tries = 0; tries < 3; ++tries) {
            const size_t from = m_rec->size();
            if (!soundtest::playWhole(m_server->address(), sound, rate))
                break;
            // The monitor's last fragments come in a moment later.
            const size_t until = m_rec->size() + size_t(m_rec->rate() / 4);
            for (int i = 0; i < 500 && m_rec->size() <= until; ++i)
                QTest::qWait(10);
            const std::vector<float> all = m_rec->samples();
            std::vector<float> record(all.begin() + long(from), all.end());
            const auto [a, b] = soundtest::soundingSpan(record);
            if (b > a && soundtest::holes(record, a, b, size_t(m_rec->rate() / 1000)).empty()) {
                m_played.emplace_back(sound, std::move(record));
                return &m_played.back().second;
            }
        }
        qWarning("the sound could not be played whole for a reference: compared against it resampled here");
        return nullptr;
    }

    bool m_haveServer = false;
    bool m_pipewire = false;
    bool m_required = false;
    bool m_rewinds = true;
    bool m_defaults = false;
    AudioOut::Route m_route = AudioOut::Route::Server;
    std::unique_ptr<soundtest::SoundServer> m_server;
    std::unique_ptr<soundtest::MonitorRecorder> m_rec;
    QTemporaryDir m_dir{soundtest::runFolder()};
    std::list<std::pair<std::vector<float>, std::vector<float>>> m_played;
};

QTEST_GUILESS_MAIN(TestSoundOut)
#include "tst_soundout.moc"
