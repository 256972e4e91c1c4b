// The main window's rules as tables: which command is enabled in which state, the title and
// the status-bar icons.

#include "engine/setchanges.h"
#include "engine/windowrules.h"

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

using C = WindowCommand;

// One moment of a port's life as the router reports it.
enum class Life { Idle, NotEnabled, Started, Connected, Stopping, Retrying };

// Maps each Life to the three PortFlags values in their declared order. Stopping gives the same
// flags as NotEnabled, and Retrying the same as Started, so the window rules cannot tell those
// pairs apart. The cases below depend on that.
PortFlags flagsOf(Life life)
{
    switch (life) {
    case Life::Idle:
        return {true, false, false};
    case Life::NotEnabled:
        return {false, false, false};
    case Life::Started:
        return {false, true, false};
    case Life::Connected:
        return {false, true, true};
    case Life::Stopping: // stop command given, the worker has not ended yet
        return {false, false, false};
    case Life::Retrying: // the connection ended by itself and waits to start again
        return {false, true, false};
    }
    // Only a value outside the enumerators reaches this line; it gets value-initialized flags.
    return {};
}

// Records and rows default to zero, so a call with two arguments describes an empty log. The first
// Life goes to Port 1 and the second to Port 2.
WindowState stateOf(Life port1, Life port2, int records = 0, int rows = 0)
{
    WindowState state;
    state.ports = {flagsOf(port1), flagsOf(port2)};
    state.recordCount = records;
    state.rowCount = rows;
    return state;
}

} // namespace

// Each Life is tried on one port while the other stays Idle, once for each port. For example,
// Retrying enables Stop but not Send because its flags equal those of Started.
TEST(WindowRules, PortCommandsFollowEachPortsLife)
{
    const struct
    {
        Life life;
        bool start, send, stop;
    } cases[] = {
        {Life::Idle, true, false, false},      {Life::NotEnabled, false, false, false},
        {Life::Started, false, false, true},   {Life::Connected, false, true, true},
        {Life::Stopping, false, false, false}, {Life::Retrying, false, false, true},
    };
    for (const auto& c : cases) {
        // Port 1 takes the case's Life here; in `two` below it is Port 2 that does.
        const WindowState one = stateOf(c.life, Life::Idle);
        EXPECT_EQ(isCommandEnabled(C::StartPort1, one), c.start) << int(c.life);
        EXPECT_EQ(isCommandEnabled(C::SendPort1, one), c.send) << int(c.life);
        EXPECT_EQ(isCommandEnabled(C::StopPort1, one), c.stop) << int(c.life);
        // Port 2's commands look at Port 2 only.
        EXPECT_TRUE(isCommandEnabled(C::StartPort2, one));
        // With Port 2 Idle, its Stop stays disabled whatever Port 1 is doing.
        EXPECT_FALSE(isCommandEnabled(C::StopPort2, one));
        const WindowState two = stateOf(Life::Idle, c.life);
        EXPECT_EQ(isCommandEnabled(C::StartPort2, two), c.start) << int(c.life);
        EXPECT_EQ(isCommandEnabled(C::SendPort2, two), c.send) << int(c.life);
        EXPECT_EQ(isCommandEnabled(C::StopPort2, two), c.stop) << int(c.life);
    }
}

