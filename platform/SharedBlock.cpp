/*
 * Keeps one POSIX shared memory object per SharedBlock, named by ObjectName from the block name
 * and the effective user id. The asking side calls create, which takes the name exclusively and
 * sizes it; the answering side calls open, which checks type, owner and size before keeping the
 * descriptor. Reads and writes use offsets bounded by the size recorded then, and readText and
 * writeText put a NUL-terminated UTF-8 text on top of them. close, also called by create, open and
 * the destructor, unlinks the name only on the creating side.
 */
#include "SharedBlock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kVanishWaitMs = 1000;
constexpr int kVanishStepMs = 20;

QString ErrnoText(const QString &what, int err)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
}

} // namespace

SharedBlock::~SharedBlock()
{
    close();
}

// Example: "QuorvelAPI_3" for euid 1000 gives "/quorvel.1000.QuorvelAPI_3". Bytes of 0x80 and
// above, as in UTF-8 letters, pass the check below; the 255-byte bound covers the prefix too.
QByteArray SharedBlock::ObjectName(const QString &blockName)
{
    const QByteArray name = blockName.toUtf8();
    if (name.isEmpty())
        return {};
    for (const char c : name) {
        if (c == '/' || (c >= 0 && c < 0x20) || c == 0x7f)
            return {};
    }
    const QByteArray full = "/quorvel." + QByteArray::number(quint64(::geteuid())) + '.' + name;
    return full.size() <= 255 ? full : QByteArray();
}

bool SharedBlock::create(const QString &blockName, qint64 size)
{
    close();
    error_.clear();
    const QByteArray name = ObjectName(blockName);
    if (name.isEmpty()) {
        error_ = QStringLiteral("invalid block name \"%1\"").arg(blockName);
        return false;
    }
    if (size < 1 || size > kMaxSize) {
        error_ = QStringLiteral("block size %1 outside 1..%2").arg(size).arg(kMaxSize);
        return false;
    }
    // The loop below tries every 20 ms: at waited 0, 20, …, 1000 that is 51 tries and 50 sleeps,
    // then the name is unlinked and tried once more. O_EXCL means a descriptor kept here always
    // refers to an object this call made.
    int fd = -1;
    // A block of this name belongs to an exchange still running, or to one
    // that died: give it a moment, then take the name over.
    for (int waited = 0;; waited += kVanishStepMs) {
        fd = ::shm_open(name.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd >= 0 || errno != EEXIST || waited >= kVanishWaitMs)
            break;
        ::usleep(kVanishStepMs * 1000);
    }
    if (fd < 0 && errno == EEXIST) {
        ::shm_unlink(name.constData());
        fd = ::shm_open(name.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
    }
    if (fd < 0) {
        error_ = ErrnoText(QStringLiteral("cannot create block %1").arg(blockName), errno);
        return false;
    }
    // ftruncate sizes the new object, filled with zeros; on failure the name is unlinked, since
    // this call created it.
    if (::ftruncate(fd, off_t(size)) != 0) {
        error_ = ErrnoText(QStringLiteral("cannot size block %1").arg(blockName), errno);
        ::close(fd);
        ::shm_unlink(name.constData());
        return false;
    }
    fd_ = fd;
    size_ = size;
    creator_ = true;
    name_ = name;
    return true;
}

SharedBlock::OpenResult SharedBlock::open(const QString &blockName, qint64 minSize, qint64 maxSize)
{
    close();
    error_.clear();
    const QByteArray name = ObjectName(blockName);
    if (name.isEmpty()) {
        error_ = QStringLiteral("invalid block name \"%1\"").arg(blockName);
        return OpenResult::Failed;
    }
    // Without O_CREAT nothing is made here; ENOENT becomes NotFound so the caller can tell an
    // absent block from other failures.
    const int fd = ::shm_open(name.constData(), O_RDWR, 0);
    if (fd < 0) {
        const int err = errno;
        error_ = ErrnoText(QStringLiteral("cannot open block %1").arg(blockName), err);
        return err == ENOENT ? OpenResult::NotFound : OpenResult::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_ = ErrnoText(QStringLiteral("cannot examine block %1").arg(blockName), errno);
        ::close(fd);
        return OpenResult::Failed;
    }
    QString why;
    // Example: minSize 0 and maxSize 2 MiB accept sizes 1 through kMaxSize, 1 MiB. The size is
    // taken now; if the object shrinks later, read returns what is left.
    if (!S_ISREG(st.st_mode))
        why = QStringLiteral("is not a plain block");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("belongs to another user");
    else if (st.st_size < qMax<qint64>(1, minSize) || st.st_size > qMin(maxSize, kMaxSize))
        why = QStringLiteral("has the wrong size (%1 bytes)").arg(qint64(st.st_size));
    if (!why.isEmpty()) {
        error_ = QStringLiteral("block %1 %2").arg(blockName, why);
        ::close(fd);
        return OpenResult::Refused;
    }
    fd_ = fd;
    size_ = st.st_size;
    // creator_ false keeps close from unlinking a block the asker owns.
    creator_ = false;
    name_ = name;
    return OpenResult::Ok;
}

void SharedBlock::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        if (creator_)
            ::shm_unlink(name_.constData());
    }
    fd_ = -1;
    size_ = 0;
    creator_ = false;
    name_.clear();
}

QByteArray SharedBlock::read() const
{
    if (fd_ < 0)
        return {};
    QByteArray bytes(size_, '\0');
    qint64 got = 0;
    while (got < size_) {
        // pread may return fewer bytes than asked, so the loop goes on at offset got; an
        // interrupted call is retried.
        const ssize_t n = ::pread(fd_, bytes.data() + got, size_t(size_ - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // shrunk by its owner: what is left
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

bool SharedBlock::write(qint64 offset, const QByteArray &bytes)
{
    // Example: with size 16, offset 10 takes 6 bytes but not 7.
    if (fd_ < 0 || offset < 0 || offset + bytes.size() > size_)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = ErrnoText(QStringLiteral("cannot write block"), errno);
            return false;
        }
        done += n;
    }
    return true;
}

std::optional<QByteArray> SharedBlock::readText() const
{
    const QByteArray bytes = read();
    // Example: a block holding "ab", NUL, "cd" gives "ab"; one a peer filled without any NUL gives
    // nothing.
    const qsizetype end = bytes.indexOf('\0');
    if (end < 0)
        return std::nullopt;
    return bytes.left(end);
}

bool SharedBlock::writeText(const QByteArray &utf8, qint64 maxBytes)
{
    if (fd_ < 0 || size_ < 1)
        return false;
    // One byte stays for the NUL: a block of 8 bytes holds at most 7 of text. Text after an
    // embedded NUL is dropped, as readText would stop there.
    qint64 limit = size_ - 1;
    if (maxBytes >= 0)
        limit = qMin(limit, maxBytes);
    const qsizetype nul = utf8.indexOf('\0');
    QByteArray text = CutUtf8(nul < 0 ? utf8 : utf8.left(nul), limit);
    text.append('\0');
    return write(0, text);
}

QByteArray SharedBlock::CutUtf8(const QByteArray &utf8, qint64 maxBytes)
{
    if (maxBytes < 0)
        maxBytes = 0;
    if (utf8.size() <= maxBytes)
        return utf8;
    // end indexes the first byte left out, which exists since utf8 is longer than maxBytes.
    // Example: "aé" is 61 C3 A9; with maxBytes 2 the byte at 2 is A9, a continuation byte, so end
    // falls to 1 and "a" remains.
    qsizetype end = qsizetype(maxBytes);
    // The first byte left out must not continue a character we keep.
    while (end > 0 && (uchar(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}
