/*
 * Tests a send-data explorer that shows the process's current folder as a tree and offers files to
 * be sent to an editor. Each test makes a temporary folder, makes it the current folder through
 * CurrentFolder, and then builds the explorer. The first refresh builds the tree and opens that
 * folder, and expanding or refreshing a folder reads it again. The explorer only emits sendFile; a
 * connection decides who loads the file. Folder reads that take longer than the window's wait go
 * on in the background and report back through folderRead.
 */
#include "gui/hexedit/hexeditwindows.h"
#include "gui/hexedit/senddataexplorer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <mutex>

#include <unistd.h>

using namespace quellmar;

namespace {

// An ASSERT in a void helper returns only from this helper, not from the test. The QFile closes at
// the end of the helper, so the bytes are on disk before the explorer reads the folder.
void writeFile(const QString& path, const ByteBuffer& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The names below the tree's current item.
QStringList childNames(const SendDataExplorer& explorer)
{
    QStringList names;
    const QModelIndex current = explorer.tree()->currentIndex();
    for (int row = 0; row < explorer.model()->rowCount(current); ++row)
        names << explorer.model()->index(row, 0, current).data().toString();
    return names;
}

// The tests of what a read shows wait for it however busy the machine is; the test of a folder
// that does not answer keeps the window's own wait.
constexpr int kPatientMs = 10000;

// Keeps the process's current folder for the test and puts it back afterwards.
struct CurrentFolder
{
    // Member initialisers run before the constructor body, so before holds the old folder even
    // though it is declared after this constructor.
    explicit CurrentFolder(const QString& path) { QDir::setCurrent(path); }
    ~CurrentFolder() { QDir::setCurrent(before); }
    QString before = QDir::currentPath();
};

} // namespace

// The tree stays hidden and unbuilt until the first refresh. The explorer is sized and the caption
// spy attached before that refresh.
TEST(SendDataExplorer, TheFirstRefreshOpensTheCurrentFolderAndOnlyFilesAreSendable)
{
    QTemporaryDir dir;
    // top is resolved to its canonical form so that it compares equal to the paths the explorer
    // reports, even where the temporary folder lies behind a symlink.
    const QString top = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(top).mkpath(QStringLiteral("sub")));
    // b.bin is written before a.bin, so only sorting by name can put a.bin first.
    writeFile(top + QStringLiteral("/b.bin"), ByteBuffer("b"));
    writeFile(top + QStringLiteral("/a.bin"), ByteBuffer("a"));
    // The first refresh opens whatever folder is current, so this must come before refresh().
    CurrentFolder current(top);

    SendDataExplorer explorer;
    // The long wait lets each read finish inside the call, so the rows are there when the test
    // checks them.
    explorer.setReadWait(kPatientMs);
    QSignalSpy captions(&explorer, &SendDataExplorer::captionChanged);
    explorer.resize(300, 400);
    EXPECT_FALSE(explorer.built());
    EXPECT_TRUE(explorer.tree()->isHidden());
    explorer.refresh();
    explorer.show();
    EXPECT_TRUE(explorer.built());
    EXPECT_TRUE(explorer.tree()->isVisible());
    EXPECT_EQ(explorer.selectedPath(), top);
    // Folders first, then files, each sorted by name.
    explorer.tree()->expand(explorer.tree()->currentIndex());
    EXPECT_EQ(childNames(explorer), (QStringList{QStringLiteral("sub"), QStringLiteral("a.bin"),
                                                 QStringLiteral("b.bin")}));
    // The current item after the first refresh is the folder itself, and only files can be sent.
    EXPECT_FALSE(explorer.action(SendDataExplorer::SendToEditor)->isEnabled());
    EXPECT_EQ(explorer.caption(), QString::fromUtf8("送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ - ") + top);

    ASSERT_TRUE(explorer.selectPath(top + QStringLiteral("/a.bin")));
    EXPECT_TRUE(explorer.action(SendDataExplorer::SendToEditor)->isEnabled());
    // last() is the spy's most recent emission, which selectPath made.
    EXPECT_EQ(captions.last().at(0).toString(),
              QString::fromUtf8("送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ - ") + top + QStringLiteral("/a.bin"));
    ASSERT_TRUE(explorer.selectPath(top + QStringLiteral("/sub")));
    EXPECT_FALSE(explorer.action(SendDataExplorer::SendToEditor)->isEnabled());
}

