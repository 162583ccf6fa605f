/*
 * Reads hardware facts for the inventory from files under a root folder. These are the firmware
 * identification from the DMI folder, graphics cards and their connectors from the DRM class
 * folder, monitor names from EDID data, video memory size and sound cards from the ALSA card list,
 * plus memory rounding and printer name cleaning. GetDisplayDevices and AddVideoMemory both walk
 * drmCards and name cards through cardName, so AddVideoMemory can find by name the entry
 * GetDisplayDevices wrote.
 */
#include "HardwareReadersUnit.h"

#include "CollectSourcesUnit.h"
#include "SysDevicesUnit.h"
#include "SysFilesUnit.h"

#include <QRegularExpression>

#include <algorithm>

using namespace SysFilesUnit;

namespace {

// The graphics cards, "card0", "card1", ... in number order (connectors such
// as "card0-HDMI-A-1" are not cards).
QStringList drmCards(const QString &root)
{
    static const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    QStringList cards;
    for (const QString &e : SortedEntries(RootPath(root, QStringLiteral("sys/class/drm")))) {
        if (cardName.match(e).hasMatch())
            cards << e;
    }
    // Cards are ordered by the number after "card", so card2 comes before card10, which plain name
    // order would reverse.
    std::sort(cards.begin(), cards.end(),
              [](const QString &a, const QString &b) { return a.mid(4).toInt() < b.mid(4).toInt(); });
    return cards;
}

// The PCI name of a card; empty for one that is no PCI device.
QString cardName(const QString &root, const QString &card)
{
    const QString device = RootPath(root, QStringLiteral("sys/class/drm/") + card + QStringLiteral("/device/"));
    const QString vendor = ReadValue(device + QStringLiteral("vendor"));
    const QString id = ReadValue(device + QStringLiteral("device"));
    // A card without readable vendor and device ids yields an empty name, which callers treat as
    // no card.
    if (vendor.isEmpty() || id.isEmpty())
        return {};
    return HardwareReadersUnit::PciDeviceName(root, SysDevicesUnit::HexId(vendor), SysDevicesUnit::HexId(id));
}

} // namespace

