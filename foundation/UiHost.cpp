#include "UiHost.h"

#include <cstdio>

namespace {

THeadlessUiHost g_headless;
IUiHost *g_host = &g_headless;

void line(const char *kind, const QString &text)
{
    const QByteArray t = text.toUtf8();
    std::fprintf(stderr, "quorvel: %s: %s\n", kind, t.constData());
    std::fflush(stderr);
}

} // namespace

IUiHost &UiHost() { return *g_host; }
void SetUiHost(IUiHost *host) { g_host = host ? host : &g_headless; }

void ShowInfo(const QString &text) { UiHost().ShowInfo(text); }
void ShowError(const QString &text) { UiHost().ShowError(text); }
bool AskYesNo(const QString &text) { return UiHost().AskYesNo(text); }

// ---- headless ----

void THeadlessUiHost::ShowInfo(const QString &text) { line("info", text); }
void THeadlessUiHost::ShowError(const QString &text) { line("error", text); }

bool THeadlessUiHost::AskYesNo(const QString &text)
{
    line("question (answered No)", text);
    return false;
}

bool THeadlessUiHost::InputQuery(const QString &caption, const QString &prompt, QString &)
{
    line("input (cancelled)", caption + QStringLiteral(": ") + prompt);
    return false;
}

bool THeadlessUiHost::AskPassword(const QString &caption, const QString &prompt, QString &)
{
    line("password (cancelled)", caption + QStringLiteral(": ") + prompt);
    return false;
}

bool THeadlessUiHost::PickOpenFile(const QString &caption, const QString &, const QString &, QString &)
{
    line("open file (cancelled)", caption);
    return false;
}

bool THeadlessUiHost::PickSaveFile(const QString &caption, const QString &, const QString &, QString &)
{
    line("save file (cancelled)", caption);
    return false;
}

bool THeadlessUiHost::PickFolder(const QString &caption, QString &)
{
    line("folder (cancelled)", caption);
    return false;
}

bool THeadlessUiHost::PickFont(FontSpec &font)
{
    line("font (cancelled)", FontToStr(font));
    return false;
}

bool THeadlessUiHost::PickColor(TColor &color)
{
    line("colour (cancelled)", ColorToString(color));
    return false;
}

void THeadlessUiHost::BeginWait(const QString &text) { line("please wait", text); }
void THeadlessUiHost::EndWait() {}

// ---- scripted ----

bool TScriptedUiHost::nextAnswer()
{
    if (Answers.empty())
        return false;
    const bool a = Answers.front();
    Answers.pop_front();
    return a;
}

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
    Calls << QStringLiteral("Font: ") + FontToStr(font);
    QString text;
    return nextText(text) && StrToFont(text, font);
}

// The scripted answer is a colour text ("clRed", "$00FF8000").
bool TScriptedUiHost::PickColor(TColor &color)
{
    Calls << QStringLiteral("Color: ") + ColorToString(color);
    QString text;
    return nextText(text) && StringToColor(text, color);
}

void TScriptedUiHost::BeginWait(const QString &text) { Calls << QStringLiteral("Wait: ") + text; }
void TScriptedUiHost::EndWait() { Calls << QStringLiteral("EndWait"); }
