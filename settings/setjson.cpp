#include "settings/setjson.h"

#include "platform/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace quellmar {

namespace {

constexpr qint64 kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr qint64 kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr qint64 kUint32Max = std::numeric_limits<std::uint32_t>::max();

// A key or value in a message: its control characters escaped, and a long one cut to a prefix
// that says how long the whole is.
constexpr qsizetype kQuotedMax = 40;

QString quoted(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size() && i < kQuotedMax; ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (text.size() > kQuotedMax) out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}

// Why a text cannot be kept as given: a NUL would end it in the file, and a lone surrogate is
// no character (it would be stored as '?').
std::optional<QString> textProblem(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isNull())
            return QStringLiteral("holds a NUL character (\\u0000) at character %1; the set file "
                                  "ends a text at a zero byte")
                .arg(i + 1);
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("holds a lone surrogate (\\u%1) at character %2, which is no "
                                  "character")
                .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                .arg(i + 1);
    }
    return std::nullopt;
}

// The key whose value the parser stopped in: the last `"key":` before `offset`.
QString keyBefore(const QByteArray& text, qsizetype offset)
{
    QString key;
    bool inString = false;
    qsizetype start = 0;
    QString last;
    for (qsizetype i = 0; i < std::min(offset, text.size()); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                last = QString::fromUtf8(text.mid(start, i - start));
            }
        } else if (c == '"') {
            inString = true;
            start = i + 1;
        } else if (c == ':') {
            key = last;
        }
    }
    return key;
}

struct PortIntKey
{
    const char* name;
    std::int32_t PortSettings::*member;
};

// The per-port integers and flags, in the order of the settings pages.
constexpr PortIntKey kPortInts[] = {
    {"portEnabled", &PortSettings::portEnabled},
    {"commType", &PortSettings::commType},
    {"rxLimit", &PortSettings::rxLimit},
    {"comPort", &PortSettings::comPort},
    {"baudRate", &PortSettings::baudRate},
    {"dataBits", &PortSettings::dataBits},
    {"parity", &PortSettings::parity},
    {"stopBits", &PortSettings::stopBits},
    {"flowMode", &PortSettings::flowMode},
    {"fOutxCtsFlow", &PortSettings::fOutxCtsFlow},
    {"fOutxDsrFlow", &PortSettings::fOutxDsrFlow},
    {"fDtrControl", &PortSettings::fDtrControl},
    {"fRtsControl", &PortSettings::fRtsControl},
    {"fDsrSensitivity", &PortSettings::fDsrSensitivity},
    {"fInX", &PortSettings::fInX},
    {"fOutX", &PortSettings::fOutX},
    {"fTXContinueOnXoff", &PortSettings::fTXContinueOnXoff},
    {"XonLim", &PortSettings::XonLim},
    {"XoffLim", &PortSettings::XoffLim},
    {"XonChar", &PortSettings::XonChar},
    {"XoffChar", &PortSettings::XoffChar},
    {"retryPeriod", &PortSettings::retryPeriod},
    {"frameMode", &PortSettings::frameMode},
    {"frameSize", &PortSettings::frameSize},
    {"rxQueueSize", &PortSettings::rxQueueSize},
    {"txQueueSize", &PortSettings::txQueueSize},
    {"idleDisconnect", &PortSettings::idleDisconnect},
    {"idlePeriod", &PortSettings::idlePeriod},
    {"autoSend", &PortSettings::autoSend},
    {"autoSendPeriod", &PortSettings::autoSendPeriod},
    {"randomArea", &PortSettings::randomArea},
    {"randomPerSend", &PortSettings::randomPerSend},
    {"randomPeriod", &PortSettings::randomPeriod},
    {"disconnectAfterSend", &PortSettings::disconnectAfterSend},
    {"disconnectAfterReceive", &PortSettings::disconnectAfterReceive},
    {"replyOnReceive", &PortSettings::replyOnReceive},
    {"replyTarget", &PortSettings::replyTarget},
    {"replyKind", &PortSettings::replyKind},
    {"extensionMode", &PortSettings::extensionMode},
    {"scriptMode", &PortSettings::scriptMode},
};

struct PortBufferKey
{
    const char* name;
    ByteBuffer PortSettings::*member;
};
constexpr PortBufferKey kPortHex[] = {
    {"frameChars", &PortSettings::frameChars},
    {"randomAreas", &PortSettings::randomAreas},
    {"dllSettings", &PortSettings::dllSettings},
};

