#pragma once
// A private sound server for tests and benchmarks: its own runtime folder and socket, one
// null sink (rewinding as a desktop's sink does, or not; in the voice's own format, or with the
// null sink's defaults), and a recorder of that sink's monitor. Nothing of the user's own server is
// touched; the process is ended and its folder removed when the object goes.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace soundtest {

// A process started for a test or a bench (a server, a recorder, a load on every core) goes
// when the one that started it goes, killed or not: left behind it would hold a sound server
// or the machine's CPUs on. Its start must come from a thread that lives as long. A server
// may be held stopped, which only SIGKILL ends; a process that ends children of its own wants
// a signal it can take.
inline void endsWithUs(QProcess& p, int signal = SIGKILL)
{
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent, signal] {
        ::prctl(PR_SET_PDEATHSIG, signal);
        if (::getppid() != parent) // gone before the line above
            ::_exit(1);
    });
}

// A folder for a private server or a record, named for this process. Folders of runs that were
// killed (a server goes with us, its folder can't) are removed first, where their process is gone.
inline QString runFolder()
{
    const QString prefix = QStringLiteral("velmora-sound-");
    QDir tmp(QDir::tempPath());
    const auto filter = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& name : tmp.entryList({prefix + QStringLiteral("*-*")}, filter)) {
        bool ok = false;
        const pid_t pid = pid_t(name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLong(&ok));
        const QFileInfo info(tmp.filePath(name));
        // (Never through a link: /tmp is everyone's.)
        if (ok && pid > 0 && pid != ::getpid() && !info.isSymLink() && info.ownerId() == ::getuid()
            && ::kill(pid, 0) != 0 && errno == ESRCH)
            QDir(info.filePath()).removeRecursively();
    }
    return tmp.filePath(prefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
}

// A sound server started for the test, with a null sink kSink as its default.
class SoundServer {
public:
    virtual ~SoundServer() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Gone at once, as a crash would leave it.
    virtual void kill() = 0;
    // Still there, but answering nothing.
    virtual void freeze() = 0;
    virtual QString address() const = 0;
    virtual QString log() const = 0;
    // False once the server (any program of it) has gone.
    virtual bool running() const = 0;
    // The rate the sink's monitor is recorded at: where the server mixes at another rate than
    // the sound's own, what is heard is the sound resampled.
    virtual int recordRate() const = 0;
    bool resamples(int rate) const { return recordRate() != rate; }
    // The socket a PipeWire client is pointed at (ALSA's default device on a PipeWire desktop
    // is one): this server's own, or one that is not there.
    virtual QString pipewireRemote() const = 0;
    // Holds the graph's cycle at `frames` at its rate (0 lets it go), as a desktop's own
    // settings may; false where the server has no such graph.
    virtual bool holdCycle(int) { return false; }
    // This process's clients, and the programs it starts, reach this server and no other.
    void pointClientsHere() const
    {
        qputenv("PULSE_SERVER", address().toLocal8Bit());
        qputenv("PIPEWIRE_REMOTE", pipewireRemote().toLocal8Bit());
    }
};

class PrivateServer : public SoundServer {
public:
    // The sink takes the voice engine's own format, so what it plays reaches the monitor as
    // it was written.
    static constexpr int kRate = 22050;
    static constexpr const char* kSink = "velmora_test";

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("pulseaudio")); }

    // The null sink's own defaults, as a desktop's server makes one with no arguments.
    static constexpr int kDefaultsRate = 44100;

    // With rewinds the sink renders ahead and takes back what a stream changes, as a
    // desktop's own sink runs; without, it renders only what is due. With `defaults` the sink
    // is 16-bit stereo at 44.1 kHz (what is heard is the sound resampled) and, idle, renders
    // as far ahead as it may.
    explicit PrivateServer(bool rewinds = true, bool defaults = false) : m_rewinds(rewinds), m_defaults(defaults) {}
    ~PrivateServer() override { stop(); }
    bool rewinds() const { return m_rewinds; }
    bool defaults() const { return m_defaults; }

    QString socketPath() const { return m_dir.path() + QStringLiteral("/native"); }
    QString address() const override { return QStringLiteral("unix:") + socketPath(); }
    // What the server has said so far: its reason, where it went away.
    QString log() const override
    {
        m_log += QString::fromLocal8Bit(m_proc.readAll());
        if (m_proc.state() == QProcess::NotRunning && m_proc.exitStatus() == QProcess::CrashExit)
            return m_log + QStringLiteral("\n(killed by signal %1)").arg(m_proc.exitCode());
        return m_log;
    }
    bool running() const override { return m_proc.state() == QProcess::Running; }
    int recordRate() const override { return m_defaults ? kDefaultsRate : kRate; }
    QString pipewireRemote() const override { return m_dir.path() + QStringLiteral("/pipewire-0"); }
    qint64 pid() const { return m_proc.processId(); }

    // Starts the server and waits until it takes connections; false (with the server's own
    // words in log()) when it does not.
    bool start() override
    {
        stop();
        if (!m_dir.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        // No session bus to look for, and no display to start one on.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        endsWithUs(m_proc);
        const QStringList args = {
            QStringLiteral("-n"),
            QStringLiteral("--daemonize=no"),
            QStringLiteral("--system=no"), // also as root: a server of our own, not the system's
            QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--disallow-exit=yes"),
            QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--log-target=stderr"),
            QStringLiteral("--log-level=warning"),
            // The monitor's recorder is handed a playing client's own blocks; with memfd this
            // server aborts when that client goes (its "non-registered memfd ID" fault), taking
            // every later test with it. POSIX shared memory hands them on whole.
            QStringLiteral("--enable-memfd=no"),
            QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath()),
            QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=%1%2%3")
                .arg(kSink,
                     m_defaults ? QString() : QStringLiteral(" format=float32le rate=%1 channels=1").arg(kRate),
                     m_rewinds ? QString() : QStringLiteral(" norewinds=1")),
        };
        m_proc.start(program(), args);
        if (!m_proc.waitForStarted(10000)) {
            m_log = m_proc.errorString();
            return false;
        }
        // Up once the socket answers.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (m_proc.state() != QProcess::Running)
                break;
            if (QFile::exists(socketPath()) && answers())
                return true;
            QThread::msleep(20);
        }
        m_proc.waitForFinished(100);
        m_log = QString::fromLocal8Bit(m_proc.readAll());
        stop();
        return false;
    }

    void stop() override
    {
        if (m_proc.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_proc.processId()), SIGCONT);
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
        QFile::remove(socketPath());
    }

    void kill() override
    {
        m_proc.kill();
        m_proc.waitForFinished(10000);
    }

    void freeze() override { ::kill(pid_t(m_proc.processId()), SIGSTOP); }

