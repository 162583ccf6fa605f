// The mail client against a real SMTP server and against scripted peers.
#include "DNSUnit.h"
#include "ErrorsUnit.h"
#include "LanguageUnit.h"
#include "SmtpPeer.h"
#include "SmtpUnit.h"
#include "TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testutil::TScriptedSmtpPeer;
using testutil::TSmtpPeer;

// Starts the language and error units that error texts and the error list need. TearDown stops any
// send still running and resets the unit-wide timeouts and extra CA certificates that some tests
// change.
class SmtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageUnit::Init();
        ErrorsUnit::Init();
    }
    void TearDown() override
    {
        SmtpUnit::Destroy();
        SmtpUnit::SetTimeouts({});
        SmtpUnit::SetExtraCaCertificates({});
        ErrorsUnit::Destroy();
        LanguageUnit::Destroy();
    }

    // Builds one dialogue to the loopback peer with sender quorvel@test and a fixed HELO name;
    // connect and reply limits are 5 s, and DialogueMs is left as TSmtpJob sets it.
    static TSmtpJob job(int port, std::vector<TRecipient> recipients, bool auth = false)
    {
        TSmtpJob j;
        j.Cfg.SMTPAddress = QStringLiteral("127.0.0.1:%1").arg(port);
        j.Cfg.ReplyTo = QStringLiteral("quorvel@test");
        j.Cfg.Authorization = auth;
        j.Subject = QStringLiteral("Subj");
        j.Recipients = std::move(recipients);
        j.HeloName = QStringLiteral("192.0.2.7");
        j.Timeouts.ReplyMs = 5000;
        j.Timeouts.ConnectMs = 5000;
        return j;
    }

    // The peer reports JSON events, and only those whose event is "message" are mails it accepted.
    static std::vector<QJsonObject> messages(const std::vector<QJsonObject> &events)
    {
        std::vector<QJsonObject> out;
        for (const QJsonObject &e : events) {
            if (e.value(QStringLiteral("event")).toString() == QStringLiteral("message"))
                out.push_back(e);
        }
        return out;
    }
    // Counts the "auth" events; each comparison adds 0 or 1.
    static int authEvents(const std::vector<QJsonObject> &events)
    {
        int n = 0;
        for (const QJsonObject &e : events)
            n += e.value(QStringLiteral("event")).toString() == QStringLiteral("auth");
        return n;
    }
    // The peer reports the message data as hex text.
    static QByteArray data(const QJsonObject &message)
    {
        return QByteArray::fromHex(message.value(QStringLiteral("data")).toString().toLatin1());
    }
    // The message text after its header block.
    static QByteArray bodyOf(const QByteArray &message)
    {
        // Returns empty when the message has no blank line.
        const qsizetype at = message.indexOf("\r\n\r\n");
        return at < 0 ? QByteArray() : message.mid(at + 4);
    }
    // Text() is empty on success and holds the error text otherwise.
    static QString run(const TSmtpJob &j) { return SmtpUnit::RunDialogue(j).Text(); }
};

