// The "set show" and "set make" commands, run as the built program.

#include "settings/setfile.h"
#include "settings/setjson.h"

#include "support/oddpaths.h"
#include "support/programrun.h"
#include "support/ptymaster.h"
#include "support/testsets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quellmar;
using quellmar::test::ProgramRun;
using quellmar::test::runQuellmar;

namespace {

// Returns true only when the file opened for writing and every byte went out, so a short write
// fails the calling ASSERT. On a QFile, WriteOnly truncates, so rewriting a fixture leaves no
// bytes from an earlier, longer content.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each test gets a fresh temporary directory, and path() names a file inside it, so tests never
// see each other's files. The directory is removed when the fixture is destroyed.
class SetCommands : public ::testing::Test
{
protected:
    // If the directory could not be made, every path() below would point nowhere, so the test
    // stops here instead of failing later with misleading messages.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

} // namespace

// The set is written through the library and then shown by the built program. The printed object
// must equal the library's own commSetToJson of the same set, so the command prints exactly that
// conversion.
TEST_F(SetCommands, ShowPrintsTheSetAsJson)
{
    const CommSet set = quellmar::testing::distinctiveSet();
    ASSERT_TRUE(writeCommSetFile(set, path("a.vkr")).ok());
    const ProgramRun run = runQuellmar({"set", "show", path("a.vkr")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    // fromJson gives a null document on a parse error, so isObject fails and the raw output is
    // printed.
    const QJsonDocument printed = QJsonDocument::fromJson(run.out);
    ASSERT_TRUE(printed.isObject()) << run.out.constData();
    EXPECT_EQ(printed.object(), commSetToJson(set));
    // The four-space indent before the top-level "ports" key shows that the output is indented,
    // not compact JSON.
    EXPECT_TRUE(run.out.contains("\n    \"ports\": [")) << "indented";
}

// The JSON holds a non-ASCII name, hex send data and two ports. The made file must read back equal
// to what commSetFromJsonText parses from the same text. Then the output of "show" must parse to
// that same set, so make, show and the library agree in both directions.
TEST_F(SetCommands, MakeThenShowRoundTrips)
{
    const QByteArray json = R"({"setName": "往復", "sendData": "0102ff",
        "ports": [{"baudRate": 38400, "devicePath": "/dev/pts/7"}, {"portEnabled": 1}]})";
    ASSERT_TRUE(writeFile(path("in.json"), json));
    const ProgramRun made = runQuellmar({"set", "make", path("in.json"), path("out.vkr")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    CommSet read;
    // ReadCommSetFile reports a status code rather than a Result, so it is compared with
    // SetFileOk.
    ASSERT_EQ(ReadCommSetFile(read, path("out.vkr")), SetFileOk);
    const Result<CommSet, QString> expected = commSetFromJsonText(json);
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(read, *expected);

    const ProgramRun shown = runQuellmar({"set", "show", path("out.vkr")});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    const Result<CommSet, QString> again = commSetFromJsonText(shown.out);
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(*again, *expected);
}

// Every case must exit 2, leave standard output empty and name its error on standard error. The
// bad files are derived from one good file written from a default set.
TEST_F(SetCommands, FailuresExitTwoWithAMessage)
{
    ASSERT_TRUE(writeCommSetFile(CommSet(), path("good.vkr")).ok());
    QFile good(path("good.vkr"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray flipped = good.readAll();
    // XOR with 0x40 always changes the byte, so flipped.vkr differs from a valid file only in its
    // last byte. The case for it expects the checksum mismatch (-5).
    flipped[flipped.size() - 1] = char(flipped.back() ^ 0x40);
    ASSERT_TRUE(writeFile(path("flipped.vkr"), flipped));
    // left(600) keeps at most the first 600 bytes. The case for it expects the same -1 code as the
    // missing file.
    ASSERT_TRUE(writeFile(path("short.vkr"), flipped.left(600)));
    ASSERT_TRUE(writeFile(path("badkey.json"), R"({"ports": [{"baudRate": "fast"}]})"));
    ASSERT_TRUE(writeFile(path("broken.json"), "{\"setName\": "));
    ASSERT_TRUE(writeFile(path("type.json"), R"({"ports": [{"commType": 0}]})"));

    const struct
    {
        QStringList args;
        const char* message; // part of what standard error says
    } cases[] = {
        {{"set", "show", path("missing.vkr")}, ": -1 ("},
        {{"set", "show", path("short.vkr")}, ": -1 ("},
        {{"set", "show", path("flipped.vkr")}, ": -5 (checksum mismatch)"},
        {{"set", "show", path("badkey.json")}, ": -2 (not a set file: wrong format mark)"},
        {{"set", "make", path("badkey.json"), path("x.vkr")}, "ports[0].baudRate: expected"},
        {{"set", "make", path("broken.json"), path("x.vkr")}, "invalid JSON"},
        {{"set", "make", path("missing.json"), path("x.vkr")}, "cannot read"},
        {{"set", "make", path("type.json"), path("x.vkr")}, "communication type 0"},
        {{"set", "show"}, "usage"},
        {{"set", "frobnicate", path("good.vkr")}, "usage"},
    };
    // Each run's arguments are attached to its failures, so a failing case can be told apart from
    // the others.
    for (const auto& c : cases) {
        const ProgramRun run = runQuellmar(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString() << " -> " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.args.join(' ').toStdString();
    }
    // Four make cases aim at x.vkr; none of them may have created it.
    EXPECT_FALSE(QFile::exists(path("x.vkr"))) << "no file is written after an error";

    ASSERT_TRUE(writeFile(path("ok.json"), "{}"));
    // "no/dir" does not exist inside the temporary directory, so the output cannot be opened and
    // make must report "cannot write set file".
    const ProgramRun unwritable =
        runQuellmar({"set", "make", path("ok.json"), path("no/dir/x.vkr")});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_TRUE(unwritable.err.contains("cannot write set file")) << unwritable.err.toStdString();

    // The new file would take the place of a FIFO (or a device node): refused, left as it is.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.vkr")).constData(), 0600), 0);
    const ProgramRun fifo = runQuellmar({"set", "make", path("ok.json"), path("fifo.vkr")});
    EXPECT_EQ(fifo.exitCode, 2);
    // %1 appears twice in the template, and arg fills both places with the FIFO's path.
    EXPECT_TRUE(fifo.err.contains(QStringLiteral("cannot write set file %1: %1 is a FIFO, not a "
                                                 "regular file")
                                      .arg(path("fifo.vkr"))))
        << fifo.err.toStdString();
    // The empty braces zero-initialise the stat buffer before ::stat fills it.
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path("fifo.vkr")).constData(), &status), 0);
    // S_ISFIFO still holding means the FIFO node stayed in place and was not swapped for a regular
    // file.
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "replaced by a regular file";
}

// Each case carries one value just outside its range. Make must exit 2, name the key with its port
// index counted from 0 (the second port is ports[1]), give the value and the allowed range, and
// create nothing.
TEST_F(SetCommands, MakeRefusesValuesOutOfRangeWithTheKeyAndTheRange)
{
    const struct
    {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"ports": [{"dataBits": 8}]})",
         "ports[0].dataBits: 8 is outside 0..4 (0 = 8 bits, 1 = 7, 2 = 6, 3 = 5, 4 = 4)"},
        {R"({"ports": [{"parity": 7}]})", "ports[0].parity: 7 is outside 0..4 (0 = none, 1 = odd"},
        {R"({"ports": [{}, {"frameMode": 5}]})", "ports[1].frameMode: 5 is outside 0..4 (0 = raw"},
        {R"({"ports": [{"frameGap": 65536}]})",
         "ports[0].frameGap: 65536 is outside 0..65535 (milliseconds, 0 = 3.5 character"},
        {R"({"ports": [{"baudRate": -9600}]})",
         "ports[0].baudRate: -9600 is outside 1..2147483647"},
        {R"({"ports": [{"stopBits": 3}]})", "ports[0].stopBits: 3 is outside 0..2"},
        {R"({"ports": [{}, {"replyKind": 3}]})", "ports[1].replyKind: 3 is outside 0..2"},
        {R"({"ports": [{"XonChar": 256}]})", "ports[0].XonChar: 256 is outside 0..255"},
        {R"({"autoStart": 2})", "autoStart: 2 is outside 0..1"},
    };
    for (const auto& c : cases) {
        // The same range.json is rewritten each round; the truncating write keeps no tail of a
        // longer earlier case.
        ASSERT_TRUE(writeFile(path("range.json"), c.json));
        const ProgramRun run = runQuellmar({"set", "make", path("range.json"), path("r.vkr")});
        EXPECT_EQ(run.exitCode, 2) << c.json;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
            << c.json << " -> " << run.err.toStdString();
        // The check runs after every case, so a stray r.vkr is caught at the case that wrote it.
        EXPECT_FALSE(QFile::exists(path("r.vkr"))) << c.json;
    }
}

