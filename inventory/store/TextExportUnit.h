#pragma once
// Exports of the whole inventory besides SQL: one indented text file for
// reading, a folder of tab-separated files for spreadsheets, and a static
// web site (an index page, a page of computers by department and one page
// per computer). Each loads every stored computer first. Files are UTF-8
// with CR LF line ends, and each is written whole through a temporary file,
// so an interrupted export never leaves a half-written file. Every failure
// goes through ShowInventoryError and ends the export; files already
// written stay.
//
// Everything here belongs to the main thread.
#include <QString>

class TInventoryData;

namespace TextExportUnit {

// The text of the text file for every computer of the store's list.
QString BuildTextExport();
// Asks for the file (starting at [Export] "TXTFile"), remembers the choice
// and writes the text file; "ExportSuccessfully" at the end. False when
// cancelled or failed.
bool ExportToTextFile();

// Writes Computers, Hardware, Software, History, Users (.txt) and one file
// per journal in "Journals/" into the folder (created when missing). When a
// file is already there the user is asked once whether to replace them.
// "ExportSuccessfully" at the end.
bool ExportToTabFiles(const QString &folder);
// Asks for the folder (starting at [Export] "Folder"), remembers it and runs
// ExportToTabFiles.
bool RunTabExport();

// The web site in the folder: with withIndex "Index.htm" and
// "Computers.htm" from their templates, then the page of the record given,
// or of every computer (from "Templates/Computer.htm"). What the merge calls
// after each received inventory when [Scheduler] "bWebSite" is on: a new
// computer rewrites the index pages too.
// With pages false and no record, only the index pages are written.
bool ExportToWebSite(const QString &folder, bool withIndex, TInventoryData *record, bool pages = true);
// What the program does after each received inventory when the web site is
// kept up to date: a new computer's index pages at once, and the
// computer's page made and written on a thread of its own, so that the page
// of a computer of tens of thousands of programs does not hold the main
// thread. Failures go to the error list.
void UpdateWebSite(const QString &folder, bool isNew, TInventoryData &record);
// Waits for the pages still being made; at the stop, and before reading
// them.
void FinishWebSiteWrites();
// Asks for the folder (starting at [Export] "WebFolder"), remembers it,
// exports the whole site and opens its "Index.htm".
bool RunWebExport();

} // namespace TextExportUnit