struct FlnetIntKey
{
    const char* name;
    std::int32_t FlnetParams::*member;
};
constexpr FlnetIntKey kFlnetInts[] = {
    {"area1Top", &FlnetParams::area1Top},
    {"area1Size", &FlnetParams::area1Size},
    {"area2Top", &FlnetParams::area2Top},
    {"area2Size", &FlnetParams::area2Size},
    {"tokenWatchTime", &FlnetParams::tokenWatchTime},
    {"minFrameInterval", &FlnetParams::minFrameInterval},
};

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QString hex(const ByteBuffer& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

template <typename Array> QJsonArray intArray(const Array& values)
{
    QJsonArray array;
    for (const auto value : values)
        array.append(qint64(value));
    return array;
}

QJsonObject flnetToJson(const FlnetParams& flnet)
{
    QJsonObject json;
    json.insert(QStringLiteral("address"), qint64(flnet.address));
    json.insert(QStringLiteral("nodeNumber"), qint64(flnet.nodeNumber));
    json.insert(QStringLiteral("name"), sjisToQString(flnet.name));
    for (const FlnetIntKey& field : kFlnetInts)
        json.insert(key(field.name), qint64(flnet.*field.member));
    return json;
}

QJsonObject portToJson(const CommSet& set, int index)
{
    const PortSettings& port = set.ports[std::size_t(index)];
    QJsonObject json;
    for (const PortIntKey& field : kPortInts)
        json.insert(key(field.name), qint64(port.*field.member));
    for (const PortBufferKey& field : kPortHex)
        json.insert(key(field.name), hex(port.*field.member));
    json.insert(QStringLiteral("replyByte"), qint64(port.replyByte));
    json.insert(QStringLiteral("dllName"), sjisToQString(port.dllName));
    json.insert(QStringLiteral("devicePath"), QString::fromUtf8(port.devicePath));
    json.insert(QStringLiteral("scriptText"), sjisToQString(set.scriptTexts[std::size_t(index)]));
    json.insert(QStringLiteral("logBackColor"), qint64(port.logBackColor));
    json.insert(QStringLiteral("logTextColor"), intArray(port.logTextColor));
    json.insert(QStringLiteral("logShow"), intArray(port.logShow));
    json.insert(QStringLiteral("socketParams"), intArray(port.socketParams));
    json.insert(QStringLiteral("socketOptions"), hex(port.socketOptions));
    json.insert(QStringLiteral("flnetParams"), flnetToJson(port.flnetParams));
    return json;
}

// Reads the fields of one JSON object; the first error stops the reading and names its key,
// the path of the object included ("ports[1].flnetParams.name").
class FieldReader
{
public:
    FieldReader(const QJsonObject& object, QString path, QString* error)
        : m_object(object), m_path(std::move(path)), m_error(error)
    {}

    bool ok() const { return m_error->isEmpty(); }

    // Refuses a key that is not in `known`: a misspelt key would otherwise be lost silently.
    void onlyKeys(const QSet<QString>& known)
    {
        for (auto it = m_object.begin(); ok() && it != m_object.end(); ++it) {
            if (!known.contains(it.key())) fail(quoted(it.key()), QStringLiteral("unknown key"));
        }
    }

    template <typename T> void integer(const char* name, T& out, qint64 min, qint64 max)
    {
        const QJsonValue value = m_object.value(key(name));
        if (!ok() || value.isUndefined()) return;
        if (const std::optional<qint64> number = integerOf(value, min, max))
            out = T(*number);
        else
            fail(key(name), QStringLiteral("expected an integer from %1 to %2").arg(min).arg(max));
    }

    template <typename T, std::size_t N>
    void integers(const char* name, std::array<T, N>& out, qint64 min, qint64 max)
    {
        const QJsonValue value = m_object.value(key(name));
        if (!ok() || value.isUndefined()) return;
        const QJsonArray array = value.toArray();
        std::array<T, N> numbers{};
        bool valid = value.isArray() && array.size() == qsizetype(N);
        for (std::size_t i = 0; valid && i < N; ++i) {
            const std::optional<qint64> number = integerOf(array.at(qsizetype(i)), min, max);
            valid = number.has_value();
            numbers[i] = valid ? T(*number) : T{};
        }
        if (valid)
            out = numbers;
        else
            fail(key(name), QStringLiteral("expected an array of %1 integers from %2 to %3")
                                .arg(N)
                                .arg(min)
                                .arg(max));
    }

    // Lower- or upper-case hex digits, two per byte, no spaces.
    void hexBytes(const char* name, ByteBuffer& out)
    {
        const QJsonValue value = m_object.value(key(name));
        if (!ok() || value.isUndefined()) return;
        const QByteArray digits = value.toString().toLatin1();
        const bool valid = value.isString() && digits.size() % 2 == 0 &&
                           std::all_of(digits.begin(), digits.end(), [](char c) {
                               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                           });
        if (valid)
            out = QByteArray::fromHex(digits);
        else
            fail(key(name), QStringLiteral("expected a string of hex digits, two per byte"));
    }

    // A text kept as Shift-JIS; a character that Shift-JIS lacks is an error, not a '?'.
    void sjisText(const char* name, ByteBuffer& out)
    {
        const QJsonValue value = m_object.value(key(name));
        if (!ok() || value.isUndefined()) return;
        if (!value.isString()) return fail(key(name), QStringLiteral("expected a string"));
        if (const auto problem = textProblem(value.toString())) return fail(key(name), *problem);
        const QByteArray utf8 = value.toString().toUtf8();
        const auto sjis = convertCode(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                      "UTF-8", "CP932");
        if (sjis)
            out = *sjis;
        else
            fail(key(name), QStringLiteral("holds a character that Shift-JIS cannot express"));
    }

    // A text kept as UTF-8 bytes (a file-system path).
    void utf8Text(const char* name, ByteBuffer& out)
    {
        const QJsonValue value = m_object.value(key(name));
        if (!ok() || value.isUndefined()) return;
        if (!value.isString()) return fail(key(name), QStringLiteral("expected a string"));
        if (const auto problem = textProblem(value.toString())) return fail(key(name), *problem);
        out = value.toString().toUtf8();
    }

    // The sub-object under `name`, or nullopt when it is missing (or after an error).
    std::optional<QJsonObject> object(const char* name)
    {
        const QJsonValue value = m_object.value(key(name));
        if (!ok() || value.isUndefined()) return std::nullopt;
        if (value.isObject()) return value.toObject();
        fail(key(name), QStringLiteral("expected an object"));
        return std::nullopt;
    }

    QString pathOf(const QString& name) const
    {
        return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
    }
    void fail(const QString& name, const QString& what) { *m_error = pathOf(name) + ": " + what; }

private:
    static std::optional<qint64> integerOf(const QJsonValue& value, qint64 min, qint64 max)
    {
        if (!value.isDouble()) return std::nullopt;
        const double number = value.toDouble();
        if (!std::isfinite(number) || number != std::trunc(number) || number < double(min) ||
            number > double(max))
            return std::nullopt;
        return qint64(number);
    }

    QJsonObject m_object;
    QString m_path;
    QString* m_error;
};

QSet<QString> keysOf(const QJsonObject& object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

void applyFlnet(FlnetParams& flnet, const QJsonObject& json, const QString& path, QString* error)
{
    FieldReader reader(json, path, error);
    reader.onlyKeys(keysOf(flnetToJson(FlnetParams{})));
    reader.integer("address", flnet.address, 0, kUint32Max);
    reader.integer("nodeNumber", flnet.nodeNumber, 0, 0xFFFF);
    reader.sjisText("name", flnet.name);
    for (const FlnetIntKey& field : kFlnetInts)
        reader.integer(field.name, flnet.*field.member, kInt32Min, kInt32Max);
}

void applySocketOptions(FieldReader& reader, ByteBuffer& options)
{
    ByteBuffer bytes = options;
    reader.hexBytes("socketOptions", bytes);
    if (!reader.ok()) return;
    if (bytes.size() > kSocketOptionsSize)
        return reader.fail(QStringLiteral("socketOptions"),
                           QStringLiteral("holds more than %1 bytes").arg(kSocketOptionsSize));
    bytes.append(kSocketOptionsSize - bytes.size(), '\0');
    options = bytes;
}

void applyPort(CommSet& set, int index, const QJsonObject& json, QString* error)
{
    PortSettings& port = set.ports[std::size_t(index)];
    const QString path = QStringLiteral("ports[%1]").arg(index);
    FieldReader reader(json, path, error);
    reader.onlyKeys(keysOf(portToJson(CommSet(), 0)));
    for (const PortIntKey& field : kPortInts)
        reader.integer(field.name, port.*field.member, kInt32Min, kInt32Max);
    for (const PortBufferKey& field : kPortHex)
        reader.hexBytes(field.name, port.*field.member);
    reader.integer("replyByte", port.replyByte, 0, 0xFF);
    reader.sjisText("dllName", port.dllName);
    reader.utf8Text("devicePath", port.devicePath);
    reader.sjisText("scriptText", set.scriptTexts[std::size_t(index)]);
    reader.integer("logBackColor", port.logBackColor, 0, kUint32Max);
    reader.integers("logTextColor", port.logTextColor, 0, kUint32Max);
    reader.integers("logShow", port.logShow, kInt32Min, kInt32Max);
    reader.integers("socketParams", port.socketParams, kInt32Min, kInt32Max);
    applySocketOptions(reader, port.socketOptions);
    if (const std::optional<QJsonObject> flnet = reader.object("flnetParams"))
        applyFlnet(port.flnetParams, *flnet, reader.pathOf(QStringLiteral("flnetParams")), error);
}

void applyPorts(CommSet& set, const QJsonValue& value, QString* error)
{
    const QJsonArray ports = value.toArray();
    if (!value.isArray() || ports.size() > kPortCount) {
        *error = QStringLiteral("ports: expected an array of at most two objects");
        return;
    }
    for (int i = 0; i < ports.size() && error->isEmpty(); ++i) {
        if (!ports.at(i).isObject())
            *error = QStringLiteral("ports[%1]: expected an object").arg(i);
        else
            applyPort(set, i, ports.at(i).toObject(), error);
    }
}

} // namespace

QJsonObject commSetToJson(const CommSet& set)
{
    QJsonObject json;
    json.insert(QStringLiteral("setName"), sjisToQString(set.setName));
    json.insert(QStringLiteral("comment"), sjisToQString(set.comment));
    json.insert(QStringLiteral("autoStart"), qint64(set.autoStart));
    json.insert(QStringLiteral("dateFormat"), qint64(set.dateFormat));
    json.insert(QStringLiteral("sendData"), hex(set.sendData));
    json.insert(QStringLiteral("sendMarkers"), hex(set.sendMarkers));
    json.insert(QStringLiteral("detailMarkers"), hex(set.detailMarkers));
    QJsonArray ports;
    for (int i = 0; i < kPortCount; ++i)
        ports.append(portToJson(set, i));
    json.insert(QStringLiteral("ports"), ports);
    return json;
}

QByteArray commSetToJsonText(const CommSet& set)
{
    return QJsonDocument(commSetToJson(set)).toJson(QJsonDocument::Indented);
}

Result<void, QString> applyCommSetJson(CommSet& set, const QJsonObject& json)
{
    QString error;
    FieldReader reader(json, QString(), &error);
    reader.onlyKeys(keysOf(commSetToJson(CommSet())));
    reader.sjisText("setName", set.setName);
    reader.sjisText("comment", set.comment);
    reader.integer("autoStart", set.autoStart, kInt32Min, kInt32Max);
    reader.integer("dateFormat", set.dateFormat, kInt32Min, kInt32Max);
    reader.hexBytes("sendData", set.sendData);
    reader.hexBytes("sendMarkers", set.sendMarkers);
    reader.hexBytes("detailMarkers", set.detailMarkers);
    if (reader.ok() && json.contains(QStringLiteral("ports")))
        applyPorts(set, json.value(QStringLiteral("ports")), &error);
    if (!error.isEmpty()) return error;
    return Ok{};
}

Result<CommSet, QString> commSetFromJsonText(const QByteArray& text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (document.isNull()) {
        // A number the parser refuses (1e400) is an error of a key: name it.
        const QString key = keyBefore(text, parseError.offset);
        return QStringLiteral("invalid JSON at offset %1%2: %3")
            .arg(parseError.offset)
            .arg(key.isEmpty() ? QString()
                               : QStringLiteral(" in the value of \"%1\"").arg(quoted(key)))
            .arg(parseError.errorString());
    }
    if (!document.isObject()) return QStringLiteral("the JSON of a set is an object");
    CommSet set;
    const Result<void, QString> applied = applyCommSetJson(set, document.object());
    if (!applied) return applied.error();
    return set;
}

} // namespace quellmar
