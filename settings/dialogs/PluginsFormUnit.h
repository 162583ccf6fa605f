#pragma once
// The chooser of a device type's probe plug-in: the built-in echo first,
// then every installed plug-in by its title and file name, with the chosen
// one's description below.
#include <QDialog>
#include <QList>

class IPluginInfo;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TPluginsForm : public QDialog {
    Q_OBJECT
public:
    // plugins: the installed plug-ins in their order.
    TPluginsForm(const QList<IPluginInfo *> &plugins, QWidget *parent = nullptr);

    // Selects the entry of the plug-in (the built-in entry for none).
    void Select(IPluginInfo *plugin);
    // The plug-in of the selected entry (none for the built-in entry);
    // false when no entry is selected.
    bool Chosen(IPluginInfo *&plugin) const;

    QListWidget *edPlugins;
    QPlainTextEdit *edDescription;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

private:
    void selectionChanged();

    QList<IPluginInfo *> plugins_;
};

// The built-in echo as the chooser and the device type's dialog name it:
// "Ping (Internal)".
QString InternalProbeTitle();

// Runs the chooser on the installed plug-ins with the given one selected.
// True on OK with an entry chosen, and plugin is then the chosen plug-in
// (none for the built-in echo); otherwise false and plugin is unchanged.
bool ChoosePlugin(IPluginInfo *&plugin, QWidget *parent = nullptr);