namespace HardwareReadersUnit {

quint64 GetMemoryMB(quint64 bytes)
{
    constexpr quint64 mb = 1024 * 1024;
    // Rounds up: 1048577 bytes give 1 + 1 = 2, exactly 1048576 bytes give 1, and 0 gives 0.
    return bytes / mb + (bytes % mb ? 1 : 0);
}

QString GetBIOS(const QString &root)
{
    const QString dmi = RootPath(root, QStringLiteral("sys/class/dmi/id/"));
    const QString name = CleanText(ReadValue(dmi + QStringLiteral("bios_vendor")));
    const QString version = CleanText(ReadValue(dmi + QStringLiteral("bios_version")));
    const QString date = CleanText(ReadValue(dmi + QStringLiteral("bios_date")));
    QString result = name;
    // A blank goes before a part only when something precedes it. With an empty name, version
    // "1.2" and an empty date, the text grows to "1.2 " and the trim below leaves "1.2".
    for (const QString &part : {version, date}) {
        if (!result.isEmpty())
            result += QLatin1Char(' ');
        result += part;
    }
    // Readers of the text trim every value: a blank left at the end by an
    // empty date would read back as a changed BIOS.
    return result.trimmed();
}

QString PciDeviceName(const QString &root, const QString &vendor, const QString &device)
{
    return SysDevicesUnit::TDeviceNamer(root).PciName(vendor, device);
}

QString EdidMonitorName(const QByteArray &edid)
{
    // The fixed eight-byte EDID header. Data shorter than the 128-byte base block, or lacking this
    // header, yields an empty name.
    static const QByteArray header("\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    if (edid.size() < 128 || !edid.startsWith(header))
        return {};
    const auto byte = [&edid](int i) { return quint8(edid.at(i)); };
    // Four 18-byte descriptors; a display descriptor starts with three zero
    // bytes and its tag, the monitor name being tag 0xFC.
    for (int d = 54; d <= 108; d += 18) {
        // The descriptors sit at 54, 72, 90 and 108. A name's text is the 13 bytes after the
        // descriptor's five-byte head, ended early by a line feed. A name that cleans to empty
        // lets the search go on.
        if (byte(d) == 0 && byte(d + 1) == 0 && byte(d + 2) == 0 && byte(d + 3) == 0xFC) {
            QByteArray text = edid.mid(d + 5, 13);
            const qsizetype lf = text.indexOf('\n');
            if (lf >= 0)
                text.truncate(lf);
            const QString name = CleanText(QString::fromLatin1(text));
            if (!name.isEmpty())
                return name;
        }
    }
    // The maker's three letters, five bits each, and the product code.
    const int maker = (byte(8) << 8) | byte(9);
    QString code;
    for (int shift : {10, 5, 0}) {
        // Letters 1 to 26 map to A to Z, and 0 or 27 to 31 makes the whole result empty. The
        // maker's bytes 8 and 9 are read high byte first, while the product in bytes 10 and 11 is
        // read low byte first: 0x99 then 0x40 gives "4099".
        const int letter = (maker >> shift) & 0x1F;
        if (letter < 1 || letter > 26)
            return {};
        code += QLatin1Char(char('A' + letter - 1));
    }
    const int product = byte(10) | (byte(11) << 8);
    return code + QStringLiteral("%1").arg(product, 4, 16, QLatin1Char('0')).toUpper();
}

void GetDisplayDevices(QStringList &display, QStringList &monitors, const QString &root)
{
    display.clear();
    monitors.clear();
    const QString drm = RootPath(root, QStringLiteral("sys/class/drm/"));
    const QStringList entries = SortedEntries(drm);
    // A card without a PCI name is skipped together with all of its connectors' monitors.
    for (const QString &card : drmCards(root)) {
        const QString name = cardName(root, card);
        if (name.isEmpty())
            continue;
        display << name;
        // The dash in the prefix keeps "card1-" from matching the connectors of card10.
        const QString prefix = card + QLatin1Char('-');
        for (const QString &connector : entries) {
            if (!connector.startsWith(prefix))
                continue;
            const QString folder = drm + connector + QLatin1Char('/');
            if (ReadValue(folder + QStringLiteral("status")) != QLatin1String("connected"))
                continue;
            // EDID is read up to 32768 bytes. A connected monitor without usable EDID still
            // counts, as "Generic monitor".
            QString monitor = EdidMonitorName(ReadHead(folder + QStringLiteral("edid"), 32768));
            if (monitor.isEmpty())
                monitor = QStringLiteral("Generic monitor");
            monitors << monitor;
        }
    }
}

void AddVideoMemory(QStringList &display, bool withSize, const QString &root)
{
    for (const QString &card : drmCards(root)) {
        // Cards without a numeric mem_info_vram_total are passed over. The first card that has one
        // decides the result, and the function returns after it whether or not a size was written.
        const QString sizeText = ReadValue(
            RootPath(root, QStringLiteral("sys/class/drm/") + card + QStringLiteral("/device/mem_info_vram_total")));
        bool ok = false;
        const quint64 bytes = sizeText.toULongLong(&ok);
        if (!ok)
            continue;
        const QString name = cardName(root, card);
        qsizetype entry = display.indexOf(name);
        // When the list is empty, the card's name becomes its first entry, even without withSize.
        // When the name is missing from a non-empty list, entry 0 is used instead.
        if (entry < 0 && display.isEmpty() && !name.isEmpty()) {
            display << name;
            entry = 0;
        }
        if (entry < 0 && !display.isEmpty())
            entry = 0;
        if (entry < 0 || !withSize)
            return;
        constexpr quint64 mb = 1024 * 1024;
        // Whole megabytes print as "Mb", anything else as whole kilobytes: 8589934592 bytes give
        // "8192Mb", and 1049600 bytes give "1025Kb".
        const QString size = bytes % mb ? QString::number(bytes / 1024) + QStringLiteral("Kb")
                                        : QString::number(bytes / mb) + QStringLiteral("Mb");
        display[entry] += QStringLiteral(", ") + size;
        return;
    }
}

QStringList GetSoundCards(const QString &root)
{
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH", then a line of detail.
    static const QRegularExpression cardLine(QStringLiteral("^\\s*\\d+\\s+\\[[^\\]]*\\]:.*? - (.*)$"));
    QStringList cards;
    const QString text = QString::fromUtf8(ReadHead(RootPath(root, QStringLiteral("proc/asound/cards"))));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // The lazy match stops at the first " - ", so the capture is the long name after the
        // driver name. The detail line under each card does not match and is skipped.
        const QRegularExpressionMatch m = cardLine.match(line);
        if (!m.hasMatch())
            continue;
        // The name is cut to 31 characters before trimming, so a blank left at the cut goes too.
        // Names that clean to empty are dropped.
        const QString name = CleanText(m.captured(1)).left(31).trimmed();
        if (!name.isEmpty())
            cards << name;
    }
    return cards;
}

void GetPrinters(QStringList &local, QStringList &network, ICollectSources &sources)
{
    sources.Printers(local, network);
    for (QStringList *list : {&local, &network}) {
        for (QString &p : *list)
            p = CleanText(p);
    }
}

} // namespace HardwareReadersUnit
