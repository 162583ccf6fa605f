#include "TextCodecUnit.h"

#include <QStringDecoder>
#include <mutex>

namespace TextCodecUnit {

namespace {

// Workers decode peer replies too, so the setting is guarded.
std::mutex legacyMutex;
QByteArray legacyPage = QByteArrayLiteral("windows-1252");

constexpr char utf8Bom[] = "\xEF\xBB\xBF";

bool isKnownPage(const QByteArray &name)
{
    return QStringDecoder(name.constData()).isValid();
}

} // namespace

QByteArray LegacyCodePage()
{
    std::lock_guard lock(legacyMutex);
    return legacyPage;
}

bool SetLegacyCodePage(const QByteArray &name)
{
    if (name.isEmpty() || !isKnownPage(name))
        return false;
    std::lock_guard lock(legacyMutex);
    legacyPage = name;
    return true;
}

QString DecodeText(const QByteArray &bytes, const QByteArray &legacyCodePage)
{
    QByteArrayView body(bytes);
    if (body.startsWith(utf8Bom))
        body = body.sliced(3);

    // The BOM is already gone; keep any further one as text. Stateless, so a
    // legacy letter at the very end ("caf\xE9") counts as an error instead of
    // being held back as the start of a sequence still to come.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;

    QStringDecoder legacy(legacyCodePage.constData(), QStringConverter::Flag::ConvertInitialBom);
    if (!legacy.isValid())
        legacy = QStringDecoder("windows-1252", QStringConverter::Flag::ConvertInitialBom);
    if (!legacy.isValid())
        return QString::fromLatin1(body);
    return legacy.decode(body);
}

QString DecodeText(const QByteArray &bytes)
{
    return DecodeText(bytes, LegacyCodePage());
}

} // namespace TextCodecUnit
