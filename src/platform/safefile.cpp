#include "platform/safefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool isStream(mode_t m) { return S_ISFIFO(m) || S_ISCHR(m); }

bool fail(FileProblem* why, int errnum, bool notRegular = false)
{
    if (why) {
        why->errnum = errnum;
        why->notRegular = notRegular;
    }
    return false;
}

bool isRegular(mode_t m) { return S_ISREG(m); }

// Opens the name for writing as it stands, if what was opened is of the kind wanted; -1
// with the cause in *why otherwise.
int openForWrite(const QByteArray& name, int flags, bool (*wanted)(mode_t), struct stat* st, FileProblem* why)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0) {
        fail(why, errno);
        return -1;
    }
    if (::fstat(fd, st) != 0 || !wanted(st->st_mode)) {
        ::close(fd);
        fail(why, 0, true);
        return -1;
    }
    return fd;
}

// Writes all bytes; the error number of the first failure, or 0.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        p += n;
        left -= n;
    }
    return 0;
}

// The temporary's name for a target, without its random part: "." + base + ".". A base
// too long to leave room in the longest name the folder takes is cut, and a hash of the
// whole kept, so that the name still belongs to that one target.
QByteArray tempStem(const QByteArray& dir, const QByteArray& base)
{
    long nameMax = ::pathconf(dir.constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = 255;
    // "." + stem + "." + up to 7 random characters + ".tmp"
    const qsizetype room = qMax<qsizetype>(qsizetype(nameMax) - 13, 24);
    if (base.size() <= room)
        return '.' + base + '.';
    const QByteArray hash = QCryptographicHash::hash(base, QCryptographicHash::Sha256).toHex().left(8);
    qsizetype cut = room - 9;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (uchar(base.at(cut)) & 0xC0) == 0x80)
        --cut;
    return '.' + base.left(cut) + '~' + hash + '.';
}

