// velmora-say: speaks or sings a text with the program's own voice engine.
//   velmora-say [-v VOICE] [-o FILE] [--] TEXT...
#include "platform/enginespeech.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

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
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "velmora-say: %s needs a value\n", qPrintable(a));
                return 2;
            }
            (a == QLatin1String("-v") ? voice : file) = args.at(++i);
        } else if (options && (a == QLatin1String("-h") || a == QLatin1String("--help"))) {
            std::printf("usage: velmora-say [-v VOICE] [-o FILE.aiff|FILE.wav] [--] TEXT...\n");
            return 0;
        } else {
            words << a;
        }
    }
    QString text = words.join(QLatin1Char(' '));
    if (words.isEmpty()) {
        QTextStream in(stdin);
        text = in.readAll();
    }
    platform::EngineSpeech speech;
    const bool ok = file.isEmpty() ? speech.say(voice, text) : speech.sayToFile(voice, text, file);
    if (!ok) {
        std::fprintf(stderr, "velmora-say: %s\n", file.isEmpty() ? "the voice engine could not run"
                                                                 : "could not write the file");
        return 1;
    }
    return 0;
}
