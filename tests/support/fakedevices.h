#pragma once
// A /dev and /sys of the test's own, laid out as the kernel lays out a USB serial adapter: the
// USB device with its identity files, its interface, the tty below it with the driver's link,
// /sys/class/tty/NAME/device and the node under /dev (a link to a pseudo-terminal slave when the
// test wants to open it, else an empty file).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace quellmar::test {

inline void writeTextFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

inline void makeLink(const std::filesystem::path& at, const std::string& target)
{
    std::filesystem::create_directories(at.parent_path());
    std::error_code ec;
    std::filesystem::remove(at, ec);
    std::filesystem::create_symlink(target, at);
}

struct FakeUsbTty
{
    std::string name = "ttyUSB0"; // the tty's kernel name
    std::string usbPort = "1-1";  // the USB device's sysfs name
    std::string vendorId = "0403";
    std::string productId = "6001";
    std::string serial = "A50285BI"; // empty: no serial file
    std::string product = "FT232R USB UART";
    std::string driver = "ftdi_sio";
    std::string devTarget; // the node: a link to this path, or an empty file when empty
    std::string devNumber = "188:0";
};

// Adds the adapter below `root` (root/dev, root/sys). Returns the node's path.
inline std::string addFakeUsbTty(const std::filesystem::path& root, const FakeUsbTty& tty)
{
    namespace fs = std::filesystem;
    const fs::path usb = root / "sys" / "devices" / "pci0000:00" / "usb1" / tty.usbPort;
    writeTextFile(usb / "idVendor", tty.vendorId + "\n");
    writeTextFile(usb / "idProduct", tty.productId + "\n");
    if (!tty.serial.empty()) writeTextFile(usb / "serial", tty.serial + "\n");
    writeTextFile(usb / "product", tty.product + "\n");
    const fs::path interface = usb / (tty.usbPort + ":1.0");
    const fs::path device = interface / tty.name;
    fs::create_directories(device);
    makeLink(device / "driver", "../../../../../../bus/usb-serial/drivers/" + tty.driver);
    makeLink(interface / "driver", "../../../../../bus/usb/drivers/" + tty.driver);
    const fs::path classDir = root / "sys" / "class" / "tty" / tty.name;
    writeTextFile(classDir / "dev", tty.devNumber + "\n");
    makeLink(classDir / "device", "../../../devices/pci0000:00/usb1/" + tty.usbPort + "/" +
                                      tty.usbPort + ":1.0/" + tty.name);
    const fs::path node = root / "dev" / tty.name;
    if (tty.devTarget.empty())
        writeTextFile(node, "");
    else
        makeLink(node, tty.devTarget);
    return node.string();
}

// Takes the adapter away again: its node, its class entry and its USB device.
inline void removeFakeUsbTty(const std::filesystem::path& root, const FakeUsbTty& tty)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove(root / "dev" / tty.name, ec);
    fs::remove_all(root / "sys" / "class" / "tty" / tty.name, ec);
    fs::remove_all(root / "sys" / "devices" / "pci0000:00" / "usb1" / tty.usbPort, ec);
}

} // namespace quellmar::test
