/*
 * Builds the pages the options dialogs share out of Qt widgets and moves values between their
 * controls and the configuration records. The helpers in OptionsPages make named controls and the
 * dialog frame: a page tree, a bold header and stacked pages. Each page class lays its controls
 * out in the widget it is given and, as that widget's QObject child, lives as long as it does.
 * Values go in through Load or Fill and come back through Store or Edited. Between those calls the
 * mail page remembers whether its password was typed, and the language page runs its file commands
 * on the selected row.
 */
#include "OptionsPagesUnit.h"
#include "DebugUnit.h"

#include "Config.h"
#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "FormTextsUnit.h"
#include "LanguageUnit.h"
#include "ProductUnit.h"
#include "UiHost.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// What the password edit shows for a stored password.
const QString kPasswordDummy = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

// Makes a named label whose mnemonic, the letter after "&", moves focus to buddy.
QLabel *label(QWidget *parent, const char *name, const char *text, QWidget *buddy)
{
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

} // namespace

namespace OptionsPages {

QLineEdit *Edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QSpinBox *Spin(QWidget *parent, const char *name, int low, int high)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(low, high);
    return s;
}

QCheckBox *Check(QWidget *parent, QBoxLayout *layout, const char *name, const char *text)
{
    auto *c = new QCheckBox(QString::fromLatin1(text), parent);
    c->setObjectName(QLatin1String(name));
    layout->addWidget(c);
    return c;
}

QPushButton *Button(QWidget *parent, const char *name, const char *text, QBoxLayout *layout)
{
    auto *b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QLatin1String(name));
    // Without autoDefault the button does not become the default when it has focus, so Enter still
    // goes to the dialog's default button.
    b->setAutoDefault(false);
    if (layout)
        layout->addWidget(b);
    return b;
}

TFrame BuildFrame(QDialog &dialog, int menuWidth)
{
    TFrame f;
    f.Top = new QVBoxLayout(&dialog);
    auto *body = new QHBoxLayout;
    // Stretch 1 gives the row of tree and pages all spare height, so whatever the caller adds
    // below in Top keeps its natural size.
    f.Top->addLayout(body, 1);
    f.Menu = new QTreeWidget(&dialog);
    f.Menu->setObjectName(QStringLiteral("edMenu"));
    f.Menu->setHeaderHidden(true);
    f.Menu->setFixedWidth(menuWidth);
    body->addWidget(f.Menu);
    auto *right = new QVBoxLayout;
    body->addLayout(right, 1);
    f.Header = new QLabel(&dialog);
    f.Header->setObjectName(QStringLiteral("lbHeader"));
    QFont bold = f.Header->font();
    bold.setBold(true);
    // The header is two points larger than the dialog font; for example, 9 becomes 11.
    bold.setPointSize(bold.pointSize() + 2);
    f.Header->setFont(bold);
    right->addWidget(f.Header);
    f.Notebook = new QStackedWidget(&dialog);
    f.Notebook->setObjectName(QStringLiteral("Notebook"));
    right->addWidget(f.Notebook, 1);
    return f;
}

QWidget *NewPage(QStackedWidget *notebook, const char *name)
{
    auto *page = new QWidget(notebook);
    page->setObjectName(QLatin1String(name));
    // Pages take indices in the order they are added: the first call's page is 0, the next 1, and
    // so on.
    notebook->addWidget(page);
    return page;
}

} // namespace OptionsPages

// ----------------------------------------------------------------- mail

