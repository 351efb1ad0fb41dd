// velmora-say: speaks or sings a text with the program's own voice engine.
//   velmora-say [-v VOICE] [-o FILE.wav|FILE.aiff|-] [--] TEXT...
#include "platform/audiofile.h"
#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/safefile.h"
#include "platform/voices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char* const kUsage = "usage: velmora-say [-v VOICE] [-o FILE.wav|FILE.aiff|-] [--] TEXT...\n"
                           "  -o -   writes WAV to standard output\n";

void printHelp()
{
    std::fputs(kUsage, stdout);
    std::fputs("  -v     the voice (the first is the default):\n", stdout);
    for (const platform::VoiceInfo& v : platform::voiceTable())
        std::printf("           %s\n", qPrintable(v.name));
}

// The longest text taken: a whole lyric as the window sends it (256 Ki characters), with room
// for its command blocks. A longer one is refused, and standard input is not read on past it.
constexpr qsizetype kMaxTextLength = 256 * 1024 + 1024;

int tooLong()
{
    std::fprintf(stderr, "velmora-say: the text is longer than %lld characters\n", qlonglong(kMaxTextLength));
    return 1;
}

// Standard input as UTF-8, no more of it than the bound can hold (4 bytes a character at most).
bool readStdin(QString* text)
{
    const qsizetype most = 4 * kMaxTextLength + 1;
    QByteArray bytes;
    char buf[65536];
    while (bytes.size() < most) {
        const ssize_t n = ::read(STDIN_FILENO, buf, size_t(std::min<qsizetype>(sizeof buf, most - bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "velmora-say: standard input: %s\n", std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, n);
    }
    *text = QString::fromUtf8(bytes);
    return true;
}

int usageError(const QString& what)
{
    std::fprintf(stderr, "velmora-say: %s\n%s", qPrintable(what), kUsage);
    return 2;
}

bool knownVoice(const QString& name)
{
    for (const platform::VoiceInfo& v : platform::voiceTable())
        if (v.name == name)
            return true;
    return false;
}

bool writeStdout(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "velmora-say: standard output: %s\n", std::strerror(n < 0 ? errno : EIO));
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString voice = QStringLiteral("Agnes");
    QString file;
    QStringList words;
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("-v") || a == QLatin1String("-o"))) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("%1 needs a value").arg(a));
            (a == QLatin1String("-v") ? voice : file) = args.at(++i);
        } else if (options && (a == QLatin1String("-h") || a == QLatin1String("--help"))) {
            printHelp();
            return 0;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usageError(QStringLiteral("unknown option %1").arg(a));
        } else {
            words << a;
        }
    }
    if (!knownVoice(voice)) {
        const QString fallback = platform::voiceTable().front().name;
        std::fprintf(stderr, "velmora-say: unknown voice \"%s\"; speaking with %s\n", qPrintable(voice),
                     qPrintable(fallback));
    }

    // Standard output is written as it is; a FIFO or a device named on the command line
    // is written directly; any other name gets a whole file that replaces the old one only
    // once complete, and must say its format.
    const bool toStdout = file == QLatin1String("-") || file == QLatin1String("/dev/stdout");
    if (!file.isEmpty() && !toStdout) {
        platform::FileProblem why;
        const platform::WriteMode mode = platform::writeMode(file, platform::Streams::Write, &why);
        if (mode == platform::WriteMode::Refuse) {
            std::fprintf(stderr, "velmora-say: %s: %s\n", qPrintable(file), qPrintable(why.text()));
            return 1;
        }
        const bool named = QFileInfo(file).suffix().toLower() == QLatin1String("wav")
            || platform::isAiffName(file);
        if (mode == platform::WriteMode::Replace && !named) {
            std::fprintf(stderr, "velmora-say: %s: the name must end in .wav or .aiff\n", qPrintable(file));
            return 2;
        }
    }

    QString text = words.join(QLatin1Char(' '));
    if (words.isEmpty() && !readStdin(&text))
        return 1;
    if (text.size() > kMaxTextLength)
        return tooLong();
    if (file.isEmpty()) {
        // Where nothing can be heard, spoken to nothing would be a failure reported as success.
        if (platform::AudioOut::instance().route() == platform::AudioOut::Route::Silent) {
            std::fprintf(stderr, "velmora-say: no sound output: no sound server answers and ALSA's default device "
                                 "cannot be opened (-o FILE writes the sound to a file)\n");
            return 1;
        }
    }
    platform::Audio audio;
    if (!platform::VoiceEngine::instance().render(voice, text, &audio)) {
        std::fprintf(stderr, "velmora-say: the voice engine could not run\n");
        return 1;
    }
    if (file.isEmpty()) {
        // A sound the output lost (a server that stopped taking it) is no success either.
        if (!platform::AudioOut::instance().playAndWait(audio.samples, audio.sampleRate)) {
            std::fprintf(stderr, "velmora-say: the sound could not be played to its end\n");
            return 1;
        }
        return 0;
    }
    if (toStdout) {
        const QByteArray bytes = platform::encodeAudio(audio.samples, audio.sampleRate, false);
        return !bytes.isEmpty() && writeStdout(bytes) ? 0 : 1;
    }
    platform::FileProblem why;
    if (!platform::writeAudioFile(file, audio.samples, audio.sampleRate, platform::Streams::Write, &why)) {
        std::fprintf(stderr, "velmora-say: %s: %s\n", qPrintable(file), qPrintable(why.text()));
        return 1;
    }
    return 0;
}