// Without log-in: one connection serves both recipients, each message with
// the sender, the header block and the body followed by one empty line.
TEST_F(SmtpTest, HeloPathSendsOneMessagePerRecipientOverOneConnection)
{
    TSmtpPeer peer;
    ASSERT_NE(peer.Port(), 0);
    const TSmtpJob j = job(peer.Port(), {{QStringLiteral("a@test"), QStringLiteral("line 1\r\nline 2")},
                                         {QStringLiteral("b@test"), QStringLiteral("other")}});
    EXPECT_EQ(run(j), QString());
    const auto got = messages(peer.Events());
    ASSERT_EQ(got.size(), 2u);
    // The same peer_port for both messages means one TCP connection served both.
    EXPECT_EQ(got[0].value(QStringLiteral("peer_port")), got[1].value(QStringLiteral("peer_port")));
    const char *const to[] = {"a@test", "b@test"};
    // Each body gains a CRLF and then one empty line: "other" arrives as "other" CRLF CRLF.
    const char *const bodies[] = {"line 1\r\nline 2\r\n\r\n", "other\r\n\r\n"};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject &m = got[size_t(i)];
        EXPECT_EQ(m.value(QStringLiteral("host_name")).toString(), QStringLiteral("192.0.2.7"));
        EXPECT_EQ(m.value(QStringLiteral("mail_from")).toString(), QStringLiteral("quorvel@test"));
        EXPECT_EQ(m.value(QStringLiteral("rcpt_tos")).toArray(), QJsonArray{QString::fromLatin1(to[i])});
        const QByteArray d = data(m);
        // The header order is fixed (From, To, Subject, Date, then three MIME lines), and only the
        // date varies.
        const QByteArray head = "From: quorvel@test\r\nTo: " + QByteArray(to[i]) + "\r\nSubject: Subj\r\nDate: ";
        EXPECT_TRUE(d.startsWith(head)) << d.constData();
        const QByteArray tail = "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                                QByteArray(bodies[i]);
        EXPECT_TRUE(d.endsWith(tail)) << d.constData();
        // Nothing but the date between the two.
        const QByteArray date = d.mid(head.size(), d.size() - head.size() - tail.size());
        // The date fills exactly the gap between head and tail, on one line.
        EXPECT_FALSE(date.contains('\n'));
        // Day name, two-digit day, month name, four-digit year, time, and a signed four-digit zone
        // offset.
        static const QRegularExpression dateForm(
            QStringLiteral("^[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4}$"));
        EXPECT_TRUE(dateForm.match(QString::fromLatin1(date)).hasMatch()) << date.constData();
        // The date must hold the current year, so it is not a fixed value.
        EXPECT_TRUE(date.contains(QByteArray::number(QDate::currentDate().year())));
    }
}

// Log-in with AUTH LOGIN: the right password delivers; a wrong one ends the
// dialogue with the server's reply.
TEST_F(SmtpTest, AuthLoginRightAndWrongPassword)
{
    struct TCase {
        const char *Password;
        int Delivered;
        const char *Error;
    } const cases[] = {
        {"s3cret", 1, ""},
        {"wrong", 0, "SMTP server error. Code: 535 5.7.8 Authentication credentials invalid"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Password);
        // The peer accepts only user mailer with password s3cret.
        TSmtpPeer peer({QStringLiteral("--user"), QStringLiteral("mailer"), QStringLiteral("--password"),
                        QStringLiteral("s3cret")});
        ASSERT_NE(peer.Port(), 0);
        TSmtpJob j = job(peer.Port(), {{QStringLiteral("a@test"), QStringLiteral("x")}}, true);
        j.Cfg.UserName = QStringLiteral("mailer");
        // Held in the form in which it is sent.
        j.Cfg.Password = QString::fromLatin1(QByteArray(c.Password).toBase64());
        // A wrong password ends the dialogue, and the error is the server's 535 reply.
        EXPECT_EQ(run(j), QString::fromLatin1(c.Error));
        const auto events = peer.Events();
        EXPECT_EQ(int(messages(events).size()), c.Delivered);
        // Both cases make exactly one AUTH attempt.
        EXPECT_EQ(authEvents(events), 1);
        if (c.Delivered) {
            EXPECT_TRUE(messages(events)[0].value(QStringLiteral("authenticated")).toBool());
        }
    }
}

