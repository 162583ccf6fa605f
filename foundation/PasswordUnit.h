#pragma once
// Protection of the secrets kept in the program's text files.
//
// Stored passwords (device log-ins, the mail and maps-server passwords) must
// be read back, so they are enciphered with AES-256-SIV under a random key
// that belongs to this installation: "Quorvel.key" in the program folder,
// readable by its owner only. SIV needs no nonce, so the same password always
// gives the same text and saved maps do not change on every save.
//
// The lock password only has to be compared, so it is kept as a salted
// PBKDF2-SHA256 verifier.
//
// Everything is stored as hex text.
#include <QByteArray>
#include <QString>

// Each byte as two upper-case hex digits.
QString StrToHex(const QByteArray &bytes);
// True with the bytes when the text has an even length and holds only hex
// digits (either case); otherwise False and the bytes untouched.
bool HexToStr(const QString &text, QByteArray &bytes);

// "" gives "". Creates the installation key on first use; when the key cannot
// be made or read the result is "" (with a warning).
QString EncryptPassword(const QString &password);
// "" for "", and for anything that does not decipher under this
// installation's key (bad hex, tampered text, another key, no key, a value
// from an older version). Never throws.
QString DecryptPassword(const QString &stored);

// Full path of the installation key file.
QString PasswordKeyFileName();

QString MakeLockVerifier(const QString &password);
// False for a wrong password and for a verifier that is not ours.
bool VerifyLockPassword(const QString &password, const QString &verifier);

// The caption and prompt of the unlock question.
QString UnlockCaption();
QString UnlockPrompt();
// Asks for the lock password through IUiHost (the unlock window on the
// desktop); True only when the answer matches the verifier.
bool AskPassword(const QString &verifier);
