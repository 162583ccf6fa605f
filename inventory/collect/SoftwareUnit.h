#pragma once
// The software list of an inventory: the packages the administrator
// installed (dpkg's database, less what apt installed only as a dependency
// of them), and on request the programs the start menus and desktops of
// every user offer (.desktop files), each with the version and maker of the
// package it came with.
#include "InventoryRecordUnit.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <vector>

namespace SoftwareUnit {

// Most a software list holds; thousands of packages at most are installed,
// and the text must stay within what collecting computers accept.
constexpr int MaxSoftware = 10000;

// The installed packages of a dpkg status text ("installed" as the third
// word of Status), in the text's order, each name once: Name the package,
// Version, Developer the maintainer without the mail address, HomePage.
std::vector<TSoftwareRecord> ParseDpkgStatus(const QByteArray &text);
// The packages an apt extended_states text marks as installed automatically.
QSet<QString> ParseAutoInstalled(const QByteArray &text);

// The entry of a .desktop file: false unless it is an application shown in
// menus with a name and a command. name is the untranslated one, program
// the command's first word.
bool ParseDesktopEntry(const QByteArray &bytes, QString &name, QString &program);

// Adds the record to the list unless a listed name begins with its name
// (letters compared in upper case); it takes the place of a listed record
// whose name its name begins with.
void AddSoftware(std::vector<TSoftwareRecord> &list, const TSoftwareRecord &record);

// Appends the software under root: the packages with packages set; with
// startMenu the programs of the menus (usr/share/applications,
// usr/local/share/applications, each user's .local/share/applications, with
// their subfolders), with desktop those on each user's Desktop. A program
// whose package is listed, or that is named like a listed package, is left
// out; the others follow the packages. Users' folders are read without
// following links.
void CollectSoftware(std::vector<TSoftwareRecord> &software, bool packages, bool startMenu, bool desktop,
                     const QString &root);

} // namespace SoftwareUnit
