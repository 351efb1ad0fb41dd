// Hostile song files through the window: the time from opening to a painted window, for
// the longest field of each kind the reader takes. Offscreen; pass the kinds to run
// (lyric, title, words, cellcodes, records) or none for all.
// "names [FULLDIR]": each hostile kind of name through open, drop and save, with what
// the window said, what the name was before and after, and the time until the window
// answered; FULLDIR is a small file system to fill (a 64 KiB tmpfs).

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

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whole units are appended until at least n characters are there, then the surplus is cut, so the
// last unit may be partial: "lAA" for n = 10 grows to 12 and is cut to 10. The unit must not be
// empty, or the loop would never end.
QString longText(qint64 n, const QString& unit)
{
    QString t;
    // The text overshoots n by less than one unit, so this reserve covers the growth without
    // reallocating.
    t.reserve(qsizetype(n + unit.size()));
    while (t.size() < n)
        t += unit;
    t.truncate(qsizetype(n));
    return t;
}

// The kind of a name, by lstat, and what it points at.
QString describe(const QString& p)
{
    // lstat looks at the name itself, so a link is seen as a link. For a link, stat then
    // overwrites st with the target's data, and the tests below tell the kind of the target behind
    // the "link -> " prefix. A link loop passes lstat but fails stat, and gets the system's error
    // text.
    struct stat st {};
    const QByteArray n = QFile::encodeName(p);
    if (::lstat(n.constData(), &st) != 0)
        return QStringLiteral("missing");
    QString out;
    if (S_ISLNK(st.st_mode)) {
        out = QStringLiteral("link -> ");
        if (::stat(n.constData(), &st) != 0)
            return out + QStringLiteral("nothing (%1)").arg(qt_error_string(errno));
    }
    if (S_ISREG(st.st_mode))
        return out + QStringLiteral("file %1 B").arg(qint64(st.st_size));
    if (S_ISDIR(st.st_mode))
        return out + QStringLiteral("folder");
    if (S_ISFIFO(st.st_mode))
        return out + QStringLiteral("FIFO");
    if (S_ISCHR(st.st_mode))
        return out + QStringLiteral("char device");
    return out + QStringLiteral("other");
}

} // namespace

// The tab of the score page, where the phoneme lyric is.
constexpr int ScorePage = 2; // counted from 1

