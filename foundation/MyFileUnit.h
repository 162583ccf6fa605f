#pragma once
// The one file object through which settings, maps and exports are read and
// written. The same calls work on a local file and on an "ftp://" address,
// so callers never branch on the kind of name. Every operation reports
// success as a bool; FTP failures also leave a readable ErrorText (with any
// password masked). Nothing throws except UploadStream.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <stdexcept>

class QSaveFile;

namespace MyFile {

// Mode bits of TMyFile::Open for a local file.
enum : int {
    ModeRead = 1,
    ModeWrite = 2,
    ModeOpenAlways = 4,   // create when missing
    ModeCreateAlways = 8, // replace: written aside, put in place at Close
    ModeUnbuffered = 16,  // accepted, no effect here
    ModeOwnerOnly = 32,   // with ModeCreateAlways: the file put in place is
                          // readable and writable by its owner only
    ModeCreateNew = 64,   // with ModeCreateAlways: only under a name nothing
                          // stands under, not even a link or a pipe, and
                          // never over what took the name before Close
};

enum class Origin { Start, Current, End };

// Limits on every FTP wait. The connect limit also covers the greeting and
// the log-in; transfers slower than 1 byte/s for lowSpeedSeconds are aborted,
// and no exchange with the server (log-in, download, upload) lasts longer
// than transferSeconds in all: a server that trickles just above the low
// speed would otherwise hold the caller for as long as it likes.
struct TFTPTimeouts {
    int connectMs = 30000;
    int responseSeconds = 60;
    int lowSpeedSeconds = 60;
    int transferSeconds = 300;
};
TFTPTimeouts FTPTimeouts();
// For tests, which need short limits against a silent server.
void SetFTPTimeouts(const TFTPTimeouts &timeouts);

// Asked by every FTP exchange about once a second, on the thread that runs
// it: once it answers true the exchange ends as failed ("the program is
// stopping"). For a wait that nothing else can cut short, such as the
// start-up map read on the main thread; null asks nothing.
void SetCancelCheck(bool (*check)());

// The most ReadAll takes into memory. Everything read whole (maps, settings,
// templates, master copies) is far smaller; a larger file, local or remote,
// is refused rather than read, so that a hostile or broken server or share
// cannot fill the memory.
constexpr qint64 DefaultWholeReadLimit = 64 * 1024 * 1024;
qint64 WholeReadLimit();
// For tests, which show the refusal without moving that much data.
void SetWholeReadLimit(qint64 bytes);

} // namespace MyFile

// Thrown by UploadStream; the message is the file object's ErrorText.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The FTP control port of an address that names none.
constexpr int kDefaultFTPPort = 21;

// Splits "ftp://user:password@host:port/path". True when text begins with
// "ftp://" (any letter case); otherwise path := text. Port defaults to 21
// (also when it is not a number in 0..65535), an empty user to "anonymous".
// The path comes without its leading "/".
bool ParseFTPAddress(const QString &text, QString &host, int &port, QString &path, QString &password,
                     QString &user);
// The inverse: credentials only when the user is not empty or "anonymous" or
// a password is given (an anonymous user with a password is written ":pw@");
// ":port" only when not 21; "/path" only when the path is not empty.
void BuildFTPAddress(const QString &host, int port, const QString &user, QString &address, const QString &path,
                     const QString &password);

// A file name as the settings keep it: the password of an "ftp://" name
// becomes "{enc}" and its enciphered hex form (see EncryptPassword); any
// other name, and one without a password, is given back as it is.
QString EncipherFTPPassword(const QString &fileName);
// The inverse: an "{enc}" password is deciphered, and is empty when it does
// not decipher on this installation; a password in the clear, as older
// files hold it, is kept.
QString DecipherFTPPassword(const QString &stored);

class TMyFile {
public:
    TMyFile();
    ~TMyFile();
    TMyFile(const TMyFile &) = delete;
    TMyFile &operator=(const TMyFile &) = delete;

