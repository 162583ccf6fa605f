// "Notification.ini", the notification rules and their mail settings: read
// from the input as the program reads the file, written, and read again;
// the second text must equal the first (a file that changes at every save
// would show as changed on every start).
#include "FuzzCommon.h"

#include "MyIniFileUnit.h"
#include "NotificationUnit.h"
#include "TextCodecUnit.h"

#include <QRegularExpression>

namespace {

QString NotificationText(const QByteArray &bytes)
{
    TMyIniFile ini{QString()};
    ini.LoadFromText(TextCodecUnit::DecodeText(bytes));
    NotificationUnit::LoadFromIni(ini);
    const QString text = NotificationUnit::SaveToText();
    NotificationUnit::Destroy();
    return text;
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString folder = fuzz::Init();
    // The reader names its file although it reads text here: a name that
    // exists is taken as it is, where a missing one is looked for in every
    // case by listing the folder, several times per input.
    fuzz::WriteFile(folder + QStringLiteral("/Notification.ini"), QByteArray());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ExpectRoundTrip("Notification.ini", NotificationText, fuzz::Bytes(data, size), WithoutSealed);
    return 0;
}