private:
    bool answers() const
    {
        pa_mainloop* ml = pa_mainloop_new();
        pa_context* c = pa_context_new(pa_mainloop_get_api(ml), "probe");
        const QByteArray addr = address().toLocal8Bit();
        bool ready = false;
        if (pa_context_connect(c, addr.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 2000) {
                pa_mainloop_iterate(ml, 0, nullptr);
                const pa_context_state_t s = pa_context_get_state(c);
                if (s == PA_CONTEXT_READY) {
                    ready = true;
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(s))
                    break;
                QThread::msleep(2);
            }
        }
        pa_context_disconnect(c);
        pa_context_unref(c);
        pa_mainloop_free(ml);
        return ready;
    }

    bool m_rewinds;
    bool m_defaults;
    QTemporaryDir m_dir{runFolder()};
    mutable QProcess m_proc;
    mutable QString m_log;
};

// A private PipeWire: its own runtime folder, session bus, configuration and state folders,
// pipewire, wireplumber and its PulseAudio server, with the same null sink as the default.
// The graph runs at PipeWire's own rate, so the sink's sound is the stream's resampled.
class PrivatePipeWire : public SoundServer {
public:
    static constexpr int kGraphRate = 48000;

    static bool installed()
    {
        for (const char* p : {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(p)).isEmpty())
                return false;
        return true;
    }

    ~PrivatePipeWire() override { stop(); }