    // Closes what is open, then opens name (relative names go under the
    // program folder). Local: mode bits as MyFile::Mode*; any write access
    // takes a lock that refuses a second writer, in this process or another,
    // while readers still open. A replaced file that does not exist yet is
    // written under a fixed hidden name beside it (".name.new"), which holds
    // the lock, and is renamed into place at Close: no file stands under the
    // name before its whole content does. Only a regular file is opened: a
    // pipe or a device is refused at once, never waited on. FTP: logs in and
    // changes to the directory of the address; the mode is not used.
    bool Open(const QString &name, int mode);
    // Open for read, write and replace.
    bool Rewrite(const QString &name);
    // Closes; a replaced local file is put in place now. False when that, or
    // an earlier write, failed: the old file is then left as it was.
    bool Close();

    bool IsOpen() const;
    bool IsFTP() const;

    // The whole file (FTP: downloaded). False with an empty text on failure,
    // also when the file is larger than MyFile::WholeReadLimit() (then
    // LastErrorWasTooLarge, and ErrorText says so, for a local file too).
    bool ReadAll(QByteArray &text);
    // Local: writes at the position (an empty text writes nothing). FTP: the
    // first write after Open or SeekToStart replaces the remote file, later
    // ones append.
    bool Write(const QByteArray &text);
    bool WriteLn(const QByteArray &text);

    // The rest have no meaning on FTP and return False there, except
    // SeekToStart/SeekToEnd, which choose between replacing and appending.
    bool Seek(qint64 offset, MyFile::Origin origin);
    bool SeekToStart();
    bool SeekToEnd();
    bool GetSize(qint64 &size);
    // Up to count bytes; True when no error occurred (read may be short).
    bool Read(char *buffer, qint64 count, qint64 &read);
    // Little-endian; True only when all bytes were read.
    bool ReadInt32(qint32 &value);
    bool ReadInt16(qint16 &value);
    // Last-write time of the open file.
    bool GetTime(QDateTime &time);
    bool SetTime(const QDateTime &time);
    // Ends the file at the current position.
    bool Truncate();

    // FTP only: the modification time the server reports for the file (UTC),
    // invalid when it reports none. False when the file could not be asked
    // about; LastErrorWasMissing then tells a missing file.
    bool GetRemoteTime(QDateTime &time);
    // FTP only: a NOOP on the held log-in, waiting at most timeoutSeconds.
    // False when the connection is gone or the server did not answer.
    bool Noop(int timeoutSeconds);
    // FTP only: the log-in's control connection is still open.
    bool IsConnected() const;

    // Text of the last FTP failure, password masked; empty after Close.
    QString ErrorText() const;
    // True when the last failed Open or ReadAll found no such file.
    bool LastErrorWasMissing() const;
    // True when the last ReadAll refused a file above the limit.
    bool LastErrorWasTooLarge() const;
    // True when the last Open or Close with ModeCreateNew found something
    // under the name.
    bool LastErrorWasTaken() const;
    // The expanded name given to Open. An "ftp://" name holds its password:
    // show it only through DisplayFileName.
    QString FileName() const;

private:
    struct TFTP;
    bool OpenLocal(int mode);
    bool OpenNewLocal(const QByteArray &path, bool ownerOnly, bool noReplace);
    bool OpenFTP();
    void SetFTPError(const char *prefix, int code);

    int handle_ = -1;      // the local file, or the locked file being replaced
    std::unique_ptr<QSaveFile> save_; // pending replacement of an existing file
    QByteArray newPath_;              // pending new file: handle_ writes it here
    bool noReplace_ = false;          // the new file goes in place only under a free name
    bool writeFailed_ = false;
    std::unique_ptr<TFTP> ftp_;
    bool appendMode_ = false;
    bool missing_ = false;
    bool tooLarge_ = false;
    bool taken_ = false;
    QString errorText_;
    QString fileName_;
};

// Gives src the name dst unless something stands under dst (a file, a
// link, anything). False when dst was taken or the move failed.
bool MoveFileNoReplace(const QString &src, const QString &dst);

// Downloads an "ftp://" file into the program's private temporary folder,
// under the address's own file name, so that another program can open it:
// the address, and the password it holds, never leave this process. False
// with a text that masks the password.
bool FetchToPrivateFile(const QString &address, QString &localFile, QString &errorText);

// Uploads data to an "ftp://" address, replacing the file there. Throws
// FileError with the masked error text on any failure, and for a local name.
void UploadStream(const QString &address, const QByteArray &data);
