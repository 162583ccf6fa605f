#include "MyFileUnit.h"

#include "FileLock.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "PasswordUnit.h"
#include "SysUnit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every FTP error text starts with one of these prefixes, followed by curl's detail or a fixed
// reason.
const char kConnectPrefix[] = "Unable to connect to FTP server: ";
const char kChangeDirPrefix[] = "Unable to change directory on FTP server: ";
const char kReadPrefix[] = "Unable to read from FTP server: ";
const char kWritePrefix[] = "Unable to write to FTP server: ";

// The timeouts are a struct copied whole, so a mutex guards them instead of an atomic; OpenFTP
// takes one copy, so a change only affects later opens.
std::mutex gTimeoutLock;
MyFile::TFTPTimeouts gTimeouts;
// The byte cap ReadAll applies to both local and FTP reads, read afresh at each call.
std::atomic<qint64> gWholeReadLimit{MyFile::DefaultWholeReadLimit};
// Null means transfers are never cancelled; otherwise it is polled during every curl transfer.
std::atomic<bool (*)()> gCancelCheck{nullptr};

// Registered as curl's transfer-info callback; a nonzero return aborts the transfer with
// CURLE_ABORTED_BY_CALLBACK, which SetFTPError reports as the program stopping.
int CancelledByCheck(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    bool (*check)() = gCancelCheck.load();
    return check && check() ? 1 : 0;
}

// Picks the largest unit that divides the limit exactly: 10485760 gives "10 MB", 2048 gives "2
// KB", and 1536 (not a whole number of KB) gives "1536 bytes".
QString tooLargeText(qint64 limit)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * kb;
    const QString size = limit >= mb && limit % mb == 0   ? QStringLiteral("%1 MB").arg(limit / mb)
                         : limit >= kb && limit % kb == 0 ? QStringLiteral("%1 KB").arg(limit / kb)
                                                          : QStringLiteral("%1 bytes").arg(limit);
    return QStringLiteral("the file is larger than ") + size;
}

