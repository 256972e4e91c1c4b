#include "platform/regularfile.h"

#include "support/filesizelimit.h"
#include "support/oddpaths.h"
#include "support/ptymaster.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

using namespace quellmar;
using quellmar::test::OddPath;

namespace {

struct RegularFileFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Every path is refused by the writer before anything is written, is left as it was, and
    // no new file is left beside it.
    void expectWritesRefused(const std::vector<OddPath>& paths)
    {
        ASSERT_FALSE(paths.empty());
        const auto entries = [this] {
            return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
        };
        const QStringList before = entries();
        for (const OddPath& odd : paths) {
            const std::string node = test::nodeOf(odd.path);
            const auto refused = replaceFileWhole(odd.path, "new content");
            ASSERT_TRUE(refused) << odd.label;
            EXPECT_EQ(refused->step, FileFailure::NotRegular) << odd.label;
            EXPECT_EQ(refused->reason, odd.kind + QStringLiteral(", not a regular file"))
                << odd.label;
            EXPECT_EQ(describeFileFailure(odd.path, *refused),
                      odd.path + QStringLiteral(" is ") + refused->reason)
                << odd.label;
            EXPECT_EQ(test::nodeOf(odd.path), node) << odd.label << ": replaced";
        }
        EXPECT_EQ(entries(), before) << "a new file was left beside one";
    }
    // Every path is refused by the reader without waiting, with what it is.
    static void expectReadsRefused(const std::vector<OddPath>& paths)
    {
        ASSERT_FALSE(paths.empty());
        for (const OddPath& odd : paths) {
            const auto opened = openInputFile(odd.path);
            ASSERT_FALSE(opened) << odd.label;
            EXPECT_EQ(opened.error().step, FileFailure::NotRegular) << odd.label;
            EXPECT_TRUE(opened.error().reason.startsWith(odd.kind))
                << odd.label << ": " << opened.error().reason.toStdString();
            const auto regular = openRegularFile(odd.path, O_RDONLY);
            ASSERT_FALSE(regular) << odd.label;
            EXPECT_EQ(regular.error().step, FileFailure::NotRegular) << odd.label;
        }
    }
};

} // namespace

// A file is replaced whole; what is no regular file is refused and left as it is; a step that
// fails says which, with the system's error.
TEST_F(RegularFileFixture, ReplaceFileWholeReplacesRegularFilesAndRefusesTheRest)
{
    ASSERT_TRUE(dir.isValid());
    const QString file = path("a.bin");
    EXPECT_FALSE(replaceFileWhole(file, "first"));
    EXPECT_FALSE(replaceFileWhole(file, "second"));
    EXPECT_EQ(test::readAll(file), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.bin")});

    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto refused = replaceFileWhole(fifo, "x");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->step, FileFailure::NotRegular);
    EXPECT_EQ(refused->reason, QStringLiteral("a FIFO, not a regular file"));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    const auto noFolder = replaceFileWhole(path("none/a.bin"), "x");
    ASSERT_TRUE(noFolder);
    EXPECT_EQ(noFolder->step, FileFailure::Open);
    EXPECT_EQ(noFolder->errnoValue, ENOENT);
    EXPECT_FALSE(noFolder->reason.isEmpty());
}

TEST_F(RegularFileFixture, NothingButARegularFileIsReplacedLinksIncluded)
{
    expectWritesRefused(test::makeOddPaths(dir.path(), QStringLiteral(".out")));
}

TEST_F(RegularFileFixture, DeviceNodesAreNeverReplacedLinksIncluded)
{
    if (!test::canMakeDeviceNodes()) GTEST_SKIP() << test::kDeviceNodesNeedRoot;
    expectWritesRefused(test::makeDeviceNodes(dir.path(), QStringLiteral(".out")));
}

// A link to a regular file stays a link: the file it names gets the new content. What takes the
// path's place while the new file is written is not replaced either, and a write that fails
// leaves the old file whole.
TEST_F(RegularFileFixture, AReplacementKeepsLinksAndLosesNothing)
{
    const QString target = path("target.bin");
    const QString link = path("link.bin");
    ASSERT_FALSE(replaceFileWhole(target, "old"));
    ASSERT_EQ(::symlink("target.bin", QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(replaceFileWhole(link, "through the link"));
    EXPECT_EQ(test::readAll(target), QByteArray("through the link"));
    EXPECT_EQ(QFile::symLinkTarget(link), target);

    {
        FileReplacement late(path("late.bin"));
        ASSERT_FALSE(late.open());
        late.device().write("never seen");
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("late.bin")).constData(), 0600), 0);
        const auto refused = late.commit();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->step, FileFailure::NotRegular);
        EXPECT_EQ(fileKindOf(path("late.bin")), QStringLiteral("a FIFO"));
    }

    {
        const test::FileSizeLimit limit(4);
        const auto failed = replaceFileWhole(target, "longer than the limit");
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->step == FileFailure::Write || failed->step == FileFailure::Commit);
    }
    EXPECT_EQ(test::readAll(target), QByteArray("through the link"));
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::System);
    left.sort();
    EXPECT_EQ(left, (QStringList{"late.bin", "link.bin", "target.bin"}));
}

// A reader opens a regular file, or a pipe that a writer holds, and refuses at once what would
// make it wait: a FIFO without a writer, a terminal, /dev/ptmx, a directory, a socket.
TEST_F(RegularFileFixture, InputsAreFilesOrFedPipesAndNothingWaits)
{
    std::vector<OddPath> refused = test::makeOddPaths(dir.path(), QStringLiteral(".in"));
    const test::PtyMaster pty = test::openPtyMaster();
    ASSERT_TRUE(pty.ok());
    refused.push_back(
        {"terminal", QString::fromStdString(pty.slavePath), QStringLiteral("a character device")});
    refused.push_back(
        {"/dev/ptmx", QStringLiteral("/dev/ptmx"), QStringLiteral("a character device")});
    for (OddPath& odd : refused)
        if (odd.kind == QLatin1String("a FIFO"))
            odd.kind = QStringLiteral("a FIFO without a writer");
    expectReadsRefused(refused);

    const QString file = path("plain.in");
    ASSERT_FALSE(replaceFileWhole(file, "plain"));
    auto plain = openInputFile(file);
    ASSERT_TRUE(plain);
    EXPECT_FALSE((*plain)->isSequential());
    EXPECT_EQ((*plain)->readAll(), QByteArray("plain"));
    const auto missing = openInputFile(path("missing.in"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().step, FileFailure::Open);
    EXPECT_EQ(missing.error().errnoValue, ENOENT);

    // A FIFO with a writer, before and after the writer wrote: nothing read is lost.
    for (const QByteArray& early : {QByteArray("written before"), QByteArray()}) {
        const QString fifo = path("fed.in");
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // O_RDWR holds a write end without waiting for a reader.
        UniqueFd writer(::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(writer.isValid());
        ASSERT_EQ(::write(writer.get(), early.constData(), std::size_t(early.size())),
                  early.size());
        auto fed = openInputFile(fifo);
        ASSERT_TRUE(fed) << fed.error().reason.toStdString();
        EXPECT_TRUE((*fed)->isSequential());
        ASSERT_EQ(::write(writer.get(), "+late", 5), 5);
        writer.reset();
        EXPECT_EQ((*fed)->readAll(), early + "+late");
    }
}
