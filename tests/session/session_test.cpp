// One session without a front end: a set applied, its ports started, commanded and stopped,
// the real-time auto-save switched on, moved and off while a port runs, and the Lua function
// libraries of the search path. The device is a pseudo-terminal played by the test.

#include "log/logfile.h"
#include "log/statuscodes.h"
#include "session/session.h"
#include "support/logfolder.h"
#include "support/portharness.h"
#include "support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quellmar {
namespace {

using test::Pty;
using test::waitUntil;

// A set whose Port 1 opens `path`, fixed frames of 2 bytes, no restart.
CommSet ptySet(const std::string& path)
{
    CommSet set = *test::makeSet(path);
    set.ports[1].portEnabled = 0;
    set.ports[0].frameMode = 1;
    set.ports[0].frameSize = 2;
    return set;
}

// Takes the session's events until `condition` holds (bounded).
bool takeUntil(Session& session, const std::function<bool()>& condition)
{
    return waitUntil([&] {
        session.takeEvents(1024, {});
        return condition();
    });
}

// The received bytes of the records `records` holds, in order.
QByteArray receivedBytes(const std::vector<LogRecord>& records)
{
    QByteArray bytes;
    for (const LogRecord& record : records)
        if (record.kind == KindReceive) bytes += record.data;
    return bytes;
}

std::vector<LogRecord> storeRecords(const LogStore& store)
{
    std::vector<LogRecord> records;
    for (int i = 0; i < store.RecordCount(); ++i)
        records.push_back(store.RecordAt(i));
    return records;
}

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.ok());
        ASSERT_TRUE(dir.isValid());
    }
    // Connected, and its loop runs (its channel is registered): the device is open and its
    // queues were cleared, so what the device writes now is received.
    bool connected(Session& session, int port)
    {
        return takeUntil(session, [&] {
            const auto channels = session.router().channels();
            return session.router().flags(port).connected &&
                   std::any_of(channels.begin(), channels.end(),
                               [port](const ChannelInfo& c) { return c.port == port; });
        });
    }
    // Writes `bytes` as the device and waits until the store holds them as received.
    bool receive(Session& session, const QByteArray& bytes)
    {
        device.write(bytes);
        return takeUntil(
            session, [&] { return receivedBytes(storeRecords(session.store())).endsWith(bytes); });
    }
    QString folder(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    Pty device;
    QTemporaryDir dir;
};

TEST_F(SessionTest, AStartedSetRecordsWhatArrivesAndStopsInItsOrder)
{
    Session session(ptySet(device.slavePath()));
    session.start();
    ASSERT_TRUE(connected(session, 0));
    EXPECT_EQ(session.runCommand({PortCommandKind::Start, 0}), PortRefusal::AlreadyRunning);
    ASSERT_TRUE(receive(session, "abcd"));

    // A set applied while the port runs: the display and the next start use it, the running
    // worker keeps its own.
    CommSet next = session.commSet();
    next.setName = "next";
    next.ports[0].frameSize = 4;
    session.applySet(next);
    EXPECT_EQ(session.commSet().setName, "next");
    EXPECT_EQ(&session.store().display(), &session.commSet());
    EXPECT_EQ(session.router().commSet()->setName, "next");
    ASSERT_TRUE(receive(session, "ef"));

    std::vector<int> shown; // the codes of the message records the handler saw at the stop
    EXPECT_TRUE(session.stop([&](PortEvent& event) {
        if (const auto* record = std::get_if<LogRecord>(&event))
            if (record->kind == KindMessage) shown.push_back(record->code);
    }));
    EXPECT_NE(std::find(shown.begin(), shown.end(), int(StatusStopped)), shown.end());
    // Every event was taken and stored; no port starts after the stop.
    EXPECT_TRUE(session.handOver().empty());
    EXPECT_EQ(session.liveRecords(), session.store().RecordCount());
    EXPECT_EQ(receivedBytes(storeRecords(session.store())), "abcdef");
    EXPECT_FALSE(session.router().StartPort(0));
}

