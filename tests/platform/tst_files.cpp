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
#include <functional>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <grp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

// Users the tests act as; they need no account, only ids. The saver is the one who saves;
// the owner has the files that are not the saver's; the group is one both may be in.
constexpr uid_t kSaver = 65533;
constexpr uid_t kOwner = 65534;
constexpr gid_t kShared = 65532;

// Runs body in a child process and gives back what it returned.
QByteArray inChild(const std::function<QByteArray()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const QByteArray said = body();
        static_cast<void>(::write(fds[1], said.constData(), size_t(said.size())));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray said;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0)
            said.append(buf, qsizetype(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return "the child did not end by itself";
    return said;
}

// Becomes the saver, in the shared group or not, for good (a child only).
bool becomeSaver(bool inShared)
{
    const gid_t groups[] = {kShared};
    return ::setgroups(inShared ? 1 : 0, groups) == 0 && ::setresgid(kSaver, kSaver, kSaver) == 0
        && ::setresuid(kSaver, kSaver, kSaver) == 0;
}

// What a save of the bytes said: "saved", or the error number of its refusal.
QByteArray saveResult(const QString& p, const QByteArray& bytes)
{
    FileProblem why;
    if (platform::writeWholeFile(p, bytes, Streams::Refuse, &why))
        return "saved";
    return "refused " + QByteArray::number(why.errnum);
}

QByteArray refused(int errnum) { return "refused " + QByteArray::number(errnum); }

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
    void othersFiles_data();
    void othersFiles();
    void fullFileSystem_data();
    void fullFileSystem();
    void danglingLinkMakesItsTarget_data();
    void danglingLinkMakesItsTarget();
    void extendedAttributesKept();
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
    QTest::newRow("dangling link: its target made")
        << Kind::Dangling << Streams::Refuse << true << 0 << false << int(S_IFLNK);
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
    if (written && (typeAfter == S_IFREG || kind == Kind::LinkToRegular || kind == Kind::Dangling))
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
    // One's own file is replaced whole by a new one, which keeps the old one's mode.
    QTemporaryDir dir;
    const QString p = make(dir, Kind::Regular);
    const ino_t inode = inodeOf(p);
    QVERIFY(platform::writeWholeFile(p, "new", Streams::Refuse));
    QCOMPARE(int(lmode(p) & 07777), 0640);
    QVERIFY(inodeOf(p) != inode);
}

void TstFiles::othersFiles_data()
{
    // Each as "echo new > file" run by the saver does: a file the saver may write is saved
    // and stays whose it was; one the saver may not write is refused.
    QTest::addColumn<bool>("sticky");   // a sticky folder anyone may write, or the saver's own
    QTest::addColumn<uint>("fileUid");
    QTest::addColumn<uint>("fileGid");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("inShared"); // the saver in the shared group
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("sameFile"); // the name still holds the file it held

    QTest::newRow("another user's 0666 file in a sticky folder")
        << true << uint(kOwner) << uint(kOwner) << 0666 << false << QByteArray("saved") << true;
    QTest::newRow("another user's 0664 file, the saver in its group")
        << false << uint(kOwner) << uint(kShared) << 0664 << true << QByteArray("saved") << true;
    QTest::newRow("another user's 0664 file, the saver not in its group")
        << false << uint(kOwner) << uint(kShared) << 0664 << false << refused(EACCES) << true;
    QTest::newRow("another user's 0664 file of the saver's own group")
        << false << uint(kOwner) << uint(kSaver) << 0664 << false << QByteArray("saved") << true;
    QTest::newRow("another user's 0644 file in the saver's folder")
        << false << uint(kOwner) << uint(kOwner) << 0644 << false << refused(EACCES) << true;
    QTest::newRow("own 0640 file of a group the saver is in")
        << false << uint(kSaver) << uint(kShared) << 0640 << true << QByteArray("saved") << true;
    QTest::newRow("own 0644 file in a sticky folder: replaced whole")
        << true << uint(kSaver) << uint(kSaver) << 0644 << false << QByteArray("saved") << false;
}

