/*
 * Keeps two kinds of secret as hex text. Stored passwords are sealed with AES-256-SIV under a
 * 64-byte key that is read from a file in the program folder, or created there on first
 * encryption. readKey accepts that file only after checking its type, owner, size and mode, and
 * createKey publishes a new key with link() so that copies racing to create it agree on one. The
 * lock password becomes a verifier holding a version byte, the PBKDF2 iteration count, a random
 * salt and the hash, and checking recomputes the hash with the stored count and salt.
 */
#include "PasswordUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

#include "ErrorsUnit.h"
#include "ProductUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QFileInfo>
#include <QtDebug>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int KeySize = 64;          // AES-256-SIV takes two 256-bit keys
constexpr int TagSize = 16;
// First byte of every sealed value; unseal refuses any other, so a value in another format
// deciphers to "".
constexpr unsigned char StoredVersion = 0x01;
// Fed to SIV as associated data. It is not stored, but it must match when unsealing, so a value
// sealed under another label fails even with the same key.
constexpr char AssociatedData[] = "Quorvel stored password v1";

constexpr unsigned char VerifierVersion = 0x01;
// Used only for new verifiers. The count is written into each verifier, so changing it leaves
// existing verifiers checkable.
constexpr quint32 VerifierIterations = 600000;
// A verifier read from a file may carry any count; one far beyond ours would
// hang the unlock window, so it is treated as foreign.
constexpr quint32 MaxVerifierIterations = 10000000;
constexpr int SaltSize = 16;
constexpr int HashSize = 32;

// Closes the descriptor on every return path of readKey; a negative fd is left alone.
struct FdCloser {
    int fd;
    ~FdCloser() { if (fd >= 0) ::close(fd); }
};

enum class KeyState { Ok, Missing, Refused };

// Atomic, so the report is made once per run even when several threads read the key.
std::atomic<bool> g_openKeyReported{false};

// Making the key private again cannot undo a copy taken while it was open,
// so the user hears of it; once a run is enough, also where the folder's
// file system keeps no modes and the key looks open on every read.
void reportOpenKey(const QByteArray &path)
{
    // exchange returns the previous value: false on the first call, which reports, and true on
    // every later call.
    if (g_openKeyReported.exchange(true))
        return;
    AddError(Fmt(Msg(QStringLiteral("KeyFileWasOpen")), QFile::decodeName(path)));
}

// Reads the key; refuses anything that is not a plain 64-byte file of ours,
// since a key planted by someone else would let them read every password.
KeyState readKey(const QByteArray &path, QByteArray &key)
{
    // O_NOFOLLOW makes open fail when the final name is a symbolic link. That failure, like any
    // other except ENOENT, counts as Refused rather than Missing, so no key is created over it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyState::Missing : KeyState::Refused;
    FdCloser closer{fd};
    struct stat st {};
    // Checked on the open descriptor rather than the path, so the file tested is the file read.
    // Example: a 63-byte file, a directory or a file of another user is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || st.st_size != KeySize)
        return KeyState::Refused;
    // Any group or other permission bit: the key is made owner-only and the user is told, but the
    // key is still used.
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(fd, 0600) != 0)
            return KeyState::Refused;
        reportOpenKey(path);
    }
    QByteArray buf(KeySize, '\0');
    ssize_t got = 0;
    // read may return fewer bytes than asked, so this loops until 64 bytes are in. EINTR retries;
    // an early end of file (0) or an error refuses the key.
    while (got < KeySize) {
        const ssize_t n = ::read(fd, buf.data() + got, KeySize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return KeyState::Refused;
        got += n;
    }
    // key is written only on success, so a refused key leaves the caller's buffer as it was.
    key = buf;
    return KeyState::Ok;
}