// A refused recipient ends the dialogue: one error-list entry with the
// server's whole line, and the recipients after it get nothing.
TEST_F(SmtpTest, RefusedRecipientEndsTheDialogueWithOneError)
{
    // --refuse makes the peer reject RCPT for gone@test.
    TSmtpPeer peer({QStringLiteral("--refuse"), QStringLiteral("gone@test")});
    ASSERT_NE(peer.Port(), 0);
    // Three limits of 5 s each, set for the whole unit; TearDown resets them.
    SmtpUnit::SetTimeouts({5000, 5000, 5000});
    // SendMail takes its settings from the global mail configuration. The address points at the
    // peer only during the call and is restored before the send finishes, so the send must not
    // read the settings afterwards.
    auto &cfg = NotificationUnit::EMailCfg();
    const TEMailCfg saved = cfg;
    cfg.SMTPAddress = QStringLiteral("127.0.0.1:%1").arg(peer.Port());
    SmtpUnit::SendMail(QStringLiteral("S"), {{QStringLiteral("gone@test"), QStringLiteral("x")},
                                             {QStringLiteral("b@test"), QStringLiteral("y")}});
    cfg = saved;
    // The send is still running when SendMail returns.
    EXPECT_EQ(SmtpUnit::Running(), 1);
    ASSERT_TRUE(SmtpUnit::WaitIdle(20000));
    const QStringList errors = ErrorList();
    ASSERT_EQ(errors.size(), 1);
    // After its time prefix, the entry holds the server's whole 550 line.
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral(": SMTP server error. Code: 550 5.1.1 Mailbox unavailable")))
        << errors[0].toStdString();
    // Refusing the first recipient stops the dialogue before b@test is tried.
    EXPECT_TRUE(messages(peer.Events()).empty());
}

// A server that sends its greeting a byte at a time keeps no send going
// past its limits: neither the one of a whole reply nor the one of the
// whole dialogue.
TEST_F(SmtpTest, TricklingServerFailsTheSendAtTheDeadline)
{
    struct Row {
        const char *what;
        int replyMs;
        int dialogueMs;
    };
    // Each row sets one limit to 2 s and the other far beyond it, so each limit is shown to end
    // the send on its own.
    const Row rows[] = {{"reply limit", 2000, 600000}, {"dialogue limit", 600000, 2000}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        testutil::TTrickleSmtpPeer peer;
        ASSERT_NE(peer.Port(), 0);
        TSmtpJob j = job(peer.Port(), {{QStringLiteral("a@test"), QStringLiteral("x")}});
        j.Timeouts.ReplyMs = r.replyMs;
        j.Timeouts.DialogueMs = r.dialogueMs;
        QElapsedTimer timer;
        timer.start();
        // Both limits give the same timeout text.
        EXPECT_EQ(run(j), QStringLiteral("Unable to send email (timeout)"));
        // The greeting alone would take hours.
        EXPECT_LT(timer.elapsed(), 30000);
    }
}

// Sends beyond the dialogues allowed at once wait their turn, and all go out.
TEST_F(SmtpTest, MoreSendsThanDialoguesWaitTheirTurn)
{
    TSmtpPeer peer;
    ASSERT_NE(peer.Port(), 0);
    SmtpUnit::SetTimeouts({5000, 5000, 5000});
    auto &cfg = NotificationUnit::EMailCfg();
    const TEMailCfg saved = cfg;
    cfg.SMTPAddress = QStringLiteral("127.0.0.1:%1").arg(peer.Port());
    // Three more sends than dialogues: if MaxDialogues were 4, seven sends would mean four running
    // and three queued.
    const int sends = SmtpUnit::MaxDialogues + 3;
    for (int i = 0; i < sends; ++i)
        SmtpUnit::SendMail(QStringLiteral("S%1").arg(i), {{QStringLiteral("a@test"), QStringLiteral("x")}});
    cfg = saved;
    // Right after the calls, MaxDialogues sends are running and 3 are waiting.
    EXPECT_EQ(SmtpUnit::Running(), SmtpUnit::MaxDialogues);
    EXPECT_EQ(SmtpUnit::Queued(), 3);
    ASSERT_TRUE(SmtpUnit::WaitIdle(60000));
    EXPECT_TRUE(ErrorList().isEmpty()) << ErrorList().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages(peer.Events()).size(), size_t(sends));
}