void InitCurlOnce()
{
    // curl_global_init is not thread-safe; make sure it runs once before the
    // first handle even when the program's entry did not call it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Retries an open interrupted by a signal, and always adds O_CLOEXEC so started child processes do
// not inherit the descriptor; mode only matters when O_CREAT creates the file.
int OpenNoEintr(const QByteArray &path, int flags, mode_t mode = 0666)
{
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A pipe or a device under a file's name is never taken for the file: the
// open that found it did not wait (O_NONBLOCK), and nothing reads or writes
// it. A regular file does not see the flag, which is dropped all the same.
bool IsRegularFile(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // If either fcntl call fails, the descriptor counts as unusable and the caller closes it.
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Percent-encodes each segment but keeps '/' as the separator, so "my docs/a b" becomes
// "my%20docs/a%20b"; empty segments stay empty, so "a//b" keeps its double slash.
QByteArray EncodePathSegments(const QString &path)
{
    QByteArray out;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += QUrl::toPercentEncoding(parts[i]);
    }
    return out;
}

// The fixed name a new file is written under until it is complete: hidden,
// beside it. A name too long to take the additions is shortened to a hash.
QByteArray NewFileAside(const QByteArray &path)
{
    // Without a slash, lastIndexOf gives -1, so the whole name is the base and the folder part is
    // empty: "x.txt" becomes ".x.txt.new". The limit NAME_MAX - 5 leaves room for the leading '.'
    // and ".new".
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray base = path.mid(slash + 1);
    if (base.size() > NAME_MAX - 5)
        base = QCryptographicHash::hash(base, QCryptographicHash::Sha256).toHex();
    return path.left(slash + 1) + '.' + base + ".new";
}

// Marks a stored password as enciphered; DecipherFTPPassword only deciphers a password that begins
// with it.
const QLatin1String kEncipheredMark("{enc}");

// Where the password of an "ftp://" name stands: after the first ":" of the
// credentials, which end at the first "@", as ParseFTPAddress reads them.
bool FindFTPPassword(const QString &name, qsizetype &start, qsizetype &length)
{
    if (!IsFTPPath(name))
        return false;
    const qsizetype at = name.indexOf(QLatin1Char('@'), 6);
    const qsizetype colon = name.indexOf(QLatin1Char(':'), 6);
    if (at < 0 || colon < 0 || colon > at)
        return false;
    start = colon + 1;
    length = at - start;
    return true;
}

// Accepts and drops any body, so bodyless requests (login, folder change, NOOP) print nothing;
// returning the full count keeps curl from treating it as a write error.
size_t DiscardBody(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// Context for AppendBody. tooLarge records the callback's own refusal, because curl reports that
// only as a generic write error.
struct TDownload {
    QByteArray *text;
    qint64 limit;
    bool tooLarge = false;
};

// Stops the transfer (by taking nothing) once it would pass the limit, so
// that no more than the limit is ever held.
size_t AppendBody(char *data, size_t size, size_t count, void *target)
{
    auto *download = static_cast<TDownload *>(target);
    const qint64 n = static_cast<qint64>(size * count);
    // For example, with a limit of 100, 90 bytes held and a chunk of 20, the sum is 110 and the
    // chunk is refused. The 0 return makes curl fail the transfer, and ReadAll then checks
    // tooLarge.
    if (download->text->size() + n > download->limit) {
        download->tooLarge = true;
        return 0;
    }
    download->text->append(data, static_cast<qsizetype>(n));
    return size * count;
}

// A cursor through the bytes that Write uploads; pos counts the bytes already handed to curl.
struct TUploadSource {
    const QByteArray *data;
    qsizetype pos = 0;
};

size_t ReadUpload(char *buffer, size_t size, size_t count, void *source)
{
    auto *src = static_cast<TUploadSource *>(source);
    // Hands curl the smaller of what it asks for and what remains; once pos reaches the end this
    // returns 0, which tells curl the upload is complete.
    const qsizetype n = qMin<qsizetype>(static_cast<qsizetype>(size * count), src->data->size() - src->pos);
    memcpy(buffer, src->data->constData() + src->pos, static_cast<size_t>(n));
    src->pos += n;
    return static_cast<size_t>(n);
}

} // namespace

namespace MyFile {

TFTPTimeouts FTPTimeouts()
{
    std::lock_guard g(gTimeoutLock);
    return gTimeouts;
}

void SetFTPTimeouts(const TFTPTimeouts &timeouts)
{
    std::lock_guard g(gTimeoutLock);
    gTimeouts = timeouts;
}

// The check is called from the curl callback on whichever thread runs the transfer.
void SetCancelCheck(bool (*check)())
{
    gCancelCheck = check;
}

qint64 WholeReadLimit()
{
    return gWholeReadLimit.load();
}

void SetWholeReadLimit(qint64 bytes)
{
    gWholeReadLimit = bytes;
}

} // namespace MyFile

// --- FTP addresses ----------------------------------------------------------

bool ParseFTPAddress(const QString &text, QString &host, int &port, QString &path, QString &password,
                     QString &user)
{
    host.clear();
    path.clear();
    password.clear();
    user.clear();
    port = kDefaultFTPPort;
    const bool isFtp = text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
    if (!isFtp) {
        path = text;
    } else {
        QString rest = text.mid(6);
        QString credentials;
        qsizetype i = rest.indexOf(QLatin1Char('@'));
        if (i >= 0) {
            credentials = rest.left(i);
            rest = rest.mid(i + 1);
        }
        // The path is cut off before the port is looked for, so a ':' inside the path is never
        // read as a port.
        i = rest.indexOf(QLatin1Char('/'));
        if (i >= 0) {
            path = rest.mid(i + 1);
            rest = rest.left(i);
        }
        i = rest.indexOf(QLatin1Char(':'));
        if (i >= 0) {
            bool ok = false;
            const int p = rest.mid(i + 1).toInt(&ok);
            // A port that does not parse or is out of range leaves the default, but it is still
            // removed from the host.
            if (ok && p >= 0 && p <= 65535)
                port = p;
            rest = rest.left(i);
        }
        host = rest;
        i = credentials.indexOf(QLatin1Char(':'));
        if (i >= 0) {
            user = credentials.left(i);
            password = credentials.mid(i + 1);
        } else {
            user = credentials;
        }
    }
    if (user.isEmpty())
        user = QStringLiteral("anonymous");
    return isFtp;
}

void BuildFTPAddress(const QString &host, int port, const QString &user, QString &address, const QString &path,
                     const QString &password)
{
    address = QStringLiteral("ftp://");
    const bool anonymous = user.isEmpty() || user == QLatin1String("anonymous");
    if (!anonymous || !password.isEmpty()) {
        if (anonymous)
            address += QLatin1Char(':') + password;
        else if (!password.isEmpty())
            address += user + QLatin1Char(':') + password;
        else
            address += user;
        address += QLatin1Char('@');
    }
    address += host;
    if (port != kDefaultFTPPort)
        address += QLatin1Char(':') + QString::number(port);
    if (!path.isEmpty())
        address += QLatin1Char('/') + path;
}

QString EncipherFTPPassword(const QString &fileName)
{
    qsizetype start = 0;
    qsizetype length = 0;
    if (!FindFTPPassword(fileName, start, length) || length == 0)
        return fileName;
    // Never the clear text, even when the key cannot be had: the password
    // is then lost, and asked for again where it is needed.
    QString stored = fileName;
    stored.replace(start, length, kEncipheredMark + EncryptPassword(fileName.mid(start, length)));
    return stored;
}

// A password without the mark is returned as it stands, so names stored in clear text still open;
// the mark is stripped before decrypting.
QString DecipherFTPPassword(const QString &stored)
{
    qsizetype start = 0;
    qsizetype length = 0;
    if (!FindFTPPassword(stored, start, length))
        return stored;
    const QStringView password = QStringView(stored).mid(start, length);
    if (!password.startsWith(kEncipheredMark))
        return stored;
    QString fileName = stored;
    fileName.replace(start, length, DecryptPassword(password.mid(kEncipheredMark.size()).toString()));
    return fileName;
}

// --- TMyFile ----------------------------------------------------------------

struct TMyFile::TFTP {
    CURL *curl = nullptr;
    QByteArray dirUrl;  // the server's start folder or the address's folder, ending in "/"
    QByteArray fileUrl; // empty when the address names no file
    QString password;   // only to keep it out of error texts
    // Kept so that Noop can restore the overall transfer timeout after setting its own.
    long transferSeconds = 0;
    // Registered with curl as its error buffer; each request clears it first, so SetFTPError never
    // shows text left from an earlier request.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~TFTP()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

TMyFile::TMyFile() = default;

TMyFile::~TMyFile()
{
    Close();
}

// Close comes first, so a previous file is committed or renamed before the flags are reset. FTP or
// local is chosen after the name is expanded.
bool TMyFile::Open(const QString &name, int mode)
{
    Close();
    missing_ = false;
    tooLarge_ = false;
    taken_ = false;
    fileName_ = ExpandProgramPath(name);
    if (IsFTPPath(fileName_))
        return OpenFTP();
    return OpenLocal(mode);
}

// CreateAlways without CreateNew replaces an existing file or creates a missing one.
bool TMyFile::Rewrite(const QString &name)
{
    return Open(name, MyFile::ModeRead | MyFile::ModeWrite | MyFile::ModeCreateAlways);
}

bool TMyFile::OpenLocal(int mode)
{
    // Drive and share names from other systems are kept for display only.
    if (!fileName_.startsWith(QLatin1Char('/'))) {
        missing_ = true;
        return false;
    }
    const QByteArray path = QFile::encodeName(fileName_);
    const bool read = mode & MyFile::ModeRead;
    const bool write = mode & MyFile::ModeWrite;

    if (mode & MyFile::ModeCreateAlways) {
        const bool ownerOnly = mode & MyFile::ModeOwnerOnly;
        if (mode & MyFile::ModeCreateNew)
            return OpenNewLocal(path, ownerOnly, true);
        // Replace atomically: hold the lock on the file being replaced, write
        // the new content aside and put it in place at Close, so a crash or a
        // write error never leaves a half-written file.
        handle_ = OpenNoEintr(path, O_WRONLY | O_NONBLOCK);
        // No file yet: it is created aside with noReplace false, so Close renames it over whatever
        // then holds the name.
        if (handle_ < 0 && errno == ENOENT)
            return OpenNewLocal(path, ownerOnly, false);
        if (handle_ < 0)
            return false;
        auto save = std::make_unique<QSaveFile>(fileName_);
        // Order matters: the type check comes before the lock, and the lock before the save file,
        // so that on any failure Close releases everything taken so far.
        if (!IsRegularFile(handle_) || !FileLock::TryLock(handle_) || !save->open(QIODevice::WriteOnly) ||
            (ownerOnly && ::fchmod(save->handle(), 0600) != 0)) {
            Close();
            return false;
        }
        save_ = std::move(save);
        return true;
    }

    // With neither ModeRead nor ModeWrite the file is opened read-only.
    int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (mode & MyFile::ModeOpenAlways)
        flags |= O_CREAT;
    handle_ = OpenNoEintr(path, flags | O_NONBLOCK);
    if (handle_ < 0) {
        // missing_ is set only for ENOENT; a permission error leaves it false.
        missing_ = errno == ENOENT;
        return false;
    }
    // Only writers take the lock, so readers are never refused by each other.
    if (!IsRegularFile(handle_) || (write && !FileLock::TryLock(handle_))) {
        ::close(handle_);
        handle_ = -1;
        return false;
    }
    return true;
}

bool TMyFile::OpenNewLocal(const QByteArray &path, bool ownerOnly, bool noReplace)
{
    // A name open() does not find may still be taken, by a symbolic link
    // to nowhere: that is never replaced.
    struct stat st {};
    // lstat rather than stat, so a dangling symbolic link counts as taken; taken_ lets the caller
    // tell this apart from other failures.
    if (::lstat(path.constData(), &st) == 0) {
        taken_ = true;
        return false;
    }
    // Any lstat error other than ENOENT fails without setting taken_.
    if (errno != ENOENT)
        return false;
    const QByteArray fresh = NewFileAside(path);
    // A writer that died leaves its file behind unlocked: it is taken over.
    // A name that changed hands between the open and the lock (renamed into
    // place, removed) is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link planted under the aside name. Without O_EXCL, a file
        // left by an earlier writer is reused.
        const int fd = OpenNoEintr(fresh, O_RDWR | O_CREAT | O_NOFOLLOW, ownerOnly ? 0600 : 0666);
        if (fd < 0)
            return false;
        struct stat held {};
        struct stat named {};
        // A lock that cannot be had means a live writer still holds the aside file, so this gives
        // up instead of retrying.
        if (!FileLock::TryLock(fd) || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return false;
        }
        // Compares the device and inode of the locked descriptor with what the name now points to;
        // a mismatch means the name changed hands between the open and the lock. After 3
        // mismatches this gives up.
        if (::lstat(fresh.constData(), &named) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        // The truncate drops what a dead writer left. fchmod applies 0600 again because open's
        // mode only counts when it creates the file.
        if (::ftruncate(fd, 0) != 0 || (ownerOnly && ::fchmod(fd, 0600) != 0)) {
            ::close(fd);
            return false;
        }
        handle_ = fd;
        newPath_ = fresh;
        // Set for ModeCreateNew, so Close refuses to overwrite a name someone took in the
        // meantime.
        noReplace_ = noReplace;
        return true;
    }
    return false;
}

bool TMyFile::OpenFTP()
{
    QString host, path, password, user;
    int port = kDefaultFTPPort;
    // The result is not needed: Open has already checked the prefix.
    ParseFTPAddress(fileName_, host, port, path, password, user);

    InitCurlOnce();
    auto ftp = std::make_unique<TFTP>();
    ftp->curl = curl_easy_init();
    if (!ftp->curl) {
        errorText_ = QLatin1String(kConnectPrefix) + QStringLiteral("out of memory");
        return false;
    }
    ftp->password = password;

    // The folder is the text up to the last separator, unless that is the
    // first character; the file name is the rest.
    qsizetype cut = -1;
    // The cut is the last '/', '\\' or ':'. "pub/docs/a.txt" gives folder "pub/docs" and name
    // "a.txt"; "/a.txt" gives no folder; "pub/" gives an empty name and so no fileUrl.
    for (QChar sep : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = qMax(cut, path.lastIndexOf(sep));
    const QString dir = cut >= 1 ? path.left(cut) : QString();
    const QString remoteName = cut >= 0 ? path.mid(cut + 1) : path;

    // The port is always written out, even the default.
    const QByteArray base = "ftp://" + host.toUtf8() + ':' + QByteArray::number(port) + '/';
    ftp->dirUrl = dir.isEmpty() ? base : base + EncodePathSegments(dir) + '/';
    if (!remoteName.isEmpty())
        ftp->fileUrl = ftp->dirUrl + QUrl::toPercentEncoding(remoteName);

    const MyFile::TFTPTimeouts limits = MyFile::FTPTimeouts();
    CURL *c = ftp->curl;
    // Both the request and any redirect are limited to FTP. NOSIGNAL keeps curl's timeouts from
    // using signals, and an empty PROXY ignores proxy settings from the environment.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // Credentials never go into the URL, where they could surface in texts.
    curl_easy_setopt(c, CURLOPT_USERNAME, user.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(limits.responseSeconds));
    // The transfer is aborted when it stays below 1 byte per second for lowSpeedSeconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedSeconds));
    ftp->transferSeconds = limits.transferSeconds;
    curl_easy_setopt(c, CURLOPT_TIMEOUT, ftp->transferSeconds);
    // The server gets one CWD to the whole folder path, then the file command.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, ftp->errorBuffer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, CancelledByCheck);
    // The xferinfo callback (CancelledByCheck) runs only with progress enabled.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    // Log in and change to the folder now, so that a wrong address fails at
    // Open as it would for a local file.
    curl_easy_setopt(c, CURLOPT_URL, ftp->dirUrl.constData());
    // NOBODY on the folder URL makes curl log in and change folder without listing it.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, DiscardBody);
    // Stored before the request because SetFTPError reads ftp_'s error buffer and password.
    ftp_ = std::move(ftp);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // A refused access, such as a rejected folder change, gets the change-directory prefix;
        // every other failure gets the connect prefix.
        SetFTPError(rc == CURLE_REMOTE_ACCESS_DENIED ? kChangeDirPrefix : kConnectPrefix, rc);
        ftp_.reset();
        return false;
    }
    // A fresh open makes the first Write replace the remote file.
    appendMode_ = false;
    return true;
}

void TMyFile::SetFTPError(const char *prefix, int code)
{
    // Detail priority: a cancel gets a fixed text, otherwise curl's own buffer, otherwise the
    // generic text for the code. tooLarge_ is cleared here; ReadAll sets it again when that was
    // the cause.
    QString detail = QString::fromUtf8(ftp_->errorBuffer).trimmed();
    if (code == CURLE_ABORTED_BY_CALLBACK)
        detail = QStringLiteral("the program is stopping");
    else if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code)));
    // The password is never in the URL, but a server reply could echo it.
    if (!ftp_->password.isEmpty())
        detail.replace(ftp_->password, QStringLiteral("***"));
    errorText_ = QLatin1String(prefix) + detail;
    missing_ = code == CURLE_REMOTE_FILE_NOT_FOUND;
    tooLarge_ = false;
}