TMailServerPage::TMailServerPage(QWidget *parent) : QObject(parent)
{
    Trace("OPU.TMSP.FormCreate");
    // Constructing the layout with parent installs it on parent, so parent must not already have a
    // layout.
    auto *form = new QFormLayout(parent);
    edAddress = OptionsPages::Edit(parent, "edAddress");
    edReplyTo = OptionsPages::Edit(parent, "edReplyTo");
    edEncoding = new QComboBox(parent);
    edEncoding->setObjectName(QStringLiteral("edEncoding"));
    // The form's translation leaves this list alone: "KOI8" is a charset's
    // name, the other entry a word.
    edEncoding->addItems({Msg(QStringLiteral("EncodingWindows")), QStringLiteral("KOI8")});
    form->addRow(label(parent, "lbAddress", "SMTP &server", edAddress), edAddress);
    form->addRow(label(parent, "lbReplyTo", "&Reply to", edReplyTo), edReplyTo);
    form->addRow(label(parent, "lbEncoding", "&Encoding", edEncoding), edEncoding);
    cbAuthorization = new QCheckBox(QStringLiteral("The server requires &authorization"), parent);
    cbAuthorization->setObjectName(QStringLiteral("cbAuthorization"));
    form->addRow(cbAuthorization);
    edSMTPUserName = OptionsPages::Edit(parent, "edSMTPUserName");
    edSMTPPassword = OptionsPages::Edit(parent, "edSMTPPassword");
    // Masked echo, so the placeholder Load puts here also shows only as dots.
    edSMTPPassword->setEchoMode(QLineEdit::Password);
    form->addRow(label(parent, "lbSMTPUserName", "&User name", edSMTPUserName), edSMTPUserName);
    form->addRow(label(parent, "lbSMTPPassword", "&Password", edSMTPPassword), edSMTPPassword);
    connect(cbAuthorization, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // textEdited fires only when the user types, not on setText, so Load's placeholder is never
    // taken for an edit.
    connect(edSMTPPassword, &QLineEdit::textEdited, this, [this] { passwordEdited_ = true; });
}

void TMailServerPage::Load(const TEMailCfg &mail)
{
    edAddress->setText(mail.SMTPAddress);
    edReplyTo->setText(mail.ReplyTo);
    // An out-of-range stored value still selects an entry: 5 selects index 1 and -1 selects index
    // 0.
    edEncoding->setCurrentIndex(std::clamp(mail.Encoding, 0, 1));
    cbAuthorization->setChecked(mail.Authorization);
    edSMTPUserName->setText(mail.UserName);
    // A stored password shows as placeholder dots, never as its own text; an empty one leaves the
    // edit empty.
    edSMTPPassword->setText(mail.Password.isEmpty() ? QString() : kPasswordDummy);
    // Reset after setText, so only typing after this Load counts as an edit.
    passwordEdited_ = false;
    UpdateEnabled();
}

TEMailCfg TMailServerPage::Edited(const TEMailCfg &mail) const
{
    TEMailCfg edited = mail;
    // Address and reply-to are trimmed; the user name is kept as typed.
    edited.SMTPAddress = edAddress->text().trimmed();
    edited.ReplyTo = edReplyTo->text().trimmed();
    edited.Encoding = edEncoding->currentIndex();
    edited.Authorization = cbAuthorization->isChecked();
    edited.UserName = edSMTPUserName->text();
    if (passwordEdited_)
        edited.Password = QString::fromLatin1(edSMTPPassword->text().toUtf8().toBase64());
    return edited;
}

bool TMailServerPage::Store()
{
    Trace("OPU.TMSP.Store");
    TEMailCfg &mail = NotificationUnit::EMailCfg();
    const TEMailCfg edited = Edited(mail);
    // Edited starts from a copy of mail, so only these six fields can differ; when none does,
    // nothing is saved and false is returned.
    if (edited.SMTPAddress == mail.SMTPAddress && edited.ReplyTo == mail.ReplyTo &&
        edited.Encoding == mail.Encoding && edited.Authorization == mail.Authorization &&
        edited.UserName == mail.UserName && edited.Password == mail.Password)
        return false;
    // The in-memory record is replaced before SaveNotificationConfig runs, which writes it out.
    mail = edited;
    NotificationUnit::SaveNotificationConfig();
    return true;
}

void TMailServerPage::UpdateEnabled()
{
    // The user name and password edits are enabled only while authorization is checked; Load and
    // each toggle call this.
    edSMTPUserName->setEnabled(cbAuthorization->isChecked());
    edSMTPPassword->setEnabled(cbAuthorization->isChecked());
}

// ------------------------------------------------------------- language

TLanguageCfg::TLanguageCfg(QWidget *parent, std::function<QStringList()> freshLines)
    : QObject(parent), freshLines_(std::move(freshLines))
{
    auto *l = new QHBoxLayout(parent);
    edLanguages = new QListWidget(parent);
    edLanguages->setObjectName(QStringLiteral("edLanguages"));
    l->addWidget(edLanguages, 1);
    auto *col = new QVBoxLayout;
    // Buttons stack in creation order: Edit, Set as current, Update, Create new. Without
    // freshLines_ only Set as current exists.
    if (freshLines_)
        btEditLng = OptionsPages::Button(parent, "btEditLng", "&Edit", col);
    btSetAsCurrentLng = OptionsPages::Button(parent, "btSetAsCurrentLng", "&Set as current", col);
    if (freshLines_) {
        btUpdateLng = OptionsPages::Button(parent, "btUpdateLng", "&Update", col);
        btCreateNewLng = OptionsPages::Button(parent, "btCreateNewLng", "&Create new...", col);
    }
    col->addStretch(1);
    l->addLayout(col);
    // Buttons that were never created are still null here and get no connection.
    const std::pair<QPushButton *, const char *> commands[] = {
        {btEditLng, "Edit"}, {btSetAsCurrentLng, "Set"}, {btUpdateLng, "Update"}, {btCreateNewLng, "Create"}};
    for (const auto &[b, name] : commands)
        if (b)
            connect(b, &QPushButton::clicked, this, [this, name = QString::fromLatin1(name)] { command(name); });
    // A double click behaves like Set as current, but only while that button is enabled.
    connect(edLanguages, &QListWidget::itemDoubleClicked, this, [this] {
        if (btSetAsCurrentLng->isEnabled())
            btSetAsCurrentLng->click();
    });
}

void TLanguageCfg::Fill()
{
    // The list is cleared first, so repeated Fill calls do not duplicate rows.
    edLanguages->clear();
    const QStringList names = LanguageUnit::LanguageNames();
    for (int i = 0; i < names.size(); ++i) {
        auto *item = new QListWidgetItem(names[i], edLanguages);
        // Row 0 is marked when no language is set; any other row is marked when its name matches.
        // With CurrentLanguage "German" and names {"English", "German"}, row 1 is bolded and
        // selected.
        if (i == 0 ? CurrentLanguage.isEmpty() : names[i] == CurrentLanguage) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            edLanguages->setCurrentItem(item);
        }
    }
}

