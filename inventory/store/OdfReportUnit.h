#pragma once
// The computer report as a word-processor document: an ODF text template
// ("Templates/<name>.ott") whose bookmarks are filled. The template is read
// with libzip, its "content.xml" rewritten in one streaming pass (its
// namespace prefixes kept), every other entry copied as it is, and the
// result written as "Report.ott" in the report folder, "mimetype" first and
// stored. Opened, a template becomes a new untitled document that the user
// prints or saves where they choose.
//
// Bookmarks: a point (<text:bookmark/>) takes the value after it; a range
// (bookmark-start ... bookmark-end) has its content replaced. Values are
// always text, never markup: LF becomes a line break, TAB a tab, runs of
// blanks a space element; CR and other control characters are dropped. A
// missing bookmark is skipped silently; header and footer bookmarks are not
// filled. The table row holding the bookmark "HARDWARE_NAME" is a pattern:
// per device class with devices, a copy of it without bookmarks (the caption
// where HARDWARE_NAME stood, the device names where HARDWARE_VALUE stood)
// takes its place, in class-table order; it stays only when no class has
// devices, since a table cannot be left without rows.
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

class TInventoryData;

namespace OdfReportUnit {

struct TOdfContent {
    // Bookmark name and text, filled in this order; empty texts are skipped.
    std::vector<std::pair<QString, QString>> Fields;
    // Caption and device lines of each hardware row, top to bottom.
    std::vector<std::pair<QString, QString>> HardwareRows;
};

// What the computer report of a record puts into a document: the fields of
// the HTML report (a user-defined field's bookmark is its caption with every
// blank as "_"), a row per device class with devices, and the software
// names at the bookmark "SOFTWARE".
TOdfContent ComputerReportContent(const TInventoryData &data);

// The rewritten "content.xml"; False (with the reader's reason) when the
// bytes are not well-formed XML.
bool FillContentXml(const QByteArray &in, const TOdfContent &content, QByteArray &out, QString &error);
// The whole document from the template's bytes; False with the reason when
// they are not a zip archive with a "content.xml" that can be filled.
bool FillDocument(const QByteArray &templateBytes, const TOdfContent &content, QByteArray &document,
                  QString &error);

// "Report.ott" in the report folder; empty when there is no such folder.
QString DocumentFileName();
// Reads the template, fills it for the record and writes outputFile. False
// after "UnableToOpenTemplate" (template unreadable or not a document that
// can be filled) or "UnableToSave", through ShowInventoryError.
bool FillTemplate(const QString &templatePath, const QString &outputFile, const TInventoryData &data);

} // namespace OdfReportUnit
