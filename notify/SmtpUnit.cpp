/*
 * Sends notification e-mail over SMTP on worker threads. Each call makes one job: a snapshot of
 * the mail options, the subject and one body per recipient. At most MaxDialogues jobs run at once;
 * further jobs wait in a queue of at most MaxQueued, and anything beyond that is dropped and
 * logged. A finished thread posts back to the main thread, which deletes it, reports its error and
 * starts the next queued job. Each dialogue sends HELO or EHLO, an optional STARTTLS and AUTH
 * LOGIN, then one MAIL/RCPT/DATA transaction per recipient, and every wait is cut into slices that
 * check for shutdown.
 */
#include "SmtpUnit.h"
#include "DebugUnit.h"

#include "DNSUnit.h"
#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "IdleWait.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "ResolveUnit.h"
#include "SysUnit.h"
#include "TcpClient.h"
#include "DueQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLocale>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimeZone>
#include <arpa/inet.h>
#include <array>
#include <cstdlib>
#include <deque>
#include <set>

namespace {

// Accepted whatever command was sent: a server that answers a command with
// another of these codes is not worth a failed notification.
const char *const kAcceptedCodes[] = {"220", "354", "250", "251", "334", "235"};

// Waits are cut into slices so that shutdown can end a dialogue quickly.
constexpr int kSliceMs = 100;

// Copied into each job by MakeJob, so a change affects only jobs made after it.
TSmtpTimeouts g_timeouts;
QList<QSslCertificate> g_extraCa;
// Threads now running a dialogue. It is touched only on the main thread, and each thread is
// deleted either by its completion call or by Destroy.
std::set<QThread *> g_threads;
// Jobs waiting for a free thread, started first in, first out.
std::deque<TSmtpJob> g_queue;
std::atomic<bool> g_abort{false};
// Each thread gets a token from this source. Destroy requests a stop and then replaces the source,
// so sends made after it start unstopped.
std::stop_source g_stop;

// Characters 0x80..0xBF of the Cyrillic Windows page; 0 where it has none.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// KOI8-R keeps its letters in this order from 0xC0 on: lower case, then
// upper case. Hard sign (Ъ) so lands on 0xFF.
const char16_t kKoi8Letters[] = u"юабцдефгхийклмнопярстужвьызшэщчъЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";

// From a byte of the Windows page to KOI8: the page's own signs that KOI8
// lacks are replaced by near equivalents.
std::array<unsigned char, 256> makeKoi8Table()
{
    // Starts as the identity map, so ASCII and any byte not remapped below pass through unchanged.
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = static_cast<unsigned char>(i);
    // Each Windows-page letter gets the KOI8 byte at its position in kKoi8Letters. For example 'а'
    // is 0x0430, so i is 0x20 and the byte is 0xE0; 'а' sits at index 1, so 0xE0 maps to 0xC1.
    for (int i = 0; i < 64; ++i) {
        const char16_t cyr = char16_t(0x0410 + i); // А..я are 0xC0..0xFF in the Windows page
        for (int k = 0; k < 64; ++k) {
            if (kKoi8Letters[k] == cyr)
                t[size_t(0xC0 + i)] = static_cast<unsigned char>(0xC0 + k);
        }
    }
    // Applied last, so these pairs override the letter mapping above.
    const std::pair<int, int> others[] = {
        {0xA8, 0xB3}, {0xB8, 0xA3}, {0x8A, 0x3C}, {0x95, 0xA9}, {0x9B, 0x3E}, {0x9C, 0xB0}, {0x9E, 0xB7},
        {0xA1, 0xF6}, {0xA2, 0xF7}, {0xA3, 0x4A}, {0xA5, 0xE7}, {0xAA, 0xB4}, {0xAB, 0x3C}, {0xAF, 0xB7},
        {0xB0, 0x9C}, {0xB2, 0x49}, {0xB3, 0x69}, {0xB4, 0xC7}, {0xB7, 0x9E}, {0xB9, 0xBF}, {0xBA, 0xA4},
        {0xBB, 0x3E}, {0xBC, 0x6A}, {0xBF, 0xA7}};
    for (auto [from, to] : others)
        t[size_t(from)] = static_cast<unsigned char>(to);
    return t;
}

// The Windows-page byte of a character; 0 when it has none.
unsigned char toCp1251(char32_t c)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    // The basic Cyrillic block is contiguous in the Windows page: 0x0410 gives 0xC0 and 0x044F
    // gives 0xFF.
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    // The other characters are found by a linear search of the high half. Zero slots are skipped,
    // so no character matches an empty position.
    for (size_t i = 0; i < kCp1251High.size(); ++i) {
        if (kCp1251High[i] != 0 && kCp1251High[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

// Turns line breaks into spaces, so a header value stays on its one header line.
QString cleanLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Uses the C locale for English day and month names, then appends the UTC offset. For example, 330
// minutes gives "+0530" and -210 gives "-0330".
QString rfc2822Date(const QDateTime &moment)
{
    const int minutes = moment.offsetFromUtc() / 60;
    const int a = std::abs(minutes);
    return QLocale::c().toString(moment, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) +
           QString::asprintf("%c%02d%02d", minutes < 0 ? '-' : '+', a / 60, a % 60);
}

// One SMTP conversation over one socket.
class TDialogue {
public:
    // Holds the job by reference, so the job must outlive the dialogue. RunDialogue keeps the
    // dialogue on its own stack frame.
    TDialogue(const TSmtpJob &job, const std::atomic<bool> *abort, std::stop_token stop)
        : job_(job), abort_(abort), stop_(std::move(stop))
    {
    }

    // Returns an empty error on success and also when stopped. Checking for abort after the
    // initial sleep means a shutdown during that sleep sends nothing.
    TSmtpError Run()
    {
        QThread::msleep(ulong(RandomDelayMs()));
        if (aborted())
            return {};
        // The limit for the whole conversation; within() caps every later wait by it.
        dialogue_ = QDeadlineTimer(job_.Timeouts.DialogueMs);
        const TEMailCfg &cfg = job_.Cfg;
        sockaddr_in addr{};
        if (!MakeSockAddr(cfg.SMTPAddress, 25, addr, stop_, int(within(job_.Timeouts.ResolveMs).remainingTime())))
            return fail(QStringLiteral("IncorrectSMTPAddress"), {cfg.SMTPAddress});
        // Extends the default trust store with the job's extra CAs. The verify name is the
        // configured address without any ":port" part.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!job_.ExtraCaCertificates.isEmpty())
            ssl.addCaCertificates(job_.ExtraCaCertificates);
        socket_.setSslConfiguration(ssl);
        socket_.setPeerVerifyName(hostPart(cfg.SMTPAddress));
        // The socket is opened and connected outside Qt, so the connect can be cut short, and only
        // then handed to QSslSocket.
        const int fd = TcpClient::Open(AF_INET);
        if (fd < 0)
            return fail(QStringLiteral("TCPSocketError"));
        if (!connectTo(fd, addr))
            return fail(QStringLiteral("UnableToConnectToSMTP"), {cfg.SMTPAddress});
        QStringList reply;
        // The server's greeting must carry an accepted code before anything is sent.
        if (!read(reply))
            return error_;
        // EHLO is sent only when authorising, since only then is the reply's keyword list read.
        const QString helo = (cfg.Authorization ? QStringLiteral("EHLO ") : QStringLiteral("HELO ")) + job_.HeloName;
        if (!command(helo, reply))
            return error_;
        if (cfg.Authorization) {
            // STARTTLS is used only when the server offers it. After the handshake the greeting is
            // repeated, because SMTP discards what the server announced before encryption.
            if (offers(reply, QStringLiteral("STARTTLS"))) {
                if (!command(QStringLiteral("STARTTLS"), reply) || !startTls() || !command(helo, reply))
                    return error_;
            }
            if (!command(QStringLiteral("AUTH LOGIN"), reply) ||
                !command(QString::fromLatin1(cfg.UserName.toUtf8().toBase64()), reply) ||
                !command(cfg.Password, reply))
                return error_;
        }
        // The sender address and the date are worked out once and shared by every message of the
        // job.
        const QString from = SmtpUnit::CleanAddress(cfg.ReplyTo);
        const QString date = rfc2822Date(QDateTime::currentDateTime());
        // Each recipient gets its own transaction on the same connection. The first failure ends
        // the whole job, so later recipients receive nothing.
        for (const auto &[address, body] : job_.Recipients) {
            const QString to = SmtpUnit::CleanAddress(address);
            if (!command(QStringLiteral("MAIL From:<") + from + QLatin1Char('>'), reply) ||
                !command(QStringLiteral("RCPT To:<") + to + QLatin1Char('>'), reply) ||
                !command(QStringLiteral("DATA"), reply) ||
                !sendBytes(SmtpUnit::MessageBlock(from, to, job_.Subject, body, cfg.Encoding, date)) ||
                !read(reply))
                return error_;
        }
        // QUIT's reply is not awaited, since every message has already been accepted.
        sendBytes(QByteArrayLiteral("QUIT\r\n"));
        socket_.abort();
        return {};
    }

private:
    // Either the shared flag set by Destroy or this thread's stop token ends the dialogue.
    bool aborted() const { return (abort_ && abort_->load()) || stop_.stop_requested(); }

    // A wait of ms that also ends with the dialogue's own time.
    QDeadlineTimer within(int ms) const
    {
        // The earlier of the two deadlines. For example, a ReplyMs of 10000 with 3000 ms left in
        // the dialogue gives 3000.
        const QDeadlineTimer wait(ms);
        return wait.deadline() < dialogue_.deadline() ? wait : dialogue_;
    }

    // While aborting, the stored error is empty, so a shutdown is never reported as a mail
    // failure.
    TSmtpError fail(const QString &key, const QStringList &args = {}, const QString &detail = {})
    {
        socket_.abort();
        error_ = aborted() ? TSmtpError{} : TSmtpError{key, args, detail};
        return error_;
    }
    bool failed(const QString &key, const QString &detail = {})
    {
        fail(key, {}, detail);
        return false;
    }

    // Cuts at the last colon: "host:587" gives "host", and text with no colon is returned trimmed.
    static QString hostPart(const QString &address)
    {
        const QString text = address.trimmed();
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        return colon < 0 ? text : text.left(colon).trimmed();
    }

    // Waits in slices until the deadline; stops early on abort.
    template <class Wait>
    bool sliced(QDeadlineTimer deadline, Wait wait)
    {
        // Each slice lasts at most 100 ms; a 250 ms deadline waits 100, 100 and then 50. The loop
        // goes on after a slice's timeout error, but stops once the socket is closed for any other
        // reason.
        while (!aborted()) {
            const int left = int(deadline.remainingTime());
            if (wait(std::min(left, kSliceMs)))
                return true;
            if (deadline.hasExpired())
                return false;
            if (socket_.state() == QAbstractSocket::UnconnectedState && socket_.error() != QAbstractSocket::SocketTimeoutError)
                return false;
        }
        return false;
    }

    // Connects with a wait that a shutdown can cut short (Qt's own wait drops
    // the attempt when cut short), then hands the connected socket to Qt.
    bool connectTo(int fd, const sockaddr_in &addr)
    {
        // remainingTime is clamped so an expired deadline passes 0.
        const bool connected =
            ConnectWithTimeout(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr,
                               int(std::max<qint64>(0, within(job_.Timeouts.ConnectMs).remainingTime())),
                               [this] { return aborted(); });
        // The descriptor is closed here only when QSslSocket did not take it over.
        if (!connected || !socket_.setSocketDescriptor(fd)) {
            TcpClient::Close(fd);
            return false;
        }
        return true;
    }

    bool startTls()
    {
        socket_.startClientEncryption();
        // A timed-out wait leaves the handshake going, so it can be cut up.
        if (sliced(within(job_.Timeouts.ReplyMs), [this](int ms) { return socket_.waitForEncrypted(ms); }))
            return true;
        // The first handshake error, when there is one, says more than the socket's generic error
        // text.
        QString text = socket_.errorString();
        if (!socket_.sslHandshakeErrors().isEmpty())
            text = socket_.sslHandshakeErrors().first().errorString();
        return failed(QStringLiteral("SMTPServerErrorCode"), text);
    }

    bool sendBytes(const QByteArray &bytes)
    {
        // A short write, or nothing to send, fails at once. Otherwise the write buffer is drained
        // within one reply timeout.
        if (bytes.isEmpty() || socket_.write(bytes) != bytes.size())
            return failed(QStringLiteral("EmailTimeOut"));
        const QDeadlineTimer deadline = within(job_.Timeouts.ReplyMs);
        while (socket_.bytesToWrite() > 0) {
            if (!sliced(deadline, [this](int ms) { return socket_.waitForBytesWritten(ms); }))
                return failed(QStringLiteral("EmailTimeOut"));
        }
        return true;
    }

    bool command(const QString &text, QStringList &reply)
    {
        // Commands use the same encoding as the message body, with CRLF appended.
        return sendBytes(SmtpUnit::EncodeText(text + QStringLiteral("\r\n"), job_.Cfg.Encoding)) && read(reply);
    }

    // One whole reply, continuation lines included; true when its last line
    // carries an accepted code.
    bool read(QStringList &reply)
    {
        // pending_ is kept between reads, so bytes received after the end of one reply are parsed
        // as the next reply.
        reply.clear();
        SmtpUnit::TReplyReader reader;
        // The whole reply within the limit: a server that sends a byte now
        // and then does not keep the dialogue going.
        const QDeadlineTimer deadline = within(job_.Timeouts.ReplyMs);
        for (;;) {
            switch (reader.Take(pending_)) {
            case SmtpUnit::TReplyReader::Accepted:
                reply = reader.Lines;
                return true;
            case SmtpUnit::TReplyReader::Refused:
                reply = reader.Lines;
                return failed(QStringLiteral("SMTPServerErrorCode"), reply.last());
            case SmtpUnit::TReplyReader::TooLong:
                return failed(QStringLiteral("SMTPServerErrorCode"),
                              QStringLiteral("(a reply longer than %1 lines or %2 bytes)")
                                  .arg(SmtpUnit::TReplyReader::MaxLines)
                                  .arg(SmtpUnit::TReplyReader::MaxBytes));
            case SmtpUnit::TReplyReader::Incomplete:
                break;
            }
            // The socket is read only when the parser needs more, taking up to 1025 bytes per
            // pass.
            if (socket_.bytesAvailable() == 0 &&
                !sliced(deadline, [this](int ms) { return socket_.waitForReadyRead(ms); }))
                return failed(QStringLiteral("EmailTimeOut"));
            pending_ += socket_.read(1025);
        }
    }

    // Skips the four-character code prefix and compares the rest as a whole. "250-STARTTLS"
    // matches "STARTTLS", but "250-AUTH LOGIN" would not match "AUTH".
    static bool offers(const QStringList &reply, const QString &keyword)
    {
        for (const QString &line : reply) {
            if (line.size() > 4 && line.mid(4).trimmed().compare(keyword, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    const TSmtpJob &job_;
    const std::atomic<bool> *abort_;
    std::stop_token stop_;
    QDeadlineTimer dialogue_;
    QSslSocket socket_;
    // Bytes received but not yet consumed by a reply reader.
    QByteArray pending_;
    TSmtpError error_;
};

} // namespace

// Returns the thread only when the job starts now. It returns nullptr when the job is queued, and
// also when it is dropped because both the running set and the queue are full.
TSendMainThread *TSendMainThread::Create(const QString &subject, const std::vector<TRecipient> &recipients)
{
    AssertMainThread();
    if (int(g_threads.size()) >= SmtpUnit::MaxDialogues && int(g_queue.size()) >= SmtpUnit::MaxQueued) {
        QStringList to;
        for (const TRecipient &r : recipients)
            to << r.first;
        AddError(Fmt(Msg(QStringLiteral("MailDropped")), subject, to.join(QStringLiteral(", ")), g_queue.size()));
        return nullptr;
    }
    TSmtpJob job = SmtpUnit::MakeJob(subject, recipients);
    if (int(g_threads.size()) >= SmtpUnit::MaxDialogues) {
        g_queue.push_back(std::move(job));
        return nullptr;
    }
    return Start(std::move(job));
}

// The thread is registered before it starts, so its completion call always finds it in the set.
TSendMainThread *TSendMainThread::Start(TSmtpJob job)
{
    AssertMainThread();
    g_abort = false;
    auto *thread = new TSendMainThread(std::move(job), g_stop.get_token());
    g_threads.insert(thread);
    thread->start();
    return thread;
}

void TSendMainThread::run()
{
    // Runs on the worker thread. The outcome is posted to the application's thread, because the
    // shared set and queue belong to the main thread.
    const TSmtpError error = SmtpUnit::RunDialogue(job_, &g_abort, stop_);
    QMetaObject::invokeMethod(
        qApp,
        [error, self = static_cast<QThread *>(this)] {
            // When Destroy has already waited for and deleted this thread, the set no longer holds
            // it, so it is not deleted twice.
            if (g_threads.erase(self)) {
                self->wait();
                delete self;
            }
            if (error.IsError() && !IsClosing())
                AddError(error.Text());
            // One queued job starts per finished thread, which keeps the running count within
            // MaxDialogues.
            if (!IsClosing() && !g_queue.empty() && int(g_threads.size()) < SmtpUnit::MaxDialogues) {
                TSmtpJob next = std::move(g_queue.front());
                g_queue.pop_front();
                TSendMainThread::Start(std::move(next));
            }
        },
        Qt::QueuedConnection);
}

QString TSmtpError::Text() const
{
    // The message looked up by Key, filled in with Args; the detail is appended after a space.
    QString text = FmtList(Msg(Key), Args);
    if (!Detail.isEmpty())
        text += QLatin1Char(' ') + Detail;
    return text;
}

namespace SmtpUnit {

// Consumes whole lines from pending, counting each line's bytes including its newline. "250-SIZE"
// continues a reply, and a following "250 OK" ends it as Accepted, while "550 no" ends it as
// Refused. A line of three characters or fewer that is not exactly three digits counts as a
// continuation.
TReplyReader::TStatus TReplyReader::Take(QByteArray &pending)
{
    qsizetype lf;
    while ((lf = pending.indexOf('\n')) >= 0) {
        Bytes += lf + 1;
        if (Lines.size() >= MaxLines || Bytes > MaxBytes)
            return TooLong;
        QString line = QString::fromUtf8(pending.left(lf));
        pending.remove(0, lf + 1);
        while (!line.isEmpty() && line.back().unicode() <= ' ')
            line.chop(1);
        Lines << line;
        const bool threeDigits = line.size() == 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit();
        if (line.size() <= 3 && !threeDigits)
            continue;
        if (line.size() > 3 && line[3] == QLatin1Char('-'))
            continue;
        for (const char *code : kAcceptedCodes) {
            if (line.startsWith(QLatin1String(code)))
                return Accepted;
        }
        return Refused;
    }
    // A partial line that already exceeds MaxBytes is refused without waiting for the rest of it.
    return Bytes + pending.size() > MaxBytes ? TooLong : Incomplete;
}

QByteArray EncodeText(const QString &text, int encoding)
{
    // Every encoding other than 1 is sent as UTF-8.
    if (encoding != 1)
        return text.toUtf8();
    // Built once, on first use, by any thread; C++ makes this static initialisation thread-safe.
    static const std::array<unsigned char, 256> koi8 = makeKoi8Table();
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        const unsigned char b = toCp1251(c);
        // A character with no Windows-page byte becomes '?'. A NUL character passes as byte 0.
        out += b == 0 && c != 0 ? '?' : char(koi8[b]);
    }
    return out;
}

// Removes line breaks and angle brackets so the address can be placed inside the <> of MAIL and
// RCPT. For example, " <name> " gives "name".
QString CleanAddress(const QString &address)
{
    QString text = address;
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    return text.trimmed();
}

QByteArray MessageBlock(const QString &from, const QString &to, const QString &subject, const QString &body,
                        int encoding, const QString &dateText)
{
    QString text = QStringLiteral("From: ") + cleanLine(from) + QStringLiteral("\r\nTo: ") + cleanLine(to) +
                   QStringLiteral("\r\nSubject: ") + cleanLine(subject) + QStringLiteral("\r\nDate: ") + dateText +
                   QStringLiteral("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=") +
                   (encoding == 1 ? QStringLiteral("koi8-r") : QStringLiteral("utf-8")) +
                   QStringLiteral("\r\nContent-Transfer-Encoding: 8bit\r\n\r\n");
    // Any line break in the body ends a line; a leading dot is doubled so
    // that no body line can end the message early.
    QString normalised = body;
    // CRLF and lone CR both become LF before the body is split, so every break goes out as CRLF.
    // For example, "a\r\n.b" is sent as "a\r\n..b\r\n".
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : normalised.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        text += line + QStringLiteral("\r\n");
    }
    text += QStringLiteral("\r\n.\r\n");
    return EncodeText(text, encoding);
}

TSmtpError RunDialogue(const TSmtpJob &job, const std::atomic<bool> *abort, std::stop_token stop)
{
    TDialogue dialogue(job, abort, std::move(stop));
    return dialogue.Run();
}

// Takes a snapshot of the current options, so later changes do not reach a queued job. The HELO
// name falls back from the local IP to the host name to "localhost".
TSmtpJob MakeJob(const QString &subject, const std::vector<TRecipient> &recipients)
{
    TSmtpJob job;
    job.Cfg = NotificationUnit::EMailCfg();
    job.Subject = subject;
    job.Recipients = recipients;
    job.HeloName = DNSUnit::LocalIP();
    if (job.HeloName.isEmpty())
        job.HeloName = DNSUnit::LocalHostName();
    if (job.HeloName.isEmpty())
        job.HeloName = QStringLiteral("localhost");
    job.Timeouts = g_timeouts;
    job.ExtraCaCertificates = g_extraCa;
    return job;
}

void SendMail(const QString &subject, const std::vector<TRecipient> &recipients)
{
    Trace("SU.SMSendMail");
    AssertMainThread();
    // An empty recipient list sends nothing. Whether the job started, was queued or was dropped is
    // not reported to the caller.
    if (!recipients.empty())
        TSendMainThread::Create(subject, recipients);
}

int Running() { return int(g_threads.size()); }

int Queued() { return int(g_queue.size()); }

bool WaitIdle(int timeoutMs)
{
    // Event processing is needed, since the completion calls that empty the set are queued to this
    // thread.
    return IdleWait::RunEventsUntil([] { return g_threads.empty() && g_queue.empty(); }, timeoutMs);
}

void Destroy()
{
    Trace("SU.DDestroy");
    AssertMainThread();
    // The queue is cleared first, so completion calls still pending start no further job.
    g_queue.clear();
    g_abort = true;
    g_stop.request_stop();
    for (QThread *t : g_threads) {
        t->wait();
        delete t;
    }
    g_threads.clear();
    // A fresh source lets mail sent after Destroy run without being stopped.
    g_stop = std::stop_source();
}

void SetTimeouts(const TSmtpTimeouts &timeouts) { g_timeouts = timeouts; }
void SetExtraCaCertificates(const QList<QSslCertificate> &certificates) { g_extraCa = certificates; }

} // namespace SmtpUnit