// Two modes share the window, the hooks and the timer: with "names" as first argument the hostile
// names are run and main returns; otherwise each song in the list of cases is written to a file,
// opened and timed.
int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MW* w = MW::instance();
    w->show();
    if (TabPanel* tp = w->MainTP())
        tp->setValue(ScorePage - 1);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("hostile.phon"));
    // The window's messages are collected here instead of being shown, so a refusal doesn't wait
    // for a click, and an empty list after an action means that nothing was reported.
    QStringList messages;
    score::hooks().openFileName = [&](QWidget*) { return in; };
    score::hooks().message = [&](QWidget*, const QString& t) { messages << t; };
    const QStringList only = app.arguments().mid(1);
    QTextStream o(stdout);

    // Runs one window action from the event loop; the ms until the window answers again.
    auto timed = [&](const std::function<void()>& action) {
        // Three zero timers are chained: the first runs the action inside the loop, the second is
        // queued only after the action and grabs the window, which forces layout and painting, and
        // the third reads the clock and ends the loop. The locals captured by reference stay alive
        // because exec returns only after that.
        QEventLoop loop;
        QElapsedTimer t;
        qint64 answered = 0;
        QTimer::singleShot(0, [&] {
            // Started here rather than before exec, so the wait for the first timer isn't counted.
            t.start();
            action();
            QTimer::singleShot(0, [&] {
                w->grab();
                QTimer::singleShot(0, [&] {
                    answered = t.elapsed();
                    loop.quit();
                });
            });
        });
        loop.exec();
        return answered;
    };

    if (only.value(0) == QLatin1String("names")) {
        // value() gives an empty string when the argument is absent, which later leaves out the
        // full disk case.
        const QString full = only.value(1);
        const QString d = dir.path();
        const QByteArray e = "144,180,1,60,60,0,0,0,4,3,C443,lAA ;t;0;lAA,;ら,\n";
        auto file = [](const QString& p, const QByteArray& b) {
            QFile f(p);
            if (f.open(QIODevice::WriteOnly))
                f.write(b);
        };
        // Exactly at the limit; lyric1.phon below holds one character more, so the two files test
        // both sides of the bound.
        QByteArray lyric = " ;;0;" + QByteArray(phonfile::MaxLyricLength, 'a') + ";\n";
        QByteArray records, stacked;
        // Both files hold the full number of records. In one they advance by 16, so the third
        // starts at 176; in the other all start at 144 and lie on top of each other.
        for (int i = 0; i < phonfile::MaxRecords; ++i) {
            records += QByteArray::number(144 + 16 * i) + ",180,1,60,60,0,0,0,4,3,C443,lAA ";
            stacked += "144,180,1,60,60,0,0,0,4,3,C443,lAA ";
        }
        records += ";;0;;\n";
        stacked += ";;0;;\n";
        struct Name {
            QString label;
            QString path;
        };
        ::mkdir(QFile::encodeName(d + "/folder.phon").constData(), 0700);
        ::mkfifo(QFile::encodeName(d + "/fifo.phon").constData(), 0600);
        ::symlink("/dev/zero", QFile::encodeName(d + "/zero.phon").constData());
        ::symlink("loop.phon", QFile::encodeName(d + "/loop.phon").constData());
        file(d + "/lyric.phon", lyric);
        file(d + "/lyric1.phon", " ;;0;" + QByteArray(phonfile::MaxLyricLength + 1, 'a') + ";\n");
        file(d + "/records.phon", records);
        // The leading "1 " adds one more space-separated record to a song already at the limit.
        file(d + "/records1.phon", "1 " + records);
        file(d + "/stacked.phon", stacked);
        // The length is passed because the text holds NUL bytes; without it the array would end at
        // the first one, inside the words.
        file(d + "/nul.phon", QByteArray("144,180,1,60,60,0,0,0,4,3,C443,l\0AA ;t\0t;0;l\0AA,;\0\n", 48));
        // The values miss their ranges in different ways: the first exceeds 64 bits, -1e400 is
        // beyond a double, -9223372036854775809 is one below the smallest signed 64-bit integer,
        // and 1e19 is above the largest. -5e300 still fits a double but no integer type.
        file(d + "/range.phon", "99999999999999999999,-1e400,1,-9223372036854775809,1e19,7,8,9,4,3,C443,lAA ;;-5e300;;\n");
        const QList<Name> names = {
            {"directory", d + "/folder.phon"},
            {"FIFO", d + "/fifo.phon"},
            {"character device", "/dev/zero"},
            {"symlink to a device", d + "/zero.phon"},
            {"symlink loop", d + "/loop.phon"},
            {"maximal lyric (256 Ki chars)", d + "/lyric.phon"},
            {"lyric one past", d + "/lyric1.phon"},
            {"maximal records (10000)", d + "/records.phon"},
            {"records one past", d + "/records1.phon"},
            {"maximal records at one place", d + "/stacked.phon"},
            {"NUL bytes", d + "/nul.phon"},
            {"numbers out of range", d + "/range.phon"},
        };
        // Every question is answered yes, so no action stops at a confirmation.
        score::hooks().question = [](QWidget*, const QString&) { return true; };
        // Further arguments pick labels by their beginning, so "maximal" runs three of them. They
        // count from the one after FULLDIR, and don't limit the saves further down.
        const QStringList pick = only.mid(2);
        for (const Name& n : names) {
            if (!pick.isEmpty() && std::none_of(pick.begin(), pick.end(), [&](const QString& k) { return n.label.startsWith(k); }))
                continue;
            for (bool drop : {false, true}) {
                // Rewritten and reopened before each try, so every name meets the same one-cell
                // window whatever the previous one left behind.
                file(in, e);
                score::hooks().openFileName = [&](QWidget*) { return in; };
                timed([&] { w->OpenFile(); }); // a one-cell song to keep or replace, shown
                // Drops what the preparatory opening said, so only the answer to the hostile name
                // is reported.
                messages.clear();
                const QString before = describe(n.path);
                score::hooks().openFileName = [&](QWidget*) { return n.path; };
                const qint64 ms = timed([&] {
                    if (drop)
                        w->Event_DropObject({n.path});
                    else
                        w->OpenFile();
                });
                // Cells are numbered from 1, and the first null ends the count.
                int cells = 0;
                while (w->ICV(cells + 1))
                    ++cells;
                QString said = messages.join(' ').replace('\n', ' ');
                // With no message, "ignored" is concluded from the name alone: a dropped path not
                // ending in .phon. Of the names above that is only /dev/zero.
                if (said.isEmpty())
                    said = drop && !n.path.endsWith(QLatin1String(".phon"))
                        ? QStringLiteral("ignored (no .phon name)")
                        : QStringLiteral("opened, %1 cells").arg(cells);
                o << (drop ? "drop" : "open") << " | " << n.label << " | " << said << " | " << before << " -> "
                  << describe(n.path) << " | " << ms << " ms\n";
                // Flushed row by row, so finished results are already out if a later name blocks.
                o.flush();
            }
        }
        // Saving onto each kind of name.
        QList<Name> targets = {
            {"directory", d + "/folder.phon"},
            {"FIFO", d + "/fifo.phon"},
            {"character device", "/dev/null"},
            {"symlink to a device", d + "/zero.phon"},
            {"symlink loop", d + "/loop.phon"},
            {"regular file", d + "/plain.phon"},
        };
        file(d + "/plain.phon", "old");
        if (!full.isEmpty()) {
            // The order matters: the target must exist with its old content before the filler
            // takes the rest. On a 64 KiB tmpfs with 4 KiB pages, one page for it and fifteen for
            // the filler leave none free.
            file(full + "/full.phon", "old");
            file(full + "/filler", QByteArray(60 * 1024, 'x'));
            targets.append({"full disk", full + "/full.phon"});
        }
        file(in, records); // 10000 cells, 360 KiB
        // The hook still refers to a name from the finished loop, so it's replaced before the next
        // opening.
        score::hooks().openFileName = [&](QWidget*) { return in; };
        w->OpenFile();
        for (const Name& n : targets) {
            messages.clear();
            const QString before = describe(n.path);
            score::hooks().saveFileName = [&](QWidget*, const QString&) { return n.path; };
            const qint64 ms = timed([&] { w->SaveFile(); });
            o << "save | " << n.label << " | " << (messages.isEmpty() ? QStringLiteral("saved") : messages.join(' ').replace('\n', ' '))
              << " | " << before << " -> " << describe(n.path) << " | " << ms << " ms\n";
            o.flush();
        }
        return 0;
    }

    // The ordinary cell that the cases start from; each stretches only the fields it is about.
    const phonfile::NoteRecord cell{144, 180, true, 60, 60, 0, 0, 0, "4", "3", "C443", "lAA"};
    struct Case {
        QString kind;
        QString name;
        phonfile::Song song;
    };
    QList<Case> cases;
    const qint64 lyric = phonfile::MaxLyricLength;
    // The units differ in how densely they are split: a comma every fourth character in the first,
    // every second in the other, so the same length holds twice as many entries.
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
        s.title = longText(phonfile::MaxTitleLength, QStringLiteral("名称未決定"));
        cases.append({"title", QStringLiteral("title %1 chars").arg(phonfile::MaxTitleLength), s});
    }
    {
        phonfile::Song s;
        phonfile::NoteRecord c = cell;
        c.words = longText(phonfile::MaxWordsLength, QStringLiteral("lAA"));
        s.notes = {c};
        cases.append({"words", QStringLiteral("one cell's words %1 chars").arg(phonfile::MaxWordsLength), s});
    }
    {
        phonfile::Song s;
        phonfile::NoteRecord c = cell;
        c.ve = c.dr = longText(phonfile::MaxCodeLength, QStringLiteral("4"));
        c.note = longText(phonfile::MaxLabelLength, QStringLiteral("4"));
        s.notes = {c};
        cases.append({"cellcodes", QStringLiteral("one cell's codes %1 chars each").arg(phonfile::MaxCodeLength), s});
    }
    {
        phonfile::Song s;
        phonfile::NoteRecord c = cell;
        for (int i = 0; i < phonfile::MaxRecords; ++i) {
            // With 10000 records the last cell starts at 144 + 16 * 9999 = 160128.
            c.left = 144 + 16 * i;
            s.notes.append(c);
        }
        cases.append({"records", QStringLiteral("%1 cells").arg(phonfile::MaxRecords), s});
        // As many cells as a song holds, with the longest words each.
        const qint64 words = phonfile::MaxWordsLength;
        // The case appended just above keeps its own copy of the song, so lengthening the words
        // here leaves it with short ones.
        for (phonfile::NoteRecord& n : s.notes)
            n.words = longText(words, QStringLiteral("lAA"));
        cases.append({"records", QStringLiteral("%1 cells, words %2 chars each").arg(phonfile::MaxRecords).arg(words), s});
    }

    for (const Case& c : cases) {
        // Kinds are compared whole, and both songs of kind "records" run for that one word.
        if (!only.isEmpty() && !only.contains(c.kind))
            continue;
        const QByteArray bytes = phonfile::write(c.song);
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
        // Closed before the opening, so buffered bytes are in the file when the window reads it.
        f.close();
        messages.clear();
        // Opened from the event loop as the menu does; the window answers again once the
        // events the opening posted (layout, paint) have been handled.
        QElapsedTimer t;
        // Only the OpenFile call itself; the time returned by timed also covers the painting that
        // follows, so the difference is what the window still had to do.
        qint64 open = 0;
        const qint64 answered = timed([&] {
            t.start();
            w->OpenFile();
            open = t.elapsed();
        });
        // Any message counts as a refusal, and the size is rounded down to whole KiB.
        o << c.name << " (" << bytes.size() / 1024 << " KiB): "
          << (messages.isEmpty() ? QStringLiteral("opened") : QStringLiteral("refused")) << ", open "
          << open << " ms, window answers after " << answered << " ms";
        // The lyric page lays out its areas only once it is shown.
        if (c.kind == QLatin1String("lyric")) {
            TabPanel* tp = w->MainTP();
            o << ", lyric page shown after " << timed([&] { tp->setValue(0); }) << " ms";
            // Back to the score page, so the next case is opened with the same page showing as
            // this one.
            tp->setValue(ScorePage - 1);
        }
        o << "\n";
        o.flush();
        // Cleared outside the timing, so the next opening isn't charged for removing up to 10000
        // cells of this one.
        w->ClearNotes();
    }
    return 0;
}
