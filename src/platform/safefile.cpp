#include "platform/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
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

bool replace(const QByteArray& target, bool exists, mode_t mode, const QByteArray& bytes,
             FileProblem* why)
{
    // The new file sits beside the old one, so that the rename stays on one file system.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : target.left(qMax<qsizetype>(slash, 1));
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    QByteArray temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = dir + "/." + base + '.'
            + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // 0666 lets the umask decide for a new file, as any program's new file.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(why, errno);
    }
    if (fd < 0)
        return fail(why, EEXIST);
    // The old file's mode is kept; where it cannot be (another owner's file), the
    // contents still are.
    if (exists)
        static_cast<void>(::fchmod(fd, mode & 07777));
    int err = writeAll(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.constData());
        return fail(why, err);
    }
    return true;
}

bool direct(const QByteArray& name, const QByteArray& bytes, FileProblem* why)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(why, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !isStream(st.st_mode)) {
        ::close(fd);
        return fail(why, 0, true);
    }
    int err = writeAll(fd, bytes);
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err == 0 || fail(why, err);
}

} // namespace

QString FileProblem::text() const
{
    if (tooLarge)
        return QStringLiteral("File too large");
    if (notRegular)
        return QStringLiteral("Not a regular file");
    return qt_error_string(errnum);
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
    if (S_ISREG(st.st_mode))
        return WriteMode::Replace;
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
    return replace(target, exists, st.st_mode, bytes, why);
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