bool TMyFile::Close()
{
    bool ok = true;
    // The QSaveFile commit puts its temporary file over the target. A failure here, or in the
    // aside step below, makes Close return false.
    if (save_) {
        ok = save_->commit();
        save_.reset();
    }
    if (!newPath_.isEmpty()) {
        // Still locked by us: nobody else writes or takes it meanwhile.
        ok = !writeFailed_ && ::fsync(handle_) == 0;
        if (ok && noReplace_) {
            ok = MoveFileNoReplace(QFile::decodeName(newPath_), fileName_);
            // taken_ is set only when the target name existed (EEXIST from renameat2 or link).
            taken_ = !ok && errno == EEXIST;
        } else if (ok) {
            ok = ::rename(newPath_.constData(), QFile::encodeName(fileName_).constData()) == 0;
        }
        // On failure the aside file is removed, and the target name is left as it was.
        if (!ok)
            ::unlink(newPath_.constData());
        newPath_.clear();
        noReplace_ = false;
    }
    // The descriptor is closed only after the rename, so the lock is held until the file is in
    // place.
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
    writeFailed_ = false;
    // Freeing TFTP cleans up the curl handle and with it the connection.
    ftp_.reset();
    appendMode_ = false;
    errorText_.clear();
    return ok;
}

bool TMyFile::IsOpen() const
{
    return handle_ >= 0 || ftp_;
}

