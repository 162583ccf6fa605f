#pragma once
// A computer's files made up by a test in a temporary folder: /sys with its
// links, /proc, dpkg's database, users' folders. Beside the computer's root
// lies a folder "outside" that links may point into and readers must never
// reach.
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace collecttest {

class TMachineTree {
public:
    TMachineTree()
    {
        QDir().mkpath(Root());
        QDir().mkpath(Outside());
    }
    QString Root() const { return dir_.path() + QStringLiteral("/machine"); }
    QString Outside() const { return dir_.path() + QStringLiteral("/outside"); }
    QString Path(const QString &rel) const { return Root() + QLatin1Char('/') + rel; }

    void Write(const QString &rel, const QByteArray &bytes) { writeAt(Path(rel), bytes); }
    void WriteOutside(const QString &rel, const QByteArray &bytes)
    {
        writeAt(Outside() + QLatin1Char('/') + rel, bytes);
    }
    void Executable(const QString &rel)
    {
        Write(rel, "#!/bin/sh\n");
        ASSERT_EQ(::chmod(QFile::encodeName(Path(rel)).constData(), 0755), 0) << qPrintable(rel);
    }
    void Folder(const QString &rel) { QDir().mkpath(Path(rel)); }
    // A link holding target as it is.
    void Link(const QString &rel, const QString &target)
    {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(Path(rel)).constData()), 0)
            << qPrintable(rel);
    }
    // A link the way /sys makes them: relative, from rel's folder to
    // targetRel, both under the root.
    void LinkTo(const QString &rel, const QString &targetRel)
    {
        const QString from = QFileInfo(Path(rel)).absolutePath();
        QDir().mkpath(from);
        Link(rel, QDir(from).relativeFilePath(Path(targetRel)));
    }
    // A device folder with its attributes (one line each, as /sys gives
    // them) and its link to the bus or class it belongs to ("bus/pci").
    void Device(const QString &rel, const QString &subsystem,
                std::initializer_list<std::pair<const char *, QByteArray>> attributes = {})
    {
        Folder(rel);
        if (!subsystem.isEmpty())
            LinkTo(rel + QStringLiteral("/subsystem"), QStringLiteral("sys/") + subsystem);
        for (const auto &[name, value] : attributes)
            Write(rel + QLatin1Char('/') + QLatin1String(name), value);
    }
    void Fifo(const QString &rel)
    {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        ASSERT_EQ(::mkfifo(QFile::encodeName(Path(rel)).constData(), 0644), 0) << qPrintable(rel);
    }

private:
    static void writeAt(const QString &path, const QByteArray &bytes)
    {
        ASSERT_TRUE(testutil::writeBytes(path, bytes)) << qPrintable(path);
    }
    QTemporaryDir dir_;
};

} // namespace collecttest
