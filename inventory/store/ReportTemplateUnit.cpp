/*
 * Reads HTML templates as decoded text, cuts them at comment markers and fills placeholders in
 * place by plain string search. ParseTemplate goes through ReadTemplate and then CutBlock twice,
 * and each failure path ends in ShowInventoryError, whose choice between a box and the error list
 * depends on the flag the inventory window sets.
 */
#include "ReportTemplateUnit.h"

#include "ErrorsUnit.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyFileUnit.h"
#include "MyStrUnit.h"
#include "SysUnit.h"
#include "TextCodecUnit.h"
#include "UiHost.h"

namespace ReportTemplateUnit {

namespace {

TMainThreadOnly<bool> g_windowExists;

const QString kItemBegin = QStringLiteral("<!--ITEM_BEGIN-->");
const QString kItemEnd = QStringLiteral("<!--ITEM_END-->");
const QString kSubItemBegin = QStringLiteral("<!--SUBITEM_BEGIN-->");
const QString kSubItemEnd = QStringLiteral("<!--SUBITEM_END-->");

} // namespace

QString EncodingLine()
{
    // Not the translated "Encoding" text: a translation naming another
    // character set would mislabel the UTF-8 bytes.
    return QStringLiteral("<META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=UTF-8\">");
}

// Example: "50%" becomes "50&#37;". The % replacement runs after HTMLEncode, so the & of the
// reference is not encoded a second time.
QString HtmlValue(const QString &text)
{
    QString out = HTMLEncode(text);
    out.replace(QLatin1Char('%'), QStringLiteral("&#37;"));
    return out;
}

bool ReadTemplate(const QString &name, QString &text)
{
    text.clear();
    TMyFile file;
    QByteArray bytes;
    if (!file.Open(name, MyFile::ModeRead) || !file.ReadAll(bytes)) {
        ShowInventoryError(Fmt(Msg(QStringLiteral("UnableToOpenTemplate")), DisplayFileName(name)));
        return false;
    }
    file.Close();
    text = TextCodecUnit::DecodeText(bytes);
    ReplaceAll(text, QStringLiteral("%ENCODING%"), EncodingLine());
    return true;
}

bool CutBlock(const QString &text, const QString &begin, const QString &end, QString &before, QString &between,
              QString &after, QString *missing)
{
    const qsizetype b = text.indexOf(begin);
    // The end marker is searched from the start of the text, not after the begin marker; when both
    // are absent, missing names the begin marker.
    const qsizetype e = b < 0 ? -1 : text.indexOf(end);
    if (b < 0 || e < 0) {
        if (missing)
            *missing = b < 0 ? begin : end;
        return false;
    }
    before = text.left(b);
    const qsizetype from = b + begin.size();
    between = e > from ? text.mid(from, e - from) : QString();
    after = text.mid(e + end.size());
    return true;
}

bool ReportMissingMarker(const QString &name, const QString &marker)
{
    ShowInventoryError(Fmt(Msg(QStringLiteral("UnableToParse")), DisplayFileName(name), marker));
    return false;
}

bool ParseTemplate(const QString &name, TTemplateParts &parts)
{
    // parts is cleared on entry and again after a failed cut, so a caller never sees a half-cut
    // template.
    parts = {};
    QString text;
    if (!ReadTemplate(name, text))
        return false;
    QString item, missing;
    if (!CutBlock(text, kItemBegin, kItemEnd, parts.Header, item, parts.Footer, &missing)
        || !CutBlock(item, kSubItemBegin, kSubItemEnd, parts.ItemHead, parts.SubItem, parts.ItemTail, &missing)) {
        parts = {};
        return ReportMissingMarker(name, missing);
    }
    return true;
}

void SetField(QString &text, const QString &name, const QString &value, bool raw)
{
    // Example: name "CPU", not raw, gives the markers "<!--CPU_BEGIN-->" and "<!--CPU_END-->" and
    // the placeholder "%CPU%".
    const QString sep = raw ? QStringLiteral(" ") : QStringLiteral("_");
    const QString beginMarker = QStringLiteral("<!--") + name + sep + QStringLiteral("BEGIN-->");
    const QString endMarker = QStringLiteral("<!--") + name + sep + QStringLiteral("END-->");
    const QString placeholder = QLatin1Char('%') + name + QLatin1Char('%');
    const QString shown = raw ? value : HtmlValue(value);
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = text.indexOf(placeholder, from);
        if (p < 0)
            return;
        if (!value.isEmpty()) {
            text.replace(p, placeholder.size(), shown);
            // Past the value: a value holding the placeholder stays as it is.
            from = p + shown.size();
            continue;
        }
        // With an empty value, the first block in the whole text is removed, not necessarily the
        // one around p, and the search restarts at 0 because text before p may have shifted.
        // Without a block only the placeholder goes, and the loop ends once none is left.
        const qsizetype b = text.indexOf(beginMarker);
        const qsizetype e = text.indexOf(endMarker);
        if (b >= 0 && e >= 0 && b < e) {
            text.remove(b, e + endMarker.size() - b);
            from = 0;
        } else {
            text.remove(p, placeholder.size());
            from = p;
        }
    }
}

void ShowInventoryError(const QString &text)
{
    // The please-wait indicator goes off first so that it does not stay over the message.
    PleaseWait(false);
    if (InventoryWindowExists())
        ShowError(text);
    else
        AddError(text);
}

void SetInventoryWindowExists(bool exists) { g_windowExists.Get() = exists; }

bool InventoryWindowExists() { return g_windowExists.Get(); }

} // namespace ReportTemplateUnit