// What make cannot store as given is refused with the key and why; nothing is written, and a
// long key is quoted by a short prefix only.
TEST_F(SetCommands, MakeRefusesWhatItCannotStoreAsGiven)
{
    // The key is 10 * 1024 * 1024 = 10485760 characters, the count the expected message quotes
    // after a short prefix of k's.
    const QByteArray longKey(10 * 1024 * 1024, 'k');
    const struct
    {
        QByteArray json;
        QString message;
    } cases[] = {
        {R"({"setName": "a\u0000b"})",
         QStringLiteral("setName: holds a NUL character (\\u0000) at character 2")},
        {R"({"ports": [{"scriptText": "x = 1\u0000"}]})",
         QStringLiteral("ports[0].scriptText: holds a NUL character")},
        {R"({"ports": [{}, {"devicePath": "/dev/tty\u0000S0"}]})",
         QStringLiteral("ports[1].devicePath: holds a NUL character")},
        {R"({"comment": "x\ud800y"})",
         QStringLiteral("comment: holds a lone surrogate (\\ud800) at character 2, which is no "
                        "character")},
        {R"({"ports": [{"devicePath": "\udc00"}]})",
         QStringLiteral("ports[0].devicePath: holds a lone surrogate (\\udc00)")},
        {R"({"setName": "\ud83d\ude00"})",
         QStringLiteral("setName: holds a character that Shift-JIS cannot express")},
        {R"({"ports": [{"baudRate": 1e400}]})", QStringLiteral("in the value of \"baudRate\": ")},
        {R"({"ports": [{"logShow": [1, 2, -1e999]}]})",
         QStringLiteral("in the value of \"logShow\": ")},
        {R"({"ports": [{"commType": 5}]})",
         QStringLiteral("Port 1 is enabled (portEnabled 1, the default of Port 1) with "
                        "communication type 5")},
        {"{\"" + longKey + "\": 1}",
         QStringLiteral("kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk... (10485760 characters): "
                        "unknown key")},
        {R"({"a\nb": 1})", QStringLiteral("a\\u000ab: unknown key")},
    };
    // The cases cover several refusals. A NUL or lone surrogate is placed by character position
    // counted from 1 ("a", NUL gives character 2). A valid surrogate pair is still refused because
    // Shift-JIS has no code for it. Numbers like 1e400 overflow a double. commType 5 is refused on
    // Port 1, which is enabled by default.
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(path("in.json"), c.json));
        const ProgramRun run = runQuellmar({"set", "make", path("in.json"), path("out.vkr")});
        EXPECT_EQ(run.exitCode, 2) << c.json.left(80).toStdString();
        EXPECT_TRUE(run.err.contains(c.message))
            << c.json.left(80).toStdString() << " -> " << run.err.left(300).toStdString();
        // A message under 400 characters proves the 10 MiB key is not echoed in full.
        EXPECT_LT(run.err.size(), 400) << c.json.left(80).toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.left(300).toStdString();
        EXPECT_FALSE(QFile::exists(path("out.vkr"))) << c.json.left(80).toStdString();
    }
    // Port 2 is disabled by default: its type is kept as given.
    ASSERT_TRUE(writeFile(path("in.json"), R"({"ports": [{}, {"commType": 5}]})"));
    // The same commType 5 on the disabled second port is accepted with exit 0, so the type check
    // depends on whether the port is enabled.
    EXPECT_EQ(runQuellmar({"set", "make", path("in.json"), path("out.vkr")}).exitCode, 0);
}

