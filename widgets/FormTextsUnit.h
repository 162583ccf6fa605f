#pragma once
// The language table applied to windows: captions, hints, item lists and
// file filters are looked up by the window's and controls' object names, and
// the same walk writes a window's block of a language file.
#include <QStringList>
#include <functional>

class QLabel;
class QWidget;
class TStrHolder;

// Translates one window: every property whose key is in the table takes its
// text; the rest keep their designed texts.
void ProcessForm(const TStrHolder &table, QWidget *form);
// Appends the block of one window.
void FillFromForm(QStringList &lines, QWidget *form, bool mainWindow);
// FillFromForm on the instance, or, without one, on a window made by create,
// never shown, and deleted afterwards.
void FillForm(QStringList &lines, const std::function<QWidget *()> &create,
              bool mainWindow, QWidget *instance = nullptr);
// Translates every open window again with the language now loaded; the
// desktop's wiring installs it as LanguageUnit::RetranslateHook.
void RetranslateOpenWindows();
// The few texts Qt's own controls show come from the language table too
// (once per application; later calls do nothing).
void InstallQtTextTranslation();
// Marks a list (tree or table) whose column titles are texts of its window
// rather than messages: they are written and translated under the list's
// name as "Column0", "Column1", ... Titles taken from messages stay with
// their messages.
void SetOwnColumnTitles(QWidget *list);
// Marks a control whose texts are the user's data or the program's state (a
// list of the user's device types, a status panel): a language file written
// while the settings are loaded carries none of them, as one written without
// them, and a language changes none of them.
void SetDataTexts(QWidget *control);
// Marks a list (a check list or a combo box) whose items from the one at
// `from` on are filled as the program runs (device classes, drivers of this
// computer, the user's commands): they are never written nor translated by
// item keys, which would follow what is there; the items before `from` and
// the list's hint are designed texts.
void SetDataItems(QWidget *list, int from = 0);
// A label whose text holds a value known only where the program runs (a path
// of this computer): the language file carries the text with "%s" in the
// value's place, and the value is put in wherever the text comes from.
void SetFilledText(QLabel *label, const QString &text, const QString &value);
