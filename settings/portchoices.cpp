/*
 * Builds the entries of the port combo and maps between stored ports and entries. portChoices
 * lists the scanned devices and then the COM entries. portChoiceIndex finds the entry for a stored
 * device path and COM number, and portFromText turns typed text back into that pair.
 */
#include "settings/portchoices.h"

#include <QRegularExpression>

namespace quellmar {

std::vector<PortChoice> portChoices(const std::vector<PortInfo>& found)
{
    std::vector<PortChoice> choices;
    for (const PortInfo& port : found) {
        PortChoice choice;
        const QString path = QString::fromStdString(port.path);
        // The stable by-id path is preferred as the stored path. The visible text starts with
        // whichever path is stored.
        choice.devicePath = port.byIdPath.empty() ? path : QString::fromStdString(port.byIdPath);
        QStringList facts;
        if (!port.description.empty()) facts << QString::fromStdString(port.description);
        // Shown only when both IDs are present, as four lower-case hexadecimal digits each: 0x1a2b
        // and 0x5 give "1a2b:0005".
        if (port.usbVendorId && port.usbProductId)
            facts << QStringLiteral("%1:%2")
                         .arg(*port.usbVendorId, 4, 16, QLatin1Char('0'))
                         .arg(*port.usbProductId, 4, 16, QLatin1Char('0'));
        if (!port.serialNumber.empty()) facts << QString::fromStdString(port.serialNumber);
        // For example "/dev/ttyUSB0  (Serial, 1a2b:0005, A1)", with two spaces before the
        // parenthesis. A device with no facts shows only its path.
        choice.text = facts.isEmpty() ? choice.devicePath
                                      : choice.devicePath + QStringLiteral("  (") +
                                            facts.join(QStringLiteral(", ")) + u')';
        // Added after the text is built, so the device behind a by-id link appears only in the
        // tooltip.
        if (choice.devicePath != path) facts << path;
        choice.toolTip = facts.join(u'\n');
        choices.push_back(std::move(choice));
    }
    for (int n = 0; n < kComPortCount; ++n)
        choices.push_back({QStringLiteral("COM%1").arg(n + 1), QString(), n, QString()});
    return choices;
}

int portChoiceIndex(const std::vector<PortChoice>& choices, const QString& devicePath,
                    std::int32_t comPort)
{
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const PortChoice& choice = choices[i];
        // An empty path selects a COM entry by number. Scanned devices never match it, because
        // their devicePath is never empty.
        if (devicePath.isEmpty() ? choice.devicePath.isEmpty() && choice.comPort == comPort
                                 : choice.devicePath == devicePath)
            return int(i);
    }
    return -1;
}

void portFromText(const QString& text, QString& devicePath, std::int32_t& comPort)
{
    const QString trimmed = text.trimmed();
    // Static, so it is built once. "com5" gives comPort 4. "COM200" matches the expression but
    // fails the range check, so it becomes a device path.
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(trimmed);
    if (match.hasMatch()) {
        const int n = match.captured(1).toInt();
        if (n >= 1 && n <= kComPortCount) {
            devicePath.clear();
            comPort = n - 1;
            return;
        }
    }
    // Empty or blank text leaves both outputs as they were.
    if (!trimmed.isEmpty()) devicePath = trimmed;
}

} // namespace quellmar