void TLanguageCfg::command(const QString &name)
{
    const int row = edLanguages->currentRow();
    // Row 0 and "no selection" (-1) both give an empty language; only rows above 0 name a file.
    const QString language = row > 0 ? edLanguages->item(row)->text() : QString();
    const QString file = LanguageUnit::LanguagesFolder() + language + QStringLiteral(".lng");
    // Create is handled before the selection check because it needs no selected row.
    if (name == QStringLiteral("Create")) {
        QString newName = Msg(QStringLiteral("MyLanguage"));
        if (!UiHost().InputQuery(Product::Name, Msg(QStringLiteral("LanguageName")), newName) ||
            newName.trimmed().isEmpty())
            return;
        newName = newName.trimmed();
        // An existing file of that name is replaced only after the user agrees.
        if (QFileInfo::exists(LanguageUnit::LanguagesFolder() + newName + QStringLiteral(".lng")) &&
            !AskYesNo(Fmt(Msg(QStringLiteral("LanguageExist")), newName)))
            return;
        if (LanguageUnit::CreateLanguageFile(newName, freshLines_())) {
            ViewTextFile(LanguageUnit::LanguagesFolder() + newName + QStringLiteral(".lng"));
            // The list is refilled so that it shows the new file.
            Fill();
        }
        return;
    }
    // Every remaining command needs a selected row.
    if (row < 0)
        return;
    if (name == QStringLiteral("Set")) {
        // The built-in language is set by clearing both the current name and the saved one; it
        // takes effect only after a restart.
        if (row == 0) {
            ShowInfo(Msg(QStringLiteral("InternalLanguageAfterRestart")));
            CurrentLanguage.clear();
            Config::Values().Language.clear();
        } else if (SetLanguage(language)) {
            Config::Values().Language = language;
            // The dialog's own window is translated again at once; this is skipped while Strings
            // is null.
            if (Strings)
                ProcessForm(*Strings, edLanguages->window());
        } else {
            // If SetLanguage fails, the config and the list stay as they were.
            return;
        }
        Fill();
        return;
    }
    // The built-in language has no file to edit or update.
    if (row == 0) {
        ShowError(Msg(QStringLiteral("ImpossibleToEditLng")));
        return;
    }
    if (name == QStringLiteral("Edit")) {
        ViewTextFile(file);
    } else if (name == QStringLiteral("Update")) {
        int removed = 0;
        int added = 0;
        // Every BeginWait is matched by EndWait before the result is checked, including when the
        // update fails.
        UiHost().BeginWait(Msg(QStringLiteral("PleaseWait")));
        const bool saved = LanguageUnit::UpdateLanguageFile(file, freshLines_(), removed, added);
        UiHost().EndWait();
        if (!saved)
            return;
        ShowInfo(LanguageUnit::UpdateCompleteText(file, removed, added));
        // The file is opened only when the update added lines, for example untranslated keys that
        // need text.
        if (added > 0)
            ViewTextFile(file);
    }
}

