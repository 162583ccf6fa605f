#include "KitBuilder.h"

#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MyStrUnit.h"
#include "PictureExport.h"
#include "PasswordUnit.h"
#include "ProductUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kStub[] = "Uninstal.exe";
const char kSignature[] = "Tarnwell Software Setup Signature";

struct TFileId {
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool Known = false;
};

// The pieces of the kit in order, and what stopped the building.
struct TKit {
    QByteArray Bytes;
    QString Error;
    TFileId Key;
};

QString ReadError(const QString &name)
{
    return Fmt(Msg(QStringLiteral("UnableToReadFile")), DisplayFileName(name));
}

void AddRecord(TKit &kit, const QByteArray &name, const QByteArray &content)
{
    kit.Bytes += DWordToStr4(quint32(name.size()));
    kit.Bytes += DWordToStr4(quint32(content.size()));
    kit.Bytes += name;
    kit.Bytes += content;
}

// A file of the program folder named by the kit itself (the stub, the
// program, a chosen settings file): read as the file layer reads any file.
bool AddFile(TKit &kit, const QString &relative, bool withHeader)
{
    const QString path = ProgramFolder() + relative;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        kit.Error = ReadError(path);
        return false;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        kit.Error = ReadError(path);
        return false;
    }
    if (withHeader)
        AddRecord(kit, relative.toUtf8(), content);
    else
        kit.Bytes += content;
    return true;
}

bool ReadAllFd(int fd, QByteArray &content)
{
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.append(buffer, n);
    }
}

// Files only their owner may read are the program's own secrets (its
// settings, states and key are written that way) or someone's private
// papers: neither belongs in a kit handed to colleagues.
bool IsPrivate(const struct stat &st, const TFileId &key, const std::string &name)
{
    if (key.Known && st.st_dev == key.Dev && st.st_ino == key.Ino)
        return true;
    if (QString::fromUtf8(name.c_str()).compare(Product::ShortName + QStringLiteral(".key"), Qt::CaseInsensitive) == 0)
        return true;
    return (st.st_mode & (S_IRGRP | S_IROTH)) == 0;
}

// Walks one folder, opened as dirFd (which it closes). Entries are taken
// through the folder's handle without following links, so a link swapped
// in while the kit is built cannot lead the walk out of the program folder.
// prefix is the folder's part of record names ("Maps" and a backslash),
// shown its path as messages name it.
bool AddFolder(TKit &kit, int dirFd, const QByteArray &prefix, const QString &shown, bool inSubfolder,
               bool inventoryFolder)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        kit.Error = ReadError(shown);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // Byte order of the names: the same folder always gives the same kit.
    std::sort(names.begin(), names.end());
    bool ok = true;
    for (const std::string &name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the listing
        const QByteArray relative = prefix + QByteArray::fromStdString(name);
        const QString path = shown + QFile::decodeName(name.c_str());
        const bool isDir = S_ISDIR(st.st_mode);
        // Links, devices, pipes and sockets are not files to install.
        if (!isDir && (!inSubfolder || !S_ISREG(st.st_mode) || IsPrivate(st, kit.Key, name)))
            continue;
        if (isDir && !inSubfolder && !inventoryFolder &&
            QString::fromUtf8(name.c_str()).compare(QLatin1String("inventory"), Qt::CaseInsensitive) == 0)
            continue;
        // "\" separates the parts of a record's name: a name holding one
        // would unpack somewhere else.
        if (name.find('\\') != std::string::npos) {
            kit.Error = ReadError(path);
            ok = false;
            break;
        }
        if (isDir) {
            const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                kit.Error = ReadError(path);
            if (sub < 0 || !AddFolder(kit, sub, relative + '\\', path + QLatin1Char('/'), true, inventoryFolder)) {
                ok = false;
                break;
            }
            continue;
        }
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {};
        QByteArray content;
        const bool read = fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                          opened.st_dev == st.st_dev && opened.st_ino == st.st_ino && ReadAllFd(fd, content);
        if (fd >= 0)
            ::close(fd);
        if (!read) {
            kit.Error = ReadError(path);
            ok = false;
            break;
        }
        AddRecord(kit, relative, content);
    }
    ::closedir(dir);
    return ok;
}

int Umask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:"))
                return line.mid(6).trimmed().toInt(nullptr, 8);
        }
    }
    return 022;
}