// Whether a name in the folder is one of our temporaries for the stem.
bool isTempOf(const char* name, const QByteArray& stem)
{
    const QByteArray n(name);
    if (!n.startsWith(stem) || !n.endsWith(".tmp"))
        return false;
    const QByteArray random = n.mid(stem.size(), n.size() - stem.size() - 4);
    if (random.isEmpty() || random.size() > 7)
        return false;
    for (char c : random)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Removes what saves of this target left behind when they were stopped: our own regular
// temporaries that no save holds locked any more (a save locks its temporary for as
// long as it lives, and the lock ends with the process).
void removeLeftovers(const QByteArray& dir, const QByteArray& stem)
{
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    DIR* d = ::fdopendir(::dup(dfd));
    if (!d) {
        ::close(dfd);
        return;
    }
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(d))
        if (isTempOf(e->d_name, stem))
            names.append(QByteArray(e->d_name));
    ::closedir(d);
    for (const QByteArray& name : names) {
        const int fd = ::openat(dfd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat now {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dfd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            ::unlinkat(dfd, name.constData(), 0);
        ::close(fd);
    }
    ::close(dfd);
}

// Makes the folder's new entry last through a power cut.
int syncFolder(const QByteArray& dir)
{
    // A folder the user may not read, or a file system that cannot sync one: nothing
    // more can be done there.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err == EINVAL ? 0 : err;
}

// Overwrites the file where it stands, as a plain write does: its links, owner and mode
// stay. The room is taken first, so that a full disk leaves the old contents whole.
bool inPlace(const QByteArray& target, const QByteArray& bytes, FileProblem* why)
{
    struct stat st {};
    const int fd = openForWrite(target, O_NONBLOCK, isRegular, &st, why);
    if (fd < 0)
        return false;
    int err = 0;
    if (bytes.size() > st.st_size) {
        err = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (err == EOPNOTSUPP || err == EINVAL)
            err = 0;
    }
    if (err == 0)
        err = writeAll(fd, bytes);
    if (err == 0 && ::ftruncate(fd, off_t(bytes.size())) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err == 0 || fail(why, err);
}

// A new file beside the old one replaces it once complete; where the folder takes no new
// file, or the file has other links that must keep sharing it, the file is written in place.
bool replace(const QByteArray& target, bool exists, const struct stat& old, const QByteArray& bytes,
             FileProblem* why)
{
    // The new file sits beside the old one, so that the rename stays on one file system.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : target.left(qMax<qsizetype>(slash, 1));
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    const QByteArray stem = tempStem(dir, base);
    removeLeftovers(dir, stem);
    if (exists && old.st_nlink > 1)
        return inPlace(target, bytes, why);

    QByteArray temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = dir + '/' + stem + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // 0666 lets the umask decide for a new file, as any program's new file.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int err = errno;
        return exists ? inPlace(target, bytes, why) : fail(why, err);
    }
    // Held while the temporary lives, so that another save never takes it for a leftover.
    static_cast<void>(::flock(fd, LOCK_EX | LOCK_NB));
    // The old file's mode is kept; where it cannot be (another owner's file), the
    // contents still are.
    if (exists)
        static_cast<void>(::fchmod(fd, old.st_mode & 07777));
    int err = writeAll(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (err == 0 && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(temp.constData());
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0)
        err = syncFolder(dir);
    return err == 0 || fail(why, err);
}

bool direct(const QByteArray& name, const QByteArray& bytes, FileProblem* why)
{
    struct stat st {};
    const int fd = openForWrite(name, 0, isStream, &st, why);
    if (fd < 0)
        return false;
    int err = writeAll(fd, bytes);
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err == 0 || fail(why, err);
}

} // namespace

namespace {

// Both forms of strerror_r: the GNU one returns the text, the POSIX one fills the buffer.
[[maybe_unused]] const char* errorText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* errorText(int rc, const char* buf) { return rc == 0 ? buf : "Unknown error"; }

} // namespace

QString FileProblem::text() const
{
    if (notRegular)
        return QStringLiteral("Not a regular file");
    // The C library's words in the user's language (LC_MESSAGES), as other programs give them.
    char buf[256] = {};
    return QString::fromLocal8Bit(errorText(::strerror_r(tooLarge ? EFBIG : errnum, buf, sizeof buf), buf));
}

WriteMode writeMode(const QString& path, Streams streams, FileProblem* why)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return WriteMode::Replace; // a new name
        fail(why, errno);
        return WriteMode::Refuse;
    }
    // A link is judged by what it points at; a loop or a dangling link is refused.
    if (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) != 0) {
        fail(why, errno);
        return WriteMode::Refuse;
    }
    if (S_ISREG(st.st_mode)) {
        // A file the user may not write is refused, as a shell's ">" refuses it. The
        // superuser, whom the system lets write anything, is still refused a file that
        // no one may write: it was made read-only on purpose.
        if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0) {
            fail(why, errno);
            return WriteMode::Refuse;
        }
        if ((st.st_mode & 0222) == 0) {
            fail(why, EACCES);
            return WriteMode::Refuse;
        }
        return WriteMode::Replace;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(why, EISDIR);
        return WriteMode::Refuse;
    }
    if (streams == Streams::Write && isStream(st.st_mode))
        return WriteMode::Direct;
    fail(why, 0, true);
    return WriteMode::Refuse;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, Streams streams, FileProblem* why)
{
    if (why)
        *why = {};
    if (path.isEmpty())
        return fail(why, ENOENT);
    switch (writeMode(path, streams, why)) {
    case WriteMode::Refuse:
        return false;
    case WriteMode::Direct:
        return direct(QFile::encodeName(path), bytes, why);
    case WriteMode::Replace:
        break;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    const bool exists = ::stat(name.constData(), &st) == 0;
    // Through a link the file it points at is replaced, and the link kept.
    QByteArray target = name;
    struct stat lst {};
    if (exists && ::lstat(name.constData(), &lst) == 0 && S_ISLNK(lst.st_mode))
        target = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    if (target.isEmpty())
        return fail(why, ENOENT);
    return replace(target, exists, st, bytes, why);
}

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* out, FileProblem* why)
{
    if (why)
        *why = {};
    out->clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Judged before opening: opening a FIFO or some devices waits or has effects.
    if (::stat(name.constData(), &st) != 0)
        return fail(why, errno);
    if (S_ISDIR(st.st_mode))
        return fail(why, EISDIR);
    if (!S_ISREG(st.st_mode))
        return fail(why, 0, true);
    // The name may have changed since: opening never waits, and what was opened is checked.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(why, errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(why, 0, true);
    }
    // One byte past the bound tells a file that is too large without reading it all.
    const qint64 want = maxBytes + 1;
    QByteArray data(qsizetype(qMin<qint64>(qMax<qint64>(st.st_size, 0) + 1, want)), Qt::Uninitialized);
    qint64 got = 0;
    int err = 0;
    while (got < want) {
        if (got == data.size())
            data.resize(qsizetype(qMin<qint64>(want, data.size() * 2 + 4096)));
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (err != 0)
        return fail(why, err);
    if (got > maxBytes) {
        if (why)
            why->tooLarge = true;
        return false;
    }
    data.truncate(qsizetype(got));
    *out = std::move(data);
    return true;
}

} // namespace platform
