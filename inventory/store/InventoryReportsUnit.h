#pragma once
// The inventory's HTML reports, filled from the templates in "Templates/":
// the grouped hardware and software reports (Report.htm), the reports of one
// value per computer (List.htm) and the computer report (any other
// template; a ".ott" template gives a word-processor document, see
// OdfReportUnit.h). Every value that comes from inventory data is escaped.
// A finished report is written to "Report.htm" in the program's private
// report folder and opened.
//
// The grouped and one-value reports take the records marked InReport, in
// the order of the store's list. Everything here belongs to the main thread.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

class TInventoryData;
struct TDeviceClass;

namespace InventoryReportsUnit {

// --------------------------------------------------------------- builders
// Each gives the finished report text, or False after one message through
// ShowInventoryError.

// Names grouped ignoring letter case (and of equal length), each with its
// count and, with owners, the host names holding it. Hardware: the device
// names of the class; software: the system name and every software item,
// or only the undesirable ones.
bool BuildReport(bool isHardware, TDeviceClass *deviceClass, bool withOwners, bool undesirableOnly, QString &text);

// The kinds of BuildMiscReport, in the order of the window's menus.
enum TMiscKind {
    mkUserName = 0,
    mkWindows = 1,
    mkWindowsTotal = 2,
    mkCollectionTime = 3,
    mkIPAddresses = 4,
    mkMACAddresses = 5,
    mkDisplaySettings = 6,
    mkTotalSpace = 7,
    mkFreeSpace = 8,
    mkPerformance = 9,
    mkGeneral = 10,
};
// One line per computer: its host name and one value of the kind.
bool BuildMiscReport(int kind, const QString &reportName, QString &text);

// One field of a computer report, in report order.
struct TReportField {
    QString Name;
    // Already HTML for the HTML report when Raw; plain text for a document.
    QString Value;
    // A user-defined field (named by its caption).
    bool Raw = false;
};
// One row of the hardware table of a computer report.
struct THardwareRow {
    // The class key in upper case (the field name of the HTML report).
    QString Key;
    QString Caption;
    // Device names joined by CR LF; empty for a class left out of the report
    // or without devices.
    QString Lines;
};
// What a computer report shows: date, users, department, names, the
// user-defined fields, the system, space and display fields. forDocument
// gives the texts of a word-processor document: values unescaped, File and
// Picture fields as their "file://" address.
std::vector<TReportField> ComputerReportFields(const TInventoryData &data, bool forDocument);
// One row per device class, in class-table order.
std::vector<THardwareRow> ComputerReportHardware(const TInventoryData &data);
// The software names the computer report lists ("UndesirableSWOnly" keeps
// the undesirable ones only).
QStringList ComputerReportSoftware(const TInventoryData &data);
// The computer report from an HTML template.
bool BuildComputerReport(const TInventoryData &data, const QString &templatePath, QString &text);
// The same in two steps, so that a large computer's page is made off the
// main thread: the template and what fills it, taken on the main thread
// (false, reported, when the template cannot be read), then the page made
// of them on any thread.
struct TComputerReportParts {
    QString Template;
    std::vector<TReportField> Fields;
    std::vector<THardwareRow> Hardware;
    QStringList Software;
};
bool GatherComputerReport(const TInventoryData &data, const QString &templatePath, TComputerReportParts &parts);
QString AssembleComputerReport(const TComputerReportParts &parts);

// ------------------------------------------------------------ shared texts

// "<n.nn> Gb".
QString SpaceText(quint64 bytes);
// The name of the department that lists the host; empty when none.
QString DepartmentOf(const QString &hostName);
// The system's short date and long time; empty for an unknown time.
QString DateTimeText(const QDateTime &time);

// ----------------------------------------------------------------- entries

// Writes the text to the report folder's "Report.htm" and opens it with the
// desktop's opener, or in the word processor when "OpenInWord" is on.
// False after "UnableToSave" when it could not be written.
bool ShowReport(const QString &text);
// The hardware report of a device class.
void GenerateHardwareReport(TDeviceClass *deviceClass);
// "Owners...": withOwners; "Licenses total...": neither; "Undesirable...":
// both.
void GenerateSoftwareReport(bool withOwners, bool undesirableOnly);
// reportName: the menu entry's caption without its hot-key mark and "...".
void GenerateMiscReport(int kind, const QString &reportName);
// The computer report of a record from a template of ComputerReportTemplates
// (a name relative to the program folder or absolute). An ".ott" template
// (useWord) makes a document and opens it; an HTML template gives the text
// and, unless noShow, shows it.
bool GenerateComputerReport(TInventoryData &data, const QString &templatePath, bool useWord, QString &text,
                            bool noShow);
// The templates the computer-report menu offers: "Templates/*.htm" and
// "*.ott" without the templates of other pages (Report, List, Index,
// Computers, and Events of the notification log),
// sorted ignoring letter case; names relative to the program folder.
QStringList ComputerReportTemplates();
// True for a template of ComputerReportTemplates that makes a document.
bool IsDocumentTemplate(const QString &templatePath);

} // namespace InventoryReportsUnit
