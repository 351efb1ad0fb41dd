// Start-up to the first shown main window, offscreen. Reports the median of several
// openings and how many controls the window made.

#include "app/app.h"
#include "window/mainmenubar.h"
#include "window/mw.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer total;
    total.start();
    InitFileTypes();
    App* a = NewAppInstance(argc, argv);
    LateStartup();
    const qint64 first = total.nsecsElapsed();
    const int controls = MW::instance()->registry().count();
    MW::shutdown();

    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        MW* w = MW::instance();
        a->processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
        Q_UNUSED(w);
        MW::shutdown();
    }
    std::sort(ms.begin(), ms.end());
    QTextStream(stdout) << "first start-up (app + window): " << first / 1e6 << " ms\n"
                        << "window opening, median of 20: " << ms[ms.size() / 2] << " ms (worst "
                        << ms.back() << " ms)\n"
                        << "controls made: " << controls << "\n";
    delete a;
    return 0;
}