    QString address() const override { return QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/pulse/native"); }
    // What each program has said, and why the start gave up.
    QString log() const override
    {
        QString out;
        for (const QString& name : kPrograms) {
            QFile f(logPath(name));
            if (f.open(QIODevice::ReadOnly))
                if (const QString said = QString::fromLocal8Bit(f.readAll()).trimmed(); !said.isEmpty())
                    out += name + QStringLiteral(": ") + said + QLatin1Char('\n');
        }
        QString why;
        if (!m_procs.empty() && !running(&why))
            out += why + QLatin1Char('\n');
        return out + m_log;
    }
    bool running() const override
    {
        QString why;
        return !m_procs.empty() && running(&why);
    }
    int recordRate() const override { return kGraphRate; }
    QString pipewireRemote() const override { return m_dir.path() + QStringLiteral("/pipewire-0"); }
    bool holdCycle(int frames) override
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pw-metadata"));
        if (tool.isEmpty() || m_procs.empty())
            return false;
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(tool, {QStringLiteral("-n"), QStringLiteral("settings"), QStringLiteral("0"),
                       QStringLiteral("clock.force-quantum"), QString::number(frames)});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    bool start() override
    {
        stop();
        m_log.clear();
        if (!m_dir.isValid() || !installed())
            return false;
        const QString dir = m_dir.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("HOME"), dir);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(v), dir + QLatin1Char('/') + QString::fromLatin1(v).toLower());
        for (const char* v : {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CONFIG_DIR", "PIPEWIRE_CONFIG_NAME",
                              "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(v));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir + QStringLiteral("/bus"));
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        m_env = env;
        // The session manager looks after the null sink alone: no sound cards, cameras or
        // Bluetooth of the machine's. Bluetooth would also need logind, without which (a root
        // or container with no systemd) wireplumber gives up and nothing sets a default sink.
        const QString wp = dir + QStringLiteral("/xdg_config_home/wireplumber/");
        if (!writeFile(wp + QStringLiteral("main.lua.d/60-private.lua"),
                       "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n")
            || !writeFile(wp + QStringLiteral("bluetooth.lua.d/60-private.lua"), "bluez_monitor.enabled = false\n")) {
            m_log = QStringLiteral("cannot write wireplumber's configuration in ") + wp;
            return false;
        }
        const QStringList busArgs = {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                     QStringLiteral("--address=unix:path=") + dir + QStringLiteral("/bus")};
        for (const QString& name : kPrograms) {
            auto* p = new QProcess;
            m_procs.push_back(p);
            p->setProcessEnvironment(env);
            endsWithUs(*p);
            // To a file: nothing reads a pipe while the test waits, and a full one would stall it.
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->setStandardOutputFile(logPath(name));
            p->start(QStandardPaths::findExecutable(name), name == kPrograms[0] ? busArgs : QStringList());
            if (!p->waitForStarted(10000)) {
                m_log = name + QStringLiteral(": ") + p->errorString();
                stop();
                return false;
            }
        }
        // The sink, once the PulseAudio server answers; then it is the default, once the
        // session manager keeps one.
        QElapsedTimer t;
        t.start();
        bool loaded = false;
        QString said;
        while (t.elapsed() < 20000 && running(&m_log)) {
            if (!loaded)
                loaded = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                QStringLiteral("sink_name=%1").arg(PrivateServer::kSink), QStringLiteral("format=float32le"),
                                QStringLiteral("rate=%1").arg(PrivateServer::kRate), QStringLiteral("channels=1")},
                               &said);
            if (loaded && pactl({QStringLiteral("set-default-sink"), QString::fromLatin1(PrivateServer::kSink)}, &said))
                return true;
            QThread::msleep(100);
        }
        if (m_log.isEmpty())
            m_log = loaded ? QStringLiteral("the null sink was not made the default within 20 s")
                           : QStringLiteral("the null sink was not loaded within 20 s");
        m_log += QStringLiteral("; pactl ") + said;
        stop();
        return false;
    }

    void stop() override
    {
        for (auto it = m_procs.rbegin(); it != m_procs.rend(); ++it) {
            ::kill(pid_t((*it)->processId()), SIGCONT);
            (*it)->kill();
            (*it)->waitForFinished(10000);
            delete *it;
        }
        m_procs.clear();
    }

    void kill() override { stop(); }

    // The PulseAudio server, which the program talks to.
    void freeze() override
    {
        if (!m_procs.empty())
            ::kill(pid_t(m_procs.back()->processId()), SIGSTOP);
    }

private:
    static inline const QStringList kPrograms = {QStringLiteral("dbus-daemon"), QStringLiteral("pipewire"),
                                                 QStringLiteral("wireplumber"), QStringLiteral("pipewire-pulse")};

    QString logPath(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".log"); }

    static bool writeFile(const QString& path, const char* text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == qint64(qstrlen(text));
    }

    // False, with which one went and how, once any of the programs has gone.
    bool running(QString* why) const
    {
        for (size_t i = 0; i < m_procs.size(); ++i)
            if (m_procs[i]->state() != QProcess::Running) {
                *why = QStringLiteral("%1 exited (%2 %3)")
                           .arg(kPrograms[qsizetype(i)],
                                m_procs[i]->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed,")
                                                                                 : QStringLiteral("status"))
                           .arg(m_procs[i]->exitCode());
                return false;
            }
        return true;
    }

    bool pactl(const QStringList& args, QString* said = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStandardPaths::findExecutable(QStringLiteral("pactl")), args);
        const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (said)
            *said = args.first() + QStringLiteral(": ") + (p.state() == QProcess::NotRunning
                                                               ? QString::fromLocal8Bit(p.readAll()).trimmed()
                                                               : QStringLiteral("no answer within 10 s"));
        return ok;
    }

    QTemporaryDir m_dir{runFolder()};
    QProcessEnvironment m_env;
    std::vector<QProcess*> m_procs;
    QString m_log;
};