// The defaults that docs/sets.md gives, "(N)" or "(N for Port 1, M for Port 2)" at the end of
// a key's row, are those of the program.
TEST_F(SetCommands, TheSetDocumentationGivesTheProgramsDefaults)
{
    // QUELLMAR_SOURCE_DIR must be a string literal, since it is joined to the path inside
    // QStringLiteral, so the document is read from the source tree.
    QFile doc(QStringLiteral(QUELLMAR_SOURCE_DIR "/docs/sets.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    // A default-constructed set is written and shown, so the printed values are the program's
    // defaults.
    ASSERT_TRUE(writeCommSetFile(CommSet(), path("d.vkr")).ok());
    const ProgramRun run = runQuellmar({"set", "show", path("d.vkr")});
    ASSERT_EQ(run.exitCode, 0);
    const QJsonObject set = QJsonDocument::fromJson(run.out).object();
    const QJsonArray ports = set.value(QStringLiteral("ports")).toArray();
    // A key is looked up at the top level first, then in the port's object, then in its
    // flnetParams object. A top-level key wins even when a port is asked for, and a key found
    // nowhere yields an undefined value.
    const auto valueOf = [&](const QString& key, int port) {
        const QJsonObject p = ports.at(port).toObject();
        if (set.contains(key)) return set.value(key);
        if (p.contains(key)) return p.value(key);
        return p.value(QStringLiteral("flnetParams")).toObject().value(key);
    };
    // The pattern matches a table row that starts with "| `key` |" and ends with a parenthesis
    // before the final bar. [^|(]* allows no other bar or parenthesis in between, so only the last
    // cell's trailing group is taken: "| `k` | a | b (3) |" gives "k" and "3".
    const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\|.*\\|[^|(]*\\(([^)]*)\\) \\|$"),
                                 QRegularExpression::MultilineOption);
    // For text like "1 for Port 1, 0 for Port 2", capture 1 is checked against port 0 and capture
    // 2 against port 1.
    const QRegularExpression perPort(QStringLiteral("^(-?\\d+) for Port 1, (-?\\d+) for Port 2$"));
    // The pattern takes a leading, possibly negative, integer followed by a word boundary, so "(3
    // ms)" yields 3, while text without a leading number falls through to the array test.
    const QRegularExpression single(QStringLiteral("^(-?\\d+)\\b"));
    int checked = 0;
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString key = match.captured(1);
        const QString given = match.captured(2);
        if (const auto both = perPort.match(given); both.hasMatch()) {
            for (int port = 0; port < 2; ++port)
                EXPECT_EQ(valueOf(key, port).toInteger(-99999),
                          both.captured(port + 1).toLongLong())
                    << key.toStdString() << " of Port " << port + 1;
            ++checked;
        } else if (const auto one = single.match(given); one.hasMatch()) {
            const QJsonValue value = valueOf(key, 0);
            // A value that is not a number is skipped and not counted, even when the document's
            // text starts with a digit.
            if (!value.isDouble()) continue; // a hex default such as "(empty)"
            EXPECT_EQ(value.toInteger(), one.captured(1).toLongLong()) << key.toStdString();
            ++checked;
        } else if (given.startsWith(u'[')) {
            // Compact JSON has no spaces, so the document's "[1, 2]" is stripped to "[1,2]" before
            // comparing with the printed array.
            EXPECT_EQ(QJsonDocument(valueOf(key, 0).toArray()).toJson(QJsonDocument::Compact),
                      given.toUtf8().replace(" ", ""))
                << key.toStdString();
            ++checked;
        }
    }
    // More than 40 checked rows are required, so a change in the table's layout that stops the
    // pattern from matching fails rather than passing with nothing checked.
    EXPECT_GT(checked, 40);
}

