// Names in the file system: a folder's names and where a name leads, each
// against what Qt's slower routines give for the same tree.
#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(FileNames, FolderNamesAreEveryEntryButDots)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    touch(root + "/a.map");
    touch(root + "/.hidden");
    ASSERT_TRUE(QDir(root).mkdir("Sub"));
    ASSERT_TRUE(QFile::link(root + "/missing", root + "/dangling"));
    QStringList names = FolderNames(root);
    names.sort();
    EXPECT_EQ(names, (QStringList{".hidden", "Sub", "a.map", "dangling"}));
    EXPECT_TRUE(FolderNames(root + "/none").isEmpty());
    EXPECT_TRUE(FolderNames(root + "/a.map").isEmpty());
}

TEST(FileNames, CanonicalPathResolvesAsQtDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder itself may lie behind a link.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath("Maps/Sub"));
    touch(root + "/Maps/a.map");
    ASSERT_TRUE(QFile::link(root + "/Maps", root + "/Linked"));
    ASSERT_TRUE(QFile::link(root + "/Linked/a.map", root + "/Maps/Sub/b.map"));
    ASSERT_TRUE(QFile::link(root + "/none.map", root + "/Maps/dangling.map"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Maps/pipe").constData(), 0600), 0);

    const struct {
        const char *name;
        const char *expected; // under root; nullptr: no such file
    } cases[] = {
        {"/Maps/a.map", "/Maps/a.map"},
        {"/Maps/./Sub/../a.map", "/Maps/a.map"},
        {"/Linked/a.map", "/Maps/a.map"},
        {"/Maps/Sub/b.map", "/Maps/a.map"},
        {"/Linked/Sub", "/Maps/Sub"},
        {"/Maps/pipe", "/Maps/pipe"}, // named, not opened: no wait for a writer
        {"/Maps/none.map", nullptr},
        {"/Maps/dangling.map", nullptr},
        {"/Maps/a.map/x", nullptr},
    };
    for (const auto &c : cases) {
        const QString path = root + QLatin1String(c.name);
        const QString expected = c.expected ? root + QLatin1String(c.expected) : QString();
        EXPECT_EQ(CanonicalPath(path), expected) << c.name;
        EXPECT_EQ(CanonicalPath(path), QFileInfo(path).canonicalFilePath()) << c.name;
    }
    EXPECT_TRUE(CanonicalPath(QString()).isEmpty());
}