// A device that keeps flapping against a server that trickles: no more
// connections than dialogues allowed, no more sends waiting than the queue
// takes (each one beyond is named as dropped), and closing ends them at once.
TEST_F(SmtpTest, SlowServerHoldsBoundedDialoguesAndClosingIsQuick)
{
    testutil::TTrickleSmtpPeer peer;
    ASSERT_NE(peer.Port(), 0);
    auto &cfg = NotificationUnit::EMailCfg();
    const TEMailCfg saved = cfg;
    cfg.SMTPAddress = QStringLiteral("127.0.0.1:%1").arg(peer.Port());
    // Two more sends than dialogues plus queue places, so the last two find the queue full and are
    // dropped.
    const int sends = SmtpUnit::MaxDialogues + SmtpUnit::MaxQueued + 2;
    for (int i = 0; i < sends; ++i)
        SmtpUnit::SendMail(QStringLiteral("S%1").arg(i), {{QStringLiteral("a@test"), QStringLiteral("x")},
                                                          {QStringLiteral("b@test"), QStringLiteral("x")}});
    cfg = saved;
    EXPECT_EQ(SmtpUnit::Running(), SmtpUnit::MaxDialogues);
    EXPECT_EQ(SmtpUnit::Queued(), SmtpUnit::MaxQueued);
    // Entries as the list holds them, after their time.
    const auto droppedSends = [] {
        // section(": ", 1) removes the time prefix of each entry.
        QStringList texts;
        for (const QString &entry : ErrorList())
            texts << entry.section(QStringLiteral(": "), 1);
        return texts;
    };
    QStringList dropped;
    // The dropped sends are numbered sends-2 and sends-1; each entry names both recipients and the
    // queue size.
    for (int i = sends - 2; i < sends; ++i)
        dropped << QStringLiteral("The mail \"S%1\" to a@test, b@test was not sent: %2 mails were already waiting "
                                  "for the mail server")
                       .arg(i)
                       .arg(SmtpUnit::MaxQueued);
    EXPECT_EQ(droppedSends(), dropped);
    int open = 0;
    // The trickle peer prints "open N" for each connection with a running count, so after
    // MaxDialogues lines the count equals MaxDialogues.
    for (int i = 0; i < SmtpUnit::MaxDialogues; ++i) {
        const QByteArray line = peer.ReadLine(30000).trimmed();
        ASSERT_TRUE(line.startsWith("open ")) << line.toStdString();
        open = line.mid(5).toInt();
    }
    EXPECT_EQ(open, SmtpUnit::MaxDialogues);
    // No further connection while those are held.
    testutil::WaitFor([] { return false; }, 1000);
    // A 1 s wait with a test that never holds, then no further "open" line, means the queued sends
    // did not connect while the dialogues were held.
    EXPECT_TRUE(peer.ReadLine(500).isEmpty());

    QElapsedTimer timer;
    timer.start();
    // Destroy ends the running dialogues and clears the queue in under 5 s, although each greeting
    // alone would take hours.
    SmtpUnit::Destroy();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(SmtpUnit::Running(), 0);
    EXPECT_EQ(SmtpUnit::Queued(), 0);
    // The server sees every connection go.
    for (int i = SmtpUnit::MaxDialogues - 1; i >= 0; --i)
        EXPECT_EQ(peer.ReadLine(30000).trimmed(), "closed " + QByteArray::number(i));
    // The peer has reported each connection closed, counting down from MaxDialogues - 1.
    // Processing events afterwards adds no error entries for the ended sends, so only the two
    // dropped ones remain.
    QCoreApplication::processEvents();
    EXPECT_EQ(droppedSends(), dropped);
}

