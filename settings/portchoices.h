#pragma once
// The entries of the port combo of the connection page: the serial devices found on the
// machine (with their stable /dev/serial/by-id path when they have one), the two ends of the
// null-modem cable, then COM1 to COM128. A port names either a device path or COM<n>.

#include "platform/portlist.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace quellmar {

constexpr int kComPortCount = 128;

struct PortChoice
{
    QString text;             // what the combo shows
    QString devicePath;       // the path stored for the port; empty for COM<n>
    std::int32_t comPort = 0; // COM<comPort+1> when devicePath is empty
    QString toolTip;          // description, USB VID:PID, serial number, the device behind a link
};

// The combo's entries for the ports found by a scan.
std::vector<PortChoice> portChoices(const std::vector<PortInfo>& found);

// The entry that shows a port's device path and COM number: the entry of that path, else of
// COM<comPort+1> when the path is empty, else -1 (a typed path the list does not know).
int portChoiceIndex(const std::vector<PortChoice>& choices, const QString& devicePath,
                    std::int32_t comPort);

// What a typed text stores: "COM<n>" (1..128, any case) names COM<n>; any other non-empty text
// is a device path. `comPort` is left alone for a path.
void portFromText(const QString& text, QString& devicePath, std::int32_t& comPort);

} // namespace quellmar