bool TMyFile::IsFTP() const
{
    return bool(ftp_);
}

// FTP downloads the whole remote file; a local file is read from its start, whatever the current
// position.
bool TMyFile::ReadAll(QByteArray &text)
{
    text.clear();
    tooLarge_ = false;
    const qint64 limit = MyFile::WholeReadLimit();
    if (ftp_) {
        if (ftp_->fileUrl.isEmpty()) {
            errorText_ = QLatin1String(kReadPrefix) + QStringLiteral("the address names no file");
            return false;
        }
        ftp_->errorBuffer[0] = 0;
        CURL *c = ftp_->curl;
        curl_easy_setopt(c, CURLOPT_URL, ftp_->fileUrl.constData());
        curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
        TDownload download{&text, limit};
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &download);
        // A size the server announces is refused before the transfer starts.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
        const CURLcode rc = curl_easy_perform(c);
        // The options are restored because the handle is reused, and WRITEDATA pointed at a local
        // that is about to go away.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, DiscardBody);
        if (rc != CURLE_OK) {
            text.clear();
            SetFTPError(kReadPrefix, rc);
            // Both ways of exceeding the limit give the same text and flag, overriding the text
            // SetFTPError wrote.
            if (download.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
                errorText_ = QLatin1String(kReadPrefix) + tooLargeText(limit);
                tooLarge_ = true;
            }
            return false;
        }
        return true;
    }
    // Reading is refused while a replacement or a new file is being written.
    if (handle_ < 0 || save_ || !newPath_.isEmpty())
        return false;
    struct stat st {};
    if (fstat(handle_, &st) != 0 || lseek(handle_, 0, SEEK_SET) != 0)
        return false;
    if (st.st_size > limit) {
        errorText_ = tooLargeText(limit);
        tooLarge_ = true;
        return false;
    }
    // The buffer is sized by stat; if the file shrank meanwhile, got is smaller and the buffer is
    // cut to it.
    text.resize(static_cast<qsizetype>(st.st_size));
    qint64 got = 0;
    if (!Read(text.data(), text.size(), got)) {
        text.clear();
        return false;
    }
    text.resize(static_cast<qsizetype>(got));
    return true;
}

