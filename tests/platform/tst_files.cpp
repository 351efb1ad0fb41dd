// The safe writer and reader against what a name may point at, and the engine's data
// folder against folders and links another user may have put in its way.

#include "platform/cachedir.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FileProblem;
using platform::Streams;

namespace {

QByteArray fileName(const QString& p) { return QFile::encodeName(p); }

mode_t lmode(const QString& p)
{
    struct stat st {};
    return ::lstat(fileName(p).constData(), &st) == 0 ? st.st_mode : 0;
}

QByteArray contents(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void put(const QString& p, const QByteArray& bytes)
{
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What a name is made into before a write or a read.
enum class Kind { Missing, Regular, LinkToRegular, Fifo, LinkToNull, Null, Folder, Loop, Dangling };

// Makes `name` in dir as the kind says; returns its path.
QString make(const QTemporaryDir& dir, Kind kind)
{
    const QString p = dir.filePath(QStringLiteral("target"));
    const QByteArray n = fileName(p);
    switch (kind) {
    case Kind::Missing: break;
    case Kind::Regular: put(p, "old"); ::chmod(n.constData(), 0640); break;
    case Kind::LinkToRegular:
        put(dir.filePath("real"), "old");
        ::symlink("real", n.constData());
        break;
    case Kind::Fifo: ::mkfifo(n.constData(), 0600); break;
    case Kind::LinkToNull: ::symlink("/dev/null", n.constData()); break;
    case Kind::Null: return QStringLiteral("/dev/null");
    case Kind::Folder: ::mkdir(n.constData(), 0700); break;
    case Kind::Loop:
        ::symlink("loop2", n.constData());
        ::symlink("target", fileName(dir.filePath("loop2")).constData());
        break;
    case Kind::Dangling: ::symlink("nowhere", n.constData()); break;
    }
    return p;
}

// No temporary file is left beside the target.
bool noLeftovers(const QTemporaryDir& dir)
{
    const QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot);
    for (const QString& n : names)
        if (n.endsWith(QLatin1String(".tmp")))
            return false;
    return true;
}

// 4 KiB written under a file size limit of 1 KiB, which fails as a full disk does.
bool writeOnFullDisk(const QString& p, FileProblem* why)
{
    struct rlimit old {};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        return true;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = platform::writeWholeFile(p, QByteArray(4096, 'x'), Streams::Refuse, why);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return ok;
}

ino_t inodeOf(const QString& p)
{
    struct stat st {};
    return ::stat(fileName(p).constData(), &st) == 0 ? st.st_ino : 0;
}

// A save of the name stopped in the middle of its write, as a kill would stop it: a child
// whose file size limit ends it there.
bool stoppedSave(const QString& p)
{
    const pid_t child = ::fork();
    if (child == 0) {
        struct rlimit small {1024, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        platform::writeWholeFile(p, QByteArray(64 * 1024, 'x'), Streams::Refuse);
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status)
        && WTERMSIG(status) == SIGXFSZ;
}

// A folder that takes no new file while the lock lives: its mode for a user, its
// immutable flag for the superuser, whom the mode does not stop.
struct FolderLock {
    QByteArray name;
    bool locked = false;
    bool immutable = false;
    explicit FolderLock(const QString& folder) : name(fileName(folder))
    {
        if (::geteuid() != 0) {
            locked = ::chmod(name.constData(), 0555) == 0;
            return;
        }
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            locked = immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~FolderLock()
    {
        if (!immutable) {
            ::chmod(name.constData(), 0700);
            return;
        }
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
};

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Streams)

class TstFiles : public QObject {
    Q_OBJECT
private slots:
    void write_data();
    void write();
    void writeToFifo();
    void writeKeepsMode();
    void fullDiskNamesTheCause();
    void longNames_data();
    void longNames();
    void folderThatTakesNoNewFile();
    void hardLinkKeepsSharing();
    void readOnlyFileRefused();
    void leftoversRemoved();
    void causeInTheUsersLanguage();
    void read_data();
    void read();
    void cacheFolder_data();
    void cacheFolder();
    void cleanUpGoesThroughNoLink();
};

void TstFiles::write_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Streams>("streams");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("errnum");       // 0: none, or refused as no regular file
    QTest::addColumn<bool>("notRegular");
    QTest::addColumn<int>("typeAfter");    // S_IF... of the name afterwards

    QTest::newRow("new name") << Kind::Missing << Streams::Refuse << true << 0 << false << int(S_IFREG);
    QTest::newRow("regular file") << Kind::Regular << Streams::Refuse << true << 0 << false << int(S_IFREG);
    QTest::newRow("link to a file: file replaced, link kept")
        << Kind::LinkToRegular << Streams::Refuse << true << 0 << false << int(S_IFLNK);
    QTest::newRow("FIFO refused") << Kind::Fifo << Streams::Refuse << false << 0 << true << int(S_IFIFO);
    QTest::newRow("device refused") << Kind::Null << Streams::Refuse << false << 0 << true << int(S_IFCHR);
    QTest::newRow("link to a device refused")
        << Kind::LinkToNull << Streams::Refuse << false << 0 << true << int(S_IFLNK);
    QTest::newRow("device written directly") << Kind::Null << Streams::Write << true << 0 << false << int(S_IFCHR);
    QTest::newRow("link to a device written directly")
        << Kind::LinkToNull << Streams::Write << true << 0 << false << int(S_IFLNK);
    QTest::newRow("folder") << Kind::Folder << Streams::Write << false << EISDIR << false << int(S_IFDIR);
    QTest::newRow("link loop") << Kind::Loop << Streams::Write << false << ELOOP << false << int(S_IFLNK);
    QTest::newRow("dangling link") << Kind::Dangling << Streams::Refuse << false << ENOENT << false << int(S_IFLNK);
}

void TstFiles::write()
{
    QFETCH(Kind, kind);
    QFETCH(Streams, streams);
    QFETCH(bool, written);
    QFETCH(int, errnum);
    QFETCH(bool, notRegular);
    QFETCH(int, typeAfter);
    QTemporaryDir dir;
    const QString p = make(dir, kind);
    FileProblem why;
    QCOMPARE(platform::writeWholeFile(p, "new", streams, &why), written);
    QCOMPARE(why.errnum, errnum);
    QCOMPARE(why.notRegular, notRegular);
    QCOMPARE(int(lmode(p) & S_IFMT), typeAfter);
    if (written && (typeAfter == S_IFREG || kind == Kind::LinkToRegular))
        QCOMPARE(contents(p), QByteArray("new"));
    if (kind == Kind::Regular && !written)
        QCOMPARE(contents(p), QByteArray("old"));
    if (!written)
        QVERIFY(!why.text().isEmpty());
    QVERIFY(noLeftovers(dir));
}

void TstFiles::writeToFifo()
{
    // A reader waits on the FIFO; a command-line write reaches it and the FIFO stays.
    QTemporaryDir dir;
    const QString p = make(dir, Kind::Fifo);
    const int rfd = ::open(fileName(p).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(rfd >= 0);
    QVERIFY(platform::writeWholeFile(p, "through", Streams::Write));
    char buf[16] = {};
    QCOMPARE(::read(rfd, buf, sizeof buf), ssize_t(7));
    ::close(rfd);
    QCOMPARE(QByteArray(buf), QByteArray("through"));
    QVERIFY(S_ISFIFO(lmode(p)));
}

void TstFiles::writeKeepsMode()
{
    QTemporaryDir dir;
    const QString p = make(dir, Kind::Regular);
    QVERIFY(platform::writeWholeFile(p, "new", Streams::Refuse));
    QCOMPARE(int(lmode(p) & 07777), 0640);
}

void TstFiles::fullDiskNamesTheCause()
{
    // A file size limit fails the write as a full disk does, with the system's cause.
    QTemporaryDir dir;
    const QString p = make(dir, Kind::Regular);
    FileProblem why;
    const bool ok = writeOnFullDisk(p, &why);
    QVERIFY(!ok);
    QCOMPARE(why.errnum, EFBIG);
    QCOMPARE(why.text(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(contents(p), QByteArray("old"));
    QVERIFY(noLeftovers(dir));
}

void TstFiles::longNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("250 characters") << QString(245, QLatin1Char('a')) + QStringLiteral(".phon");
    QTest::newRow("255 bytes, the longest name") << QString(250, QLatin1Char('b')) + QStringLiteral(".phon");
    QTest::newRow("255 bytes of kana") << QString(85, QChar(0x3042));
    QTest::newRow("a short name") << QStringLiteral("s.phon");
}

void TstFiles::longNames()
{
    // Any name the system takes is saved, new or replaced; a stopped save's temporary of
    // that name is removed by the next save.
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString p = dir.filePath(name);
    FileProblem why;
    QVERIFY2(platform::writeWholeFile(p, "first", Streams::Refuse, &why), qPrintable(why.text()));
    QCOMPARE(contents(p), QByteArray("first"));
    QVERIFY(stoppedSave(p));
    QVERIFY(!noLeftovers(dir));
    QVERIFY2(platform::writeWholeFile(p, "second", Streams::Refuse, &why), qPrintable(why.text()));
    QCOMPARE(contents(p), QByteArray("second"));
    QVERIFY(noLeftovers(dir));
}

void TstFiles::folderThatTakesNoNewFile()
{
    // The file may be written though its folder takes no new file: written in place, as
    // a plain write would. A new name there is refused with the cause.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString p = folder + QStringLiteral("/song.phon");
    put(p, "old contents");
    const ino_t inode = inodeOf(p);
    const FolderLock lock(folder);
    if (!lock.locked)
        QSKIP("cannot make a folder that takes no new file here (neither its mode nor chattr +i holds)");
    FileProblem why;
    QVERIFY2(platform::writeWholeFile(p, "new", Streams::Refuse, &why), qPrintable(why.text()));
    QCOMPARE(contents(p), QByteArray("new"));
    QCOMPARE(inodeOf(p), inode);
    QVERIFY(!platform::writeWholeFile(folder + QStringLiteral("/other.phon"), "x", Streams::Refuse, &why));
    QVERIFY(why.errnum == EACCES || why.errnum == EPERM);
    QVERIFY(!why.text().isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"song.phon"});
}

void TstFiles::hardLinkKeepsSharing()
{
    QTemporaryDir dir;
    const QString p = make(dir, Kind::Regular);
    const QString other = dir.filePath(QStringLiteral("other name"));
    QVERIFY(::link(fileName(p).constData(), fileName(other).constData()) == 0);
    QVERIFY(platform::writeWholeFile(p, "longer new contents", Streams::Refuse));
    QCOMPARE(contents(other), QByteArray("longer new contents"));
    QCOMPARE(inodeOf(other), inodeOf(p));
    QVERIFY(platform::writeWholeFile(p, "short", Streams::Refuse));
    QCOMPARE(contents(other), QByteArray("short"));
    QCOMPARE(int(lmode(p) & 07777), 0640);
    QVERIFY(noLeftovers(dir));
    // A full disk keeps the shared contents whole.
    FileProblem why;
    const bool ok = writeOnFullDisk(p, &why);
    QVERIFY(!ok);
    QCOMPARE(why.errnum, EFBIG);
    QCOMPARE(contents(other), QByteArray("short"));
}

void TstFiles::readOnlyFileRefused()
{
    // Mode 0444 says no one writes it: refused with the cause, the superuser too.
    QTemporaryDir dir;
    const QString p = make(dir, Kind::Regular);
    QVERIFY(::chmod(fileName(p).constData(), 0444) == 0);
    FileProblem why;
    QCOMPARE(platform::writeMode(p, Streams::Write, &why), platform::WriteMode::Refuse);
    QCOMPARE(why.errnum, EACCES);
    QVERIFY(!platform::writeWholeFile(p, "new", Streams::Refuse, &why));
    QCOMPARE(why.errnum, EACCES);
    QCOMPARE(why.text(), QString::fromLocal8Bit(std::strerror(EACCES)));
    QCOMPARE(contents(p), QByteArray("old"));
    QCOMPARE(int(lmode(p) & 07777), 0444);
    // Through a link, the same.
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(::symlink("target", fileName(link).constData()) == 0);
    QVERIFY(!platform::writeWholeFile(link, "new", Streams::Refuse, &why));
    QCOMPARE(contents(p), QByteArray("old"));
    QVERIFY(noLeftovers(dir));
}

void TstFiles::leftoversRemoved()
{
    // Only this target's own temporaries that no save holds go; nothing else does.
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("song.phon"));
    put(p, "old");
    put(dir.filePath(QStringLiteral("victim")), "keep");
    const QStringList gone = {".song.phon.1x2y3z.tmp", ".song.phon.0.tmp"};
    const QStringList kept = {".song.phon.held.tmp",   // a save in progress holds it
                              ".song.phon.ABC.tmp",    // not our random part
                              ".song.phon.abcdefgh.tmp",
                              ".other.phon.abc.tmp",   // another target's
                              ".song.phon.abc.tmp.bak",
                              "song.phon.abc.tmp",
                              ".song.phon.lnk.tmp",    // a link, to a file that stays
                              ".song.phon.dir.tmp"};   // a folder
    for (const QString& n : gone + kept)
        if (!n.contains(QLatin1String("lnk")) && !n.contains(QLatin1String("dir")))
            put(dir.filePath(n), "leftover");
    QVERIFY(::symlink("victim", fileName(dir.filePath(".song.phon.lnk.tmp")).constData()) == 0);
    QVERIFY(::mkdir(fileName(dir.filePath(".song.phon.dir.tmp")).constData(), 0700) == 0);
    const int held = ::open(fileName(dir.filePath(".song.phon.held.tmp")).constData(), O_RDONLY);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    // Held by another process, as a running save would.
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::pause();
        ::_exit(0);
    }
    ::close(held);

    QVERIFY(platform::writeWholeFile(p, "new", Streams::Refuse));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    QCOMPARE(contents(p), QByteArray("new"));
    for (const QString& n : gone)
        QVERIFY2(!QFileInfo::exists(dir.filePath(n)), qPrintable(n));
    for (const QString& n : kept)
        QVERIFY2(QFileInfo(dir.filePath(n)).exists() || QFileInfo(dir.filePath(n)).isSymLink(), qPrintable(n));
    QCOMPARE(contents(dir.filePath(QStringLiteral("victim"))), QByteArray("keep"));
    // Once no one holds it, it goes too.
    QVERIFY(platform::writeWholeFile(p, "newer", Streams::Refuse));
    QVERIFY(!QFileInfo::exists(dir.filePath(".song.phon.held.tmp")));
}

void TstFiles::causeInTheUsersLanguage()
{
    // The C library's own words, in the locale the process runs under.
    const QByteArray was = setlocale(LC_ALL, nullptr);
    if (!setlocale(LC_ALL, "ja_JP.UTF-8"))
        QSKIP("no Japanese locale installed (locale -a)");
    const QString japanese = FileProblem{EACCES}.text();
    const QString expected = QString::fromLocal8Bit(std::strerror(EACCES));
    setlocale(LC_ALL, was.constData());
    QCOMPARE(japanese, expected);
    if (japanese == QLatin1String("Permission denied"))
        QSKIP("the C library has no Japanese messages (libc-l10n)");
    QCOMPARE(FileProblem{EACCES}.text(), QString::fromLocal8Bit(std::strerror(EACCES)));
}

void TstFiles::read_data()
{
    QTest::addColumn<QString>("what"); // a kind of name, made in the test
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("errnum");
    QTest::addColumn<bool>("notRegular");
    QTest::addColumn<bool>("tooLarge");

    QTest::newRow("regular") << "regular" << true << 0 << false << false;
    QTest::newRow("at the bound") << "bound" << true << 0 << false << false;
    QTest::newRow("past the bound") << "large" << false << 0 << false << true;
    QTest::newRow("missing") << "missing" << false << ENOENT << false << false;
    QTest::newRow("FIFO without writer (would wait for ever)") << "fifo" << false << 0 << true << false;
    QTest::newRow("endless device") << "/dev/zero" << false << 0 << true << false;
    QTest::newRow("link to a device") << "devlink" << false << 0 << true << false;
    QTest::newRow("folder") << "folder" << false << EISDIR << false << false;
    QTest::newRow("link loop") << "loop" << false << ELOOP << false << false;
}

void TstFiles::read()
{
    QFETCH(QString, what);
    QFETCH(bool, ok);
    QFETCH(int, errnum);
    QFETCH(bool, notRegular);
    QFETCH(bool, tooLarge);
    QTemporaryDir dir;
    QString p = dir.filePath(QStringLiteral("target"));
    if (what == QLatin1String("regular") || what == QLatin1String("bound"))
        put(p, QByteArray(10, 'a'));
    else if (what == QLatin1String("large"))
        put(p, QByteArray(11, 'a'));
    else if (what == QLatin1String("fifo"))
        p = make(dir, Kind::Fifo);
    else if (what == QLatin1String("devlink"))
        ::symlink("/dev/zero", fileName(p).constData());
    else if (what == QLatin1String("folder"))
        p = make(dir, Kind::Folder);
    else if (what == QLatin1String("loop"))
        p = make(dir, Kind::Loop);
    else if (what.startsWith(QLatin1Char('/')))
        p = what;
    QByteArray bytes = "stale";
    FileProblem why;
    QCOMPARE(platform::readRegularFile(p, what == QLatin1String("regular") ? 1000 : 10, &bytes, &why), ok);
    QCOMPARE(why.errnum, errnum);
    QCOMPARE(why.notRegular, notRegular);
    QCOMPARE(why.tooLarge, tooLarge);
    QCOMPARE(bytes, ok ? QByteArray(10, 'a') : QByteArray());
}

void TstFiles::cacheFolder_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("usesCache");

    QTest::newRow("made fresh") << "none" << true;
    QTest::newRow("ours already") << "ours" << true;
    QTest::newRow("world-writable folder") << "open" << false;
    QTest::newRow("voice folder is a link") << "link" << false;
    QTest::newRow("another user's folder") << "foreign" << false;
    QTest::newRow("cache cannot be made") << "blocked" << false;
    QTest::newRow("no cache location") << "empty" << false;
}

void TstFiles::cacheFolder()
{
    QFETCH(QString, setup);
    QFETCH(bool, usesCache);
    QTemporaryDir dir;
    QString base = dir.filePath(QStringLiteral("cache"));
    const QString ours = base + QStringLiteral("/velmora/espeak");
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkpath(victim));
    put(victim + QStringLiteral("/precious"), "keep");
    if (setup == QLatin1String("ours")) {
        QVERIFY(!platform::cachedir::espeakRoot(base).isEmpty());
    } else if (setup == QLatin1String("open")) {
        QVERIFY(QDir().mkpath(ours));
        ::chmod(fileName(base + QStringLiteral("/velmora")).constData(), 0777);
    } else if (setup == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(ours + QStringLiteral("/espeak-ng-data/voices")));
        ::symlink(fileName(victim).constData(), fileName(ours + QStringLiteral("/espeak-ng-data/voices/!v")).constData());
    } else if (setup == QLatin1String("foreign")) {
        if (geteuid() != 0)
            QSKIP("needs root to make a folder another user owns");
        QVERIFY(QDir().mkpath(ours));
        QVERIFY(::chown(fileName(ours).constData(), 65534, 65534) == 0);
    } else if (setup == QLatin1String("blocked")) {
        put(dir.filePath(QStringLiteral("file")), "x");
        base = dir.filePath(QStringLiteral("file/cache"));
    } else if (setup == QLatin1String("empty")) {
        base.clear();
    }

    const QString root = platform::cachedir::espeakRoot(base);
    QVERIFY(!root.isEmpty());
    QCOMPARE(root == ours, usesCache);
    if (!usesCache)
        QVERIFY(root.startsWith(QDir::tempPath() + QStringLiteral("/velmora-espeak-")));
    for (const QString& f : {root, root + QStringLiteral("/espeak-ng-data/voices/!v")}) {
        QVERIFY2(platform::cachedir::isPrivateFolder(f), qPrintable(f));
        if (!usesCache)
            QCOMPARE(int(lmode(f) & 0777), 0700);
    }
    // The same fresh folder serves the whole process.
    if (!usesCache)
        QCOMPARE(platform::cachedir::espeakRoot(QString()), root);
    platform::cachedir::removeStaleVoiceFiles(root + QStringLiteral("/espeak-ng-data/voices/!v"));
    QCOMPARE(contents(victim + QStringLiteral("/precious")), QByteArray("keep"));
}