// What a program of its own is started with to reach the server at `address` through ALSA, as
// on a desktop where libpulse reaches no server: PULSE_SERVER names none, and ALSA's default
// device is the pulse plugin pointed at this server (its configuration written into `dir`).
// Empty where that file cannot be written.
inline QStringList alsaRouteEnvironment(const QString& address, const QString& dir)
{
    QFile f(dir + QStringLiteral("/asound-route.conf"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(QStringLiteral("pcm.!default { type pulse server \"%1\" }\n").arg(address).toLocal8Bit()) < 0)
        return {};
    return {QStringLiteral("PULSE_SERVER=unix:") + dir + QStringLiteral("/no-server/native"),
            QStringLiteral("ALSA_CONFIG_PATH=") + f.fileName()};
}

// PipeWire where it is installed (as on a desktop that runs it), else PulseAudio.
inline std::unique_ptr<SoundServer> makeServer(bool pipewire, bool rewinds = true, bool defaults = false)
{
    if (pipewire)
        return std::make_unique<PrivatePipeWire>();
    return std::make_unique<PrivateServer>(rewinds, defaults);
}

// The streams playing into the server's sinks, and whether each is corked.
struct SinkInput {
    QString name;
    bool corked = false;
};
inline std::vector<SinkInput> sinkInputs(const QString& address, bool* ok = nullptr)
{
    struct Ask {
        std::vector<SinkInput> list;
        bool done = false;
    } ask;
    pa_mainloop* ml = pa_mainloop_new();
    pa_context* c = pa_context_new(pa_mainloop_get_api(ml), "probe");
    const QByteArray addr = address.toLocal8Bit();
    bool asked = false;
    if (pa_context_connect(c, addr.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_operation* o = nullptr;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && !ask.done) {
            pa_mainloop_iterate(ml, 0, nullptr);
            const pa_context_state_t s = pa_context_get_state(c);
            if (!PA_CONTEXT_IS_GOOD(s))
                break;
            if (s == PA_CONTEXT_READY && !o) {
                o = pa_context_get_sink_input_info_list(
                    c,
                    [](pa_context*, const pa_sink_input_info* info, int eol, void* user) {
                        auto* a = static_cast<Ask*>(user);
                        if (info)
                            a->list.push_back({QString::fromUtf8(info->name ? info->name : ""), info->corked != 0});
                        if (eol)
                            a->done = true;
                    },
                    &ask);
                asked = o != nullptr;
            }
            QThread::usleep(500);
        }
        if (o)
            pa_operation_unref(o);
    }
    pa_context_disconnect(c);
    pa_context_unref(c);
    pa_mainloop_free(ml);
    if (ok)
        *ok = asked && ask.done;
    return ask.list;
}

// Records the null sink's monitor in small fragments, each stamped with the time it came in,
// so that a sample's time can be told (the earliest arrival bounds the latency).
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    ~MonitorRecorder() { stop(); }

    // At `rate`: the sink's own, or (where the server resamples) its graph's. A recorder that
    // `asksLatency` records in short fragments and so brings the sink's latency down to its
    // own; one that does not asks what parec asks (the server's default), leaving the sink as
    // the programs playing into it make it, and its samples are timed by their arrival.
    bool start(const QString& address, int rate = PrivateServer::kRate, bool asksLatency = true)
    {
        m_rate = rate;
        m_asksLatency = asksLatency;
        m_loop = pa_threaded_mainloop_new();
        m_ctx = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "monitor");
        const QByteArray addr = address.toLocal8Bit();
        if (pa_context_connect(m_ctx, addr.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_threaded_mainloop_start(m_loop);
        if (!waitFor([&] { return pa_context_get_state(m_ctx) == PA_CONTEXT_READY; },
                     [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_ctx)); }))
            return false;
        const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, uint32_t(m_rate), 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = asksLatency ? uint32_t(pa_usec_to_bytes(2000, &sampleSpec)) : uint32_t(-1);
        pa_threaded_mainloop_lock(m_loop);
        m_stream = pa_stream_new(m_ctx, "monitor", &sampleSpec, nullptr);
        pa_stream_set_read_callback(m_stream, &MonitorRecorder::onRead, this);
        const QByteArray dev = QByteArray(PrivateServer::kSink) + ".monitor";
        const int r = pa_stream_connect_record(m_stream, dev.constData(), &attr,
                                               asksLatency ? PA_STREAM_ADJUST_LATENCY : PA_STREAM_NOFLAGS);
        pa_threaded_mainloop_unlock(m_loop);
        if (r < 0)
            return false;
        if (!waitFor([&] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; },
                     [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); }))
            return false;
        // The recorder's short fragments lower the sink's latency, but what it had rendered
        // ahead before (up to seconds of silence on an idle sink that rewinds) plays out first:
        // a sound played before then would be heard that much late.
        for (int i = 0; asksLatency && i < 150 && sinkLatencyUs() > 20000; ++i)
            QThread::msleep(20);
        // And the record runs before anything is played into it. A sink that runs at a long
        // latency may also take back as much when a stream comes, and a recorder that has not
        // yet run that long loses the head of what is played then (paplay's as ours): two
        // seconds and a half there, the null sink's longest latency and a margin.
        QElapsedTimer running;
        running.start();
        for (int i = 0; i < 150 && size() < size_t(m_rate / 20); ++i)
            QThread::msleep(20);
        pa_usec_t configured = 0;
        sinkLatencyUs(&configured);
        while (!asksLatency && configured > 100000 && running.elapsed() < 2500)
            QThread::msleep(20);
        return true;
    }

    void stop()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        if (m_stream) {
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        pa_context_disconnect(m_ctx);
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_context_unref(m_ctx);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    // The samples so far, and the time at which sample 0 was played (as near as arrivals tell).
    std::vector<float> samples() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples;
    }
    Clock::time_point timeOfSample(size_t i) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_asksLatency) {
            // A sink far ahead sends what it rendered early (or, where it may rewind it, holds it
            // back as long): only the fragment's own arrival tells when a sample was played,
            // within the sink's latency at the time.
            const auto it = std::upper_bound(m_arrivals.begin(), m_arrivals.end(), i,
                                             [](size_t at, const auto& a) { return at < a.first; });
            if (it != m_arrivals.end())
                return it->second - std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(double(it->first - i) / m_rate));
        }
        return m_origin + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(double(i) / m_rate));
    }
    int rate() const { return m_rate; }
    // Silence the server sent as a hole in the record (nothing of the sink's own), in samples.
    size_t holesInRecord() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recordHoles;
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples.size();
    }

