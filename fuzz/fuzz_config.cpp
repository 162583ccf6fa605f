// The program folder's typed settings files, each read by its own reader:
// "Notification.ini", "PortScan.ini", "Sharewick.ini", "Inventory.ini" (by
// the inventory store and by the access server) and "ToolBar.ini". Every
// input is read as each of them, then written and read again; the reader's
// second text must equal its first (a file that changes at every save
// would show as changed on every start). The same bytes are also read as
// the version page of the web site, a text of lines as these files are.
#include "FuzzCommon.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "MyIniFileUnit.h"
#include "NotificationUnit.h"
#include "ScanUnit.h"
#include "SharewickOptionsUnit.h"
#include "TextCodecUnit.h"
#include "ToolBarLayout.h"
#include "VersionCheck.h"

#include <QRegularExpression>

namespace {

// Read from the text as Init reads the file, without a file per input.
QString NotificationText(const QByteArray &bytes)
{
    TMyIniFile ini{QString()};
    ini.LoadFromText(TextCodecUnit::DecodeText(bytes));
    NotificationUnit::LoadFromIni(ini);
    const QString text = NotificationUnit::SaveToText();
    NotificationUnit::Destroy();
    return text;
}

QString PortScanText(const QByteArray &bytes)
{
    TMyIniFile ini{QString()};
    ini.LoadFromText(TextCodecUnit::DecodeText(bytes));
    TPortInfos ports;
    bool scanAll = false;
    ScanUnit::LoadFrom(ini, ports, scanAll);
    TMyIniFile out{QString()};
    ScanUnit::SaveTo(out, ports, scanAll);
    return out.SaveToText();
}

QString SharewickText(const QByteArray &bytes)
{
    SharewickOptionsUnit::LoadFromText(TextCodecUnit::DecodeText(bytes));
    return SharewickOptionsUnit::SaveToText();
}

// Read as the access server and Init read the file, and written as
// SaveInventoryConfig writes it, without a file per input.
QString InventoryText(const QByteArray &bytes)
{
    TMyIniFile ini{QString()};
    ini.LoadFromText(TextCodecUnit::DecodeText(bytes));
    InventoryConfigUnit::ReadConfigKeys(ini);
    InventoryConfigUnit::InitFrom(ini, QStringLiteral("fuzz-host"));
    TMyIniFile out{QString()};
    InventoryConfigUnit::FillIni(out);
    const QString text = out.SaveToText();
    InventoryConfigUnit::Destroy();
    return text;
}

QString ToolBarText(const QByteArray &bytes)
{
    static const TToolBarLayout builtIn = ToolBarLayout::BuiltIn();
    TToolBarLayout layout;
    if (!ToolBarLayout::FromText(TextCodecUnit::DecodeText(bytes), builtIn, layout))
        return {};
    return ToolBarLayout::ToText(layout);
}

// Mail log-ins are sealed afresh (a new nonce) on every save.
QByteArray WithoutSealed(const QString &text)
{
    static const QRegularExpression sealed(QStringLiteral("^\\s*(UserName|Password)\\s*=.*$"),
                                           QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.remove(sealed);
    return out.toUtf8();
}

// known: a finding of this reader's round trip that is known and not mended
// yet (named in the log, failing the run only with QUORVEL_FUZZ_STRICT=1).
template <class Reader>
void Check(const char *what, Reader reader, fuzz::TCheckedSaves &checked, const QByteArray &input,
           const char *known = nullptr)
{
    const QString once = reader(input);
    if (once.isEmpty())
        return;
    const QByteArray saved = once.toUtf8();
    if (!checked.IsNew(saved))
        return;
    const QByteArray first = WithoutSealed(once);
    const QByteArray second = WithoutSealed(reader(saved));
    if (first != second && known && fuzz::Known(known))
        return;
    fuzz::ExpectStable(what, first, second);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString folder = fuzz::Init();
    // The readers name their files although they read text here: a name
    // that exists is taken as it is, where a missing one is looked for in
    // every case by listing the folder, several times per input.
    for (const char *name : {"Notification.ini", "Sharewick.ini"})
        fuzz::WriteFile(folder + QLatin1Char('/') + QLatin1String(name), QByteArray());
    DeviceClassUnit::RegisterDeviceClasses(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    static fuzz::TCheckedSaves notification, portScan, sharewick, inventory, toolBar;
    Check("Notification.ini", NotificationText, notification, input);
    Check("PortScan.ini", PortScanText, portScan, input);
    Check("Sharewick.ini", SharewickText, sharewick, input);
    Check("Inventory.ini", InventoryText, inventory, input);
    Check("ToolBar.ini", ToolBarText, toolBar, input);
    if (VersionCheck::NewerLine(input).contains(QLatin1Char('\n'))) {
        std::fprintf(stderr, "\n== the newer-version line holds a line break ==\n");
        std::abort();
    }
    return 0;
}
