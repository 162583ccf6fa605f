/*
 * Implements the desktop UI host with Qt dialogs, each owned by the active window. Message boxes
 * go through one helper, which sets the product caption, plain text, translated button names and
 * the default button. The please-wait window lives from BeginWait to EndWait. In between, the
 * wait-status handler writes progress onto its label from any thread.
 */
#include "QtUiHost.h"

#include "GuardTexts.h"
#include "LanguageUnit.h"
#include "ProductUnit.h"

#include "CrashForm.h"
#include "CrashUnit.h"
#include "ErrorsForm.h"
#include "PasswordForm.h"
#include "ServiceUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Qt names its standard buttons in English; ours come from the language.
void nameButtons(QMessageBox &mb)
{
    // Only these four standard buttons are renamed; any other button a box shows keeps Qt's own
    // text.
    static const struct {
        QMessageBox::StandardButton button;
        const char *key;
    } names[] = {{QMessageBox::Ok, "OK"},
                 {QMessageBox::Cancel, "Cancel"},
                 {QMessageBox::Yes, "Yes"},
                 {QMessageBox::No, "No"}};
    for (const auto &n : names)
        if (QAbstractButton *b = mb.button(n.button))
            b->setText(Msg(QLatin1String(n.key)));
}

void box(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton def, QMessageBox::StandardButton *answer)
{
    QMessageBox mb(icon, Product::Name, text, buttons, QtUiHostParent());
    mb.setTextFormat(Qt::PlainText);
    nameButtons(mb);
    mb.setDefaultButton(def);
    const int r = mb.exec();
    if (answer)
        *answer = QMessageBox::StandardButton(r);
}

// Every label the dialog has created by this point is switched to plain text, so a prompt is never
// read as rich text.
void plainLabels(QWidget *w)
{
    for (QLabel *l : w->findChildren<QLabel *>())
        l->setTextFormat(Qt::PlainText);
}

} // namespace

TQtUiHost::~TQtUiHost()
{
    // The wait window can still be open here if EndWait was not called. The QPointer reads null
    // once the dialog is gone, and deleting null does nothing.
    delete wait_.data();
}

bool QtUiHostInUse()
{
    // Needs both the Qt host and a QApplication, since widgets cannot be created under a plain
    // QCoreApplication.
    return dynamic_cast<TQtUiHost *>(&UiHost()) != nullptr && qobject_cast<QApplication *>(QCoreApplication::instance());
}

QWidget *QtUiHostParent()
{
    return QApplication::activeWindow();
}

QString QtFileFilter(const QString &filter)
{
    return LanguageUnit::ToQtFilter(filter);
}

namespace {

// A picker opened without a title of its own would show Qt's English one.
QString pickerTitle(const QString &caption, const char *key)
{
    return caption.isEmpty() ? Msg(QLatin1String(key)) : caption;
}

} // namespace

void TQtUiHost::ShowInfo(const QString &text)
{
    box(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok, nullptr);
}

void TQtUiHost::ShowError(const QString &text)
{
    box(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, nullptr);
}

bool TQtUiHost::AskYesNo(const QString &text)
{
    QMessageBox::StandardButton answer = QMessageBox::No;
    box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, &answer);
    return answer == QMessageBox::Yes;
}

IUiHost::TAnswer TQtUiHost::AskYesNoCancel(const QString &text)
{
    // Preset to Cancel: only Yes and No map to their own answers, and any other result maps to
    // Cancel.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
        &answer);
    return answer == QMessageBox::Yes ? TAnswer::Yes : answer == QMessageBox::No ? TAnswer::No : TAnswer::Cancel;
}

bool TQtUiHost::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    QInputDialog dlg(QtUiHostParent());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    dlg.setOkButtonText(Msg(QStringLiteral("OK")));
    dlg.setCancelButtonText(Msg(QStringLiteral("Cancel")));
    plainLabels(&dlg);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

bool TQtUiHost::AskPassword(const QString &caption, const QString &prompt, QString &password)
{
    // With an empty verifier the form only collects the text and closes on OK without a check.
    TPasswordForm form({}, QtUiHostParent());
    form.setWindowTitle(caption);
    form.gbPassword->setTitle(prompt);
    if (form.exec() != QDialog::Accepted)
        return false;
    password = form.edPassword->text();
    return true;
}