private:
    // How far ahead of what is heard the sink has rendered, and the latency it runs at.
    pa_usec_t sinkLatencyUs(pa_usec_t* configured = nullptr)
    {
        struct Ask {
            pa_threaded_mainloop* loop;
            pa_usec_t latency = PA_USEC_INVALID, configured = PA_USEC_INVALID;
            bool done = false;
        } ask{m_loop};
        pa_threaded_mainloop_lock(m_loop);
        pa_operation* o = pa_context_get_sink_info_by_name(
            m_ctx, PrivateServer::kSink,
            [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                auto* a = static_cast<Ask*>(user);
                if (info) {
                    a->latency = info->latency;
                    a->configured = info->configured_latency;
                }
                if (eol)
                    a->done = true;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &ask);
        while (o && !ask.done && pa_operation_get_state(o) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_loop);
        if (o)
            pa_operation_unref(o);
        pa_threaded_mainloop_unlock(m_loop);
        if (configured)
            *configured = ask.configured;
        return ask.latency;
    }

    template <class Ok, class Bad>
    bool waitFor(Ok ok, Bad bad)
    {
        for (int i = 0; i < 2500; ++i) {
            pa_threaded_mainloop_lock(m_loop);
            const bool good = ok(), failed = bad();
            pa_threaded_mainloop_unlock(m_loop);
            if (good)
                return true;
            if (failed)
                return false;
            QThread::msleep(2);
        }
        return false;
    }

    static void onRead(pa_stream* s, size_t, void* user)
    {
        auto* self = static_cast<MonitorRecorder*>(user);
        const auto now = Clock::now();
        const void* data = nullptr;
        size_t n = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &n) < 0 || n == 0)
                return;
            std::lock_guard<std::mutex> lock(self->m_mutex);
            const size_t frames = n / sizeof(float);
            if (data) {
                const auto* f = static_cast<const float*>(data);
                self->m_samples.insert(self->m_samples.end(), f, f + frames);
            } else {
                self->m_samples.insert(self->m_samples.end(), frames, 0.0f); // a hole in the record
                self->m_recordHoles += frames;
            }
            const auto origin = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                          double(self->m_samples.size()) / self->m_rate));
            if (!self->m_haveOrigin || origin < self->m_origin)
                self->m_origin = origin;
            self->m_haveOrigin = true;
            self->m_arrivals.emplace_back(self->m_samples.size(), now);
            pa_stream_drop(s);
        }
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_ctx = nullptr;
    pa_stream* m_stream = nullptr;
    int m_rate = PrivateServer::kRate;
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    size_t m_recordHoles = 0;
    bool m_asksLatency = true;
    std::vector<std::pair<size_t, Clock::time_point>> m_arrivals; // one past each fragment's end, and when it came
    Clock::time_point m_origin{};
    bool m_haveOrigin = false;
};

// Where `needle` lies in `hay` sample for sample (within `tol`), searching from `from`;
// -1 when it is not there whole.
inline long long findWhole(const std::vector<float>& hay, const std::vector<float>& needle, size_t from = 0,
                           float tol = 1e-4f)
{
    if (needle.empty() || hay.size() < needle.size())
        return -1;
    // Anchor on the first clearly sounding sample.
    size_t a = 0;
    while (a < needle.size() && std::fabs(needle[a]) < 1e-3f)
        ++a;
    if (a == needle.size())
        return -1;
    for (size_t i = from + a; i + needle.size() - a <= hay.size(); ++i) {
        if (std::fabs(hay[i] - needle[a]) > tol)
            continue;
        const size_t start = i - a;
        size_t k = 0;
        while (k < needle.size() && std::fabs(hay[start + k] - needle[k]) <= tol)
            ++k;
        if (k == needle.size())
            return (long long)start;
    }
    return -1;
}

// The first sounding sample and one past the last; equal when nothing sounds.
inline std::pair<size_t, size_t> soundingSpan(const std::vector<float>& s)
{
    size_t a = 0, b = s.size();
    while (a < b && s[a] == 0.0f)
        ++a;
    while (b > a && s[b - 1] == 0.0f)
        --b;
    return {a, b};
}

// Runs of exact silence longer than `minFrames` strictly inside [from, to).
inline std::vector<std::pair<size_t, size_t>> holes(const std::vector<float>& s, size_t from, size_t to,
                                                    size_t minFrames)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t run = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) {
        if (s[i] == 0.0f) {
            ++run;
        } else {
            if (run > minFrames)
                out.push_back({i - run, run});
            run = 0;
        }
    }
    return out;
}

} // namespace soundtest

