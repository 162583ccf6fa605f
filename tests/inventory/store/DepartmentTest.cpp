/*
 * Tests for TDepartments: a list of departments is read from ini text through TMyIniFile, looked
 * up by host name, and written back. The departments helper loads the given text into a fresh
 * list, so each test starts from only that text.
 */
#include "DepartmentUnit.h"
#include "MyIniFileUnit.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

namespace {

TDepartments departments(const char *text)
{
    TMyIniFile ini(QStringLiteral("unused.ini"));
    ini.LoadFromText(QString::fromUtf8(text));
    TDepartments list;
    list.Load(ini);
    return list;
}

TEST(DepartmentTest, AComputerBelongsToTheFirstDepartmentListingIt)
{
    // Sections are read from Department0 upward and stop at the first missing number, so
    // Department3 after the gap is never read and Count is 2. Host names match without regard to
    // case, and a host listed twice belongs to the first department. GetSQL_ID is the index plus
    // one, or 0 when no department matches.
    TDepartments list = departments("[Department0]\n Name=Accounting\n [Hosts]\n  Count=2\n  Item0=acc-02\n  Item1=WS-17\n"
                                    "[Department1]\n Name=Lab\n Expanded=0\n [Hosts]\n  Count=2\n  Item0=ws-17\n  Item1=lab-1\n"
                                    "[Department3]\n Name=After a gap\n");
    ASSERT_EQ(list.Count(), 2);
    struct Row {
        const char *host;
        int department; // -1: none
    };
    for (const Row &r : {Row{"WS-17", 0}, Row{"ws-17", 0}, Row{"LAB-1", 1}, Row{"lab", -1}, Row{"", -1}}) {
        EXPECT_EQ(list.FindByHostName(QLatin1String(r.host)), list.Get(r.department)) << r.host;
        EXPECT_EQ(list.GetSQL_ID(QLatin1String(r.host)), r.department + 1) << r.host;
    }
    // Hosts are kept in order, letter case ignored; Expanded defaults on.
    EXPECT_EQ(list.Get(1)->Hosts, (QStringList{QStringLiteral("lab-1"), QStringLiteral("ws-17")}));
    EXPECT_TRUE(list.Get(0)->Expanded);
    EXPECT_FALSE(list.Get(1)->Expanded);
}

// Save writes CRLF lines with one space of indent per level, writes Expanded as 1 or 0 even when
// it holds its default, and writes the hosts as Count plus numbered items.
TEST(DepartmentTest, WrittenAsRead)
{
    TDepartments list = departments("[Department0]\n Name=Empty\n");
    ASSERT_EQ(list.Count(), 1);
    const std::unique_ptr<TDepartment> copy = list.Get(0)->NewCopy();
    copy->Name = QStringLiteral("Copy");
    copy->Hosts = {QStringLiteral("a")};
    copy->Expanded = false;
    list.Add(list.Get(0)->NewCopy());
    // Assign over the added copy must carry name, hosts and Expanded, as the second saved section
    // shows.
    list.Get(1)->Assign(*copy);
    TMyIniFile ini(QStringLiteral("unused.ini"));
    list.Save(ini);
    EXPECT_EQ(ini.SaveToText(), QStringLiteral("[Department0]\r\n Name=Empty\r\n Expanded=1\r\n [Hosts]\r\n  Count=0\r\n"
                                               "[Department1]\r\n Name=Copy\r\n Expanded=0\r\n [Hosts]\r\n  Count=1\r\n"
                                               "  Item0=a\r\n"));
}

} // namespace