bool TQtUiHost::PickOpenFile(const QString &caption, const QString &initialDir, const QString &filter,
                             QString &fileName)
{
    const QString name = QFileDialog::getOpenFileName(QtUiHostParent(), pickerTitle(caption, "Open"), initialDir,
                                                      QtFileFilter(filter));
    if (name.isEmpty())
        return false;
    fileName = name;
    return true;
}

bool TQtUiHost::PickSaveFile(const QString &caption, const QString &initialDir, const QString &filter,
                             QString &fileName)
{
    // The dialog's own overwrite prompt is off: ExecuteSaveDialog asks that
    // question with our caption and text.
    const QString name = QFileDialog::getSaveFileName(QtUiHostParent(), pickerTitle(caption, "SaveAs"), initialDir,
                                                      QtFileFilter(filter), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return false;
    fileName = name;
    return true;
}

bool TQtUiHost::PickFolder(const QString &caption, QString &folder)
{
    const QString dir = QFileDialog::getExistingDirectory(QtUiHostParent(), pickerTitle(caption, "SelectDirectory"),
                                                         folder);
    if (dir.isEmpty())
        return false;
    folder = dir;
    return true;
}

void TQtUiHost::BeginWait(const QString &text)
{
    // Only the first call builds the window. Later calls only raise it, and the text they pass is
    // not shown.
    if (!wait_) {
        auto *dlg = new QDialog(QtUiHostParent(), Qt::Dialog | Qt::FramelessWindowHint);
        dlg->setObjectName(QStringLiteral("PleaseWaitForm"));
        // Delete-on-close lets the close in EndWait free the dialog, and wait_, being a QPointer,
        // then reads null.
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        auto *panel = new QLabel(text, dlg);
        panel->setObjectName(QStringLiteral("Panel"));
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignCenter);
        panel->setMinimumSize(220, 48);
        auto *lay = new QVBoxLayout(dlg);
        lay->setContentsMargins(4, 4, 4, 4);
        lay->addWidget(panel);
        wait_ = dlg;
        JoinRegistry::OwnerBegins("TQtUiHost::WaitWindow");
        // Long work reports its steps on the window's line while it shows;
        // a step reported from a worker thread is shown by the main thread.
        ServiceUnit::WaitStatusHandler.Install([line = QPointer<QLabel>(panel)](const QString &status) {
            const auto show = [line, status] {
                if (line) {
                    line->setText(status);
                    line->repaint();
                }
            };
            // On the GUI thread the label is updated at once. From another thread the lambda is
            // queued to qApp and runs when the main thread next processes events. The captured
            // QPointer turns it into a no-op if the window has closed in the meantime.
            if (QThread::currentThread() == qApp->thread())
                show();
            else
                QMetaObject::invokeMethod(qApp, show);
        });
        dlg->show();
        // Drawn at once without running the event loop: pending timers must
        // not fire in the middle of the caller's work.
        dlg->repaint();
    }
    wait_->raise();
}

void TQtUiHost::EndWait()
{
    // Does nothing when no wait window is open, so an EndWait without a BeginWait has no effect.
    if (QDialog *w = wait_.data()) {
        // The handler is removed first, so no new status reaches the label. Updates already queued
        // find the label gone through their QPointer.
        ServiceUnit::WaitStatusHandler.Install(nullptr);
        JoinRegistry::OwnerEnds("TQtUiHost::WaitWindow");
        wait_ = nullptr;
        w->close(); // deletes itself
    }
}

void TQtUiHost::ShowErrorList(const QString &text)
{
    TErrorsForm form(QtUiHostParent());
    form.ErrorsList->setPlainText(text);
    form.exec();
}

void TQtUiHost::ShowCrashReport(const QString &report)
{
    // The flag drops a second report that arrives while the window is open, for example from the
    // event loop running inside exec.
    if (reportOpen_)
        return;
    reportOpen_ = true;
    QApplication::beep();
    {
        TDebugForm form(report, QtUiHostParent());
        if (form.exec() == QDialog::Accepted)
            SendCrashReport(report);
    }
    reportOpen_ = false;
}

bool TQtUiHost::AskLockPassword(const QString &verifier)
{
    TPasswordForm form(verifier, QtUiHostParent());
    // exec returns Accepted only once done lets the close through: after a matching password, or
    // on OK when the verifier is empty.
    return form.exec() == QDialog::Accepted;
}
