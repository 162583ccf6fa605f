#pragma once
// The report templates: HTML files in "Templates/" that the administrator
// edits. Markers are HTML comments ("<!--ITEM_BEGIN-->") that cut a template
// into pieces; placeholders ("%NAME%") are exact, case-sensitive texts that
// a report replaces. Every replacement is one pass: the search resumes after
// the inserted value, so a value that holds a placeholder stays text.
//
// Failures of reports and exports are shown through ShowInventoryError, so
// that a report run without the inventory window (the scheduler, a received
// inventory) never opens a box.
#include <QString>

namespace ReportTemplateUnit {

// The line every "%ENCODING%" becomes: reports are always written as UTF-8.
QString EncodingLine();

// Reads "Templates/<...>" (a name relative to the program folder, an
// absolute name or an "ftp://" address) whole, decoded by the program's text
// rule, with "%ENCODING%" replaced. False, after "UnableToOpenTemplate",
// when it cannot be read.
bool ReadTemplate(const QString &name, QString &text);

// The text before the first begin marker, between it and the first end
// marker (empty when the end marker stands in front), and after the end
// marker; the markers are dropped. False, with the first marker missing in
// *missing, when one is not there.
bool CutBlock(const QString &text, const QString &begin, const QString &end, QString &before, QString &between,
              QString &after, QString *missing = nullptr);
// "UnableToParse" for the template and the marker through
// ShowInventoryError; False.
bool ReportMissingMarker(const QString &name, const QString &marker);

// A list template cut at its markers.
struct TTemplateParts {
    QString Header;
    QString ItemHead;
    QString SubItem;
    QString ItemTail;
    QString Footer;
};
// ReadTemplate, then the cut at the first ITEM_BEGIN/ITEM_END and, inside
// the item, the first SUBITEM_BEGIN/SUBITEM_END; the markers are dropped.
// Markers in the wrong order give an empty piece between them. False, after
// one message naming the first missing marker, when one is missing.
bool ParseTemplate(const QString &name, TTemplateParts &parts);

// Text for a report: HTMLEncode, and every "%" as the reference "&#37;",
// which a browser shows as "%". So no value ever carries a placeholder into
// the page, and no later replacement can reach into a value.
QString HtmlValue(const QString &text);

// Fills one named field of a computer report: every "%<name>%" becomes the
// value (through HtmlValue unless raw). An empty value removes the block
// "<!--<name><sep>BEGIN-->...<!--<name><sep>END-->" around it, or just the
// placeholder when there is no such block; sep is " " for raw (user-defined)
// fields and "_" otherwise.
void SetField(QString &text, const QString &name, const QString &value, bool raw);

// Shows the text in an error box while the inventory window exists, else
// adds it to the error list; the please-wait indicator goes first.
void ShowInventoryError(const QString &text);
// The inventory window says when it exists.
void SetInventoryWindowExists(bool exists);
bool InventoryWindowExists();

} // namespace ReportTemplateUnit