// Every key that `set show` prints is described in docs/sets.md.
TEST_F(SetCommands, TheSetDocumentationNamesEveryKey)
{
    QFile doc(QStringLiteral(QUELLMAR_SOURCE_DIR "/docs/sets.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    ASSERT_TRUE(writeCommSetFile(CommSet(), path("d.vkr")).ok());
    const ProgramRun run = runQuellmar({"set", "show", path("d.vkr")});
    ASSERT_EQ(run.exitCode, 0);
    const QJsonObject set = QJsonDocument::fromJson(run.out).object();
    // Keys are gathered from the top level, the first port and that port's flnetParams. More than
    // 60 are required so that an empty output cannot pass; each must appear in backticks in the
    // document.
    QStringList keys = set.keys();
    const QJsonObject port = set.value(QStringLiteral("ports")).toArray().at(0).toObject();
    keys += port.keys();
    keys += port.value(QStringLiteral("flnetParams")).toObject().keys();
    ASSERT_GT(keys.size(), 60);
    for (const QString& key : keys)
        EXPECT_TRUE(text.contains(QStringLiteral("`%1`").arg(key))) << key.toStdString();
}

// Nothing waits on what is given where a set or its JSON is expected: a FIFO without a writer, a
// terminal, /dev/ptmx, a socket or a loop of links is named with what it is, at once, with exit 2,
// and nothing is written.
TEST_F(SetCommands, WhatIsNoFileIsRefusedWhereASetIsExpected)
{
    // Directory kinds are dropped from the paths makeOddPaths gives. A pseudo-terminal's slave and
    // /dev/ptmx are added, both expected to be named as character devices.
    std::vector<test::OddPath> inputs;
    for (const test::OddPath& odd : test::makeOddPaths(m_dir.path(), QStringLiteral(".in")))
        if (!odd.kind.contains(QLatin1String("directory"))) inputs.push_back(odd);
    const test::PtyMaster pty = test::openPtyMaster();
    ASSERT_TRUE(pty.ok());
    inputs.push_back(
        {"terminal", QString::fromStdString(pty.slavePath), QStringLiteral("a character device")});
    inputs.push_back(
        {"/dev/ptmx", QStringLiteral("/dev/ptmx"), QStringLiteral("a character device")});
    // The expected kind for a FIFO is narrowed to "a FIFO without", the wording for a FIFO that
    // has no writer.
    for (test::OddPath& input : inputs)
        if (input.kind == QLatin1String("a FIFO")) input.kind = QStringLiteral("a FIFO without");
    for (const test::OddPath& input : inputs) {
        // Each input is tried as the set for show, as the JSON for make, and as the set for run
        // with "--for 0".
        const QStringList commands[] = {
            {"set", "show", input.path},
            {"set", "make", input.path, path("out.vkr")},
            {"run", input.path, "--for", "0"},
        };
        for (const QStringList& args : commands) {
            const ProgramRun run = runQuellmar(args);
            const std::string name = input.label + ": " + args.join(u' ').toStdString();
            EXPECT_EQ(run.exitCode, 2) << name << ": " << run.err.toStdString();
            // The message must name the given path followed by ": ", then the kind.
            EXPECT_TRUE(run.err.contains(input.path + QStringLiteral(": ")))
                << name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(input.kind)) << name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << name;
        }
    }
    // None of the make runs above may have created out.vkr.
    EXPECT_FALSE(QFile::exists(path("out.vkr")));

    // A pipe that a program writes is still read.
    ASSERT_TRUE(writeCommSetFile(CommSet(), path("piped.vkr")).ok());
    // /dev/stdin fed from a regular file must still be accepted by show.
    QProcess show;
    show.setStandardInputFile(path("piped.vkr"));
    show.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
               {QStringLiteral("set"), QStringLiteral("show"), QStringLiteral("/dev/stdin")});
    ASSERT_TRUE(show.waitForFinished(30000));
    EXPECT_EQ(show.exitCode(), 0) << show.readAllStandardError().toStdString();
    QProcess make;
    make.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
               {QStringLiteral("set"), QStringLiteral("make"), QStringLiteral("/dev/stdin"),
                path("piped.vkr")});
    // The JSON is written only after the program has started. closeWriteChannel then gives it end
    // of input; without that, make would keep waiting and waitForFinished would give up after 30
    // seconds.
    ASSERT_TRUE(make.waitForStarted(30000));
    make.write(R"({"setName": "piped"})");
    make.closeWriteChannel();
    ASSERT_TRUE(make.waitForFinished(30000));
    EXPECT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    CommSet piped;
    ASSERT_EQ(ReadCommSetFile(piped, path("piped.vkr")), SetFileOk);
    // The stored name is compared as bytes, since setName is a QByteArray.
    EXPECT_EQ(piped.setName, QByteArray("piped"));
}