// Writes a fresh key beside the final name and links it into place: link()
// never replaces an existing file, so copies racing here all end up with the
// one key that won.
bool createKey(const QByteArray &path)
{
    // The temporary name sits in the key's own folder, so link() stays within one file system.
    QByteArray tmpl = QFileInfo(QString::fromLocal8Bit(path)).absolutePath().toLocal8Bit()
                      + "/.Quorvel.key.XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC); // created 0600
    if (fd < 0)
        return false;
    unsigned char key[KeySize];
    bool ok = RAND_bytes(key, KeySize) == 1;
    // The key is written in one call and flushed before it gets its final name.
    ok = ok && ::write(fd, key, KeySize) == KeySize && ::fsync(fd) == 0;
    // The stack copy is wiped whether or not the write worked.
    OPENSSL_cleanse(key, KeySize);
    ok = (::close(fd) == 0) && ok;
    // EEXIST means another copy linked its key first. That counts as success, and the caller then
    // reads the winner's key.
    if (ok && ::link(tmpl.constData(), path.constData()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(tmpl.constData());
    return ok;
}

bool installationKey(bool create, QByteArray &key)
{
    const QByteArray path = QFile::encodeName(PasswordKeyFileName());
    KeyState st = readKey(path, key);
    if (st == KeyState::Missing && create) {
        if (!createKey(path)) {
            qWarning("quorvel: cannot create the password key file %s: %s", path.constData(),
                     std::strerror(errno));
            return false;
        }
        // Read back rather than trusting the bytes just written: after a lost link race the file
        // holds the other copy's key, and the same checks apply.
        st = readKey(path, key);
    }
    if (st == KeyState::Refused)
        qWarning("quorvel: the password key file %s is refused (not a private 64-byte file of this user)",
                 path.constData());
    // Missing without create, such as decrypting before any password was stored, returns false
    // without a warning.
    return st == KeyState::Ok;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using Cipher = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;

// A null result, when the cipher cannot be fetched, makes seal and unseal fail.
Cipher sivCipher() { return Cipher(EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr), &EVP_CIPHER_free); }

const unsigned char *uc(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
unsigned char *uc(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

// Layout is the version byte, the 16-byte tag, then the body, which is as long as the plain text.
// Example: an 8-byte password gives 1 + 16 + 8 = 25 bytes, 50 hex digits.
bool seal(const QByteArray &key, const QByteArray &plain, QByteArray &out)
{
    Cipher cipher = sivCipher();
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher || !ctx || EVP_EncryptInit_ex2(ctx.get(), cipher.get(), uc(key), nullptr, nullptr) != 1)
        return false;
    int len = 0;
    // A null output buffer makes this call feed associated data, which must come before the text.
    if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(AssociatedData),
                          int(sizeof AssociatedData - 1)) != 1)
        return false;
    QByteArray body(plain.size(), '\0');
    if (EVP_EncryptUpdate(ctx.get(), uc(body), &len, uc(plain), int(plain.size())) != 1)
        return false;
    int fin = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), uc(body) + len, &fin) != 1)
        return false;
    QByteArray tag(TagSize, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, TagSize, tag.data()) != 1)
        return false;
    out = QByteArray(1, char(StoredVersion)) + tag + body;
    return true;
}

// Reverses seal. plain is assigned only after every step succeeded, so any failure (wrong key,
// altered tag or body, other version) leaves it untouched.
bool unseal(const QByteArray &key, const QByteArray &sealed, QByteArray &plain)
{
    // The shortest acceptable value is the version byte and the tag with an empty body.
    if (sealed.size() < 1 + TagSize || uchar(sealed[0]) != StoredVersion)
        return false;
    QByteArray tag = sealed.mid(1, TagSize);
    const QByteArray body = sealed.mid(1 + TagSize);
    Cipher cipher = sivCipher();
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher || !ctx || EVP_DecryptInit_ex2(ctx.get(), cipher.get(), uc(key), nullptr, nullptr) != 1)
        return false;
    // The expected tag is set before any data is processed.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, TagSize, tag.data()) != 1)
        return false;
    int len = 0;
    if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(AssociatedData),
                          int(sizeof AssociatedData - 1)) != 1)
        return false;
    QByteArray out(body.size(), '\0');
    if (EVP_DecryptUpdate(ctx.get(), uc(out), &len, uc(body), int(body.size())) != 1)
        return false;
    int fin = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), uc(out) + len, &fin) != 1)
        return false;
    plain = out;
    return true;
}

