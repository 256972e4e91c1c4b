// The example extension library of examples/extension_device, run by the host as a port
// would run it.

#include "extensiontestsupport.h"

#include "extension/extensionquery.h"
#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

namespace quellmar::test {
namespace {

using namespace std::chrono_literals;

// The host finds this file through the path variable that SetUp points at EXAMPLE_DEVICE_DIR.
constexpr const char* kDevice = "extension_device.so";

class ExampleDeviceTest : public ::testing::Test
{
protected:
    // The path variable is overwritten (third argument 1) before load, so the host looks in the
    // example directory. On a failed load, the first record line explains why.
    void SetUp() override
    {
        ::setenv(kExtensionPathVariable, EXAMPLE_DEVICE_DIR, 1);
        ASSERT_EQ(host.load(kDevice), std::nullopt) << port.recordLines().front();
        // The example library must report the 256 interface type.
        EXPECT_EQ(host.interfaceType(), QM_INTERFACE_TYPE_256);
    }

    // What the device sends back for one received frame.
    std::string answerTo(const std::string& frame)
    {
        // Clearing first makes the result hold only this frame's answer. Every part must go to
        // target 0, and the parts are joined in order.
        port.clear();
        EXPECT_EQ(host.onReceive(bytesOf(frame)), std::nullopt) << frame;
        std::string sent;
        for (const auto& record : port.sendTos()) {
            EXPECT_EQ(record.target, 0);
            sent += record.data.toStdString();
        }
        return sent;
    }

    // port and config are declared before host, so both are constructed before host uses them.
    RecordingPort port;
    ExtensionHostConfig config = testConfig();
    ExtensionHost host{port, config};
};

// Starting with empty parameter data uses the default 1000 ms status period, and timer 0 runs. The
// device counts every frame, including COUNT itself, so COUNT is the sixth frame and answers 6.
TEST_F(ExampleDeviceTest, AnswersLikeADevice)
{
    ASSERT_EQ(host.start({}), std::nullopt);
    EXPECT_EQ(port.recordLines(),
              (std::vector<std::string>{
                  "StatusExtensionInformation extension_device: ready, status every 1000 ms"}));
    EXPECT_TRUE(host.isTimerRunning(0));
    const struct
    {
        std::string frame;
        std::string answer;
    } cases[] = {
        {"PING\r", "PONG\r"},         {"GET 12\r", "VALUE 12 145\r"},
        {"GET 0\r\n", "VALUE 0 1\r"}, {"GET 10000\r", "ERR range\r"},
        {"GET 5x\r", "ERR\r"},        {"COUNT\r", "COUNT 6\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerTo(c.frame), c.answer) << c.frame;
    // An unknown command is the seventh frame; it answers ERR and logs a caution.
    EXPECT_EQ(answerTo("HELLO\r"), "ERR\r");
    EXPECT_EQ(port.recordLines(), (std::vector<std::string>{
                                      "StatusExtensionCaution extension_device: unknown command"}));

    port.clear();
    // Firing timer 0 sends one status line carrying the frame count so far, 7.
    ASSERT_EQ(host.onTimer(0), std::nullopt);
    ASSERT_EQ(port.sendTos().size(), 1u);
    EXPECT_EQ(port.sendTos()[0].data, bytesOf("STATUS frames=7\r"));

    port.clear();
    // A send request from the user goes straight to the port as a write, not through sendTo.
    ASSERT_EQ(host.onSendRequest(bytesOf("raw")), std::nullopt);
    EXPECT_EQ(port.writes(), (std::vector<ByteBuffer>{bytesOf("raw")}));

    port.clear();
    // BYE is the eighth frame. The device answers and then asks for disconnection.
    EXPECT_EQ(host.onReceive(bytesOf("BYE\r")), ExtensionDisconnected);
    EXPECT_EQ(port.sendToLines(), (std::vector<std::string>{"to0 42 59 45 0d"}));
    port.clear();
    // Ending the connection logs the final count of 8 frames.
    host.endConnection();
    EXPECT_EQ(port.recordLines(),
              (std::vector<std::string>{
                  "StatusExtensionInformation extension_device: closed after 8 frames"}));
}

// Parameter "50" sets a 50 ms period. The named timer event is opened before start so its firing
// is seen within 5 s.
TEST_F(ExampleDeviceTest, ParameterDataSetsTheStatusPeriod)
{
    const auto timer0 = *openNamedEvent(config.timerEventName[0], ResetMode::Automatic);
    ASSERT_EQ(host.start(bytesOf("50")), std::nullopt);
    EXPECT_EQ(port.recordLines(),
              (std::vector<std::string>{
                  "StatusExtensionInformation extension_device: ready, status every 50 ms"}));
    const auto fired = waitFor(*timer0, 5s);
    ASSERT_TRUE(fired.ok());
    EXPECT_TRUE(*fired);
}

TEST_F(ExampleDeviceTest, DescribesItselfAndEditsItsParameterData)
{
    // Probing with the settings page must report that the library wants parameter data.
    const auto description = describeExtension(kDevice, ExtensionProbe::SettingsPage);
    ASSERT_TRUE(description.ok()) << description.error().reason;
    EXPECT_EQ(description->type, QM_INTERFACE_TYPE_256);
    EXPECT_TRUE(description->wantsParameterData);
    EXPECT_EQ(description->comment1,
              ByteBuffer("Example device: PING, GET n, COUNT, BYE; counts frames"));
    const struct
    {
        std::string current;
        std::string edited;
    } cases[] = {{"", "1000"}, {"abc", "1000"}, {"20", "20"}, {"5", "10"}, {"9999999", "600000"}};
    for (const auto& c : cases) {
        const auto edited = editExtensionParameters(kDevice, bytesOf(c.current));
        ASSERT_TRUE(edited.ok() && edited->has_value()) << c.current;
        EXPECT_EQ(**edited, bytesOf(c.edited)) << c.current;
    }
}

// Port 1 and Port 2 run the same library at once: each connection keeps its own count.
TEST(ExampleDevice, TwoPortsRunItAtOnce)
{
    ::setenv(kExtensionPathVariable, EXAMPLE_DEVICE_DIR, 1);
    // 200 frames plus the final COUNT give the expected count of 201.
    constexpr int kFrames = 200;
    std::string lastAnswer[2];
    // Each thread has its own port and host, with the config picked by index. Any failure returns
    // early and leaves the answer empty, so the check below fails.
    auto runPort = [&lastAnswer](int index) {
        RecordingPort port;
        ExtensionHost host(port, testConfig(index));
        if (host.load(kDevice) || host.start({})) return;
        for (int i = 0; i < kFrames; ++i)
            if (host.onReceive(bytesOf(i % 2 ? "PING\r" : "GET 3\r"))) return;
        port.clear();
        if (host.onReceive(bytesOf("COUNT\r"))) return;
        // Each thread writes only its own element of lastAnswer.
        if (!port.sendTos().empty()) lastAnswer[index] = port.sendTos()[0].data.toStdString();
        host.endConnection();
    };
    std::thread port1(runPort, 0);
    std::thread port2(runPort, 1);
    port1.join();
    port2.join();
    EXPECT_EQ(lastAnswer[0], "COUNT 201\r");
    EXPECT_EQ(lastAnswer[1], "COUNT 201\r");
}

} // namespace
} // namespace quellmar::test
