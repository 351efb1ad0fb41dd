// Hostile song files through the window: the time from opening to a painted window, for
// the longest field of each kind the reader takes. Offscreen; pass the kinds to run
// (lyric, title, words, cellcodes, records) or none for all.

#include "window/mw.h"
#include "score/phonfile.h"
#include "window/score/scoreedit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

QString longText(qint64 n, const QString& unit)
{
    QString t;
    t.reserve(qsizetype(n + unit.size()));
    while (t.size() < n)
        t += unit;
    t.truncate(qsizetype(n));
    return t;
}

} // namespace

// The tab of the score page, where the phoneme lyric is.
constexpr int ScorePage = 2; // counted from 1

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MW* w = MW::instance();
    w->show();
    if (TabPanel* tp = w->MainTP())
        tp->setValue(ScorePage - 1);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("hostile.phon"));
    QStringList messages;
    score::hooks().openFileName = [&](QWidget*) { return in; };
    score::hooks().message = [&](QWidget*, const QString& t) { messages << t; };
    const QStringList only = app.arguments().mid(1);

    const phonfile::NoteRecord cell{144, 180, true, 60, 60, 0, 0, 0, "4", "3", "C443", "lAA"};
    struct Case {
        QString kind;
        QString name;
        phonfile::Song song;
    };
    QList<Case> cases;
    const qint64 lyric = phonfile::MaxLyricLength;
    for (const QString& unit : {QStringLiteral("lAA,kAA,"), QStringLiteral("ら,か,")}) {
        phonfile::Song s;
        s.notes = {cell};
        s.phonemeLyric = longText(lyric, unit);
        s.kanaLyric = longText(lyric, unit);
        cases.append({"lyric", QStringLiteral("both lyrics %1 chars of '%2'").arg(lyric).arg(unit), s});
    }
    {
        phonfile::Song s;
        s.notes = {cell};
        s.title = longText(phonfile::MaxFieldLength, QStringLiteral("名称未決定"));
        cases.append({"title", QStringLiteral("title %1 chars").arg(phonfile::MaxFieldLength), s});
    }
    {
        phonfile::Song s;
        phonfile::NoteRecord c = cell;
        c.words = longText(phonfile::MaxFieldLength, QStringLiteral("lAA"));
        s.notes = {c};
        cases.append({"words", QStringLiteral("one cell's words %1 chars").arg(phonfile::MaxFieldLength), s});
    }
    {
        phonfile::Song s;
        phonfile::NoteRecord c = cell;
        c.ve = c.dr = c.note = longText(phonfile::MaxFieldLength, QStringLiteral("4"));
        s.notes = {c};
        cases.append({"cellcodes", QStringLiteral("one cell's codes %1 chars each").arg(phonfile::MaxFieldLength), s});
    }
    {
        phonfile::Song s;
        phonfile::NoteRecord c = cell;
        for (int i = 0; i < phonfile::MaxRecords; ++i) {
            c.left = 144 + 16 * i;
            s.notes.append(c);
        }
        cases.append({"records", QStringLiteral("%1 cells").arg(phonfile::MaxRecords), s});
        // As many cells as fit with the longest words each.
        const qint64 words = qMin<qint64>(phonfile::MaxFieldLength, phonfile::MaxBytes / phonfile::MaxRecords - 40);
        for (phonfile::NoteRecord& n : s.notes)
            n.words = longText(words, QStringLiteral("lAA"));
        cases.append({"records", QStringLiteral("%1 cells, words %2 chars each").arg(phonfile::MaxRecords).arg(words), s});
    }

    QTextStream o(stdout);
    for (const Case& c : cases) {
        if (!only.isEmpty() && !only.contains(c.kind))
            continue;
        const QByteArray bytes = phonfile::write(c.song);
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
        f.close();
        messages.clear();
        // Opened from the event loop as the menu does; the window answers again once the
        // events the opening posted (layout, paint) have been handled.
        QEventLoop loop;
        QElapsedTimer t;
        qint64 open = 0, answered = 0;
        QTimer::singleShot(0, [&] {
            t.start();
            w->OpenFile();
            open = t.elapsed();
            QTimer::singleShot(0, [&] {
                w->grab();
                QTimer::singleShot(0, [&] {
                    answered = t.elapsed();
                    loop.quit();
                });
            });
        });
        loop.exec();
        o << c.name << " (" << bytes.size() / 1024 << " KiB): "
          << (messages.isEmpty() ? QStringLiteral("opened") : QStringLiteral("refused")) << ", open "
          << open << " ms, window answers after " << answered << " ms\n";
        o.flush();
        w->ClearNotes();
    }
    return 0;
}