// "host:port" picks the port; a port that is no number means 25, where
// nothing listens on this loopback.
TEST_F(SmtpTest, PortInTheAddress)
{
    TSmtpPeer peer;
    ASSERT_NE(peer.Port(), 0);
    TSmtpJob j = job(peer.Port(), {{QStringLiteral("a@test"), QStringLiteral("x")}});
    // Blanks around the address are trimmed before the port is taken.
    j.Cfg.SMTPAddress = QStringLiteral(" 127.0.0.1:%1 ").arg(peer.Port());
    EXPECT_EQ(run(j), QString());
    EXPECT_EQ(messages(peer.Events()).size(), 1u);
    // A port that is not a number falls back to 25, where nothing listens, so the error is a
    // connect failure that quotes the address.
    j.Cfg.SMTPAddress = QStringLiteral("127.0.0.1:abc");
    EXPECT_EQ(run(j), QStringLiteral("Unable to connect to SMTP server: 127.0.0.1:abc"));
    // A port out of range is refused, not taken for 25.
    for (const char *address : {"127.0.0.1:70000", "127.0.0.1:0", "127.0.0.1:-25"}) {
        // Ports 0, negative or above 65535 give the incorrect-address text, not a connect attempt.
        j.Cfg.SMTPAddress = QLatin1String(address);
        EXPECT_EQ(run(j), QStringLiteral("Incorrect address of SMTP server: ") + QLatin1String(address));
    }
    // 256 is out of range for an IPv4 part, so the address counts as incorrect.
    j.Cfg.SMTPAddress = QStringLiteral("256.1.1.1");
    EXPECT_EQ(run(j), QStringLiteral("Incorrect address of SMTP server: 256.1.1.1"));
}

