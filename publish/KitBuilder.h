#pragma once
// The distribution kit: the installer stub "Uninstal.exe" of the program
// folder, a signature, a short header, the program's files as records and a
// checksum, in one file that a colleague runs to install the same program
// with the same maps, pictures and plug-ins.
//
// Record: name length and content length (4-byte little-endian each), the
// name relative to the program folder (UTF-8, "\" between parts), the
// content. The kit ends in Checksum32 of everything before its last four
// bytes.
#include <QByteArray>
#include <QString>

namespace KitBuilder {

// What the kit wizard lets the user add besides the program: settings files
// of the program folder, and the "Inventory" folder with what was collected.
struct TKitChoices {
    bool General = true;        // Quorvel.ini
    bool ToolBar = false;       // ToolBar.ini
    bool Notification = false;  // Notification.ini
    bool Sharewick = false;     // Sharewick.ini
    bool PortScan = false;      // PortScan.ini
    bool Inventory = false;     // Inventory.ini
    bool InventoryFolder = false;
};

// The program files every kit starts with, in this order: the programs of
// the program folder and the version history. The stub, the kit's first
// part, installs itself, so a folder installed from a kit builds kits too.
QStringList RequiredFiles();

// Builds the whole kit in memory from the program folder. choices null: the
// unattended kit, without settings files and without the "Inventory" folder.
// Every file of every subfolder is packed, each folder's entries in the
// order of their UTF-8 names, subfolders where they fall in that order;
// files directly in the program folder are not, except those named above.
// Links, devices, pipes and sockets, the installation key and files only
// their owner may read are never packed. False with the reason in error
// when a file that must go in cannot be read; kit is then empty.
bool BuildKit(const TKitChoices *choices, QByteArray &kit, QString &error);

// Builds the kit and writes it to fileName (relative names under the
// program folder; "ftp://" addresses are uploaded). A local kit is written
// under a temporary name and renamed into place, executable as the umask
// allows. Tells the user the outcome ("SuccessfullyCreated", or the read or
// write error); no file is written unless every piece was read.
bool WriteSetup(const QString &fileName, const TKitChoices *choices);

// "quorvel /createsetup": the unattended kit under the update file name in
// the program folder. The process exit code (0 when written).
int CreateSetupUnattended();

} // namespace KitBuilder