TEST(SendDataExplorer, RefreshListsNewFilesAndKeepsTheSelection)
{
    QTemporaryDir dir;
    const QString top = QDir(dir.path()).canonicalPath();
    writeFile(top + QStringLiteral("/a.bin"), ByteBuffer("a"));
    CurrentFolder current(top);
    SendDataExplorer explorer;
    explorer.setReadWait(kPatientMs);
    explorer.show();
    // Here refresh comes after show, the reverse of the first test; both orders give the same
    // tree.
    explorer.refresh();
    explorer.tree()->expand(explorer.tree()->currentIndex());
    EXPECT_EQ(childNames(explorer), QStringList{QStringLiteral("a.bin")});

    // A new file shows after a refresh with its folder selected.
    writeFile(top + QStringLiteral("/c.bin"), ByteBuffer("c"));
    // The Refresh action re-reads the selected folder and keeps it selected.
    explorer.action(SendDataExplorer::Refresh)->trigger();
    EXPECT_EQ(explorer.selectedPath(), top);
    EXPECT_EQ(childNames(explorer),
              (QStringList{QStringLiteral("a.bin"), QStringLiteral("c.bin")}));

    // With a file selected, a refresh re-reads its folder and the file stays selected.
    ASSERT_TRUE(explorer.selectPath(top + QStringLiteral("/c.bin")));
    writeFile(top + QStringLiteral("/d.bin"), ByteBuffer("d"));
    // The folder now holds a.bin, c.bin and d.bin, so the parent of the selected file has 3 rows.
    explorer.refresh();
    EXPECT_EQ(explorer.selectedPath(), top + QStringLiteral("/c.bin"));
    const QModelIndex folder = explorer.tree()->currentIndex().parent();
    EXPECT_EQ(explorer.model()->rowCount(folder), 3);

    // Collapsing and expanding reads the folder again too.
    writeFile(top + QStringLiteral("/e.bin"), ByteBuffer("e"));
    explorer.tree()->collapse(folder);
    // Expanding again picks up e.bin, which gives 4 rows.
    explorer.tree()->expand(folder);
    EXPECT_EQ(explorer.model()->rowCount(folder), 4);
}