// Load, save, export and the set-file commands need both ports to be neither started nor
// connected. Delete depends only on visible rows. Stopping counts as idle here because its flags
// equal NotEnabled's. With 3 records and 0 rows, Save and Export are on but Delete is off.
TEST(WindowRules, LogAndSetFileCommandsWaitForIdlePorts)
{
    const struct
    {
        Life port1, port2;
        int records, rows;
        bool load, save, exportLog, remove, openSet, drop;
    } cases[] = {
        {Life::Idle, Life::Idle, 0, 0, true, false, false, false, true, true},
        {Life::Idle, Life::Idle, 3, 0, true, true, true, false, true, true}, // hidden records
        {Life::Idle, Life::Idle, 3, 2, true, true, true, true, true, true},
        {Life::Started, Life::Idle, 3, 2, false, false, false, true, false, false},
        {Life::Idle, Life::Connected, 3, 2, false, false, false, true, false, false},
        {Life::Retrying, Life::Idle, 3, 2, false, false, false, true, false, false},
        {Life::Stopping, Life::Idle, 3, 2, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        const WindowState s = stateOf(c.port1, c.port2, c.records, c.rows);
        // Builds a label such as "0/0 3/0": the Life of each port, then records/rows, so a failing
        // row can be found.
        const std::string where = std::to_string(int(c.port1)) + "/" +
                                  std::to_string(int(c.port2)) + " " + std::to_string(c.records) +
                                  "/" + std::to_string(c.rows);
        EXPECT_EQ(isCommandEnabled(C::LoadLog, s), c.load) << where;
        EXPECT_EQ(isCommandEnabled(C::SaveLog, s), c.save) << where;
        EXPECT_EQ(isCommandEnabled(C::ExportLog, s), c.exportLog) << where;
        EXPECT_EQ(isCommandEnabled(C::DeleteLog, s), c.remove) << where;
        EXPECT_EQ(isCommandEnabled(C::OpenSet, s), c.openSet) << where;
        // RecentSet shares the openSet column, so both set-opening commands must agree in every
        // row.
        EXPECT_EQ(isCommandEnabled(C::RecentSet, s), c.openSet) << where;
        // Accepting dropped log files follows the Load column in every row of the table.
        EXPECT_EQ(acceptsDroppedLogFiles(s), c.drop) << where;
    }
}

TEST(WindowRules, TheCommandsStateEnablesWhatTheFullStateEnables)
{
    // The window skips the pass over its actions while the commands state stays the same.
    const std::pair<int, int> counts[] = {{0, 0}, {1, 0}, {3, 1}, {1000, 1000}};
    for (Life port1 : {Life::Idle, Life::Connected, Life::Retrying})
        for (const auto& [records, rows] : counts) {
            // Port 2 is NotEnabled, so only Port 1's Life varies.
            const WindowState s = stateOf(port1, Life::NotEnabled, records, rows);
            // Covers every command whose value lies between 0 and ShowWindow, comparing the
            // reduced state with the full one.
            for (int command = 0; command <= int(C::ShowWindow); ++command)
                EXPECT_EQ(isCommandEnabled(C(command), commandsState(s)),
                          isCommandEnabled(C(command), s))
                    << command << " " << records << "/" << rows;
            // The drop rule must also give the same answer from the reduced state.
            EXPECT_EQ(acceptsDroppedLogFiles(commandsState(s)), acceptsDroppedLogFiles(s));
        }
    // A stream that only adds records leaves it as it was; the first record changes it.
    EXPECT_EQ(commandsState(stateOf(Life::Connected, Life::Idle, 5, 4)),
              commandsState(stateOf(Life::Connected, Life::Idle, 900, 800)));
    // Going from 0 to 1 record must change the reduced state, because Save and Export switch on at
    // the first record.
    EXPECT_NE(commandsState(stateOf(Life::Connected, Life::Idle, 0, 0)),
              commandsState(stateOf(Life::Connected, Life::Idle, 1, 0)));
    // A port going from Connected to Started changes the reduced state, since Send depends on it.
    EXPECT_NE(commandsState(stateOf(Life::Connected, Life::Idle, 5, 4)),
              commandsState(stateOf(Life::Started, Life::Idle, 5, 4)));
}

// Both an all-idle state and a busy state with records are tried; these commands must not depend
// on either.
TEST(WindowRules, OtherCommandsAreAlwaysEnabled)
{
    for (const WindowState& s :
         {stateOf(Life::Idle, Life::Idle), stateOf(Life::Connected, Life::Retrying, 9, 9)})
        for (C command : {C::SaveSet, C::Exit, C::CommSettings, C::OtherSettings, C::TopMost,
                          C::AutoScroll, C::CommandIssue, C::ComInfo, C::ToggleToolBar,
                          C::ToggleStatusBar, C::TogglePane, C::About, C::Help, C::ShowWindow})
            EXPECT_TRUE(isCommandEnabled(command, s)) << int(command);
}

// The title is the set name, then " - Quellmar". An empty name keeps the separator. Passing true
// as the second argument puts "*" before the name.
TEST(WindowRules, TitleIsTheSetNameAndTheProgramName)
{
    EXPECT_EQ(windowTitle(QStringLiteral("Default")), QStringLiteral("Default - Quellmar"));
    EXPECT_EQ(windowTitle(QString()), QStringLiteral(" - Quellmar"));
    EXPECT_EQ(windowTitle(QString::fromUtf8("試験")), QString::fromUtf8("試験 - Quellmar"));
    EXPECT_EQ(windowTitle(QStringLiteral("Default"), true), QStringLiteral("*Default - Quellmar"));
}

// Text ids not listed, including 0 and 12345, map to IconNone, as does 61229.
TEST(WindowRules, StatusIconsOfTheStateTexts)
{
    const struct
    {
        int textId;
        PortStateIcon icon;
    } cases[] = {{61228, IconWaiting},
                 {61224, IconTrying},
                 {61225, IconConnected},
                 {61227, IconAccepting},
                 {61230, IconAcceptingCount},
                 {61229, IconNone},
                 {0, IconNone},
                 {12345, IconNone}};
    // The text id is streamed on failure so the failing row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(portStateIcon(c.textId), c.icon) << c.textId;
    EXPECT_EQ(portStateTextId(StateWaiting), 61228);
    EXPECT_EQ(portStateTextId(StateConnected), 61225);
    EXPECT_EQ(portStateTextId(StateEnded), 61229);
    // The value 7 gets the same text id as StateEnded.
    EXPECT_EQ(portStateTextId(7), 61229);
}

// Row 0 is the open time zero-padded, with three digits of milliseconds: 9, 5, 7, 42 gives
// "09:05:07.042". Row 1 is port + 1. Row 3 uses comNumber + 1, so 2 gives COM3.
TEST(WindowRules, ConnectionRowOfASerialPort)
{
    ChannelInfo channel;
    channel.port = 0;
    channel.commType = 3;
    channel.comNumber = 2;
    channel.openedAt.hour = 9;
    channel.openedAt.minute = 5;
    channel.openedAt.second = 7;
    channel.openedAt.milliseconds = 42;
    const auto row = connectionRowTexts(channel);
    EXPECT_EQ(row[0], QStringLiteral("09:05:07.042"));
    EXPECT_EQ(row[1], QStringLiteral("1:(-)"));
    EXPECT_EQ(row[2], QString());
    EXPECT_EQ(row[3], QStringLiteral("COM3"));
    EXPECT_EQ(row[4], QString::fromUtf8("COMポート"));
    // Port index 1 is shown as "2:", one more than the index.
    channel.port = 1;
    EXPECT_EQ(connectionRowTexts(channel)[1], QStringLiteral("2:(-)"));
    // A second argument replaces the COM name in row 3.
    EXPECT_EQ(connectionRowTexts(channel, QStringLiteral("/dev/ttyUSB0"))[3],
              QStringLiteral("/dev/ttyUSB0"));
}

// While an apply is running, editor notes and change() set the baseline and do not mark the set.
// Outside an apply, noteEditor reports true only when the byte count or markers differ from the
// last noted state.
TEST(SetChanges, ChangesOutsideAnApplyMarkTheSetAndTheEditorCountsOnlyRealEdits)
{
    SetChanges changes;
    EXPECT_FALSE(changes.isModified());
    // What a set file brings to the editors while it is applied is the starting point.
    changes.beginApply();
    EXPECT_FALSE(changes.noteEditor(3, ByteBuffer("m")));
    EXPECT_FALSE(changes.change());
    changes.endApply();
    EXPECT_FALSE(changes.isModified());
    // The same editor state again is no change; a new byte count or new markers are.
    EXPECT_FALSE(changes.noteEditor(3, ByteBuffer("m")));
    EXPECT_TRUE(changes.noteEditor(4, ByteBuffer("m")));
    EXPECT_TRUE(changes.isModified());
    EXPECT_FALSE(changes.change()); // already marked: the title needs no refresh
    // clear reports true here, where the set was marked modified.
    EXPECT_TRUE(changes.clear());
    // After clear, "n" differs from the last markers "m", so it is an edit even though the count 4
    // is the same.
    EXPECT_TRUE(changes.noteEditor(4, ByteBuffer("n")));
    // The end of an apply makes the set unchanged.
    changes.beginApply();
    changes.endApply();
    EXPECT_FALSE(changes.isModified());
}

// mayLeave asks only when the set is modified. Discard lets the window go on but leaves the mark
// set. A failed save keeps the window open and still modified.
TEST(SetChanges, EachAnswerOfTheQuestionDecidesWhetherTheWindowGoesOn)
{
    const struct
    {
        bool modified;
        SetChangeAnswer answer;
        bool saved;
        bool asked, goesOn, modifiedAfter;
    } cases[] = {
        {false, SetChangeAnswer::Cancel, false, false, true, false},
        {true, SetChangeAnswer::Save, true, true, true, false},
        {true, SetChangeAnswer::Save, false, true, false, true}, // saving failed or cancelled
        {true, SetChangeAnswer::Discard, false, true, true, true},
        {true, SetChangeAnswer::Cancel, false, true, false, true},
    };
    for (const auto& c : cases) {
        SetChanges changes;
        // change() outside an apply marks the set as modified.
        if (c.modified) changes.change();
        bool asked = false;
        bool saveTried = false;
        const bool goesOn = changes.mayLeave(
            [&] {
                asked = true;
                return c.answer;
            },
            [&] {
                saveTried = true;
                return c.saved;
            });
        EXPECT_EQ(asked, c.asked) << int(c.answer);
        // The save callback runs only when the answer is Save and the set was modified.
        EXPECT_EQ(saveTried, c.answer == SetChangeAnswer::Save && c.modified) << int(c.answer);
        EXPECT_EQ(goesOn, c.goesOn) << int(c.answer);
        EXPECT_EQ(changes.isModified(), c.modifiedAfter) << int(c.answer);
    }
}