namespace {

// set make refuses each output path with what it is and exit 2, and leaves it as it was.
void expectSetOutputsRefused(const QString& json, const std::vector<test::OddPath>& outputs)
{
    // An empty list would pass with nothing checked.
    ASSERT_FALSE(outputs.empty());
    for (const test::OddPath& out : outputs) {
        // Whatever test::nodeOf reports for the path is taken before the run and must be unchanged
        // after it, so the node was left as it was.
        const std::string node = test::nodeOf(out.path);
        const ProgramRun run = runQuellmar({"set", "make", json, out.path});
        EXPECT_EQ(run.exitCode, 2) << out.label;
        // The path fills both %1 places and the kind fills %2, as in "is a FIFO, not a regular
        // file".
        EXPECT_TRUE(run.err.contains(
            QStringLiteral("cannot write set file %1: %1 is %2, not a regular file")
                .arg(out.path, out.kind)))
            << out.label << ": " << run.err.toStdString();
        EXPECT_EQ(test::nodeOf(out.path), node) << out.label << ": replaced";
    }
}

} // namespace

// Unlike the input test, directories are not filtered out here: every odd path, directories
// included, must be refused as an output.
TEST_F(SetCommands, MakeReplacesNothingButARegularFile)
{
    ASSERT_TRUE(writeFile(path("ok.json"), "{}"));
    expectSetOutputsRefused(path("ok.json"),
                            test::makeOddPaths(m_dir.path(), QStringLiteral(".vkr")));
}

