#pragma once
#include "UiHost.h"

#include <QStringList>
#include <deque>

// For tests: every call is recorded as "Kind: text"; answers come from
// scripted queues (booleans for questions, texts for inputs and pickers);
// an empty queue answers False / Cancel.
class TScriptedUiHost : public IUiHost {
public:
    QStringList Calls;
    std::deque<bool> Answers;
    std::deque<QString> Texts;
    // Answers of Yes/No/Cancel questions; an empty queue answers Cancel.
    std::deque<TAnswer> Choices;

    void ShowInfo(const QString &text) override;
    void ShowError(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    TAnswer AskYesNoCancel(const QString &text) override;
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

private:
    bool nextAnswer();
    bool nextText(QString &out);
};
