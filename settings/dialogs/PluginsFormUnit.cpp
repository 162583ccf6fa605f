/*
 * Builds a modal chooser that shows the built-in echo at row 0 and each given plug-in at its list
 * index plus one, with the selected plug-in's description below. That offset of one ties Select,
 * Chosen and selectionChanged together: Select turns a plug-in into its row, Chosen turns the
 * selected row back into a plug-in, and selectionChanged uses Chosen to enable OK and fill the
 * description. ChoosePlugin gets the plug-ins from the SettingsDialogs::Plugins join, runs the
 * dialog, and writes back the choice only when it is accepted.
 */
#include "PluginsFormUnit.h"
#include "DebugUnit.h"

#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "ObjectDialogUnit.h"
#include "QtUiHost.h"
#include "SettingsDialogs.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPluginsForm::TPluginsForm(const QList<IPluginInfo *> &plugins, QWidget *parent) : QDialog(parent), plugins_(plugins)
{
    Trace("PFU.TPF.FormCreate");
    setObjectName(QStringLiteral("PluginsForm"));
    setWindowTitle(QStringLiteral("Plug-ins"));
    auto *layout = new QVBoxLayout(this);
    edPlugins = new QListWidget(this);
    edPlugins->setObjectName(QStringLiteral("edPlugins"));
    edDescription = new QPlainTextEdit(this);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    edDescription->setReadOnly(true);
    // Caps the description at five text lines plus 12 pixels, for example 16 * 5 + 12 = 92 pixels
    // for a 16-pixel line spacing.
    edDescription->setMaximumHeight(fontMetrics().lineSpacing() * 5 + 12);
    layout->addWidget(ObjectDialog::Label(this, "lbPlugins", "&Plug-ins:", edPlugins));
    layout->addWidget(edPlugins, 1);
    layout->addWidget(ObjectDialog::Label(this, "lbDescription", "Description:", edDescription));
    layout->addWidget(edDescription);
    const ObjectDialog::TButtons buttons = ObjectDialog::AddButtons(this, layout, QStringLiteral("Plugins"));
    btOK = buttons.btOK;
    btCancel = buttons.btCancel;
    btHelp = buttons.btHelp;
    resize(420, 340);

    // The built-in echo stands first, for no plug-in.
    edPlugins->addItem(InternalProbeTitle());
    for (const IPluginInfo *p : plugins_)
        edPlugins->addItem(p->GetFullTitle());
    ObjectDialog::Translate(this);

    connect(edPlugins, &QListWidget::itemSelectionChanged, this, &TPluginsForm::selectionChanged);
    connect(edPlugins, &QListWidget::itemDoubleClicked, this, [this] {
        // A double-click accepts only while an entry is selected, so it keeps the same rule as the
        // OK button.
        if (!edPlugins->selectedItems().isEmpty())
            accept();
    });
    // Starting on the built-in row runs selectionChanged, so OK and the description match the
    // selection from the start.
    Select(nullptr);
}

void TPluginsForm::Select(IPluginInfo *plugin)
{
    // A null plug-in, or one not in the list (indexOf gives -1), maps to row 0, the built-in echo;
    // the plug-in at index 2 maps to row 3.
    const qsizetype at = plugin ? plugins_.indexOf(plugin) : -1;
    edPlugins->setCurrentRow(int(at + 1));
    selectionChanged();
}

bool TPluginsForm::Chosen(IPluginInfo *&plugin) const
{
    const QList<QListWidgetItem *> selected = edPlugins->selectedItems();
    if (selected.isEmpty())
        return false;
    const int row = edPlugins->row(selected.first());
    // Row 0 gives null for the built-in echo; row n gives plugins_[n-1], and value() gives null
    // for a row out of range.
    plugin = row > 0 ? plugins_.value(row - 1) : nullptr;
    return true;
}

void TPluginsForm::selectionChanged()
{
    IPluginInfo *plugin = nullptr;
    const bool chosen = Chosen(plugin);
    btOK->setEnabled(chosen);
    // No selection, or the built-in entry, clears the description.
    edDescription->setPlainText(chosen && plugin ? plugin->PluginDescription() : QString());
}

QString InternalProbeTitle()
{
    return Msg(QStringLiteral("Ping")) + QStringLiteral(" (") + Msg(QStringLiteral("shInternal")) + QLatin1Char(')');
}

bool ChoosePlugin(IPluginInfo *&plugin, QWidget *parent)
{
    QList<IPluginInfo *> plugins;
    // An uninstalled join gives an empty function, so only the built-in entry is offered.
    if (const auto list = SettingsDialogs::Plugins.Function())
        plugins = list();
    TPluginsForm form(plugins, parent ? parent : QtUiHostParent());
    form.Select(plugin);
    IPluginInfo *chosen = nullptr;
    // Cancel, or OK with nothing selected, returns false and leaves the caller's plugin unchanged.
    if (form.exec() != QDialog::Accepted || !form.Chosen(chosen))
        return false;
    plugin = chosen;
    return true;
}
