#pragma once
// The mail client of the notifications and of every other unit that sends
// mail: one SMTP dialogue per send, one message per recipient in it, run on
// a thread of its own. Failures end the dialogue and go to the error list.
#include "NotificationUnit.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <stop_token>
#include <vector>

// Limits of one dialogue; tests shorten them. ReplyMs bounds a whole reply,
// however slowly its bytes come; DialogueMs bounds everything from the
// lookup to the last reply, so that no server holds a send for longer.
struct TSmtpTimeouts {
    int ResolveMs = 30000;
    int ConnectMs = 30000;
    int ReplyMs = 120000;
    int DialogueMs = 300000;
};

// A failure as a message key, its arguments and a text that follows the
// translated message; translated on the main thread.
struct TSmtpError {
    QString Key;
    QStringList Args;
    QString Detail;
    bool IsError() const { return !Key.isEmpty(); }
    QString Text() const;
};

// Everything a dialogue needs, copied before the thread starts: later
// changes to the settings apply to the next send.
struct TSmtpJob {
    TEMailCfg Cfg;
    QString Subject;
    std::vector<TRecipient> Recipients;
    QString HeloName;
    TSmtpTimeouts Timeouts;
    QList<QSslCertificate> ExtraCaCertificates;
};

// One send: a thread that runs one dialogue, reports a failure to the error
// list from the main thread and is freed there.
class TSendMainThread : public QThread {
public:
    // Copies the settings and takes the recipients; starts at once, or,
    // while SmtpUnit::MaxDialogues run, queues the send (drops it when
    // SmtpUnit::MaxQueued wait already) and returns null.
    static TSendMainThread *Create(const QString &subject, const std::vector<TRecipient> &recipients);
    // Starts a thread for a job made earlier.
    static TSendMainThread *Start(TSmtpJob job);

protected:
    void run() override;

private:
    TSendMainThread(TSmtpJob job, std::stop_token stop) : job_(std::move(job)), stop_(std::move(stop)) {}
    TSmtpJob job_;
    std::stop_token stop_;
};

namespace SmtpUnit {

// Runs a whole dialogue on the calling thread. abort, when given, ends any
// wait early (shutdown) and then no error is reported; stop does the same
// for the name lookup.
TSmtpError RunDialogue(const TSmtpJob &job, const std::atomic<bool> *abort = nullptr, std::stop_token stop = {});

// The job for a send with the current e-mail settings and limits.
TSmtpJob MakeJob(const QString &subject, const std::vector<TRecipient> &recipients);

// At most this many dialogues run at once; further sends wait their turn
// in order, each with the settings of the moment it was asked for.
constexpr int MaxDialogues = 4;
// At most this many sends wait: a server that holds every dialogue to its
// deadline would otherwise let them pile up for as long as events come. A
// send beyond them is dropped and named in the error list.
constexpr int MaxQueued = 100;

// Starts a TSendMainThread, or queues the send while MaxDialogues run; a
// failure lands on the error list. Main thread only.
void SendMail(const QString &subject, const std::vector<TRecipient> &recipients);
// Dialogues running, and sends waiting for one to end.
int Running();
int Queued();
// Processes events until no dialogue runs or waits; false after the time-out.
bool WaitIdle(int timeoutMs);
// Drops the waiting sends, ends the running dialogues without reports and
// waits for their threads, which give up within a fraction of a second.
void Destroy();

// Limits and extra trusted certificates of the dialogues started from now on.
void SetTimeouts(const TSmtpTimeouts &timeouts);
void SetExtraCaCertificates(const QList<QSslCertificate> &certificates);

// ---- Pieces of the dialogue ----

// The bytes of a text as sent: UTF-8, or with encoding 1 KOI8-R, where a
// character that has no KOI8 code becomes "?".
QByteArray EncodeText(const QString &text, int encoding);
// The message as sent after DATA, up to and including the final ".".
QByteArray MessageBlock(const QString &from, const QString &to, const QString &subject, const QString &body,
                        int encoding, const QString &dateText);
// An address made safe for a command or a header line.
QString CleanAddress(const QString &address);

// Cuts one reply, continuation lines included, from the bytes received so
// far. The largest reply taken is bounded: real servers send a few dozen
// lines of a few hundred bytes at most (the EHLO list); a server that goes
// on is hostile or broken and would otherwise be read into memory without
// end.
struct TReplyReader {
    static constexpr int MaxLines = 500;
    static constexpr qsizetype MaxBytes = 64 * 1024;
    enum TStatus { Incomplete, Accepted, Refused, TooLong };
    // The reply's lines so far, trailing blanks and CR dropped.
    QStringList Lines;
    // Bytes of the reply taken so far.
    qsizetype Bytes = 0;
    // Takes whole lines from the front of pending: Accepted or Refused (by
    // the code of its last line) once the reply is whole, TooLong past the
    // caps, else Incomplete until more bytes come.
    TStatus Take(QByteArray &pending);
};

} // namespace SmtpUnit
