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

// The names in a folder, read as they are: nothing is followed or looked at.
QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(d);
    return names;
}

// Removes the entry, and all a folder holds, following no link; true when it is gone.
bool removeTree(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    else
        ::unlink(path.constData());
    return ::lstat(path.constData(), &st) != 0 && errno == ENOENT;
}

bool linksTo(const QByteArray& link, const QByteArray& target)
{
    QByteArray buf(target.size() + 1, '\0');
    const ssize_t n = ::readlink(link.constData(), buf.data(), size_t(buf.size()));
    return n == target.size() && buf.left(n) == target;
}

// The link, made or put right; another process may be making the same one.
bool ensureLink(const QByteArray& link, const QByteArray& target)
{
    if (linksTo(link, target))
        return true;
    if (!removeTree(link))
        return false;
    return ::symlink(target.constData(), link.constData()) == 0 || linksTo(link, target);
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

bool prepareEspeakData(const QString& root, const QString& systemData)
{
    const QByteArray data = QFile::encodeName(root) + "/espeak-ng-data";
    const QByteArray voices = data + "/voices", variants = voices + "/!v";
    const QByteArray sys = QFile::encodeName(systemData);
    for (const QByteArray& f : {data, voices, variants})
        if (!isPrivateFolder(QFile::decodeName(f)))
            return false;
    bool ok = true;
    QList<QByteArray> linked = namesIn(sys);
    linked.removeAll("voices");
    for (const QByteArray& name : namesIn(data))
        if (name != "voices" && !linked.contains(name))
            ok = removeTree(data + '/' + name) && ok;
    for (const QByteArray& name : linked)
        ok = ensureLink(data + '/' + name, sys + '/' + name) && ok;

    struct stat st {};
    const bool mb = ::stat((sys + "/voices/mb").constData(), &st) == 0;
    for (const QByteArray& name : namesIn(voices))
        if (name != "!v" && !(mb && name == "mb"))
            ok = removeTree(voices + '/' + name) && ok;
    if (mb)
        ok = ensureLink(voices + "/mb", sys + "/voices/mb") && ok;

    for (const QByteArray& name : namesIn(variants)) {
        const QByteArray path = variants + '/' + name;
        if (!(name.startsWith("vm") && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)))
            ok = removeTree(path) && ok;
    }
    return ok;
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
