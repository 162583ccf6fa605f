/*
 * Checks that TScriptedUiHost logs each prompt as "Kind: text" in Calls and answers from its
 * script, and that THeadlessUiHost refuses the questions asked here.
 */
#include "ScriptedUiHost.h"
#include "UiHost.h"

#include <gtest/gtest.h>

TEST(UiHost, ScriptedHostRecordsCallsAndAnswersFromItsScript)
{
    TScriptedUiHost host;
    SetUiHost(&host);
    host.Answers = {true};
    EXPECT_TRUE(AskYesNo("Save?"));
    EXPECT_FALSE(AskYesNo("Again?")); // empty script answers No
    ShowError("boom");
    QString v = "old";
    EXPECT_FALSE(host.InputQuery("Cap", "Name", v));
    EXPECT_EQ(v, "old"); // a cancelled input leaves the value alone
    SetUiHost(nullptr);
    // Calls outlives SetUiHost(nullptr), so it can be checked after the host is removed.
    EXPECT_EQ(host.Calls, QStringList({"YesNo: Save?", "YesNo: Again?", "Error: boom", "Input: Cap: Name"}));
}

TEST(UiHost, HeadlessHostAnswersNoAndCancel)
{
    THeadlessUiHost host;
    QString v;
    EXPECT_FALSE(host.AskYesNo("Overwrite?"));
    EXPECT_FALSE(host.AskPassword("Lock", "Password", v));
    EXPECT_FALSE(host.PickFolder("Folder", v));
}