// ---------------------------------------------------------------- other

TOtherPage::TOtherPage(QWidget *parent) : QObject(parent)
{
    Trace("OPU.TOP.FormCreate");
    auto *l = new QVBoxLayout(parent);
    cbLaunchOnStartup = OptionsPages::Check(parent, l, "cbLaunchOnStartup", "&Launch at log-in");
    cbAllowOnlyOneCopy = OptionsPages::Check(parent, l, "cbAllowOnlyOneCopy", "Allow only &one copy of the program");
    cbLaunchAsMinimized = OptionsPages::Check(parent, l, "cbLaunchAsMinimized", "Launch &minimized");
    cbShowTrayIcon = OptionsPages::Check(parent, l, "cbShowTrayIcon", "Show &tray icon");
    cbMinimizeInTray = OptionsPages::Check(parent, l, "cbMinimizeInTray", "Minimize &into the tray");
    cbMinimizeByESC = OptionsPages::Check(parent, l, "cbMinimizeByESC", "Minimize by &Esc");
    cbMinimizeOnClose = OptionsPages::Check(parent, l, "cbMinimizeOnClose", "Minimize on &close");
    // The hot key row sits in a nested form layout, so its label lines up beside the edit between
    // the check boxes.
    auto *form = new QFormLayout;
    edHotKey = new QKeySequenceEdit(parent);
    edHotKey->setObjectName(QStringLiteral("edHotKey"));
    form->addRow(label(parent, "lbHotKey", "&Hot key", edHotKey), edHotKey);
    l->addLayout(form);
    cbCheckNewVersion = OptionsPages::Check(parent, l, "cbCheckNewVersion", "Check for a &new version at start-up");
    l->addStretch(1);
}

void TOtherPage::Load(const TConfigValues &v, TShortCut hotKey)
{
    cbLaunchOnStartup->setChecked(v.LaunchOnStartup);
    cbAllowOnlyOneCopy->setChecked(v.AllowOnlyOneCopy);
    cbLaunchAsMinimized->setChecked(v.LaunchAsMinimized);
    cbShowTrayIcon->setChecked(v.ShowTrayIcon);
    cbMinimizeInTray->setChecked(v.MinimizeInTray);
    cbMinimizeByESC->setChecked(v.MinimizeByESC);
    cbMinimizeOnClose->setChecked(v.MinimizeOnClose);
    // The shortcut goes through its portable text form, the same form HotKey reads back.
    edHotKey->setKeySequence(QKeySequence::fromString(ShortCutToText(hotKey), QKeySequence::PortableText));
    cbCheckNewVersion->setChecked(v.CheckNewVersion);
}

bool TOtherPage::Store(TConfigValues &v) const
{
    Trace("OPU.TOP.Store");
    bool changed = false;
    // Each pair ties a bool member of TConfigValues to its box, so one loop compares and writes
    // all eight.
    const std::pair<bool TConfigValues::*, QCheckBox *> fields[] = {
        {&TConfigValues::LaunchOnStartup, cbLaunchOnStartup}, {&TConfigValues::AllowOnlyOneCopy, cbAllowOnlyOneCopy},
        {&TConfigValues::LaunchAsMinimized, cbLaunchAsMinimized}, {&TConfigValues::ShowTrayIcon, cbShowTrayIcon},
        {&TConfigValues::MinimizeInTray, cbMinimizeInTray},   {&TConfigValues::MinimizeByESC, cbMinimizeByESC},
        {&TConfigValues::MinimizeOnClose, cbMinimizeOnClose}, {&TConfigValues::CheckNewVersion, cbCheckNewVersion}};
    for (const auto &[field, box] : fields) {
        // changed is raised when any field differs, yet every field is written. One flipped box
        // makes the result true.
        changed |= v.*field != box->isChecked();
        v.*field = box->isChecked();
    }
    return changed;
}

TShortCut TOtherPage::HotKey() const
{
    // An empty key sequence gives an empty text, and TextToShortCut decides what that becomes.
    return TextToShortCut(edHotKey->keySequence().toString(QKeySequence::PortableText));
}