bool TMyFile::Write(const QByteArray &text)
{
    // Each call is a separate upload. The first after Open or SeekToStart replaces the remote
    // file, and later ones append, so Write("a") then Write("b") leaves "ab".
    if (ftp_) {
        if (ftp_->fileUrl.isEmpty()) {
            errorText_ = QLatin1String(kWritePrefix) + QStringLiteral("the address names no file");
            return false;
        }
        ftp_->errorBuffer[0] = 0;
        TUploadSource source{&text};
        CURL *c = ftp_->curl;
        curl_easy_setopt(c, CURLOPT_URL, ftp_->fileUrl.constData());
        curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_APPEND, appendMode_ ? 1L : 0L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
        curl_easy_setopt(c, CURLOPT_READDATA, &source);
        // Tells the server the size in advance.
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
        const CURLcode rc = curl_easy_perform(c);
        // Reset so the next request on this handle is not an upload.
        curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
        if (rc != CURLE_OK) {
            SetFTPError(kWritePrefix, rc);
            return false;
        }
        appendMode_ = true;
        return true;
    }
    // Empty text writes nothing and succeeds only when a file is open.
    if (text.isEmpty())
        return IsOpen();
    // QSaveFile remembers a write error, and its commit at Close then fails, so a partial
    // replacement is never put in place.
    if (save_)
        return save_->write(text) == text.size();
    if (handle_ < 0)
        return false;
    const char *p = text.constData();
    qint64 left = text.size();
    // write may take fewer bytes than asked, so this loops. EINTR is retried, and a 0 return
    // counts as failure so the loop cannot spin.
    while (left > 0) {
        const ssize_t n = ::write(handle_, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A new file that missed part of its content is never put in place.
            writeFailed_ = true;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool TMyFile::WriteLn(const QByteArray &text)
{
    return Write(text + "\r\n");
}

bool TMyFile::Seek(qint64 offset, MyFile::Origin origin)
{
    // QSaveFile positions are absolute, so Current and End are turned into an absolute target; a
    // negative target is refused.
    if (save_) {
        qint64 target = offset;
        if (origin == MyFile::Origin::Current)
            target += save_->pos();
        else if (origin == MyFile::Origin::End)
            target += save_->size();
        return target >= 0 && save_->seek(target);
    }
    if (handle_ < 0)
        return false;
    const int whence = origin == MyFile::Origin::Start ? SEEK_SET
                       : origin == MyFile::Origin::Current ? SEEK_CUR
                                                           : SEEK_END;
    return lseek(handle_, offset, whence) >= 0;
}

bool TMyFile::SeekToStart()
{
    // FTP has no position: this only chooses replace rather than append for the next Write.
    if (ftp_) {
        appendMode_ = false;
        return true;
    }
    return Seek(0, MyFile::Origin::Start);
}

bool TMyFile::SeekToEnd()
{
    if (ftp_) {
        appendMode_ = true;
        return true;
    }
    return Seek(0, MyFile::Origin::End);
}

bool TMyFile::GetSize(qint64 &size)
{
    // While replacing, the size is what has been written so far. An FTP file has no local
    // descriptor, so this returns false for it.
    if (save_) {
        size = save_->size();
        return true;
    }
    struct stat st {};
    if (handle_ < 0 || fstat(handle_, &st) != 0)
        return false;
    size = st.st_size;
    return true;
}

bool TMyFile::Read(char *buffer, qint64 count, qint64 &read)
{
    read = 0;
    if (handle_ < 0 || save_ || !newPath_.isEmpty() || count < 0)
        return false;
    while (read < count) {
        // Stops at end of file and still returns true with read below count; callers such as
        // ReadInt32 check the count.
        const ssize_t n = ::read(handle_, buffer + read, static_cast<size_t>(count - read));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        read += n;
    }
    return true;
}

bool TMyFile::ReadInt32(qint32 &value)
{
    char bytes[4];
    qint64 got = 0;
    if (!Read(bytes, 4, got) || got != 4)
        return false;
    // Always decoded as little-endian, whatever the host's byte order.
    value = qFromLittleEndian<qint32>(bytes);
    return true;
}

bool TMyFile::ReadInt16(qint16 &value)
{
    char bytes[2];
    qint64 got = 0;
    if (!Read(bytes, 2, got) || got != 2)
        return false;
    value = qFromLittleEndian<qint16>(bytes);
    return true;
}

bool TMyFile::GetTime(QDateTime &time)
{
    const int fd = save_ ? save_->handle() : handle_;
    struct stat st {};
    if (ftp_ || fd < 0 || fstat(fd, &st) != 0)
        return false;
    // Nanoseconds are cut to milliseconds: 1.9999 s gives 1999 ms.
    time = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
    return true;
}

bool TMyFile::SetTime(const QDateTime &time)
{
    const int fd = save_ ? save_->handle() : handle_;
    if (ftp_ || fd < 0 || !time.isValid())
        return false;
    // Buffered data is written first, so writing it later does not change the time set here.
    if (save_ && !save_->flush())
        return false;
    const qint64 ms = time.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // Rounds toward minus infinity for times before 1970: ms = -1500 gives tv_sec -2 and tv_nsec
    // 500000000. UTIME_OMIT in times[0] leaves the access time alone.
    times[1].tv_sec = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    times[1].tv_nsec = static_cast<long>(((ms % 1000) + 1000) % 1000) * 1000000L;
    return futimens(fd, times) == 0;
}

bool TMyFile::Truncate()
{
    // Cuts the file at the current position.
    if (save_)
        return save_->resize(save_->pos());
    if (handle_ < 0)
        return false;
    const off_t pos = lseek(handle_, 0, SEEK_CUR);
    return pos >= 0 && ftruncate(handle_, pos) == 0;
}

bool TMyFile::GetRemoteTime(QDateTime &time)
{
    // The time stays invalid when the server gives none, and the call still returns true.
    time = QDateTime();
    missing_ = false;
    if (!ftp_ || ftp_->fileUrl.isEmpty())
        return false;
    ftp_->errorBuffer[0] = 0;
    CURL *c = ftp_->curl;
    // MDTM and SIZE only: the body is not fetched.
    curl_easy_setopt(c, CURLOPT_URL, ftp_->fileUrl.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
    const CURLcode rc = curl_easy_perform(c);
    // Both options are restored so later reads and writes fetch bodies and skip MDTM.
    curl_easy_setopt(c, CURLOPT_FILETIME, 0L);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    if (rc != CURLE_OK) {
        SetFTPError(kReadPrefix, rc);
        return false;
    }
    curl_off_t seconds = -1;
    // -1 means the server gave no time.
    if (curl_easy_getinfo(c, CURLINFO_FILETIME_T, &seconds) == CURLE_OK && seconds >= 0)
        time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
    return true;
}

bool TMyFile::Noop(int timeoutSeconds)
{
    // Only a live control connection is kept alive; this never reconnects.
    if (!ftp_ || !IsConnected())
        return false;
    ftp_->errorBuffer[0] = 0;
    CURL *c = ftp_->curl;
    // QUOTE sends NOOP before a bodyless request on the folder, under its own timeout; the
    // transfer timeout is restored afterwards.
    struct curl_slist *noop = curl_slist_append(nullptr, "NOOP");
    curl_easy_setopt(c, CURLOPT_URL, ftp_->dirUrl.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_QUOTE, noop);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, ftp_->transferSeconds);
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    // The list is freed only after QUOTE is cleared, so the handle never holds a freed list.
    curl_slist_free_all(noop);
    if (rc != CURLE_OK) {
        SetFTPError(kConnectPrefix, rc);
        return false;
    }
    return true;
}

bool TMyFile::IsConnected() const
{
    if (!ftp_)
        return false;
    curl_socket_t socket = CURL_SOCKET_BAD;
    // The socket is CURL_SOCKET_BAD once curl no longer holds the control connection.
    return curl_easy_getinfo(ftp_->curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD;
}

QString TMyFile::ErrorText() const
{
    return errorText_;
}

bool TMyFile::LastErrorWasMissing() const
{
    return missing_;
}

bool TMyFile::LastErrorWasTooLarge() const
{
    return tooLarge_;
}

bool TMyFile::LastErrorWasTaken() const
{
    return taken_;
}

QString TMyFile::FileName() const
{
    return fileName_;
}

// With RENAME_NOREPLACE a taken destination fails with EEXIST instead of being overwritten.
bool MoveFileNoReplace(const QString &src, const QString &dst)
{
    const QByteArray s = QFile::encodeName(src);
    const QByteArray d = QFile::encodeName(dst);
    if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, d.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag get a link and an unlink, which refuse
    // a taken name as well.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(s.constData(), d.constData()) != 0)
        return false;
    return ::unlink(s.constData()) == 0;
}

// Reads the whole address, within WholeReadLimit, and saves it atomically in the private temporary
// folder under the address's last name segment.
bool FetchToPrivateFile(const QString &address, QString &localFile, QString &errorText)
{
    localFile.clear();
    errorText.clear();
    TMyFile remote;
    QByteArray bytes;
    if (!remote.Open(address, MyFile::ModeRead) || !remote.ReadAll(bytes)) {
        errorText = remote.ErrorText();
        if (errorText.isEmpty())
            errorText = QLatin1String(kReadPrefix) + DisplayFileName(address);
        return false;
    }
    remote.Close();
    QString host, path, password, user;
    int port = 0; // only the path names the copy
    ParseFTPAddress(address, host, port, path, password, user);
    qsizetype cut = -1;
    for (QChar sep : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = qMax(cut, path.lastIndexOf(sep));
    QString name = path.mid(cut + 1);
    // The name only labels the copy: anything odd gets a plain one.
    const bool plain = !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && name.size() <= 200 &&
                       std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (!plain)
        name = QStringLiteral("Report.htm");
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty() || !SaveBytesAtomically(folder + name, bytes)) {
        errorText = Fmt(Msg(QStringLiteral("UnableToSave")), folder + name);
        return false;
    }
    localFile = folder + name;
    return true;
}

// Rewrite on an FTP address connects, and the first Write replaces the remote file. The TMyFile
// destructor closes the connection.
void UploadStream(const QString &address, const QByteArray &data)
{
    if (!IsFTPPath(address.trimmed()))
        throw FileError(std::string(kWritePrefix) + "not an \"ftp://\" address");
    TMyFile file;
    // Any failure is thrown as FileError, carrying the prefixed FTP error text.
    if (!file.Rewrite(address) || !file.Write(data))
        throw FileError(file.ErrorText().toStdString());
}
