// The largest song the reader takes (10 000 cells): parsing alone, then opening,
// saving, scrolling and clearing through the window, offscreen.

#include "window/mw.h"
#include "score/phonfile.h"
#include "window/score/scoreedit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MW* w = MW::instance();
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("big.phon"));
    const QString out = dir.filePath(QStringLiteral("again.phon"));

    phonfile::Song song;
    for (int i = 0; i < phonfile::MaxRecords; ++i)
        song.notes.append({144 + 16 * i, 180 - 6 * (i % 10), true, 60, 60, 0, 0, 0, "4", "3", "C443", "lAA"});
    const QByteArray bytes = phonfile::write(song);
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return 1;
    f.close();
    score::hooks().openFileName = [&](QWidget*) { return in; };
    score::hooks().saveFileName = [&](QWidget*, const QString&) { return out; };

    QTextStream o(stdout);
    QElapsedTimer t;
    t.start();
    const phonfile::ReadResult r = phonfile::parse(bytes);
    o << "parse " << r.song->notes.size() << " records: " << t.restart() << " ms\n";
    w->OpenFile();
    o << "open: " << t.restart() << " ms\n";
    w->SaveFile();
    o << "save: " << t.restart() << " ms\n";
    w->MSB()->setValue(1440);
    o << "scroll by 10 bars: " << t.restart() << " ms\n";
    w->ClearNotes();
    o << "clear: " << t.restart() << " ms\n";
    return 0;
}