// What the body and the subject hold arrives as it was meant, and never as
// commands or extra header lines.
TEST_F(SmtpTest, BodyAndSubjectArriveIntact)
{
    struct TCase {
        const char *Name;
        int Encoding;
        QString Subject;
        QString Body;
        QByteArray Expected; // body part as received
        QByteArray Charset;
    } const cases[] = {
        {"koi8", 1, QStringLiteral("S"), QStringLiteral("Я Ъ ё 中"), "\xF1 \xFF \xA3 ?\r\n\r\n", "koi8-r"},
        {"utf8", 0, QStringLiteral("S"), QStringLiteral("Я Ъ"), "\xD0\xAF \xD0\xAA\r\n\r\n", "utf-8"},
        {"dots", 0, QStringLiteral("S"), QStringLiteral(".\r\n.x\r\nQUIT\nlast"), ".\r\n.x\r\nQUIT\r\nlast\r\n\r\n",
         "utf-8"},
        {"injection", 0, QStringLiteral("a\r\nBcc: x@test"), QStringLiteral("b"), "b\r\n\r\n", "utf-8"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSmtpPeer peer;
        ASSERT_NE(peer.Port(), 0);
        TSmtpJob j = job(peer.Port(), {{QStringLiteral("a@test"), c.Body}});
        // Encoding 1 sends the body as KOI8-R, with a character it cannot encode as '?', and says
        // charset koi8-r; Encoding 0 sends UTF-8.
        j.Cfg.Encoding = c.Encoding;
        j.Subject = c.Subject;
        EXPECT_EQ(run(j), QString());
        const auto got = messages(peer.Events());
        ASSERT_EQ(got.size(), 1u);
        const QByteArray d = data(got[0]);
        // In the dots case, lines starting with '.' arrive unchanged, which SMTP allows only if
        // the client doubles the dot on the wire; a bare LF arrives as CRLF, and QUIT stays body
        // text.
        EXPECT_EQ(bodyOf(d), c.Expected);
        EXPECT_TRUE(d.contains("charset=" + c.Charset + "\r\n"));
        EXPECT_EQ(got[0].value(QStringLiteral("rcpt_tos")).toArray(), QJsonArray{QStringLiteral("a@test")});
        // The header block up to its last CRLF must have exactly 7 lines (From, To, Subject, Date
        // and three MIME lines), so a CRLF in the subject adds no line.
        const QByteArray head = d.left(d.indexOf("\r\n\r\n") + 2);
        EXPECT_EQ(head.count("\r\n"), 7) << head.constData();
        // No Bcc line, and the recipient list is still only a@test.
        EXPECT_FALSE(head.contains("\nBcc"));
    }
}

TEST(SmtpEncodingTest, Koi8Table)
{
    struct TCase {
        QString Text;
        QByteArray Bytes;
    } const cases[] = {
        {QStringLiteral("abc 123"), "abc 123"},
        {QStringLiteral("Я"), "\xF1"},
        {QStringLiteral("Ъ"), "\xFF"},
        {QStringLiteral("ъ"), "\xDF"},
        {QStringLiteral("А"), "\xE1"},
        {QStringLiteral("а"), "\xC1"},
        {QStringLiteral("Ёё"), "\xB3\xA3"},
        {QStringLiteral("«»"), "<>"},
        {QStringLiteral("№"), "\xBF"},
        {QStringLiteral("°"), "\x9C"},
        {QStringLiteral("中"), "?"},
    };
    // EncodeText with 1 selects KOI8-R: ASCII stays as it is, guillemets become < and >, and
    // characters outside the table become '?'.
    for (const TCase &c : cases)
        EXPECT_EQ(SmtpUnit::EncodeText(c.Text, 1), c.Bytes) << c.Text.toStdString();
}

// STARTTLS before the log-in when offered: a certificate for the name in the
// address delivers inside TLS; one for another name stops before AUTH.
TEST_F(SmtpTest, StartTlsBeforeLogin)
{
    QTemporaryDir dir;
    // Runs openssl in the temporary folder, waits up to 60 s, and reports success only for exit
    // code 0.
    const auto openssl = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    // A self-signed test CA, valid for two days.
    ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
                         "-keyout", "ca.key", "-out", "ca.pem"}));
    // Server certificates signed by that CA, one for localhost and one for other.test, each with
    // its name in subjectAltName.
    for (const char *name : {"localhost", "other.test"}) {
        const QString n = QString::fromLatin1(name);
        QFile ext(dir.filePath(n + ".ext"));
        ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=DNS:" + QByteArray(name) + "\n");
        ext.close();
        ASSERT_TRUE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + n, "-keyout", n + ".key",
                             "-out", n + ".csr"}));
        ASSERT_TRUE(openssl({"x509", "-req", "-in", n + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                             "-CAcreateserial", "-days", "2", "-extfile", n + ".ext", "-out", n + ".pem"}));
    }
    // Adds the test CA to the certificates the client accepts; TearDown clears it.
    SmtpUnit::SetExtraCaCertificates(QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.pem"))));
    struct TCase {
        const char *Certificate;
        bool Delivered;
    } const cases[] = {{"localhost", true}, {"other.test", false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Certificate);
        const QString n = QString::fromLatin1(c.Certificate);
        TSmtpPeer peer({QStringLiteral("--user"), QStringLiteral("mailer"), QStringLiteral("--password"),
                        QStringLiteral("pw"), QStringLiteral("--cert"), dir.filePath(n + ".pem"),
                        QStringLiteral("--key"), dir.filePath(n + ".key")});
        ASSERT_NE(peer.Port(), 0);
        // MakeJob builds the job from the unit's own settings; the address, log-in and reply limit
        // are then set for this peer.
        TSmtpJob j = SmtpUnit::MakeJob(QStringLiteral("S"), {{QStringLiteral("a@test"), QStringLiteral("x")}});
        // The host name in the address is the name the server certificate must match.
        j.Cfg.SMTPAddress = QStringLiteral("localhost:%1").arg(peer.Port());
        j.Cfg.Authorization = true;
        j.Cfg.UserName = QStringLiteral("mailer");
        j.Cfg.Password = QStringLiteral("cHc="); // "pw"
        j.Timeouts.ReplyMs = 5000;
        const QString error = run(j);
        const auto events = peer.Events();
        if (c.Delivered) {
            EXPECT_EQ(error, QString());
            ASSERT_EQ(messages(events).size(), 1u);
            EXPECT_TRUE(messages(events)[0].value(QStringLiteral("tls")).toBool());
            ASSERT_EQ(authEvents(events), 1);
        } else {
            // The other.test certificate does not match localhost, so the send stops before AUTH
            // with an error longer than its prefix, and no message reaches the peer.
            EXPECT_TRUE(error.startsWith(QStringLiteral("SMTP server error. Code: "))) << error.toStdString();
            EXPECT_GT(error.size(), 26);
            EXPECT_TRUE(messages(events).empty());
            EXPECT_EQ(authEvents(events), 0);
        }
    }
}

