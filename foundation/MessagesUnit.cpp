#include "MessagesUnit.h"

#include <array>

namespace MessagesUnit {
namespace {

// Texts marked "text ours" had no English wording of their own elsewhere;
// they follow their neighbours' style and keep the placeholders their callers
// fill.
constexpr std::array<TMessage, 443> Messages{{
    {"Help", "&Help"},
    {"OK", "OK"},
    {"Cancel", "Cancel"},
    {"UnknownAddress", "Unknown address: \"%s\""},
    {"DeviceNotFound", "Device not found"},
    {"LumchatterNotFound", "Interlocutor not found"},
    {"ImpossibleToEditLng", "Impossible to edit English (United States) language because it's internal."},
    {"UpdateComplete", "Update complete. Old keys: %d, new: %d.\r\nThe new keys are added to the end of file, old keys are deleted"},
    {"MyLanguage", "My language"},
    {"LanguageName", "Language name"},
    {"LanguageExist", "Language %s already exists. Rewrite?"},
    {"IAmHere1", "I'm here"},
    {"IAmHere2", "Click the icon to open %s"},
    // On Linux the service is a systemd unit: point at the tool that stops it.
    {"UnableToCloseService", "The application is run as service.\r\nUse the system service manager (systemctl stop) to stop it."},
    {"DeleteSelectedRecord", "Delete selected record?"},
    {"UnableToOpenTemplate", "Unable to open template file: \r\n\"%s\"."},
    {"UnableToSave", "Unable to save '%s'"},
    {"UnableToParse", "Unable to parse template file:\r\n\"%s\".\r\nParameter \"%s\" not found."},
    {"WinsockError", "Error initializing Winsock"},
    {"Other", "Other"},                                   // text ours
    {"Service", "Service"},                               // text ours
    {"Language", "Language"},                             // text ours
    // Every report and export is written as UTF-8.
    {"Encoding", "<META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=UTF-8\">"},
    {"NewerVersion", "The newer version %s is available.\r\nWould you like to download it?"},
    {"MouseItem", "Mouse"},                               // text ours
    {"Init", "Initiating..."},
    {"Maps", "Maps"},                                     // text ours
    {"Devices", "Devices"},                               // text ours
    {"Lines", "Lines"},                                   // text ours
    {"Commands", "External commands"},                    // text ours
    {"Ping", "Ping"},                                     // text ours
    {"TraceRoute", "Trace route"},                        // text ours
    {"Appearance", "Appearance"},                         // text ours
    {"Export", "Export"},                                 // text ours
    {"CommandForOpen", "Command for open"},
    {"IPAddress", "IP address"},                          // text ours
    {"IPAddresses", "IP addresses"},
    {"Closing", "Closing..."},
    {"Saving", "Saving..."},
    {"CantCreateFile", "Cannot create file \r\n'%s'"},
    {"SavingAs", "Saving as..."},
    {"ThereAreChanges", "There are some unsaved changes..."},
    {"CreatingTheNewMap", "Creating new map..."},
    {"Opening", "Opening..."},
    {"RightClickToAdd", "Right-click the client area to add a new device..."},
    {"Configuring", "Configuring..."},                    // text ours
    {"Deleting", "Deleting..."},
    {"DeleteConfirm", "Delete selected devices?"},
    {"DeleteLines", "Delete selected lines?"},
    {"DeleteLabels", "Delete selected labels?"},
    {"NoSelected", "There are no selected devices or lines"},
    {"TextToFind", "Text to find"},                       // text ours
    {"Finding", "Finding..."},                            // text ours
    {"NoSelectedDevices", "There are no selected devices"},
    {"Pinging", "Pinging..."},
    {"Executing", "Executing..."},
    {"Continue", "&Continue"},
    {"Pause", "&Pause"},
    {"AddLine1", "Click on the client area to add a first node, or right-click to cancel"},
    {"AddLine2", "Click on the client area to add the next node, or right-click to cancel"},          // text ours
    {"AddLine3", "Click on the client area to add the next node, or right-click to finish the line"}, // text ours
    {"LineColorChange", "To change line color double-click it or right-click its node and select \"Change Color\""},
    {"DeleteFromTheList", "Delete \"%s\" from the list ?"},
    {"NewDevice", "New type of devices"},                 // text ours
    {"NewLineType", "New type of lines"},
    {"LineTypeProperties", "Line type properties"},       // text ours
    {"Undefined", "Undefined"},                           // text ours
    {"Status", "Status"},                                 // text ours
    {"MapInformation1", "%s: %d / %d"},
    {"MapInformation2", "Devices: %d"},                   // text ours
    {"MapInformation3", "Lines: %d"},                     // text ours
    {"MapInformation5", "Labels: %d"},                    // text ours
    {"MapInformation6", "Modified: %s"},                  // text ours
    {"MapInformation7", "Author: %s"},                    // text ours
    {"RAWError", "Unable to create RAW-socked. Turn off RAW-socket ping mode in program configuration"},
    {"BlockinError", "Unable to create blocking socket. Try to switch off RAW-socket ping mode in program configuration"},
    {"NewPort", "New port"},
    {"DeletePort", "Delete port \"%s\" ?"},
    {"InvalidImage", "Allowed only 16x16 bitmaps."},
    {"Scanning", "Scanning, please wait..."},
    {"NoScanning", "There are no pinged computers for scanning"},
    {"ScanninComplete", "Scanning complete"},
    {"ScanOptions", "Scan options"},                      // text ours
    {"Scan", "Scan"},                                     // text ours
    {"IncorrectRange", "Incorrect range format"},
    {"InquiryCompleted", "The inquiry is completed. %d devices found."},
    {"GettingHostByAddress", "Getting host by address: %s. Please wait..."},
    {"DeleteNotification", "Delete notification \"%s\"?"},
    {"WhenWakesUp", "When '%s' wakes up"},
    {"WhenGoesDown", "When '%s' goes down"},
    {"WhenAnyWakesUp", "When any '%s' wakes up"},
    {"WhenAnyGoesDown", "When any '%s' goes down"},
    {"WakesUp", "'%s' wakes up"},
    {"GoesDown", "'%s' goes down"},
    {"AnyWakesUp", "Any '%s' wakes up"},
    {"AnyGoesDown", "Any '%s' goes down"},
    {"MainImage", "Main image"},                          // text ours
    {"PingImage", "Ping image"},                          // text ours
    {"LogInProcess", "Unable to generate report file, so notification log-file is writing now.\r\nPlease, wait some time and try again."},
    {"LogInProcess2", "Unable to clear notification log-file, so it is writing now.\r\nPlease, wait some time and try again."},
    {"Attention1Mb", "Attention. The notification log-file exceeds 1 MB."},
    {"UnableToReadLOGFile", "Unable to read notification log-file . Report generation stopped. Fix this problem and restart the application."},
    {"LogFileBusy", "There are no time to write events to the notification log-file"},
    {"UnableToOpenNotifyTemplateFile", "Unable to open the template file (%s) for report generation"},
    {"UnableToReadNotifyTemplateFile", "Unable to read the template file (%s) for report generation"},
    {"UnableToCreateNotifyFile", "Unable to create file '%s' for report generation"},
    {"UnableToWriteNotifyFile", "Unable to write file '%s' for report generation"},
    {"UnableToSaveLog", "Unable to save events to notification log-file"},
    {"AddNotifyHelp", "Right click the device on the map and select \"Notification\""},
    {"NotifyPriorityError", "The priority of group can't be higher than a computer priority."},
    {"NoNotify", "There are no notifications"},
    {"ClearLogFileConfirm", "Clear notification log-file?"},
    {"DeleteExtCommand", "Delete selected external command?"},   // text ours
    {"NewCommand", "New command"},                        // text ours
    {"HowToBind", "Select the device on the map and ALT-click other devices, which you want to bind or unbind."},
    {"EnterComment", "Enter comment"},
    {"EnterApplication", "Enter application"},
    {"UnableToReadFile", "Unable to read file \r\n%s"},
    {"ViewOnly", "(View only)"},
    {"Next", "&Next"},
    {"Finish", "&Finish"},
    {"PasswordNotMatch", "Your new password entries did not match."},
    {"Lock", "&Lock..."},
    {"Unlock", "&Unlock..."},
    {"IncorrectPassword", "Wrong password."},
    {"RestoreInitialToolBar", "Reset all toolbars to its default configuration?"},
    {"ThereAreNoObjects", "There are no objects on the map"},
    {"ViewDemo", "Would you want to see online demonstration?"},
    {"PagesInWidth", "Pages in width: %d"},
    {"PagesInHeight", "Pages in height: %d"},             // text ours
    {"CacheCleared", "Cache is cleared."},
    {"StatusBarPosHint", "Mouse position"},
    {"StatusBarHint1", "Quantity of devices on the map: Ping/Active/Total"},
    {"StatusBarHint2", "Time to next ping"},
    {"SuccessfullyCreated", "\"%s\" successfully created!"},
    {"UnableToWriteFile", "Unable to write file \r\n%s"},
    {"DistribInApplicationFolder", "It is not recommended to save distribution kit into the application folder,\r\nas it will be included in the distribution kit next time.\r\nContinue creation?"},
    {"FibreOpticCable", "Fibre-optic cable"},
    {"TwistedPairCableAdd", "Twisted-pair cable"},
    {"CoaxialCable", "Coaxial cable"},
    {"Wireless", "Wireless"},
    {"TelephoneLine", "Telephone line"},
    {"DedicatedLine", "Dedicated line"},
    {"SatelliteCommunication", "Satellite communication"},
    {"SwitchToEditMode", "Switch to Edit Mode"},
    {"SwitchToViewMode", "Switch to View Mode"},
    {"SelectDirectory", "Select directory"},              // text ours
    {"EditModeRequired", "When the map edit mode is off,\r\nthe interface changes settings are not applied,\r\nbecause these settings are saved altogether with the map.\r\nEnable edit mode?"},
    {"NewMap", "The new version of the map '%s' is present on the maps server.\r\nWould you like to update it?"},
    {"MSOK", "The map was successfully updated from Maps Server!\r\n\r\nThe backup was automatically created in %s"},
    {"MSLocked", "The map has been successfully locked on Maps Server!\r\n\r\nFile: '%s'.\r\n\r\nTo unlock the map switch off the edit mode after the end of changes."},
    {"MSAlreadyLocked", "the map is locked by \r\n   User: '%s'\r\n   Computer: '%s'\r\n   IP-address: '%s'\r\n(wait or delete the key 'Locked' in the map file)"},
    {"MSAlreadyLatestVersion", "you already have the latest version of the map"},
    {"MSCheckError", "Unable to check out the presence of new version of the map on Maps Server"},
    {"MSUpdateError", "Unable to update the map from Maps Server"},
    {"MSLockError", "Unable to lock the map on Maps Server"},
    {"MSUploadError", "Unable to upload the map to Maps Server"},
    {"MSUnlockError", "Unable to unlock the map on Maps Server"},  // text ours
    {"Reason", "Reason"},                                 // text ours
    {"File", "File"},                                     // text ours
    {"shInternal", "Internal"},
    {"NeedSave", "Please, save the map before notification assignment."},
    {"ChangeNotificationDevice", "Click OK and select a device on a map for the notification"},
    {"SomeErrorsOccured", "Some errors occured"},
    {"MoreInformation", "Click to view more information"},
    {"Type", "Type"},                                     // text ours
    {"Length", "Length"},                                 // text ours
    {"CabiningDate", "Cabling date"},                     // text ours
    {"Font", "Font"},
    {"Total", "Total"},                                   // text ours
    {"EMail", "E-mail"},                                  // text ours
    {"PleaseWait", "Please, wait ..."},
    {"Name", "Name"},                                     // text ours
    {"SaveChanges", "Save changes?"},
    {"Address", "Address"},                               // text ours
    {"ClickButton", "Click the button"},                  // text ours
    {"EmailTimeOut", "Unable to send email (timeout)"},
    {"SMTPServerErrorCode", "SMTP server error. Code:"},
    {"IncorrectSMTPAddress", "Incorrect address of SMTP server: %s"},
    {"TCPSocketError", "Unable to create TCP/IP socket for email notification"},
    {"UnableToConnectToSMTP", "Unable to connect to SMTP server: %s"},
    {"ClearAddressesList", "Clear addresses list?"},
    {"UndoChangesConfirm", "Undo all changes?"},          // text ours
    {"EnterUserName", "Enter user name"},                 // text ours
    {"ClearHistory", "Clear the history of \"%s\"?"},     // text ours
    {"Rewrite", "File \"%s\" already exist.\r\nDo you want to replace it?"},
    // Hardware groups of the inventory.
    {"Processors", "Processors"},                         // text ours
    {"Memory", "Memory"},                                 // text ours
    {"Monitor", "Monitors"},                              // text ours
    {"Display", "Display adapters"},                      // text ours
    {"FloppyDisk", "Floppy disk drives"},                 // text ours
    {"CDROM", "CD-ROM drives"},                           // text ours
    {"DiskDrive", "Disk drives"},                         // text ours
    {"TapeDrive", "Tape drives"},                         // text ours
    {"Net", "Network adapters"},                          // text ours
    {"Modem", "Modems"},                                  // text ours
    {"SoundCard", "Sound cards"},                         // text ours
    {"MEDIA", "Sound, video and game controllers"},       // text ours
    {"SCSIAdapter", "SCSI and RAID controllers"},         // text ours
    {"PCMCIA", "PCMCIA adapters"},                        // text ours
    {"MTD", "Memory technology devices"},                 // text ours
    {"MultiFunction", "Multifunction adapters"},          // text ours
    {"Keyboard", "Keyboards"},                            // text ours
    {"Mouse", "Mice and other pointing devices"},         // text ours
    {"SmartCardReader", "Smart card readers"},            // text ours
    {"Infrared", "Infrared devices"},                     // text ours
    {"Battery", "Batteries"},                             // text ours
    {"HIDClass", "Human interface devices"},              // text ours
    {"MediumChanger", "Medium changers"},                 // text ours
    {"Image", "Imaging devices"},                         // text ours
    {"LocalPrinters", "Local printers"},                  // text ours
    {"NetPrinters", "Network printers"},                  // text ours
    {"1394", "IEEE 1394 Devices"},
    {"MultiPortSerial", "Multi-port serial adapters"},    // text ours
    {"SoftwareReportTotal", "Software Licenses Total"},
    {"BadSoftwareReport", "Undesirable Software"},
    {"SoftwareReportOwners", "Software Owners"},
    // Captions of the inventory text and web exports.
    {"TXTExportFilter", "Text files (*.txt)|*.txt|All files (*.*)|*.*"},
    {"TXTComputer", "Computer"},
    {"TXTUserName", "User name"},
    {"TXTIPAddresses", "IP Addresses"},
    {"TXTMACAddresses", "MAC addresses"},
    {"TXTWindowsName", "Windows name"},
    {"TXTWindowsSP", "Service pack"},
    {"TXTProcessorCount", "Number of processors"},        // text ours
    {"TXTProcessorSpeed", "Processor speed"},             // text ours
    {"TXTMemorySize", "Memory size"},                     // text ours
    {"TXTGenerationDate", "Collection time"},
    {"TXTHardware", "Hardware:"},
    {"TXTSoftware", "Software:"},
    {"TXTVersion", "Version"},
    {"TXTDeveloper", "Developer"},
    {"TXTHomePage", "Home page"},
    {"TXTHistory", "History"},
    {"TXTAdditional", "Additional"},
    {"TXTUsers", "Users"},
    {"TXTJournals", "Journals"},
    {"TXTCode", "Code"},                                  // text ours
    {"TXTType", "Type"},                                  // text ours
    {"TXTName", "Name"},                                  // text ours
    {"TXTTime", "Time"},                                  // text ours
    {"TXTSource", "Source"},                              // text ours
    {"TXTDepartment", "Department"},
    {"TXTRecord", "Record"},                              // text ours
    {"TXTDiskTotal", "Disk total space"},
    {"TXTDiskFree", "Disk free space"},
    {"Gb", "Gb"},
    {"InvSubject", "Inventory of %s"},                    // text ours
    {"Compressed", "Compressed"},                         // text ours
    {"Department", "Department"},                         // text ours
    {"ClearDepartmentsList", "Clear departments list?"},  // text ours
    {"BadSoftware", "Undesirable software"},              // text ours
    {"ClearBadSoftwareList", "Clear undesirable software list?"},  // text ours
    {"Hardware name", "Hardware name"},
    {"ClearHardwareList", "Clear hardware list?"},        // text ours
    {"HomePage", "&Home page"},                           // text ours
    {"ShortCut", "&Shortcut"},                            // text ours
    {"DeleteFromInventory", "Delete \"%s\" from the inventory?"},  // text ours
    {"UnableToDeleteFile", "Unable to delete file \r\n%s"},        // text ours
    {"ChooseFolder", "Choose folder"},                    // text ours
    {"InvIniFilesNotFound", "There are no inventory files in the folder"},  // text ours
    {"InvImportComplete", "Import complete:\r\n%s"},      // text ours
    {"None", "None"},                                     // text ours
    {"ComputerNotFound", "Computer not found"},           // text ours
    {"NewComputer", "Computer name"},                     // text ours
    {"NewSoftware", "Software name"},                     // text ours
    {"DelSoftware", "Delete \"%s\"?"},                    // text ours
    {"NewHardware", "Device name"},                       // text ours
    {"UnableToOpenDatabase", "Unable to open database. Reason:\r\n%s"},
    {"UnableToExecuteSQLCommand", "Unable to execute the following SQL command from template file:\r\n\r\n%s\r\n\r\n---\r\nReason:\r\n%s"},
    {"UnableToOpenTable", "Unable to open table %s. Reason:\r\n%s"},
    {"InventoryServerInUse", "The inventory server is busy. Please, try again later."},  // text ours
    {"Collection", "Collection"},                         // text ours
    {"WithoutDomain", "Without domain"},                  // text ours
    {"Server", "Server"},                                 // text ours
    {"AdditionalParameters", "Additional parameters"},    // text ours
    {"ForComputers", "For computers"},                    // text ours
    {"ForUsers", "For users"},                            // text ours
    {"Skipped", "Skipped"},                               // text ours
    {"ExportSuccessfully", "Export completed successfully"},
    {"ExportRowsRejected", "The export ended, but the database refused some rows:\r\n%s"}, // text ours
    {"Days", "days"},
    {"Added", "Added"},                                   // text ours
    {"Removed", "Removed"},                               // text ours
    {"Changed", "Changed"},                               // text ours
    {"ListOfValues", "List of values"},                   // text ours
    {"SelectDirectoryForExport", "Select folder for export"},  // text ours
    {"UnableToForceDirectories", "Unable to create folder\r\n%s"},
    {"UnableToCreateFile", "Unable to create file\r\n%s"},
    {"FilesExists", "Files already exist.\r\nDo you want to replace them?"},
    {"Collecting", "Collecting"},
    {"InventoryHint", "Hardware and software inventory of computers"},  // text ours
    {"SharewickError", "Sharewick don't work. \r\nWindows error: %s \r\nCheck up, that you have enough rights."},
    {"Clear", "Clear former connections?"},
    {"Resolving", "Resolving..."},                        // text ours
    {"Connections", "Connections"},                       // text ours
    {"User", "User"},                                     // text ours
    {"Everybody", "Everybody"},                           // text ours
    {"ClearKickList", "Clear kick list?"},                // text ours
    {"ClearAppTitlesList", "Clear applications list?"},   // text ours
    {"Computer", "Computer"},                             // text ours
    {"SharewickStatus", "Connections: %d     Shares: %d     Files: %d"},
    {"General", "General"},                               // text ours
    {"Notification", "Notification"},                     // text ours
    {"Kicklist", "Kick list"},                            // text ours
    {"Applications", "Applications"},                     // text ours
    {"Remote", "Remote"},                                 // text ours
    {"Report", "Report"},                                 // text ours
    {"AutoStartNotUpdated", "Unable to update the autostart entry %s"}, // text ours
    {"InventoryPortNotOpened", "Unable to receive inventories on port %d: %s"}, // text ours
    {"InventoryTooLong", "An inventory from %s was longer than %d bytes and was dropped"}, // text ours
    {"PluginNotLoaded", "Probe plug-in not loaded: %s"}, // text ours
    {"SettingsUnreadable", "Unable to read the settings file %s; defaults are used and the file is left unchanged (%s)"}, // text ours
    {"SettingsNotOverwritten", "The settings file %s could not be read at start-up and is not overwritten"}, // text ours
    {"SharewickHistoryUnreadable", "Unable to read the share watcher's history %s; it is left unchanged and the connections seen in this session are not kept in it (%s)"}, // text ours
    {"LockPasswordUnreadable", "The stored lock password cannot be checked; the program starts unlocked"}, // text ours
    {"ExtCommandNotStarted", "External command \"%s\" (%s %s) was not started for device %s: %s"}, // text ours
    {"InventorySettingsUnreadable", "Unable to read the inventory settings %s (%s); the inventory is not saved and received inventories are refused until the program is restarted with a readable file"}, // text ours
    {"InventoryNameRefused", "An inventory was refused: its computer name cannot be a file name"}, // text ours
    {"InventoryFileUnreadable", "The inventory of %s was not stored: its file %s cannot be read. Repair, move or delete the file; until then inventories of this computer are refused"}, // text ours
    {"InventoryTooLargeToStore", "The inventory of %s was not stored: its file %s would be larger than can be read back"}, // text ours
    {"InventoryArrivedWhileEditing", "A new inventory of %s has arrived while you edit it. Take it now? It replaces what you typed on the General, Misc, Hardware and Software pages; the additional values you typed are kept. No keeps your edits and leaves this inventory out."}, // text ours
    {"InventoryHistoryShortened", "The history of %s was shortened to keep its file %s within what can be read back: one collection of changes keeps only what fits in half of it, and the oldest collections went to make room for the latest"}, // text ours
    {"InventoryTooManyItems", "An inventory%s was dropped: it lists more than %d devices, drives, programs or additional values of one kind"}, // text ours
    {"InventoryMergeBusy", "An inventory from %s was dropped: too many received inventories are waiting to be merged"}, // text ours
    {"InventoryIncomplete", "An inventory from %s ended before its text was complete and was dropped"}, // text ours
    {"InventoryPeerTimedOut", "An inventory being received from %s was dropped: its sender went quiet or took longer than its text allows; it is kept when sent again"}, // text ours
    {"InventoryPeerDropped", "An inventory being received from %s was dropped to make room for other senders; it is kept when sent again"}, // text ours
    {"InventoryListNotAFile", "%s is not a regular file and was left as it is: new computers are counted for this run only"}, // text ours
    {"InventoryRoomReserved", "The inventory of the new computer %s from %s was refused: the store's last %d places are kept for computers of addresses that added few; most were added by %s"}, // text ours
    {"InventoryTooManyComputers", "The inventory of the new computer %s from %s was refused: the store holds %d computers, as many as it takes from other computers; most were added by %s"}, // text ours
    {"InventoryPeerTooManyComputers", "The inventory of the new computer %s from %s was refused: that address has added %s, as many as one address may add"}, // text ours
    {"InvalidSettingValue", "Invalid value \"%s\" of \"%s\" in section \"%s\"; the default is used"}, // text ours
    {"InvalidMapValue", "Invalid %s \"%s\" of \"%s\" in section \"%s\" of %s; the default is used"}, // text ours
    {"DevicePasswordsUnreadable", "Stored device passwords of %s cannot be read on this computer; they are kept as they are"}, // text ours
    {"UnsavedMapKept", "Stopped with unsaved changes of %s: they were kept in %s"}, // text ours
    {"UnsavedMapNotKept", "Stopped with unsaved changes of %s: they could not be kept in %s (%s)"}, // text ours
    {"UnsavedMapFound", "Changes of %s were not saved when the program was stopped; they were kept in %s, which can be opened and saved as the map"}, // text ours
    {"UnsavedCopyNotAFile", "%s is not a regular file: nothing was written there"}, // text ours
    {"UnsavedCopyNamesTaken", "every name for a copy is taken"}, // text ours
    {"MailDropped", "The mail \"%s\" to %s was not sent: %s mails were already waiting for the mail server"}, // text ours
    {"PortOutOfRange", "Port out of range (1 to 65535) in %s"}, // text ours
    {"KeyFileWasOpen", "The password key file %s was open to other users; it is private again now, but it may have been copied: treat the stored passwords as exposed and change them"}, // text ours
    {"HotKey", "Hot key"},                                // text ours
    {"PressShortcut", "Press shortcut"},                  // text ours
    {"CloseTab", "Close Tab"},                            // text ours
    // INSTALL wrote the unit where no systemd runs: the unit path, its name.
    {"ServiceNotEnabled", "the unit %s was written but not enabled: no systemd is running here. Where it runs, enable the service with \"systemctl daemon-reload\" and \"systemctl enable %s\""}, // text ours
    // The first entry of the customise dialog's command list.
    {"ToolBarSeparator", "--- Separator ---"},            // text ours
    {"SaveAsPDF", "Save as &PDF..."},                     // text ours
    {"Wizard", "Wizard..."},                              // text ours
    {"WizardStep1", "Step 1 of 3: the addresses to try"}, // text ours
    {"WizardStep2", "Step 2 of 3: the devices found"},    // text ours
    {"WizardStep3", "Step 3 of 3: adding the devices"},   // text ours
    {"ChooseOperation", "Choose operation"},              // text ours
    {"ArrangeDevices", "Arrange devices"},                // text ours
    {"ChangeTypeOfDevices", "Change type of devices"},    // text ours
    {"Apply", "Apply"},                                   // text ours
    // Buttons of the question, information and input boxes.
    {"Yes", "&Yes"},                                      // text ours
    {"No", "&No"},                                        // text ours
    // Titles of the file pickers that are opened without a title of their own.
    {"Open", "Open"},                                     // text ours
    {"SaveAs", "Save As"},                                // text ours
    // The locale whose translation of the system's own dialogs (files, colours,
    // fonts) goes with the language: "de", "pt_BR", ...
    {"Locale", "en"},                                     // text ours
    // File types offered by the file pickers.
    {"PictureFilter", "All pictures|*.gif;*.png;*.bmp;*.jpg;*.jpeg;*.ico|GIF pictures|*.gif|PNG pictures|*.png|Bitmaps|*.bmp|JPEG pictures|*.jpg;*.jpeg|Icons|*.ico|All files|*"}, // text ours
    {"PictureExportFilter", "Windows Bitmap Files|*.bmp|Portable Network Graphics|*.png|CompuServe Graphics Interchange|*.gif|All Files|*"},
    {"Print", "Print"},                                   // text ours
    {"PDFFilter", "PDF files|*.pdf"},                     // text ours
    {"SQLFilter", "SQL files|*.sql|All files|*"},         // text ours
    // The share watcher: what the server's tools answered, and the rows of
    // its information panel.
    {"SharewickOK", "The operation completed successfully."},  // text ours
    {"SharewickNoTool", "A Samba tool is not installed."},     // text ours
    {"SharewickAccessDenied", "This account may not read the server's session list."}, // text ours
    {"SharewickNotSupported", "The server of another computer has no process here to end."}, // text ours
    {"SharewickNotStarted", "The Samba server (smbd) is not running."}, // text ours
    {"SharewickNoSession", "The session has ended already."}, // text ours
    {"SharewickTimedOut", "A Samba tool did not answer within %d s."}, // text ours
    {"SharewickNeedRoot", "This account may not read the session list: the local Samba tools (smbstatus, smbcontrol) work only as root."}, // text ours
    {"SharewickToolFailed", "%s failed (exit code %d)."}, // text ours
    {"SharewickToolMissing", "%s is not installed."},     // text ours
    {"SharewickPackageMissing", "%s is not installed (package %s)."}, // text ours
    {"SharewickToolNotStarted", "%s could not be started: %s."}, // text ours
    {"SharewickToolTimedOut", "%s did not answer within %s s."}, // text ours
    {"SharewickUnreadableList", "smbstatus gave no readable list: %s"}, // text ours
    {"InfoName", "Name:"},                                // text ours
    {"InfoIP", "IP:"},                                    // text ours
    {"InfoUser", "User:"},                                // text ours
    {"InfoOS", "OS:"},                                    // text ours
    {"InfoTime", "Time:"},                                // text ours
    {"InfoIdle", "Idle:"},                                // text ours
    {"InfoConnected", "Connected:"},                      // text ours
    {"InfoPath", "Path:"},                                // text ours
    {"InfoRights", "Rights:"},                            // text ours
    {"RightRead", "Read"},                                // text ours
    {"RightWrite", "Write"},                              // text ours
    {"RightCreate", "Create"},                            // text ours
    {"RightExecute", "Execute"},                          // text ours
    {"SharewickNoServer", "No remote computer is named."}, // text ours
    {"SharewickBadServer", "\"%s\" is not a computer name."}, // text ours
    {"SharewickNoLogin", "No Kerberos ticket and no authentication file %s to log in to the server with."}, // text ours
    {"SharewickAuthFileOpen", "The authentication file %s is not used: it must be readable by its owner only (mode 0600)."}, // text ours
    {"SharewickServerAnswered", "The server answered %s."}, // text ours
    {"SharewickServerDenied", "The server does not let this user read the session list (%s)."}, // text ours
    {"SharewickLoginRefused", "The server refused the log-in with the Kerberos ticket or the authentication file (%s)."}, // text ours
    {"SharewickNoAnswer", "The server does not answer (%s)."}, // text ours
    {"InputTitle", "Title:"}, // text ours
    {"InputUserName", "User name:"}, // text ours
    // Options > Service and "-INSTALL" / "-UNINSTALL": the outcome, and why
    // nothing was done.
    {"ServiceInstalled", "Service \"%s\" installed: %s"}, // text ours
    {"ServiceRemoved", "Service \"%s\" removed: %s"}, // text ours
    {"ServiceNotInstalled", "INSTALL: %s"}, // text ours
    {"ServiceNotRemoved", "UNINSTALL: %s"}, // text ours
    {"ServiceNoAccount", "There is no account \"%s\""}, // text ours
    {"ServiceBadAccountName", "\"%s\" is not an account name"}, // text ours
    {"ServiceFolderMissing", "The program folder \"%s\" does not exist"}, // text ours
    {"ServiceRightsUnreadable", "Cannot read the rights on \"%s\""}, // text ours
    {"ServiceFolderNotWritable", "The account \"%s\" cannot write the program folder \"%s\", where the service keeps its settings and states: make the folder writable for it, or name another account with --user"}, // text ours
    {"ServiceFolderNotReachable", "The account \"%s\" cannot reach the program folder \"%s\": it may not pass through \"%s\""}, // text ours
    {"ServiceControlCharacter", "The program path, program folder or account holds a control character"}, // text ours
    {"ServiceOwnerUnreadable", "Cannot read the owner of \"%s\""}, // text ours
    {"ServiceFolderOfSuperuser", "The program folder belongs to the superuser: name the account the service runs as with --user"}, // text ours
    {"ServiceOwnerNameless", "The owner of \"%s\" has no account name"}, // text ours
    {"ServiceUnitFolderMissing", "the unit folder \"%s\" does not exist"}, // text ours
    {"ServiceUnitNotWritten", "cannot write \"%s\": %s"}, // text ours
    {"ServiceUnitMissing", "\"%s\" does not exist"}, // text ours
    {"ServiceUnitNotRemoved", "cannot remove \"%s\""}, // text ours
    {"ServiceCommandFailed", "%s failed"}, // text ours
    // Starting programs and the desktop's opener.
    {"ProgramNotFound", "The program \"%s\" was not found (%s)"}, // text ours
    {"ProgramNotStarted", "Unable to start \"%s\": %s"}, // text ours
    {"ProgramFailed", "\"%s\" failed (exit status %d)"}, // text ours
    {"OpenerBadCommandLine", "The desktop's opener did not understand its command line"}, // text ours
    {"OpenerNoProgram", "No program to open it is installed"}, // text ours
    {"OpenerProgramFailed", "The program that should open it failed"}, // text ours
    {"OpenerFailed", "The desktop's opener failed (exit status %d)"}, // text ours
    // No ICMP socket: why, and the two ways to allow one.
    {"NoPingHandle", "Unable to get ping handle"}, // text ours
    {"NoPingHandleFix", "Unable to get ping handle: No ICMP socket could be opened (%s), so devices cannot be pinged. Allow ICMP echo sockets for your group with \"%s\", or give the program raw sockets with \"%s\"."}, // text ours
    // The first and last lines of the trace route panel.
    {"TraceRouteStart", "Tracing route to %s [%s]"}, // text ours
    {"TraceRouteUnresolved", "Unable to resolve target system name %s."}, // text ours
    {"TraceRouteComplete", "Trace complete."}, // text ours
    // A font as its button describes it: family, size, styles.
    {"FontDescription", "%s, %d pt"}, // text ours
    {"FontBold", "bold"}, // text ours
    {"FontItalic", "italic"}, // text ours
    {"FontUnderline", "underline"}, // text ours
    {"FontStrikeOut", "strikeout"}, // text ours
    // The E-mail encoding that is no charset name of its own.
    {"EncodingWindows", "Windows"}, // text ours
    {"BIOS", "BIOS"}, // text ours
    {"InternalLanguageAfterRestart", "The internal language will be applied after restart."}, // text ours
}};

} // namespace

std::span<const TMessage> BuiltInMessages()
{
    return Messages;
}

} // namespace MessagesUnit