bool WriteKit(const QString &name, const QByteArray &kit, QString &error)
{
    if (IsFTPPath(name))
        return PictureExport::WritePicture(name, kit, &error);
    // The kit appears whole or not at all, and runs like a program.
    QSaveFile file(name);
    const int mode = 0755 & ~Umask();
    const auto perms = QFileDevice::Permissions::fromInt(
        ((mode & 0400) ? int(QFileDevice::ReadOwner | QFileDevice::ReadUser) : 0) |
        ((mode & 0200) ? int(QFileDevice::WriteOwner | QFileDevice::WriteUser) : 0) |
        ((mode & 0100) ? int(QFileDevice::ExeOwner | QFileDevice::ExeUser) : 0) |
        ((mode & 040) ? int(QFileDevice::ReadGroup) : 0) | ((mode & 020) ? int(QFileDevice::WriteGroup) : 0) |
        ((mode & 010) ? int(QFileDevice::ExeGroup) : 0) | ((mode & 04) ? int(QFileDevice::ReadOther) : 0) |
        ((mode & 02) ? int(QFileDevice::WriteOther) : 0) | ((mode & 01) ? int(QFileDevice::ExeOther) : 0));
    if (!file.open(QIODevice::WriteOnly) || file.write(kit) != kit.size() || !file.setPermissions(perms) ||
        !file.commit()) {
        error = Fmt(Msg(QStringLiteral("UnableToWriteFile")), DisplayFileName(name));
        return false;
    }
    return true;
}

} // namespace

namespace KitBuilder {

QStringList RequiredFiles()
{
    return {QStringLiteral("quorvel"), QStringLiteral("History.txt"), QStringLiteral("quorvel-collect"),
            QStringLiteral("quorvel-msg")};
}

bool BuildKit(const TKitChoices *choices, QByteArray &result, QString &error)
{
    result.clear();
    error.clear();
    TKit kit;
    struct stat key {};
    if (::stat(QFile::encodeName(PasswordKeyFileName()).constData(), &key) == 0)
        kit.Key = {key.st_dev, key.st_ino, true};
    if (!AddFile(kit, QString::fromLatin1(kStub), false)) {
        error = kit.Error;
        return false;
    }
    kit.Bytes += QByteArray(kSignature).toUpper();
    kit.Bytes += QByteArray("\x00\x05", 2);
    kit.Bytes += Product::Version.toLatin1();
    kit.Bytes += '0';
    bool ok = true;
    for (const QString &name : RequiredFiles())
        ok = ok && AddFile(kit, name, true);
    if (ok && choices) {
        const std::pair<bool, const char *> settings[] = {
            {choices->General, "Quorvel.ini"},           {choices->ToolBar, "ToolBar.ini"},
            {choices->Sharewick, "Sharewick.ini"},       {choices->Notification, "Notification.ini"},
            {choices->PortScan, "PortScan.ini"},         {choices->Inventory, "Inventory.ini"},
        };
        for (const auto &[chosen, name] : settings) {
            if (ok && chosen && QFileInfo(ProgramFolder() + QLatin1String(name)).isFile())
                ok = AddFile(kit, QLatin1String(name), true);
        }
    }
    if (ok) {
        const int top = ::open(QFile::encodeName(ProgramFolder()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) {
            kit.Error = ReadError(ProgramFolder());
            ok = false;
        } else {
            ok = AddFolder(kit, top, QByteArray(), ProgramFolder(), false, choices && choices->InventoryFolder);
        }
    }
    if (!ok) {
        error = kit.Error;
        return false;
    }
    kit.Bytes += QByteArray(4, '\0');
    const QByteArray sum = DWordToStr4(Checksum32(kit.Bytes));
    std::copy(sum.cbegin(), sum.cend(), kit.Bytes.end() - 4);
    result = std::move(kit.Bytes);
    return true;
}

bool WriteSetup(const QString &fileName, const TKitChoices *choices)
{
    const QString name = ExpandProgramPath(fileName);
    if (choices)
        UiHost().BeginWait(Msg(QStringLiteral("PleaseWait")));
    QByteArray kit;
    QString error;
    bool ok = BuildKit(choices, kit, error);
    if (ok)
        ok = WriteKit(name, kit, error);
    if (choices)
        UiHost().EndWait();
    if (!ok) {
        ShowError(error);
        return false;
    }
    ShowInfo(Fmt(Msg(QStringLiteral("SuccessfullyCreated")), DisplayFileName(name)));
    return true;
}

int CreateSetupUnattended()
{
    return WriteSetup(GetUpdateFileName(), nullptr) ? 0 : 1;
}

} // namespace KitBuilder
