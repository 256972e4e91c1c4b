/*
 * Tests isSendablePath and explorerTarget on a temporary tree holding a/b/data.bin: only an
 * existing file counts as sendable, and a path leads to the longest root that contains it, the
 * folder steps below that root and, for a file, its name.
 */
#include "editor/explorerpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quellmar;

TEST(ExplorerPath, ARefreshLeadsBackToTheFolderUnderTheClosestRoot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    const QString file = dir.filePath(QStringLiteral("a/b/data.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The temporary path is cleaned so that it can be compared with the root that explorerTarget
    // returns.
    const QString top = QDir::cleanPath(dir.path());
    const QStringList roots = {QStringLiteral("/"), top};

    EXPECT_TRUE(isSendablePath(file));
    EXPECT_FALSE(isSendablePath(dir.filePath(QStringLiteral("a"))));
    EXPECT_FALSE(isSendablePath(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(isSendablePath(QString()));

    // A file leads to its folder below the longest root that holds it.
    EXPECT_EQ(explorerTarget(file, roots),
              (ExplorerTarget{
                  top, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("data.bin")}));
    EXPECT_EQ(explorerTarget(top, roots), (ExplorerTarget{top, {}, {}}));
    // With "/" as the only root, the steps are every component of the cleaned path, which is why
    // the expected list is built by splitting that path on slashes.
    EXPECT_EQ(
        explorerTarget(top + QStringLiteral("/a"), {QStringLiteral("/")})->steps,
        (QDir::cleanPath(top + QStringLiteral("/a"))).split(QLatin1Char('/'), Qt::SkipEmptyParts));
    // Nothing for an empty or missing path, or one under no root.
    EXPECT_FALSE(explorerTarget(QString(), roots));
    EXPECT_FALSE(explorerTarget(dir.filePath(QStringLiteral("missing")), roots));
    // A root deeper than the file does not contain it, so no target is returned.
    EXPECT_FALSE(explorerTarget(file, {top + QStringLiteral("/a/b/c")}));
}