void TstFiles::othersFiles()
{
    QFETCH(bool, sticky);
    QFETCH(uint, fileUid);
    QFETCH(uint, fileGid);
    QFETCH(int, fileMode);
    QFETCH(bool, inShared);
    QFETCH(QByteArray, result);
    QFETCH(bool, sameFile);
    if (::geteuid() != 0)
        QSKIP("needs root to make files of other users");
    QTemporaryDir dir;
    QVERIFY(::chmod(fileName(dir.path()).constData(), 0755) == 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QByteArray f = fileName(folder);
    QVERIFY(::mkdir(f.constData(), 0755) == 0);
    QVERIFY(sticky ? ::chmod(f.constData(), 01777) == 0 : ::chown(f.constData(), kSaver, kSaver) == 0);
    const QString p = folder + QStringLiteral("/song.phon");
    put(p, "old contents");
    const QByteArray n = fileName(p);
    QVERIFY(::chown(n.constData(), fileUid, fileGid) == 0 && ::chmod(n.constData(), mode_t(fileMode)) == 0);
    const ino_t inode = inodeOf(p);

    const QByteArray said
        = inChild([&] { return becomeSaver(inShared) ? saveResult(p, "new") : "cannot act as the saver"; });
    QCOMPARE(said, result);
    QCOMPARE(contents(p), QByteArray(result == "saved" ? "new" : "old contents"));
    struct stat st {};
    QVERIFY(::lstat(n.constData(), &st) == 0);
    QCOMPARE(uint(st.st_uid), fileUid);
    QCOMPARE(uint(st.st_gid), fileGid);
    QCOMPARE(int(st.st_mode & 07777), fileMode);
    QCOMPARE(st.st_ino == inode, sameFile);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"song.phon"});
}

void TstFiles::fullFileSystem_data()
{
    // A file system with no free room left: what fits where the old contents were is
    // saved, as a plain write saves it; what needs more room is refused before anything
    // of the old contents is lost.
    QTest::addColumn<int>("oldSize"); // -1: no such file yet
    QTest::addColumn<int>("newSize");
    QTest::addColumn<QByteArray>("result");

    QTest::newRow("the same length") << 60000 << 60000 << QByteArray("saved");
    QTest::newRow("shorter") << 60000 << 20000 << QByteArray("saved");
    QTest::newRow("longer") << 60000 << 70000 << refused(ENOSPC);
    QTest::newRow("a new name") << -1 << 60000 << refused(ENOSPC);
}