TEST_F(SessionTest, AutoSaveSwitchedOnMovedAndOffWhilePortRunsTakesEffectForTheNextRecords)
{
    Session session(ptySet(device.slavePath()));
    session.start();
    ASSERT_TRUE(connected(session, 0));
    ASSERT_TRUE(receive(session, "a1")); // before the auto-save: in no file

    const QString first = folder(QStringLiteral("first"));
    const QString second = folder(QStringLiteral("second"));
    session.setAutoSave({1, first, "SAVE"});
    ASSERT_TRUE(receive(session, "b2"));
    ASSERT_TRUE(receive(session, "b3"));
    session.setAutoSave({1, second, "SAVE"}); // moved: the next records go to the new folder
    ASSERT_TRUE(receive(session, "c4"));
    session.setAutoSave({1, second, "SAVE"}); // the same settings again: nothing changes
    ASSERT_TRUE(receive(session, "c5"));
    session.setAutoSave({0, second, "SAVE"}); // off
    EXPECT_EQ(session.autoSaveWriter(), nullptr);
    ASSERT_TRUE(receive(session, "d6"));
    ASSERT_TRUE(session.stop({}));

    // Each record in one place, none lost, none doubled.
    EXPECT_EQ(receivedBytes(test::recordsInLogFolder(first)), "b2b3");
    EXPECT_EQ(receivedBytes(test::recordsInLogFolder(second)), "c4c5");
    EXPECT_EQ(receivedBytes(storeRecords(session.store())), "a1b2b3c4c5d6");
}

TEST_F(SessionTest, ASecondPortEnabledWhileTheFirstRunsCanBeStartedAtOnceAndAfterTheFirstStops)
{
    Pty second;
    ASSERT_TRUE(second.ok());
    Session session(ptySet(device.slavePath()));
    session.start();
    ASSERT_TRUE(connected(session, 0));
    EXPECT_EQ(session.runCommand({PortCommandKind::Start, 1}), PortRefusal::NotEnabled);

    CommSet both = session.commSet();
    both.ports[1].portEnabled = 1;
    both.ports[1].devicePath = QByteArray::fromStdString(second.slavePath());
    session.applySet(both);
    EXPECT_TRUE(portCommandState(session.router(), 1).flags.startAllowed);

    ASSERT_EQ(session.runCommand({PortCommandKind::Stop, 0}), PortRefusal::None);
    ASSERT_TRUE(takeUntil(session, [&] { return session.router().flags(0).startAllowed; }));
    EXPECT_EQ(session.runCommand({PortCommandKind::Start, 1}), PortRefusal::None);
    EXPECT_TRUE(connected(session, 1));
}

TEST_F(SessionTest, LuaLibrariesComeFromTheCurrentDirectoryAndTheSearchPath)
{
    const QString libraries = folder(QStringLiteral("libs"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TESTLIB_A_PATH), libraries + QStringLiteral("/liba.so")));
    const QString work = folder(QStringLiteral("work"));
    const QString oldDirectory = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    const char* old = std::getenv("QUELLMAR_LUA_PATH");
    const std::string kept = old ? old : "";
    ::setenv("QUELLMAR_LUA_PATH", ("/nonexistent:" + libraries.toStdString()).c_str(), 1);

    Session session;
    EXPECT_TRUE(session.luaLibraries().empty()); // nothing before the load
    session.loadLuaLibraries();
    ASSERT_EQ(session.luaLibraries().libraries().size(), 1u);
    EXPECT_FALSE(session.luaLibraries().functionNames().empty());

    if (old)
        ::setenv("QUELLMAR_LUA_PATH", kept.c_str(), 1);
    else
        ::unsetenv("QUELLMAR_LUA_PATH");
    QDir::setCurrent(oldDirectory);
}

} // namespace
} // namespace quellmar
