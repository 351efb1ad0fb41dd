// Large songs through the window: parsing alone, then opening, scrolling by one bar,
// doubling, saving and clearing, each timed until the window has handled every event
// it posted and painted itself. Run offscreen by default; with DISPLAY set and
// QT_QPA_PLATFORM=xcb it measures a real X server.
//
// The song packs its cells into the 36 bars that doubling takes, 16 pixels apart and
// stacked on the staff rows, so that a screenful of the staff holds many cells.

#include "window/mw.h"
#include "score/phonfile.h"
#include "window/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Lets the window finish what an operation started: posted events (moves, layout,
// deferred deletes), a full repaint, and one turn of the event loop.
void settle(MW* w)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->repaint();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

phonfile::Song packedSong(int n)
{
    // 324 columns fill bars 1 to 36; the rows go down the staff from A6.
    phonfile::Song song;
    song.title = QStringLiteral("bench");
    for (int i = 0; i < n; ++i) {
        const int col = i % 324, row = (i / 324) % 34;
        song.notes.append({144 + 16 * col, 66 + 6 * row, row <= 19, 60, 60, 0, 0, 0, "4", "3",
                           "C443", "lAA"});
    }
    return song;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

qint64 timed(MW* w, const std::function<void()>& op)
{
    QElapsedTimer t;
    t.start();
    op();
    settle(w);
    return t.elapsed();
}

// One bar at a time, right and back again; the slowest and the middle step.
void scrollBars(MW* w, QTextStream& o, const char* what)
{
    ScrollBar* msb = w->MSB();
    std::vector<qint64> steps;
    for (int k = 1; k <= 6; ++k)
        steps.push_back(timed(w, [&] { msb->setValue(144 * k); }));
    for (int k = 5; k >= 0; --k)
        steps.push_back(timed(w, [&] { msb->setValue(144 * k); }));
    std::sort(steps.begin(), steps.end());
    o << what << " one bar of scrolling: median " << steps[steps.size() / 2] << " ms, slowest "
      << steps.back() << " ms\n";
    o.flush();
}

// The probe beside clearing: as many plain widgets on one parent, hidden and deleted
// later from the first on, as plain Qt clears them.
qint64 plainClear(int n)
{
    QWidget parent;
    parent.resize(1050, 400);
    for (int i = 0; i < n; ++i) {
        auto* c = new QWidget(&parent);
        c->setGeometry(144 + 16 * (i % 324), 66 + 6 * ((i / 324) % 34), 16, 48);
    }
    QCoreApplication::sendPostedEvents();
    QElapsedTimer t;
    t.start();
    for (QObject* o : parent.children()) {
        static_cast<QWidget*>(o)->hide();
        o->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MW* w = MW::instance();
    if (TabPanel* tp = w->MainTP())
        tp->setValue(1); // the score page, where the cells are seen
    settle(w);

    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.phon"));
    const QString big = dir.filePath(QStringLiteral("big.phon"));
    const QString out = dir.filePath(QStringLiteral("again.phon"));
    const QByteArray bigBytes = phonfile::write(packedSong(int(phonfile::MaxRecords)));
    if (!writeFile(small, phonfile::write(packedSong(1000))) || !writeFile(big, bigBytes))
        return 1;
    QString toOpen;
    dialogs::hooks().openFileName = [&](QWidget*) { return toOpen; };
    dialogs::hooks().saveFileName = [&](QWidget*, const QString&) { return out; };
    dialogs::hooks().question = [](QWidget*, const QString&) { return true; };
    // A message box would wait for a click: the bench counts them instead.
    int messages = 0;
    dialogs::hooks().message = [&](QWidget*, const QString&) { ++messages; };

    QTextStream o(stdout);
    QElapsedTimer t;
    t.start();
    const phonfile::ReadResult r = phonfile::parse(bigBytes);
    o << "parse " << r.song->notes.size() << " records: " << t.elapsed() << " ms\n";

    toOpen = small;
    o << "open 1000 notes: " << timed(w, [&] { w->OpenFile(); }) << " ms\n";
    scrollBars(w, o, "1000 notes:");

    toOpen = big;
    o << "open 10000 notes: " << timed(w, [&] { w->OpenFile(); }) << " ms\n";
    scrollBars(w, o, "10000 notes:");
    // With VELMORA_BENCH_GRAB set to a folder: a picture of the staff full of cells.
    if (const QString grab = qEnvironmentVariable("VELMORA_BENCH_GRAB"); !grab.isEmpty()) {
        w->MSB()->setValue(144);
        settle(w);
        w->grab().save(grab + QStringLiteral("/song.png"));
    }
    o << "save 10000 notes: " << timed(w, [&] { w->SaveFile(); }) << " ms\n";
    o << "double 10000 notes: " << timed(w, [&] { w->BarDouble(); }) << " ms\n";
    qint64 n = 0;
    while (w->ICV(n + 1))
        ++n;
    o << "  (" << n << " cells after doubling; " << messages << " message(s), the song's bound "
      << phonfile::MaxRecords << " cells)\n";
    const QByteArray afterDoubling = QByteArray::number(n) + " notes after doubling:";
    scrollBars(w, o, afterDoubling.constData());
    o << "clear " << n << " notes: " << timed(w, [&] { w->ClearNotes(); }) << " ms\n";
    o << "  (plain Qt, " << n << " child widgets hidden and deleted: " << plainClear(int(n)) << " ms)\n";
    return 0;
}
