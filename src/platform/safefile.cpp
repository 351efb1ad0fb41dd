#include "platform/safefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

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
    // 0666 lets the umask decide for a file that O_CREAT makes, as any program's new file.
    const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags, 0666);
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

// The folder a file's name sits in.
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(qMax<qsizetype>(slash, 1));
}

// Overwrites the file where it stands, as a plain write does: its links, owner, mode and
// attributes stay. With create, a name that holds no file yet (a link that points at none)
// gets one. The room a longer file needs is taken first, so that a full disk leaves the
// old contents whole; contents that fit in the old room need none.
bool inPlace(const QByteArray& target, const QByteArray& bytes, bool create, FileProblem* why)
{
    struct stat st {};
    const int fd = openForWrite(target, O_NONBLOCK | (create ? O_CREAT : 0), isRegular, &st, why);
    if (fd < 0)
        return false;
    int err = 0;
    // The kernel's own call, not posix_fallocate, whose stand-in where a file system has
    // none reads the file, which this write-only descriptor cannot. A refusal may have
    // grown the file part of the way: it is cut back to the old contents.
    if (bytes.size() > st.st_size && ::fallocate(fd, 0, st.st_size, off_t(bytes.size() - st.st_size)) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        err = errno;
        static_cast<void>(::ftruncate(fd, st.st_size));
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

// A file's extended attributes (its ACL among them), names and values, sorted by name;
// nullopt where they cannot be read. list and get are the calls for the file's name or
// descriptor.
using Attributes = QList<std::pair<QByteArray, QByteArray>>;
template <typename List, typename Get>
std::optional<Attributes> attributes(List list, Get get)
{
    const ssize_t size = list(nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? std::optional<Attributes>(Attributes{}) : std::nullopt;
    QByteArray names(qsizetype(size), '\0');
    const ssize_t got = list(names.data(), size_t(names.size()));
    if (got < 0)
        return std::nullopt;
    Attributes out;
    for (const QByteArray& name : names.left(qsizetype(got)).split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t vsize = get(name.constData(), nullptr, 0);
        QByteArray value(qsizetype(qMax<ssize_t>(vsize, 0)), '\0');
        if (vsize < 0 || get(name.constData(), value.data(), size_t(value.size())) != vsize)
            return std::nullopt;
        out.append({name, value});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the new file, given the old one's mode, would be what the old one was: its
// owner, group, mode and attributes.
bool keepsWhatItWas(int fd, const QByteArray& target, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid
        || (now.st_mode & 07777) != (old.st_mode & 07777))
        return false;
    const char* name = target.constData();
    const auto was = attributes([name](char* b, size_t n) { return ::listxattr(name, b, n); },
                                [name](const char* a, void* b, size_t n) { return ::getxattr(name, a, b, n); });
    const auto is = attributes([fd](char* b, size_t n) { return ::flistxattr(fd, b, n); },
                               [fd](const char* a, void* b, size_t n) { return ::fgetxattr(fd, a, b, n); });
    return was && is && *was == *is;
}

// A new file beside the old one replaces it once complete, where the new file is what
// the old one was: a file with no other links, and the same owner, group, mode and
// attributes. Otherwise, and where the folder takes no new file, the rename is refused
// or the new file finds no room beside the old one, the file is written in place.
bool replace(const QByteArray& target, bool exists, const struct stat& old, const QByteArray& bytes,
             FileProblem* why)
{
    // The new file sits beside the old one, so that the rename stays on one file system.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = folderOf(target);
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    const QByteArray stem = tempStem(dir, base);
    removeLeftovers(dir, stem);
    if (exists && old.st_nlink > 1)
        return inPlace(target, bytes, false, why);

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
        return exists ? inPlace(target, bytes, false, why) : fail(why, err);
    }
    // Held while the temporary lives, so that another save never takes it for a leftover.
    static_cast<void>(::flock(fd, LOCK_EX | LOCK_NB));
    bool fallBack = false;
    if (exists) {
        static_cast<void>(::fchmod(fd, old.st_mode & 07777));
        fallBack = !keepsWhatItWas(fd, target, old);
    }
    int err = 0;
    if (!fallBack) {
        err = writeAll(fd, bytes);
        if (err == 0 && ::fsync(fd) != 0)
            err = errno;
        // The old contents' room may hold what the temporary found none for.
        fallBack = exists && (err == ENOSPC || err == EDQUOT);
    }
    if (err == 0 && !fallBack && ::rename(temp.constData(), target.constData()) != 0) {
        err = errno;
        // A sticky folder, for one, refuses a rename over a file it lets the saver write.
        fallBack = exists && (err == EPERM || err == EACCES);
    }
    if (err != 0 || fallBack)
        ::unlink(temp.constData());
    // Closed before a write in place, so that the temporary's room is free again.
    if (::close(fd) != 0 && err == 0 && !fallBack)
        err = errno;
    if (fallBack)
        return inPlace(target, bytes, false, why);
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
    // A link is judged by what it points at; a loop is refused, and a link that points at
    // no file names a new one.
    if (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return WriteMode::Replace;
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
    struct stat lst {};
    const bool link = ::lstat(name.constData(), &lst) == 0 && S_ISLNK(lst.st_mode);
    // A link that points at no file: the file is made through the link, as a plain write
    // makes it, so that the system's rules on following links still hold.
    if (!exists && link) {
        if (!inPlace(name, bytes, true, why))
            return false;
        const QByteArray made = QFile::encodeName(QFileInfo(path).canonicalFilePath());
        const int err = made.isEmpty() ? 0 : syncFolder(folderOf(made));
        return err == 0 || fail(why, err);
    }
    // Through a link the file it points at is replaced, and the link kept.
    QByteArray target = name;
    if (exists && link)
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
