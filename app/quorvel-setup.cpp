// The installer stub. A distribution kit is this program followed by the
// kit's signature, header, file records and checksum; run as the kit it
// reads those records from its own file and installs the files into the
// folder named on its command line:
//
//     ./Quorvel_5_0_1.exe /opt/quorvel
//
// Nothing is written unless the whole kit checks out: the checksum, every
// record, and every name, which must stay inside the folder (no absolute
// names, no "..", no way through a link that already stands there).
//
// The stub installs itself into the folder as "Uninstal.exe" besides the
// kit's files. The program's Help menu runs the stub of the program folder
// with "/p": it then shows the page of the maker's other programs in the
// user's browser.
#include "KitReader.h"
#include "ProductUnit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This program's name in the program folder, where the program's Help menu
// runs it and the next kit built there starts with it.
const char kStubName[] = "Uninstal.exe";

void say(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Writes one file below the folder. Every step is taken from the folder's
// own descriptor without following links, so a link standing in the folder
// cannot carry a file out of it.
QString install(int folder, const KitReader::TRecord &r, const QByteArray &kit)
{
    int dir = ::dup(folder);
    const QString shown = QString::fromUtf8(r.Parts.join('/'));
    for (qsizetype i = 0; i + 1 < r.Parts.size(); ++i) {
        const char *part = r.Parts[i].constData();
        if (::mkdirat(dir, part, 0755) != 0 && errno != EEXIST) {
            ::close(dir);
            return shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        const int next = ::openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        ::close(dir);
        if (next < 0)
            return shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(saved));
        dir = next;
    }
    // The programs of the folder are run; everything else is data.
    const QByteArray &file = r.Parts.last();
    const bool program = r.Parts.size() == 1 && (file == "quorvel" || file == "quorvel-collect" ||
                                                 file == "quorvel-msg" || file == kStubName);
    const int fd = ::openat(dir, file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                            program ? 0755 : 0644);
    const int saved = errno;
    ::close(dir);
    if (fd < 0)
        return shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(saved));
    const bool ok = writeAll(fd, kit.constData() + r.At, r.Size);
    const int writeErrno = errno;
    if (::close(fd) != 0 || !ok)
        return shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ok ? errno : writeErrno));
    return {};
}

// The desktop's opener shows the page. The exit status says whether
// anything could show it, so that the program that runs us can tell why in
// its own language: the opener's own status, 127 when there is no opener,
// 126 when it could not be started.
int showProducts()
{
    const QString page = Product::ProductsPageURL();
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({page});
    opener.setStandardInputFile(QProcess::nullDevice());
    // The browser it starts must not hold our stderr: the program that runs
    // us reads it to the end for the reason of a failure.
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    opener.start();
    if (!opener.waitForStarted(10000)) {
        const bool missing = QStandardPaths::findExecutable(opener.program()).isEmpty();
        const QString why = missing ? QStringLiteral("the desktop's opener xdg-open is not installed")
                                    : opener.errorString();
        say(stderr, QStringLiteral("Unable to show %1: %2").arg(page, why));
        return missing ? 127 : 126;
    }
    opener.waitForFinished(-1);
    if (opener.exitStatus() != QProcess::NormalExit) {
        say(stderr, QStringLiteral("Unable to show %1: the desktop's opener stopped abnormally").arg(page));
        return 126;
    }
    if (opener.exitCode() != 0) {
        // Its documented status for a target nothing can open.
        const QString why = opener.exitCode() == 3
                                ? QStringLiteral("no program to open it is installed")
                                : QStringLiteral("the desktop's opener failed (exit status %1)").arg(opener.exitCode());
        say(stderr, QStringLiteral("Unable to show %1: %2").arg(page, why));
        return opener.exitCode();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && args.first().compare(QLatin1String("/p"), Qt::CaseInsensitive) == 0)
        return showProducts();
    if (args.size() != 1 || args.first().isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        say(stderr, QStringLiteral("Usage: %1 FOLDER\nInstalls the files of this kit into FOLDER (created when "
                                   "missing; a folder named \"/p\" is given as \"/p/\").\n"
                                   "       %1 /p\nShows the maker's other programs.")
                        .arg(QString::fromLocal8Bit(argv[0])));
        return 2;
    }
    QFile self(QCoreApplication::applicationFilePath());
    if (!self.open(QIODevice::ReadOnly)) {
        say(stderr, QStringLiteral("Cannot read the kit %1: %2").arg(self.fileName(), self.errorString()));
        return 1;
    }
    const QByteArray kit = self.readAll();
    self.close();
    QList<KitReader::TRecord> records;
    const QString problem = KitReader::ReadKit(kit, records);
    if (!problem.isEmpty()) {
        say(stderr, QStringLiteral("Nothing was installed: ") + problem + QLatin1Char('.'));
        return 2;
    }
    const QByteArray target = QFile::encodeName(args.first());
    if (::mkdir(target.constData(), 0755) != 0 && errno != EEXIST) {
        say(stderr, QStringLiteral("Cannot create the folder %1: %2").arg(args.first(), QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    const int folder = ::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        say(stderr, QStringLiteral("Cannot open the folder %1: %2").arg(args.first(), QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    // The stub is the kit's first part: it goes into the folder too, so
    // that the installed copy can build its own kit and show the products.
    KitReader::TRecord stub;
    stub.Parts = {QByteArray(kStubName)};
    stub.Size = kit.indexOf(KitReader::KitHeader());
    records.append(stub);
    int installed = 0;
    for (const KitReader::TRecord &r : records) {
        const QString failure = install(folder, r, kit);
        if (!failure.isEmpty()) {
            ::close(folder);
            say(stderr, QStringLiteral("Installing stopped after %1 of %2 files: ").arg(installed).arg(records.size()) + failure);
            return 1;
        }
        ++installed;
    }
    ::close(folder);
    say(stdout, QStringLiteral("%1 files installed into %2").arg(installed).arg(args.first()));
    return 0;
}
