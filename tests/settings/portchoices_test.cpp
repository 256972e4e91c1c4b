/*
 * Checks the port list, which is the found devices followed by fixed COM1 to COM128 entries. It
 * also checks how a stored path or COM number is found in that list, and how typed text becomes a
 * COM number or a path.
 */
#include "settings/portchoices.h"

#include <gtest/gtest.h>

using namespace quellmar;

// Two found ports give 2 + 128 choices. A USB port is listed by its by-id path, with
// vendor:product and serial in its text and its /dev path in the tooltip. A COM entry has an empty
// path and a zero-based comPort, so COM128 is 127.
TEST(PortChoices, FoundDevicesComeFirstWithTheirStablePathThenCom1To128)
{
    PortInfo usb;
    usb.path = "/dev/ttyUSB0";
    usb.description = "FT232R USB UART (ftdi_sio)";
    usb.usbVendorId = 0x0403;
    usb.usbProductId = 0x6001;
    usb.serialNumber = "A50285BI";
    usb.byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
    PortInfo nullA;
    nullA.path = "null-modem:A";
    const std::vector<PortChoice> choices = portChoices({usb, nullA});
    ASSERT_EQ(choices.size(), 2u + 128u);
    EXPECT_EQ(choices[0].devicePath, QString::fromStdString(usb.byIdPath));
    EXPECT_TRUE(choices[0].text.contains(QStringLiteral("0403:6001")));
    EXPECT_TRUE(choices[0].text.contains(QStringLiteral("A50285BI")));
    EXPECT_TRUE(choices[0].toolTip.contains(QStringLiteral("/dev/ttyUSB0")));
    EXPECT_EQ(choices[1].devicePath, QStringLiteral("null-modem:A"));
    EXPECT_EQ(choices[1].text, QStringLiteral("null-modem:A"));
    EXPECT_EQ(choices[2].text, QStringLiteral("COM1"));
    EXPECT_TRUE(choices[2].devicePath.isEmpty());
    EXPECT_EQ(choices.back().text, QStringLiteral("COM128"));
    EXPECT_EQ(choices.back().comPort, 127);

    // A given path decides the lookup and the COM number is ignored. An empty path uses the COM
    // number, so comPort 4 is index 2 + 4 = 6. An unknown path gives -1.
    EXPECT_EQ(portChoiceIndex(choices, QString::fromStdString(usb.byIdPath), 0), 0);
    EXPECT_EQ(portChoiceIndex(choices, QStringLiteral("null-modem:A"), 5), 1);
    EXPECT_EQ(portChoiceIndex(choices, QString(), 4), 6);
    EXPECT_EQ(portChoiceIndex(choices, QStringLiteral("/dev/ttyV9"), 0), -1);
}

// Every case starts from "/dev/old" and comPort 2. COM1 to COM128, in any case, set comPort to n-1
// and clear the path. Other trimmed text becomes the path with comPort kept, so COM0 and COM129
// are paths. Empty text changes nothing.
TEST(PortChoices, ATypedTextNamesAComPortOrAPath)
{
    const struct
    {
        const char* text;
        const char* path;
        std::int32_t comPort;
    } cases[] = {
        {"COM5", "", 4},         {"com128", "", 127}, {" /dev/ttyV0 ", "/dev/ttyV0", 2},
        {"COM129", "COM129", 2}, {"COM0", "COM0", 2}, {"", "/dev/old", 2},
    };
    for (const auto& c : cases) {
        QString path = QStringLiteral("/dev/old");
        std::int32_t comPort = 2;
        portFromText(QString::fromUtf8(c.text), path, comPort);
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.text;
        EXPECT_EQ(comPort, c.comPort) << c.text;
    }
}
