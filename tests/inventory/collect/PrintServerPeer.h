#pragma once
// A print server of the test's own: cupsd with its settings, queues and
// driver descriptions in a temporary folder, answering on a socket there
// only. Queues attached here: "office-laser", and "front-desk", "slash-pass"
// (a "/" in the password) and "query-pass" (user name and password in the
// query), each reached with a user name and password; "lab_color" found on
// another computer.
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

class TPrintServerPeer {
public:
    static constexpr const char *Program = "/usr/sbin/cupsd";

    TPrintServerPeer()
    {
        const QString root = dir_.path();
        for (const char *sub : {"ppd", "spool", "cache", "state", "log"})
            QDir(root).mkpath(QLatin1String(sub));
        write(QStringLiteral("cupsd.conf"), QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\n"
                                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
                                                .arg(Socket()));
        // The server refuses to run filters as root; the test runs none.
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "TempDir %1/spool\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nUser nobody\nGroup nogroup\n")
                  .arg(root));
        // Type: a printer (4) that prints black and more; 2 marks a queue of
        // another computer.
        write(QStringLiteral("printers.conf"),
              QStringLiteral("<Printer office-laser>\nDeviceURI socket://127.0.0.1:9100\nState Idle\n"
                             "Type 8425484\nAccepting Yes\nShared No\n</Printer>\n"
                             "<Printer front-desk>\nDeviceURI smb://kim:s3cret@fileserver/desk\nState Idle\n"
                             "Type 8425484\nAccepting Yes\nShared No\n</Printer>\n"
                             "<Printer lab_color>\nDeviceURI ipp://kim:s3cret@printhost.lab:631/printers/lab\n"
                             "State Idle\nType 8425486\nAccepting Yes\nShared No\n</Printer>\n"
                             "<Printer slash-pass>\nDeviceURI smb://kim:pa/s3cret@fileserver/slash\nState Idle\n"
                             "Type 8425484\nAccepting Yes\nShared No\n</Printer>\n"
                             "<Printer query-pass>\nDeviceURI ipp://printhost/printers/q?user=kim&password=qs3cret\n"
                             "State Idle\nType 8425484\nAccepting Yes\nShared No\n</Printer>\n"));
        writePpd(QStringLiteral("office-laser"), QStringLiteral("Acme LaserJet 4200 \"Duplex\", 1.0"));
        writePpd(QStringLiteral("front-desk"), QStringLiteral("Acme Desk 1"));
        writePpd(QStringLiteral("lab_color"), QStringLiteral("Acme ColorJet 9, 2.1"));
        writePpd(QStringLiteral("slash-pass"), QStringLiteral("Acme Slash 2"));
        writePpd(QStringLiteral("query-pass"), QStringLiteral("Acme Query 3"));

        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QLatin1String(Program),
                       {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                        QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        if (!process_.waitForStarted(10000))
            return;
        for (int i = 0; i < 200 && process_.state() == QProcess::Running; ++i) {
            QLocalSocket probe;
            probe.connectToServer(Socket());
            if (probe.waitForConnected(200)) {
                ready_ = true;
                return;
            }
            QThread::msleep(50);
        }
    }
    ~TPrintServerPeer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }

    bool Ready() const { return ready_; }
    QString Socket() const { return dir_.path() + QStringLiteral("/cups.sock"); }
    // What the server said, for a failed start.
    QString Log()
    {
        QFile log(dir_.path() + QStringLiteral("/log/error_log"));
        const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        return QString::fromUtf8(process_.readAll() + text);
    }

private:
    void write(const QString &name, const QString &text)
    {
        QFile f(dir_.path() + QLatin1Char('/') + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    // The server takes a queue's make and model from its driver description.
    void writePpd(const QString &queue, const QString &nickName)
    {
        write(QStringLiteral("ppd/") + queue + QStringLiteral(".ppd"),
              QStringLiteral("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                             "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n"
                             "*Manufacturer: \"Acme\"\n*Product: \"(Test)\"\n*ModelName: \"%1\"\n"
                             "*ShortNickName: \"%1\"\n*NickName: \"%1\"\n*PSVersion: \"(3010.000) 0\"\n"
                             "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
                             "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
                             "*TTRasterizer: Type42\n*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
                             "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
                             "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
                             "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n")
                  .arg(QString(nickName).replace(QLatin1Char('"'), QLatin1Char('\''))));
    }

    QTemporaryDir dir_;
    QProcess process_;
    bool ready_ = false;
};