void TstFiles::fullFileSystem()
{
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(QByteArray, result);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a small file system");
    QTemporaryDir dir;
    QVERIFY(::chmod(fileName(dir.path()).constData(), 0755) == 0);
    const QByteArray oldBytes(qMax(oldSize, 0), 'o');
    const QByteArray newBytes(newSize, 'n');
    // The file system lives in the child's own view of the mounts, and ends with it.
    const QByteArray said = inChild([&]() -> QByteArray {
        const QByteArray root = fileName(dir.path());
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", root.constData(), "tmpfs", 0, "size=512k,mode=0755") != 0)
            return "skip: " + QByteArray(std::strerror(errno));
        if (::chown(root.constData(), kSaver, kSaver) != 0 || !becomeSaver(false))
            return "cannot act as the saver";
        const QString p = dir.filePath(QStringLiteral("song.phon"));
        if (oldSize >= 0 && !platform::writeWholeFile(p, oldBytes, Streams::Refuse))
            return "cannot write the old file";
        const ino_t inode = inodeOf(p);
        // Everything that is left is taken.
        const int fill = ::open(fileName(dir.filePath(QStringLiteral("fill"))).constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray chunk(4096, 'f');
        while (fill >= 0 && ::write(fill, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        if (fill >= 0)
            ::close(fill);
        if (!full)
            return "cannot fill the file system";
        QByteArray out = saveResult(p, newBytes);
        const QByteArray now = contents(p);
        if (now != (out == "saved" ? newBytes : oldSize >= 0 ? oldBytes : QByteArray("<none>")))
            out += ", contents " + QByteArray::number(now.size()) + " bytes starting " + now.left(8);
        if (oldSize >= 0 && inodeOf(p) != inode)
            out += ", another file";
        if (!noLeftovers(dir))
            out += ", a temporary left";
        return out;
    });
    if (said.startsWith("skip: "))
        QSKIP(qPrintable("cannot mount a file system here: " + said.mid(6)));
    QCOMPARE(said, result);
}

void TstFiles::danglingLinkMakesItsTarget_data()
{
    // As "echo new > link" does: the file the link names is made, where the system lets
    // the link be followed.
    QTest::addColumn<QString>("points"); // what the link holds
    QTest::addColumn<bool>("othersLinkInSticky");
    QTest::addColumn<QString>("made");   // the file that is made, relative to the folder
    QTest::addColumn<QByteArray>("result");

    QTest::newRow("beside it") << "made.phon" << false << "made.phon" << QByteArray("saved");
    QTest::newRow("to a link to a new name") << "second" << false << "made.phon" << QByteArray("saved");
    QTest::newRow("into a missing folder") << "missing/made.phon" << false << "" << refused(ENOENT);
    // The system's own rule on following links in sticky folders decides.
    QFile protect(QStringLiteral("/proc/sys/fs/protected_symlinks"));
    const bool protectedLinks = protect.open(QIODevice::ReadOnly) && protect.readAll().trimmed() != "0";
    QTest::newRow("another user's link in a sticky folder")
        << "made.phon" << true << (protectedLinks ? "" : "made.phon")
        << (protectedLinks ? refused(EACCES) : QByteArray("saved"));
}

void TstFiles::danglingLinkMakesItsTarget()
{
    QFETCH(QString, points);
    QFETCH(bool, othersLinkInSticky);
    QFETCH(QString, made);
    QFETCH(QByteArray, result);
    if (othersLinkInSticky && ::geteuid() != 0)
        QSKIP("needs root to make a link another user owns");
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("song.phon"));
    QVERIFY(::symlink(fileName(points).constData(), fileName(link).constData()) == 0);
    QVERIFY(::symlink("made.phon", fileName(dir.filePath(QStringLiteral("second"))).constData()) == 0);
    if (othersLinkInSticky) {
        QVERIFY(::chmod(fileName(dir.path()).constData(), 01777) == 0);
        QVERIFY(::lchown(fileName(link).constData(), kOwner, kOwner) == 0);
    }
    QCOMPARE(saveResult(link, "new"), result);
    QVERIFY(S_ISLNK(lmode(link)));
    QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("made.phon"))), !made.isEmpty());
    if (!made.isEmpty()) {
        const QString p = dir.filePath(made);
        QCOMPARE(contents(p), QByteArray("new"));
        // A new file's mode, as the umask leaves it.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        QCOMPARE(int(lmode(p) & 07777), int(0666 & ~mask));
    }
    QVERIFY(noLeftovers(dir));
}

void TstFiles::extendedAttributesKept()
{
    // A file that carries attributes a new file would not have is written in place.
    QTemporaryDir dir;
    const QString p = make(dir, Kind::Regular);
    const QByteArray n = fileName(p);
    if (::setxattr(n.constData(), "user.velmora.test", "kept", 4, 0) != 0)
        QSKIP(qPrintable("the file system keeps no user attributes: " + QByteArray(std::strerror(errno))));
    const ino_t inode = inodeOf(p);
    FileProblem why;
    QVERIFY2(platform::writeWholeFile(p, "new", Streams::Refuse, &why), qPrintable(why.text()));
    QCOMPARE(contents(p), QByteArray("new"));
    char value[16] = {};
    QCOMPARE(::getxattr(n.constData(), "user.velmora.test", value, sizeof value), ssize_t(4));
    QCOMPARE(QByteArray(value), QByteArray("kept"));
    QCOMPARE(inodeOf(p), inode);
    QVERIFY(noLeftovers(dir));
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
