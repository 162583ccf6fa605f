#pragma once
// Named shared-memory blocks between programs of the same user ("QuorvelFileName",
// "QuorvelAPI_<n>", "Lumchat::GetInfoByAddress"). A block is a POSIX shared
// memory object named "/quorvel.<uid>.<block name>", mode 0600. The program
// that asks creates the block and removes it when done; the one that answers
// opens the existing block, checks owner and size first, and reads and writes
// it by offset, so a peer that shrinks the object cannot crash it.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class SharedBlock
{
public:
    static constexpr qint64 kMaxSize = 1024 * 1024;

    enum class OpenResult {
        Ok,
        NotFound, // no block of that name
        Refused,  // not ours, not a plain object, or a size outside the limits
        Failed,   // bad name or system error
    };

    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock &) = delete;
    SharedBlock &operator=(const SharedBlock &) = delete;

    // The system name of a block of the current user; empty for a name that
    // is empty, holds "/" or a control character, or is too long.
    static QByteArray ObjectName(const QString &blockName);

    // Creates a new zero-filled block of 1..kMaxSize bytes. A block of the same
    // name left by someone else is given a second to vanish, then removed.
    bool create(const QString &blockName, qint64 size);
    // Opens an existing block whose size lies within minSize..maxSize.
    OpenResult open(const QString &blockName, qint64 minSize = 1, qint64 maxSize = kMaxSize);
    // Closes the handle and, when we created the block, removes its name.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    bool isCreator() const { return creator_; }
    qint64 size() const { return size_; }
    QString errorString() const { return error_; }

    // The whole block; empty on error.
    QByteArray read() const;
    // Writes bytes at an offset; false when they do not fit.
    bool write(qint64 offset, const QByteArray &bytes);

    // The text before the first NUL; nothing when the block holds no NUL.
    std::optional<QByteArray> readText() const;
    // Writes UTF-8 text plus NUL at offset 0, cut on a character boundary so
    // that at most maxBytes (and at most size()-1) bytes of text remain.
    bool writeText(const QByteArray &utf8, qint64 maxBytes = -1);

    // Longest prefix of at most maxBytes that does not split a UTF-8 character.
    static QByteArray CutUtf8(const QByteArray &utf8, qint64 maxBytes);

private:
    int fd_ = -1;
    qint64 size_ = 0;
    bool creator_ = false;
    QByteArray name_;
    QString error_;
};
