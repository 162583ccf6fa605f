#pragma once
// The desktop form of IUiHost: Qt message boxes and dialogs with the product
// name as caption and the active window as owner. Texts in boxes are shown as
// plain text, since they often carry names and messages from outside.
#include "UiHost.h"

#include <QDialog>
#include <QPointer>

class QWidget;

class TQtUiHost : public IUiHost {
public:
    ~TQtUiHost() override;

    void ShowInfo(const QString &text) override;
    void ShowError(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    TAnswer AskYesNoCancel(const QString &text) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    bool AskPassword(const QString &caption, const QString &prompt, QString &password) override;
    bool PickOpenFile(const QString &caption, const QString &initialDir,
                      const QString &filter, QString &fileName) override;
    // Never asks about overwriting: ExecuteSaveDialog does.
    bool PickSaveFile(const QString &caption, const QString &initialDir,
                      const QString &filter, QString &fileName) override;
    bool PickFolder(const QString &caption, QString &folder) override;
    // In QtUiHostPickers.cpp.
    bool PickFont(FontSpec &font) override;
    bool PickColor(TColor &color) override;
    // One please-wait window at most; a second BeginWait brings it forward.
    void BeginWait(const QString &text) override;
    void EndWait() override;
    // The error window (ErrorsForm.h) and the crash-report window
    // (CrashForm.h); a second report while one is open is dropped.
    void ShowErrorList(const QString &text) override;
    void ShowCrashReport(const QString &report) override;
    // The unlock window (PasswordForm.h).
    bool AskLockPassword(const QString &verifier) override;

    QDialog *WaitWindow() const { return wait_; }

private:
    QPointer<QDialog> wait_;
    bool reportOpen_ = false;
};

// True when the installed host is the Qt one, so that the windows of their
// own (crash report, error list, unlock) may be created.
bool QtUiHostInUse();
// Owner of new windows: the active window, or none.
QWidget *QtUiHostParent();
// "Desc|*.a;*.b|All|*.*" as a Qt file-dialog filter: "Desc (*.a *.b);;All (*)".
QString QtFileFilter(const QString &filter);
