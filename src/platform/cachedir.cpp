#include "platform/cachedir.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::cachedir {

namespace {

bool privateStat(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder, made if missing; true when it is then a private folder of ours.
bool makePrivate(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && privateStat(st);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

// A folder made fresh for this process, removed with all it holds (links themselves,
// never what they point at) when the process ends.
struct FreshFolder {
    QByteArray path;
    ~FreshFolder()
    {
        if (!path.isEmpty())
            ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
};

QString freshFolder()
{
    static FreshFolder fresh;
    if (!fresh.path.isEmpty())
        return QFile::decodeName(fresh.path);
    QByteArray templ = QFile::encodeName(QDir::tempPath()) + "/velmora-espeak-XXXXXX";
    if (!::mkdtemp(templ.data())) // mode 700
        return {};
    fresh.path = templ;
    return QFile::decodeName(templ);
}

// Makes the chain of folders below an existing one, each checked.
bool makeChain(const QString& top, const QStringList& below)
{
    QString path = top;
    for (const QString& part : below) {
        path += QLatin1Char('/') + part;
        if (!makePrivate(QFile::encodeName(path)))
            return false;
    }
    return true;
}

const QStringList& dataChain()
{
    static const QStringList chain = {QStringLiteral("espeak-ng-data"), QStringLiteral("voices"),
                                      QStringLiteral("!v")};
    return chain;
}

bool processAlive(qint64 pid)
{
    return pid == qint64(getpid()) || ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && privateStat(st);
}

QString espeakRoot(const QString& base)
{
    if (!base.isEmpty() && QDir().mkpath(base)) {
        const QString root = base + QStringLiteral("/velmora/espeak");
        if (makeChain(base, {QStringLiteral("velmora"), QStringLiteral("espeak")})
            && makeChain(root, dataChain())
            && ::access(QFile::encodeName(root + QStringLiteral("/espeak-ng-data/voices/!v")).constData(), W_OK) == 0)
            return root;
    }
    // A read-only home, or a folder someone else made or may write: one of our own.
    const QString root = freshFolder();
    if (root.isEmpty() || !makeChain(root, dataChain()))
        return {};
    return root;
}

int removeStaleVoiceFiles(const QString& folder, const std::function<bool(qint64)>& alive)
{
    const QByteArray path = QFile::encodeName(folder);
    // The folder is opened as itself, never through a link, and judged by what was opened.
    const int dfd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return 0;
    struct stat st {};
    if (::fstat(dfd, &st) != 0 || !privateStat(st)) {
        ::close(dfd);
        return 0;
    }
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return 0;
    }
    QList<QByteArray> stale;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        struct stat fst {};
        if (::fstatat(dfd, name.constData(), &fst, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(fst.st_mode))
            continue;
        bool ok = false;
        const qint64 pid = QString::fromLatin1(name).section(QLatin1Char('-'), 0, 0).mid(2).toLongLong(&ok);
        const bool live = ok && pid > 0 && (alive ? alive(pid) : processAlive(pid));
        if (!live)
            stale.append(name);
    }
    int removed = 0;
    for (const QByteArray& name : stale)
        if (::unlinkat(dfd, name.constData(), 0) == 0)
            ++removed;
    ::closedir(d); // closes dfd
    return removed;
}

} // namespace platform::cachedir