void TstFiles::cleanUpGoesThroughNoLink()
{
    QTemporaryDir dir;
    const QString voices = dir.filePath(QStringLiteral("v"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkpath(voices));
    QVERIFY(QDir().mkpath(victim));
    ::chmod(fileName(voices).constData(), 0700);
    put(victim + QStringLiteral("/vm1-x-0"), "keep");
    put(voices + QStringLiteral("/vm100-agnes-0"), "ended");
    put(voices + QStringLiteral("/vm200-agnes-0"), "alive");
    put(voices + QStringLiteral("/odd"), "no pid");
    ::symlink(fileName(victim + QStringLiteral("/vm1-x-0")).constData(),
              fileName(voices + QStringLiteral("/vm1-link-0")).constData());
    QVERIFY(QDir().mkpath(voices + QStringLiteral("/vm1-folder-0")));
    const auto alive = [](qint64 pid) { return pid == 200; };

    // Through a link to the folder, or in a folder others may write, nothing goes.
    const QString link = dir.filePath(QStringLiteral("link"));
    ::symlink(fileName(victim).constData(), fileName(link).constData());
    QCOMPARE(platform::cachedir::removeStaleVoiceFiles(link, alive), 0);
    ::chmod(fileName(voices).constData(), 0770);
    QCOMPARE(platform::cachedir::removeStaleVoiceFiles(voices, alive), 0);
    ::chmod(fileName(voices).constData(), 0700);

    // In our own folder only the regular files of ended processes go.
    QCOMPARE(platform::cachedir::removeStaleVoiceFiles(voices, alive), 2);
    QStringList left = QDir(voices).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, QStringList({"vm1-folder-0", "vm1-link-0", "vm200-agnes-0"}));
    QCOMPARE(contents(victim + QStringLiteral("/vm1-x-0")), QByteArray("keep"));
}

QTEST_GUILESS_MAIN(TstFiles)
#include "tst_files.moc"