namespace soundtest {

// `x` at rate `from` resampled to `to` by a windowed sinc, laid `shift` output samples later,
// keeping what lies below `band` Hz.
inline std::vector<float> resampled(const std::vector<float>& x, int from, int to, double shift, double band)
{
    const double ratio = double(to) / from;
    const double cutoff = std::min(std::min(1.0, ratio), 2 * band / from); // of the input's Nyquist
    const int half = int(std::ceil(32 / std::min(1.0, ratio)));
    std::vector<float> y(size_t(std::ceil(double(x.size()) * ratio)));
    for (size_t n = 0; n < y.size(); ++n) {
        const double t = (double(n) - shift) / ratio;
        const long c = long(std::floor(t));
        double acc = 0;
        for (long k = std::max(0L, c - half + 1); k <= c + half && k < long(x.size()); ++k) {
            const double d = t - double(k);
            const double w = 0.5 + 0.5 * std::cos(M_PI * d / half);
            const double a = M_PI * cutoff * d;
            acc += x[size_t(k)] * cutoff * (a == 0 ? 1.0 : std::sin(a) / a) * w;
        }
        y[n] = float(acc);
    }
    return y;
}

// Normalised correlation of `a` from `at` against `b` over b's [from, to).
inline double correlation(const std::vector<float>& a, long long at, const std::vector<float>& b, size_t from, size_t to)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t k = from; k < to && k < b.size(); ++k) {
        const long long i = at + (long long)k;
        const double x = i >= 0 && i < (long long)a.size() ? a[size_t(i)] : 0.0;
        ab += x * b[k];
        aa += x * x;
        bb += double(b[k]) * b[k];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// How well a sound was found in a record: where, over the whole sound (its worst 5 ms), and
// over its first millisecond.
struct Match {
    long long at = -1;
    double whole = 0, head = 0;
};

// What a record is compared against: the sound as the record would have it, laid `shift`
// samples later (a fraction), compared below `band` Hz; its first millisecond starts at `head`.
struct Reference {
    std::function<std::vector<float>(double shift)> laid;
    size_t head = 0;
    double band = 0;
    long long reach = 0; // how far the fine search goes either way of the rough place
};

// Where `ref` lies in `heard` (at `heardRate`), searched from `from`.
inline Match findReference(const std::vector<float>& heard, int heardRate, const Reference& reference, size_t from)
{
    Match m;
    const double band = reference.band;
    // Laid a twentieth of a sample apart: a burst's noise reaches the top of the band, where a
    // tenth of a sample is already a part in a thousand.
    std::vector<std::vector<float>> refs;
    for (int f = 0; f < 20; ++f)
        refs.push_back(reference.laid(f / 20.0));
    float refPeak = 0;
    for (float x : refs[0])
        refPeak = std::max(refPeak, std::fabs(x));
    if (refPeak == 0)
        return m;
    // Roughly, by the first sample over a third of the peak, in the band both keep (a lone
    // spike above it is no landmark).
    size_t a = 0;
    while (std::fabs(refs[0][a]) < 0.3f * refPeak)
        ++a;
    const float loud = 0.3f * refPeak;
    // A sample near that level may cross it in one resampler's output and not in another's:
    // the record's rise lies anywhere between the sound's first samples a little under and a
    // little over it.
    size_t early = 0, late = a;
    while (std::fabs(refs[0][early]) < 0.2f * refPeak)
        ++early;
    while (late < refs[0].size() && std::fabs(refs[0][late]) < 0.45f * refPeak)
        ++late;
    const long long spread = (long long)(late - a), lead = (long long)(a - early);
    // Where it rises in the record: the first loud sample from `from`, or, where the sound
    // before ends loud and silence follows, the first after that silence; and past a short
    // piece between silences (the end of the sound before, held back by the server and played
    // late), the first after that.
    std::vector<size_t> rises;
    size_t i = from;
    while (i < heard.size() && std::fabs(heard[i]) < loud)
        ++i;
    if (i == heard.size())
        return m;
    rises.push_back(i);
    const size_t quiet = size_t(heardRate / 1000), within = size_t(heardRate / 20);
    size_t past = i + within;
    for (size_t k = i, zeros = 0; k < std::min(heard.size(), past + quiet) && rises.size() < 4; ++k) {
        zeros = heard[k] == 0.0f ? zeros + 1 : 0;
        if (zeros == quiet) {
            size_t r = k;
            while (r < heard.size() && std::fabs(heard[r]) < loud)
                ++r;
            if (r < heard.size()) {
                rises.push_back(r);
                past = r + within;
            }
            k = r;
            zeros = 0;
        }
    }
    const size_t head0 = reference.head, head1 = head0 + size_t(heardRate / 1000);
    const long long reach = reference.reach;
    // A rise found a little late or early (the loudest sample differs from one resampler to
    // another) is put right by the sound's first 20 ms against the record, a few ms either way.
    const long long coarse = heardRate * 3 / 1000;
    const size_t near0 = a > size_t(heardRate / 500) ? a - size_t(heardRate / 500) : 0, near1 = a + size_t(heardRate / 50);
    const size_t step = size_t(heardRate / 200);
    std::vector<double> energy;
    for (size_t a = 0; a < refs[0].size(); a += step) {
        double e = 0;
        for (size_t k = a; k < std::min(refs[0].size(), a + step); ++k)
            e += double(refs[0][k]) * refs[0][k];
        energy.push_back(e);
    }
    const double loudest = *std::max_element(energy.begin(), energy.end());
    // The sound placed best within `reach` of `rough` in `low` (the record's part from `start`).
    const auto placeNear = [&](const std::vector<float>& low, long long start, long long rough) {
        Match c;
        double best = 0, shift = 0;
        const auto place = [&](const std::vector<float>& ref, double laid) {
            for (long long at = rough - reach; at <= rough + reach; ++at) {
                const double r = correlation(low, at - start, ref, 0, ref.size());
                if (r > best) {
                    best = r;
                    c.at = at;
                    shift = laid;
                }
            }
        };
        for (size_t f = 0; f < refs.size(); ++f)
            place(refs[f], f / 20.0);
        if (c.at < 0)
            return c;
        // And to an eightieth of a sample between those nearest.
        std::vector<std::vector<float>> near;
        for (const double d : {-0.0375, -0.025, -0.0125, 0.0125, 0.025, 0.0375}) {
            near.push_back(reference.laid(shift + d));
            place(near.back(), shift + d);
        }
        // A server that matches rates bends time a little, a fraction of a sample either way
        // over a sound: each stretch is compared where it lies best near there. The whole is its
        // worst stretch among those that sound (within 40 dB of the loudest).
        const auto local = [&](size_t a, size_t b) {
            double r = -1;
            for (const auto* set : {&refs, &near})
                for (const std::vector<float>& ref : *set)
                    for (long long at = c.at - 3; at <= c.at + 3; ++at)
                        r = std::max(r, correlation(low, at - start, ref, a, b));
            return r;
        };
        c.head = local(head0, head1);
        c.whole = 1;
        for (size_t w = 0; w < energy.size(); ++w)
            if (energy[w] >= loudest * 1e-4)
                c.whole = std::min(c.whole, local(w * step, std::min(refs[0].size(), (w + 1) * step)));
        return c;
    };
    for (const size_t rise : rises) {
        const long long rough = (long long)rise - (long long)a;
        const long long earliest = rough - spread - coarse, latest = rough + lead + coarse;
        const long long start = std::max(0LL, earliest - reach - 64);
        const size_t end = std::min(heard.size(), size_t(start) + refs[0].size() + size_t(latest - earliest + 2 * reach + 256));
        const std::vector<float> low
            = resampled(std::vector<float>(heard.begin() + long(start), heard.begin() + long(end)), heardRate, heardRate, 0, band);
        std::vector<double> near20;
        for (long long at = earliest; at <= latest; ++at)
            near20.push_back(correlation(low, at - start, refs[0], near0, near1));
        const double top = *std::max_element(near20.begin(), near20.end());
        if (top <= 0)
            continue;
        // A vowel's first 20 ms match it as well a pitch period either way, which the range
        // searched may hold: each place that matches nearly as well is tried whole.
        std::vector<long long> candidates;
        for (size_t k = 0; k < near20.size(); ++k)
            if (near20[k] >= 0.99 * top && (k == 0 || near20[k] >= near20[k - 1])
                && (k + 1 == near20.size() || near20[k] > near20[k + 1]))
                candidates.push_back(earliest + (long long)k);
        for (const long long place0 : candidates) {
            const Match c = placeNear(low, start, place0);
            if (c.at >= 0 && (m.at < 0 || std::min(c.whole, c.head) > std::min(m.whole, m.head)))
                m = c;
        }
    }
    return m;
}

// Where `sound` (written at `rate`) lies in the record `heard` (at `heardRate`), searched from
// `from`, by correlation against the sound resampled to the record's rate.
inline Match findCorrelated(const std::vector<float>& heard, int heardRate, const std::vector<float>& sound, int rate,
                            size_t from = 0)
{
    float peak = 0;
    for (float x : sound)
        peak = std::max(peak, std::fabs(x));
    if (peak == 0)
        return {};
    const double ratio = double(heardRate) / rate;
    Reference ref;
    // Both are compared below what any resampler keeps: where one cuts off between that and
    // the Nyquist frequency is no fault.
    ref.band = 0.4 * std::min(rate, heardRate);
    ref.laid = [&](double shift) {
        // A sound slower than the record was cut off by a longer filter than the record is
        // below: through the record's too, so that both fall off alike at the band's top.
        std::vector<float> r = resampled(sound, rate, heardRate, shift, ref.band);
        return rate < heardRate ? resampled(r, heardRate, heardRate, 0, ref.band) : r;
    };
    // The head from where the sound rises out of what resamplers ring ahead of it (60 dB
    // under its peak), which differs from one resampler to another.
    size_t first = 0;
    while (first < sound.size() && std::fabs(sound[first]) < 1e-3f * peak)
        ++first;
    ref.head = size_t(double(first) * ratio);
    ref.reach = (long long)std::ceil(4 * ratio) + 2;
    return findReference(heard, heardRate, ref, from);
}

// Where the record `played` of `sound` (written at `rate`), played whole through the same
// server (as playWhole does), lies in the record `heard` (both at `heardRate`). Both went
// through the server's own resampler: only a fraction of a sample tells them apart, where the
// sound fell between the server's samples.
inline Match findRecorded(const std::vector<float>& heard, int heardRate, const std::vector<float>& played,
                          const std::vector<float>& sound, int rate, size_t from = 0)
{
    float peak = 0, playedPeak = 0;
    for (float x : sound)
        peak = std::max(peak, std::fabs(x));
    for (float x : played)
        playedPeak = std::max(playedPeak, std::fabs(x));
    if (peak == 0 || playedPeak == 0)
        return {};
    // The sound's first sample 60 dB under its peak, there and in the record; from there the
    // record is as long as the sound (one cut short ends where it was cut, not in the ringing
    // after the cut).
    const double ratio = double(heardRate) / rate;
    size_t first = 0, rise = 0;
    while (std::fabs(sound[first]) < 1e-3f * peak)
        ++first;
    while (std::fabs(played[rise]) < 1e-3f * playedPeak)
        ++rise;
    const size_t lead = size_t(heardRate / 1000);
    const size_t begin = rise > lead ? rise - lead : 0;
    const size_t end = std::min(played.size(), rise + size_t(double(sound.size() - first) * ratio));
    if (end <= rise)
        return {};
    const std::vector<float> own(played.begin() + long(begin), played.begin() + long(end));
    Reference ref;
    // Below what the server's resampler keeps of the sound, where a fraction of a sample
    // is laid right by a short filter.
    ref.band = 0.4 * std::min(rate, heardRate);
    ref.laid = [&](double shift) { return resampled(own, heardRate, heardRate, shift, ref.band); };
    ref.head = rise - begin;
    ref.reach = 6;
    return findReference(heard, heardRate, ref, from);
}

// Plays `sound` (mono, at `rate`) on the server at `address` through a stream of its own that
// holds the whole sound before it starts, and returns once it has been played out: what the
// server makes of a sound nothing could have cut short. A little silence either side keeps
// its resampler's ringing. False when the server would not take it.
inline bool playWhole(const QString& address, const std::vector<float>& sound, int rate)
{
    std::vector<float> padded(size_t(rate / 50), 0.0f);
    padded.insert(padded.end(), sound.begin(), sound.end());
    padded.resize(padded.size() + size_t(rate / 10), 0.0f);
    const size_t bytes = padded.size() * sizeof(float);
    struct State {
        bool done = false, drained = false;
    } st;
    pa_mainloop* ml = pa_mainloop_new();
    pa_context* c = pa_context_new(pa_mainloop_get_api(ml), "reference");
    const QByteArray addr = address.toLocal8Bit();
    pa_stream* s = nullptr;
    size_t written = 0;
    bool draining = false, ok = false;
    if (pa_context_connect(c, addr.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        QElapsedTimer t;
        t.start();
        const qint64 limit = 20000 + qint64(padded.size()) * 1000 / rate;
        while (t.elapsed() < limit) {
            pa_mainloop_iterate(ml, 0, nullptr);
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
                break;
            if (pa_context_get_state(c) == PA_CONTEXT_READY && !s) {
                const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(rate), 1};
                s = pa_stream_new(c, "reference", &format, nullptr);
                // Nothing plays before everything is in.
                pa_buffer_attr attr{};
                attr.maxlength = uint32_t(bytes);
                attr.tlength = uint32_t(bytes);
                attr.prebuf = uint32_t(bytes);
                attr.minreq = uint32_t(-1);
                attr.fragsize = uint32_t(-1);
                if (!s || pa_stream_connect_playback(s, PrivateServer::kSink, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
                    break;
            }
            if (s && !PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
                break;
            if (s && pa_stream_get_state(s) == PA_STREAM_READY) {
                if (written < bytes) {
                    const size_t n = std::min(bytes - written, pa_stream_writable_size(s));
                    if (n > 0 && pa_stream_write(s, reinterpret_cast<const char*>(padded.data()) + written, n, nullptr, 0,
                                                 PA_SEEK_RELATIVE) == 0)
                        written += n;
                } else if (!draining) {
                    draining = true;
                    pa_operation* o = pa_stream_drain(
                        s, [](pa_stream*, int success, void* user) {
                            auto* st = static_cast<State*>(user);
                            st->done = true;
                            st->drained = success != 0;
                        },
                        &st);
                    if (o)
                        pa_operation_unref(o);
                } else if (st.done) {
                    ok = st.drained;
                    break;
                }
            }
            QThread::usleep(500);
        }
    }
    if (s) {
        pa_stream_disconnect(s);
        pa_stream_unref(s);
    }
    pa_context_disconnect(c);
    pa_context_unref(c);
    pa_mainloop_free(ml);
    return ok;
}

} // namespace soundtest