TEST_F(SetCommands, MakeReplacesNoDeviceNode)
{
    // Making device nodes needs privileges that a test may lack, so the test is skipped with
    // kDeviceNodesNeedRoot as the reason.
    if (!test::canMakeDeviceNodes()) GTEST_SKIP() << test::kDeviceNodesNeedRoot;
    ASSERT_TRUE(writeFile(path("ok.json"), "{}"));
    expectSetOutputsRefused(path("ok.json"),
                            test::makeDeviceNodes(m_dir.path(), QStringLiteral(".vkr")));
}

// Every help form and --version must exit 0, write only to standard output and contain the given
// text. Unknown topics exit 2 with the message on standard error.
TEST(Help, EveryHelpAndTheVersionGoToStandardOutput)
{
    const struct
    {
        QStringList args;
        const char* text;
    } cases[] = {
        {{QStringLiteral("--help")}, "usage: quellmar"},
        {{QStringLiteral("-h")}, "quellmar run SET.vkr"},
        {{QStringLiteral("help")}, "quellmar set make SET.json OUT.vkr"},
        {{QStringLiteral("help"), QStringLiteral("run")}, "Exit status:"},
        {{QStringLiteral("--version")}, "quellmar "},
        {{QStringLiteral("run"), QStringLiteral("--help")}, "--script-memory MIB"},
        {{QStringLiteral("run"), QStringLiteral("set.vkr"), QStringLiteral("-h")}, "expect N HEX"},
        {{QStringLiteral("set"), QStringLiteral("--help")}, "docs/sets.md"},
        {{QStringLiteral("set"), QStringLiteral("make"), QStringLiteral("--help")}, "set make"},
        {{QStringLiteral("log"), QStringLiteral("--help")}, "log export"},
        {{QStringLiteral("ports"), QStringLiteral("--help")}, "usage: quellmar ports"},
        {{QStringLiteral("help"), QStringLiteral("info")}, "usage: quellmar info DEV"},
        {{QStringLiteral("help"), QStringLiteral("doctor")}, "usage: quellmar doctor"},
        {{QStringLiteral("--help"), QStringLiteral("doctor")}, "usage: quellmar doctor"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runQuellmar(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.outText().contains(QLatin1String(c.text)))
            << c.args.join(u' ').toStdString() << ": " << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    // A topic that is no command is bad usage, named on standard error.
    for (const QStringList& args : {QStringList{"help", "nosuch"}, QStringList{"-h", "nosuch"}}) {
        const ProgramRun run = runQuellmar(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("help: no command \"nosuch\"")))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    const ProgramRun version = runQuellmar({QStringLiteral("--version")});
    // Anchored with ^ and \n$, the pattern requires the whole output to be "quellmar" followed by
    // three dot-separated numbers and one newline.
    EXPECT_TRUE(version.outText().contains(
        QRegularExpression(QStringLiteral("^quellmar \\d+\\.\\d+\\.\\d+\n$"))))
        << version.out.toStdString();
}
