#pragma once
// Every message box, question, input box, picker and wait indicator goes
// through IUiHost. The desktop program installs the Qt host; headless runs
// (the service, tools) keep the default headless host, which writes one
// stderr line per call and gives a fixed, safe answer; tests install
// a scripted host (tests/common) to answer from a script and inspect what was
// asked.
#include "FontTextUnit.h"

#include <QList>
#include <QString>
#include <QStringList>

class IUiHost {
public:
    virtual ~IUiHost() = default;

    virtual void ShowInfo(const QString &text) = 0;
    virtual void ShowError(const QString &text) = 0;
    virtual bool AskYesNo(const QString &text) = 0;
    // A question that may also be cancelled (saving changes before a map
    // closes). A host without such a box answers Yes or No through AskYesNo.
    enum class TAnswer { Yes, No, Cancel };
    virtual TAnswer AskYesNoCancel(const QString &text)
    {
        return AskYesNo(text) ? TAnswer::Yes : TAnswer::No;
    }
    // An input box; True on OK with the edited value.
    virtual bool InputQuery(const QString &caption, const QString &prompt, QString &value) = 0;
    // A masked input box for a password; True on OK.
    virtual bool AskPassword(const QString &caption, const QString &prompt, QString &password) = 0;
    // File and folder pickers; True when something was chosen.
    virtual bool PickOpenFile(const QString &caption, const QString &initialDir,
                              const QString &filter, QString &fileName) = 0;
    virtual bool PickSaveFile(const QString &caption, const QString &initialDir,
                              const QString &filter, QString &fileName) = 0;
    virtual bool PickFolder(const QString &caption, QString &folder) = 0;
    // Font and colour pickers; True on OK, with the value then changed.
    // Fields Qt has no use for (pitch, character set) stay as they were.
    virtual bool PickFont(FontSpec &font) = 0;
    virtual bool PickColor(TColor &color) = 0;
    // A "please wait" indicator around long work on the main thread.
    virtual void BeginWait(const QString &text) = 0;
    virtual void EndWait() = 0;
    // The windows of the error list and the crash report. Without windows the
    // list is an information box, and a report becomes a line on stderr and
    // an entry in the error list.
    virtual void ShowErrorList(const QString &text) { ShowInfo(text); }
    // The unlock question: True only on the password that matches the
    // verifier. Without windows it is asked through AskPassword, and a wrong
    // answer is refused until the right one or Cancel.
    virtual bool AskLockPassword(const QString &verifier);
    virtual void ShowCrashReport(const QString &report);
};

// Writes a line per call to stderr; answers No, Cancel or False.
class THeadlessUiHost : public IUiHost {
public:
    void ShowInfo(const QString &text) override;
    void ShowError(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    bool AskPassword(const QString &caption, const QString &prompt, QString &password) override;
    bool PickOpenFile(const QString &caption, const QString &initialDir,
                      const QString &filter, QString &fileName) override;
    bool PickSaveFile(const QString &caption, const QString &initialDir,
                      const QString &filter, QString &fileName) override;
    bool PickFolder(const QString &caption, QString &folder) override;
    bool PickFont(FontSpec &font) override;
    bool PickColor(TColor &color) override;
    void BeginWait(const QString &text) override;
    void EndWait() override;
};

// The host in use (the headless one until another is installed).
IUiHost &UiHost();
// Installs a host, or the headless default for nullptr. The caller keeps
// ownership and must keep it alive while installed.
void SetUiHost(IUiHost *host);

// Standard boxes with the product name as caption.
void ShowInfo(const QString &text);
void ShowError(const QString &text);
bool AskYesNo(const QString &text);
