/*
 * Reads files and folders by descriptor, so that each check made with fstat or fstatat applies to
 * the very file that is then read. readOpen is the common reader under ReadHead, ReadValue and the
 * tree walk, and listOpenFolder is the common lister under SortedEntries and TTreeWalk.
 * ResolveInside walks a name one part at a time with lstat and readlink, putting each link's
 * target in front of the parts still pending, so links resolve against root instead of the real
 * "/". ReadTreeFiles opens its start folder part by part with O_NOFOLLOW and hands the open
 * descriptor to TTreeWalk, which goes down through openat.
 */
#include "SysFilesUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links ResolveInside follows in one call before it gives up, which ends any loop of links.
constexpr int kMaxLinks = 40;
// Levels below the start folder that a recursive TTreeWalk enters; the start folder is depth 0.
constexpr int kMaxTreeDepth = 8;

// Closes the descriptor when it goes.
struct TFd {
    int Fd = -1;
    explicit TFd(int fd) : Fd(fd) {}
    // Not copyable, so only one owner ever closes the descriptor.
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// Example: a /sys file that reports 4096 bytes, read with ReadHead's 65536 limit, starts with a
// buffer of min(65536, 4097) bytes; a file with no size starts at 4096, and the buffer grows to
// 8192, 16384 and so on up to maxBytes.
QByteArray readOpen(int fd, qint64 maxBytes, qint64 sizeHint = 0)
{
    // Files of /proc and /sys report no size (or a page): read until the end
    // or the limit. A file that tells its size (the lists of PCI names and of
    // packages, over a megabyte) is read in one go, with one more byte asked
    // to see the end, instead of a page at a time.
    QByteArray bytes;
    if (maxBytes <= 0)
        return bytes;
    bytes.resize(qsizetype(std::min<qint64>(maxBytes, std::max<qint64>(sizeHint + 1, 4096))));
    qint64 have = 0;
    while (have < maxBytes) {
        if (have == bytes.size())
            bytes.resize(qsizetype(std::min<qint64>(maxBytes, std::max<qint64>(2 * have, 4096))));
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        // Zero means the end of the file; a negative result, such as from a descriptor opened
        // O_NONBLOCK with nothing to give, also ends the read and keeps what came before.
        if (n <= 0)
            break;
        have += n;
    }
    // A doubling that overshot a long file is not kept.
    const bool wasteful = bytes.size() - have > 65536;
    bytes.truncate(qsizetype(have));
    if (wasteful)
        bytes.squeeze();
    return bytes;
}

// O_NONBLOCK: opening a pipe left where a file should be returns at once
// instead of waiting for a writer.
constexpr int kOpenFile = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Names in an open folder, unsorted, at most MaxFolderEntries.
QStringList listOpenFolder(int dirFd)
{
    QStringList names;
    // fdopendir takes over the descriptor it gets, and closedir closes it, so a duplicate is
    // handed over and dirFd stays open for the caller's fstatat and openat.
    const int copy = ::dup(dirFd);
    if (copy < 0)
        return names;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    // Only kept names count toward the limit; "." and ".." do not use it up.
    while (names.size() < SysFilesUnit::MaxFolderEntries) {
        const dirent *e = ::readdir(dir);
        if (!e)
            break;
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    ::closedir(dir);
    return names;
}

// State shared by every level of one ReadTreeFiles call: FilesLeft counts down across all folders,
// so the limit holds for the whole tree, and Visit must point to a callable when Walk runs.
struct TTreeWalk {
    QString Suffix;
    bool Recursive = false;
    qint64 MaxBytes = 0;
    int FilesLeft = 0;
    const std::function<void(const QString &, const QByteArray &)> *Visit = nullptr;

    void Walk(int dirFd, int depth)
    {
        QStringList names = listOpenFolder(dirFd);
        std::sort(names.begin(), names.end());
        QStringList folders;
        for (const QString &name : names) {
            const QByteArray local = QFile::encodeName(name);
            struct stat st {};
            // With AT_SYMLINK_NOFOLLOW a link is seen as a link, which is neither a folder nor a
            // regular file, so it is skipped below.
            if (::fstatat(dirFd, local.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                folders << name;
                continue;
            }
            if (!S_ISREG(st.st_mode) || !name.endsWith(Suffix) || st.st_size > MaxBytes)
                continue;
            // Reached only for a candidate file. Returning here also skips this folder's
            // subfolders, and every folder entered later returns at its first candidate, so
            // nothing more is visited.
            if (FilesLeft <= 0)
                return;
            TFd file(::openat(dirFd, local.constData(), kOpenFile | O_NOFOLLOW));
            // The name may have been replaced between fstatat and openat, so the type and size are
            // checked again on the descriptor, and O_NOFOLLOW refuses a link put in its place.
            if (file.Fd < 0 || ::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxBytes)
                continue;
            // One byte over the limit is asked for, so a file that grew past MaxBytes after fstat
            // shows it by its length and is passed over.
            const QByteArray bytes = readOpen(file.Fd, MaxBytes + 1, st.st_size);
            if (bytes.size() > MaxBytes)
                continue;
            --FilesLeft;
            (*Visit)(name, bytes);
        }
        // All files of this folder come before its subfolders, which are then walked depth first
        // in name order.
        if (!Recursive || depth >= kMaxTreeDepth)
            return;
        for (const QString &name : folders) {
            TFd sub(::openat(dirFd, QFile::encodeName(name).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.Fd >= 0)
                Walk(sub.Fd, depth + 1);
        }
    }
};

QStringList parts(const QString &path)
{
    // Empty parts are dropped: "/sys//block/" gives "sys" and "block".
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

namespace SysFilesUnit {

QString RootPath(const QString &root, const QString &relative)
{
    // Example: root "/tmp/fix" with "/sys/block" gives "/tmp/fix/sys/block"; an empty root gives
    // "/sys/block".
    QString base = root.isEmpty() ? QStringLiteral("/") : root;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString rel = relative;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return base + rel;
}

QByteArray ReadHead(const QString &path, qint64 maxBytes, TLinks links)
{
    const int flags = kOpenFile | (links == TLinks::NoFollow ? O_NOFOLLOW : 0);
    TFd fd(::open(QFile::encodeName(path).constData(), flags));
    struct stat st {};
    // fstat on the open descriptor checks the file actually opened; a folder, pipe or device gives
    // an empty result.
    if (fd.Fd < 0 || ::fstat(fd.Fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return readOpen(fd.Fd, maxBytes, st.st_size);
}

QString ReadValue(const QString &path, TLinks links)
{
    // Only the first 4096 bytes are looked at, so a longer first line comes back cut.
    const QByteArray bytes = ReadHead(path, 4096, links);
    const qsizetype end = bytes.indexOf('\n');
    return QString::fromUtf8(end >= 0 ? bytes.left(end) : bytes).trimmed();
}

QStringList SortedEntries(const QString &folder)
{
    // Unlike the tree walk, this opens the folder through links.
    TFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0)
        return {};
    QStringList names = listOpenFolder(dir.Fd);
    // Sorted by QString comparison of UTF-16 code units, so upper case comes before lower case.
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const QString &path)
{
    return QFileInfo::exists(path);
}

QString ResolveInside(const QString &root, const QString &path, const QString &within)
{
    const QString base = QDir::cleanPath(root.isEmpty() ? QStringLiteral("/") : root);
    const QString prefix = base == QLatin1String("/") ? base : base + QLatin1Char('/');
    // ".." is resolved only on the way: before a link it means the link's
    // own parent folder.
    if (path != base && !path.startsWith(prefix))
        return {};
    // done holds the resolved parts under base and pending holds those still to look at.
    QStringList pending = parts(path.mid(base.size()));
    QStringList done;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!done.isEmpty())
                done.removeLast();
            continue;
        }
        const QByteArray here = QFile::encodeName(prefix + (done + QStringList{part}).join(QLatin1Char('/')));
        struct stat st {};
        // Any missing part ends the walk with an empty result.
        if (::lstat(here.constData(), &st) != 0)
            return {};
        if (!S_ISLNK(st.st_mode)) {
            done << part;
            continue;
        }
        if (++links > kMaxLinks)
            return {};
        char target[4096];
        const ssize_t n = ::readlink(here.constData(), target, sizeof target - 1);
        if (n <= 0)
            return {};
        const QString text = QFile::decodeName(QByteArray(target, qsizetype(n)));
        // An absolute target starts again at root, not at the real "/"; a relative one goes on
        // from the link's folder, as done does not yet hold the link's own name. Example with root
        // "/r": "/r/sys/block/sda" linking to "../devices/pci0/block/sda" leaves done as
        // "sys/block", the ".." takes it back to "sys", and the walk ends at
        // "/r/sys/devices/pci0/block/sda".
        if (text.startsWith(QLatin1Char('/')))
            done.clear();
        pending = parts(text) + pending;
    }
    const QStringList inside = parts(within);
    // Compared part by part: within "sys/devices" accepts "sys/devices/pci0" but not
    // "sys/devicesX".
    if (done.size() < inside.size() || done.mid(0, inside.size()) != inside)
        return {};
    return prefix + done.join(QLatin1Char('/'));
}

QString LinkTargetName(const QString &path)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(target, qsizetype(n))).section(QLatin1Char('/'), -1);
}

void ReadTreeFiles(const QString &base, const QStringList &below, const QString &suffix, bool recursive,
                   qint64 maxBytes, int maxFiles,
                   const std::function<void(const QString &fileName, const QByteArray &bytes)> &visit)
{
    // The base itself is opened through links. Only the parts of below are opened with O_NOFOLLOW,
    // each relative to the one before, whose descriptor is closed at once.
    int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QString &part : below) {
        if (fd < 0)
            return;
        const int next = ::openat(fd, QFile::encodeName(part).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return;
    TFd folder(fd);
    TTreeWalk walk{suffix, recursive, maxBytes, maxFiles, &visit};
    walk.Walk(folder.Fd, 0);
}

QString CleanText(const QString &text)
{
    // Example: " Intel\tX\n" is trimmed to "Intel\tX" and then becomes "Intel?X".
    QString r = text.trimmed();
    for (QChar &c : r) {
        if (c.unicode() < 32)
            c = QLatin1Char('?');
    }
    return r;
}

QString CleanName(const QString &text)
{
    // The second CleanText trims any spaces the cut leaves at the end.
    return CleanText(CleanText(text).left(MaxNameLength));
}

} // namespace SysFilesUnit