TEST(SendDataExplorer, DoubleClickAndEnterLoadTheFileUndoably)
{
    QTemporaryDir dir;
    const QString top = QDir(dir.path()).canonicalPath();
    const QString file = top + QStringLiteral("/data.bin");
    writeFile(file, ByteBuffer::fromHex("0A0B0C"));
    CurrentFolder current(top);
    CHexEditSend send;
    // The editor starts with "old", so a load that never happened shows up as unchanged data.
    send.SetSendData(ByteBuffer("old"));
    SendDataExplorer explorer;
    explorer.setReadWait(kPatientMs);
    QObject::connect(&explorer, &SendDataExplorer::sendFile, &send, &CHexEditSend::loadFile);
    explorer.resize(300, 400);
    explorer.show();
    explorer.refresh();

    // Enter on a folder sends nothing.
    QTest::keyClick(explorer.tree(), Qt::Key_Return);
    EXPECT_EQ(send.GetSendData(), ByteBuffer("old"));

    ASSERT_TRUE(explorer.selectPath(file));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    // The layout is forced so that visualRect gives a real rectangle for the row just selected.
    explorer.tree()->doItemsLayout();
    const QRect rect = explorer.tree()->visualRect(explorer.tree()->currentIndex());
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(explorer.tree()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(explorer.tree()->viewport(), Qt::LeftButton, {}, rect.center());
    // loadFile also records the path of the file it loaded.
    EXPECT_EQ(send.GetSendData(), ByteBuffer::fromHex("0A0B0C"));
    EXPECT_EQ(send.filePath(), file);
    send.view()->undo(); // removes the loaded bytes, then puts the old ones back
    send.view()->undo();
    EXPECT_EQ(send.GetSendData(), ByteBuffer("old"));

    // After the undo, Enter on the selected file loads the same bytes again.
    QTest::keyClick(explorer.tree(), Qt::Key_Return);
    EXPECT_EQ(send.GetSendData(), ByteBuffer::fromHex("0A0B0C"));
}

TEST(SendDataExplorer, AFolderWithoutReadPermissionShowsAndExpandsToNothing)
{
    QTemporaryDir dir;
    const QString top = QDir(dir.path()).canonicalPath();
    const QString locked = top + QStringLiteral("/locked");
    ASSERT_TRUE(QDir(top).mkpath(QStringLiteral("locked")));
    writeFile(locked + QStringLiteral("/inside.bin"), ByteBuffer("x"));
    // Empty permissions take read, write and execute from everyone, owner included.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // access tells whether this process can still list the folder; when it can, the empty-folder
    // checks are skipped.
    const bool stillReadable = ::access(QFile::encodeName(locked).constData(), R_OK | X_OK) == 0;
    CurrentFolder current(top);

    SendDataExplorer explorer;
    explorer.setReadWait(kPatientMs);
    explorer.show();
    explorer.refresh();
    // The locked folder can still be selected, because its parent lists it.
    ASSERT_TRUE(explorer.selectPath(locked));
    const QModelIndex index = explorer.tree()->currentIndex();
    explorer.tree()->expand(index);
    if (!stillReadable) { // the superuser reads it anyway
        EXPECT_EQ(explorer.model()->rowCount(index), 0);
        EXPECT_TRUE(index.data(Qt::ToolTipRole)
                        .toString()
                        .contains(QString::fromUtf8("アクセスできません")));
    }
    EXPECT_FALSE(explorer.action(SendDataExplorer::SendToEditor)->isEnabled());
    explorer.refresh(); // re-reading it is harmless too
    EXPECT_EQ(explorer.selectedPath(), locked);
    // The owner's rights are restored so the temporary folder, and inside.bin within it, can be
    // removed.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(SendDataExplorer, AFolderThatDoesNotAnswerNeverHoldsTheWindow)
{
    QTemporaryDir dir;
    const QString top = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(top).mkpath(QStringLiteral("mount")));
    writeFile(top + QStringLiteral("/mount/late.bin"), ByteBuffer("x"));
    const QString mount = top + QStringLiteral("/mount");
    CurrentFolder current(top);

    // Reading "mount" hangs, as a dead network mount does, until the test lets it go.
    std::mutex gate;
    std::unique_lock hold(gate);
    SendDataExplorer explorer;
    explorer.setReadWait(kPatientMs);
    explorer.setFolderReader([&gate, mount](const QString& path) {
        // The lock_guard is taken and released at once; it only waits for the test to let go.
        if (path == mount) const std::lock_guard wait(gate);
        return readFolder(path);
    });
    explorer.show();
    explorer.refresh();
    // The patient wait is still set, so reading top finishes before its rows are checked.
    ASSERT_EQ(explorer.selectedPath(), top);
    const QModelIndex folder = explorer.tree()->currentIndex();
    explorer.tree()->expand(folder);
    // mount is the only subfolder, and folders come first, so it is row 0.
    const QModelIndex mountIndex = explorer.model()->index(0, 0, folder);
    ASSERT_EQ(explorer.pathOf(mountIndex), mount);

    // Opening it returns to the window after the window's own wait and says it is reading.
    explorer.setReadWait(SendDataExplorer::kReadWaitMs);
    explorer.tree()->expand(mountIndex);
    EXPECT_EQ(explorer.pendingReads(), 1);
    // The blocked folder gets one placeholder child until its read ends.
    ASSERT_EQ(explorer.model()->rowCount(mountIndex), 1);
    EXPECT_EQ(explorer.model()->index(0, 0, mountIndex).data().toString(),
              QString::fromUtf8("読み込み中..."));
    // The rest of the tree still answers.
    ASSERT_TRUE(explorer.selectPath(top));

    // When the read ends, the folder shows what it holds.
    QSignalSpy read(&explorer, &SendDataExplorer::folderRead);
    hold.unlock();
    // wait runs the event loop, which delivers the read's result to the tree.
    ASSERT_TRUE(read.wait(5000));
    EXPECT_EQ(read.first().at(0).toString(), mount);
    EXPECT_EQ(explorer.pendingReads(), 0);
    ASSERT_EQ(explorer.model()->rowCount(mountIndex), 1);
    EXPECT_EQ(explorer.model()->index(0, 0, mountIndex).data().toString(),
              QStringLiteral("late.bin"));
}
