/*
 * Answers the program's dialogs without a person. Each call first appends a "Kind: text" line to
 * Calls, then takes its answer from the front of a queue: Answers for yes/no, Choices for
 * yes/no/cancel, and Texts for inputs, passwords, file and folder pickers, fonts and colours. A
 * test queues the answers in the order the code will ask, then checks Calls to see what was asked.
 */
#include "ScriptedUiHost.h"

#include "ColorUnit.h"
#include "FontTextUnit.h"

// An empty queue gives false, so an unscripted question counts as No.
bool TScriptedUiHost::nextAnswer()
{
    if (Answers.empty())
        return false;
    const bool a = Answers.front();
    Answers.pop_front();
    return a;
}

// When Texts is empty, out is left as it was and the call reports a cancel.
bool TScriptedUiHost::nextText(QString &out)
{
    if (Texts.empty())
        return false;
    out = Texts.front();
    Texts.pop_front();
    return true;
}

void TScriptedUiHost::ShowInfo(const QString &text) { Calls << QStringLiteral("Info: ") + text; }
void TScriptedUiHost::ShowError(const QString &text) { Calls << QStringLiteral("Error: ") + text; }

bool TScriptedUiHost::AskYesNo(const QString &text)
{
    Calls << QStringLiteral("YesNo: ") + text;
    return nextAnswer();
}

IUiHost::TAnswer TScriptedUiHost::AskYesNoCancel(const QString &text)
{
    Calls << QStringLiteral("YesNoCancel: ") + text;
    if (Choices.empty())
        return TAnswer::Cancel;
    const TAnswer answer = Choices.front();
    Choices.pop_front();
    return answer;
}

bool TScriptedUiHost::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    Calls << QStringLiteral("Input: ") + caption + QStringLiteral(": ") + prompt;
    return nextText(value);
}

bool TScriptedUiHost::AskPassword(const QString &caption, const QString &prompt, QString &password)
{
    Calls << QStringLiteral("Password: ") + caption + QStringLiteral(": ") + prompt;
    return nextText(password);
}

// Only the caption is recorded; the start folder and the filter are ignored.
bool TScriptedUiHost::PickOpenFile(const QString &caption, const QString &, const QString &, QString &fileName)
{
    Calls << QStringLiteral("OpenFile: ") + caption;
    return nextText(fileName);
}

bool TScriptedUiHost::PickSaveFile(const QString &caption, const QString &, const QString &, QString &fileName)
{
    Calls << QStringLiteral("SaveFile: ") + caption;
    return nextText(fileName);
}

bool TScriptedUiHost::PickFolder(const QString &caption, QString &folder)
{
    Calls << QStringLiteral("Folder: ") + caption;
    return nextText(folder);
}

// The scripted answer is a font text, applied to the font offered.
bool TScriptedUiHost::PickFont(FontSpec &font)
{
    // The font is recorded as offered, before any answer changes it, e.g. "Font:
    // Arial,10,BI,0,clBlack,1". With no queued text, StrToFont is never called and the font stays
    // as it was.
    Calls << QStringLiteral("Font: ") + FontToStr(font);
    QString text;
    return nextText(text) && StrToFont(text, font);
}

// The scripted answer is a colour text ("clRed", "$00FF8000").
bool TScriptedUiHost::PickColor(TColor &color)
{
    // A queued text that StringToColor rejects is still used up, and the call reports false.
    Calls << QStringLiteral("Color: ") + ColorToString(color);
    QString text;
    return nextText(text) && StringToColor(text, color);
}

void TScriptedUiHost::BeginWait(const QString &text) { Calls << QStringLiteral("Wait: ") + text; }
void TScriptedUiHost::EndWait() { Calls << QStringLiteral("EndWait"); }
