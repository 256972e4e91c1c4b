#include "platform/regularfile.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

using namespace quellmar;

// A file is replaced whole; what is no regular file is refused and left as it is; a step that
// fails says which, with the system's error.
TEST(ReplaceFileWhole, ReplacesRegularFilesAndRefusesTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.bin"));
    EXPECT_FALSE(replaceFileWhole(file, "first"));
    EXPECT_FALSE(replaceFileWhole(file, "second"));
    EXPECT_EQ(test::readAll(file), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.bin")});

    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto refused = replaceFileWhole(fifo, "x");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->step, ReplaceFailure::NotRegular);
    EXPECT_EQ(refused->reason, QStringLiteral("a FIFO, not a regular file"));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    const auto noFolder = replaceFileWhole(dir.filePath(QStringLiteral("none/a.bin")), "x");
    ASSERT_TRUE(noFolder);
    EXPECT_EQ(noFolder->step, ReplaceFailure::Create);
    EXPECT_EQ(noFolder->errnoValue, ENOENT);
    EXPECT_FALSE(noFolder->reason.isEmpty());
}