// The password is hashed as UTF-8. Returns an empty array when derivation fails, and callers treat
// that as failure.
QByteArray pbkdf2(const QString &password, const QByteArray &salt, quint32 iterations)
{
    const QByteArray pw = password.toUtf8();
    QByteArray hash(HashSize, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), uc(salt), int(salt.size()), int(iterations),
                          EVP_sha256(), HashSize, uc(hash)) != 1)
        return {};
    return hash;
}

} // namespace

QString StrToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Every character is checked before conversion, so bytes change only for an all-hex text of even
// length. Example: "0g" returns false; "" returns true with empty bytes.
bool HexToStr(const QString &text, QByteArray &bytes)
{
    if (text.size() % 2 != 0)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    bytes = QByteArray::fromHex(text.toLatin1());
    return true;
}

QString PasswordKeyFileName()
{
    return ProgramFolder() + QStringLiteral("Quorvel.key");
}

QString EncryptPassword(const QString &password)
{
    if (password.isEmpty())
        return {};
    QByteArray key;
    // true: the first password stored creates the key.
    if (!installationKey(true, key))
        return {};
    QByteArray sealed;
    const bool ok = seal(key, password.toUtf8(), sealed);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    return ok ? StrToHex(sealed) : QString();
}

QString DecryptPassword(const QString &stored)
{
    QByteArray sealed;
    if (stored.isEmpty() || !HexToStr(stored, sealed))
        return {};
    QByteArray key;
    // false: decrypting never creates a key, since a new key could not open anything sealed under
    // an old one.
    if (!installationKey(false, key))
        return {};
    QByteArray plain;
    const bool ok = unseal(key, sealed, plain);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    return ok ? QString::fromUtf8(plain) : QString();
}

QString MakeLockVerifier(const QString &password)
{
    QByteArray salt(SaltSize, '\0');
    if (RAND_bytes(uc(salt), SaltSize) != 1)
        return {};
    const QByteArray hash = pbkdf2(password, salt, VerifierIterations);
    if (hash.isEmpty())
        return {};
    // Verifier layout is the version, the iteration count as four big-endian bytes, the salt and
    // the hash: 1 + 4 + 16 + 32 = 53 bytes, 106 hex digits. With 600000 iterations the count bytes
    // are 00 09 27 C0.
    QByteArray v(1, char(VerifierVersion));
    for (int shift = 24; shift >= 0; shift -= 8)
        v += char((VerifierIterations >> shift) & 0xFF);
    return StrToHex(v + salt + hash);
}

bool VerifyLockPassword(const QString &password, const QString &verifier)
{
    QByteArray v;
    if (!HexToStr(verifier, v) || v.size() != 1 + 4 + SaltSize + HashSize || uchar(v[0]) != VerifierVersion)
        return false;
    quint32 iterations = 0;
    // Rebuilds the count from the four bytes, highest first, mirroring MakeLockVerifier.
    for (int i = 1; i <= 4; ++i)
        iterations = (iterations << 8) | uchar(v[i]);
    // Zero and counts above the limit are refused before any hashing.
    if (iterations == 0 || iterations > MaxVerifierIterations)
        return false;
    const QByteArray salt = v.mid(5, SaltSize);
    const QByteArray expected = v.mid(5 + SaltSize);
    // Hashes with the verifier's own salt and count, not the current constants.
    const QByteArray hash = pbkdf2(password, salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return hash.size() == HashSize && CRYPTO_memcmp(hash.constData(), expected.constData(), HashSize) == 0;
}

QString UnlockCaption() { return QStringLiteral("Unlock"); }
QString UnlockPrompt() { return QStringLiteral("You must enter password to unlock ") + Product::ShortName; }

bool AskPassword(const QString &verifier)
{
    return UiHost().AskLockPassword(verifier);
}
