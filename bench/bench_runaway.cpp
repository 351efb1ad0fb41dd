// A syllable whose embedded commands ask for far more than any note ("[[rate 1]]" and 82 kAA)
// through the window and the real engine, on the silent sink: play, stop half a second later,
// then quit. Reports the processor time spent while the song plays and after the stop, the
// peak memory (both from the kernel's accounting of the process), and how long the quit took.
//   bench_runaway [SECONDS_AFTER_STOP]   (5 unless given)

#include "window/mw.h"
#include "window/platformports.h"
#include "platform/audioout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

bool press(MW* w, qint64 button)
{
    Canvas* c = w->PlayCV(button);
    EventArgs a;
    return c && c->fire(Event::MouseDown, a);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int after = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 5;
    platform::AudioOut::forceSilent(true);
    installPlatformServices();
    MW* w = MW::instance();
    NoteCV* c = w ? w->NewICV() : nullptr;
    if (!c)
        return 1;
    c->SetLeft(152);
    c->SetTop(180);
    c->words = QStringLiteral("[[rate 1]]") + QStringLiteral("kAA").repeated(82);
    c->noteNo = 60;
    c->ve = QStringLiteral("4");
    c->dr = QStringLiteral("3");
    c->SetVisible(true);

    QTextStream o(stdout);
    const double start = cpuSeconds();
    double atStop = 0, afterStop = 0;
    QElapsedTimer quitting;
    press(w, 0);
    QTimer::singleShot(500, [&] {
        press(w, 1);
        atStop = cpuSeconds();
        QTimer::singleShot(after * 1000, [&] {
            afterStop = cpuSeconds();
            quitting.start();
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    });
    app.exec();
    const qint64 quitMs = quitting.elapsed();
    o << "processor time from play to stop (0.5 s): " << QString::number(atStop - start, 'f', 2) << " s\n"
      << "processor time in the " << after << " s after the stop: " << QString::number(afterStop - atStop, 'f', 2)
      << " s\n"
      << "peak memory: " << QString::number(peakMegabytes(), 'f', 0) << " MB\n"
      << "quit: " << quitMs << " ms\n";
    o.flush();
    return 0;
}