// Replies as servers really send them, and servers that fail mid-way.
TEST_F(SmtpTest, ScriptedServers)
{
    // Each entry is what the peer sends in turn, with escaped CRLFs; SILENT, CLOSE and FLOOD lead
    // to the timeout and too-long errors the cases expect.
    const QString ok = QStringLiteral("250 ok\\r\\n");
    struct TCase {
        const char *Name;
        QStringList Replies;
        QString Error;
        QByteArray Sent; // what the client sent last, or empty
    } const cases[] = {
        {"multi-line greeting, bare code",
         {QStringLiteral("220-a\\r\\n220-b\\r\\n220 c\\r\\n"), QStringLiteral("250\\r\\n"), ok, ok,
          QStringLiteral("354 go\\r\\n"), ok},
         QString(),
         "QUIT\r\n"},
        {"continuation before an error",
         {QStringLiteral("220 hi\\r\\n"), QStringLiteral("250-x\\r\\n554 no\\r\\n")},
         QStringLiteral("SMTP server error. Code: 554 no"),
         "HELO 192.0.2.7\r\n"},
        {"silence", {QStringLiteral("220 hi\\r\\n"), QStringLiteral("SILENT")}, QStringLiteral("Unable to send email (timeout)"), {}},
        {"closed", {QStringLiteral("220 hi\\r\\n"), QStringLiteral("CLOSE")}, QStringLiteral("Unable to send email (timeout)"), {}},
        {"greeting refused", {QStringLiteral("421 busy\\r\\n")}, QStringLiteral("SMTP server error. Code: 421 busy"), {}},
        // A hostile server's endless reply is cut off, not read into memory.
        {"endless continuation",
         {QStringLiteral("220 hi\\r\\n"), QStringLiteral("FLOOD")},
         QStringLiteral("SMTP server error. Code: (a reply longer than 500 lines or 65536 bytes)"),
         {}},
        {"endless line",
         {QStringLiteral("220 hi\\r\\n"), QStringLiteral("250-") + QString(70000, QLatin1Char('x'))},
         QStringLiteral("SMTP server error. Code: (a reply longer than 500 lines or 65536 bytes)"),
         {}},
    };
    // Cases cover a multi-line greeting with a bare 250, a 250- continuation ending in 554 (one
    // reply, with HELO as the last line sent), silence or closing (both a timeout), a refused
    // greeting, and replies over 500 lines or 65536 bytes, such as 70000 x's on one line.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedSmtpPeer peer(c.Replies);
        ASSERT_NE(peer.Port(), 0);
        TSmtpJob j = job(peer.Port(), {{QStringLiteral("a@test"), QStringLiteral("x")}});
        // A 700 ms reply limit keeps the silence case short.
        j.Timeouts.ReplyMs = 700;
        EXPECT_EQ(run(j), c.Error);
        const QByteArray sent = peer.Received();
        if (!c.Sent.isEmpty()) {
            EXPECT_TRUE(sent.endsWith(c.Sent)) << sent.constData();
        }
        if (c.Error.isEmpty()) {
            // On success the commands come in the order HELO, MAIL, RCPT, DATA, and QUIT is sent
            // exactly once.
            EXPECT_TRUE(sent.startsWith("HELO 192.0.2.7\r\nMAIL From:<quorvel@test>\r\nRCPT To:<a@test>\r\nDATA\r\n"));
            EXPECT_EQ(sent.count("QUIT"), 1);
        }
    }
}

} // namespace
