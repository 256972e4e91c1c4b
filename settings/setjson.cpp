/*
 * Converts a CommSet to and from JSON, driven by the field table: set-wide fields form the top
 * object, and each port gets its own fields, a "flnetParams" object and a "replyRules" array.
 * Writing walks setFields() by scope and turns each member into a JSON value. Reading goes the
 * other way through FieldReader, and every reader of one call shares a single error string. Once
 * that string is non-empty, every later read does nothing, so the first error wins and names its
 * key path. The accepted keys are exactly the keys that writing a default set produces, so the
 * writer and the reader must change together.
 */
#include "settings/setjson.h"

#include "platform/codepage.h"
#include "settings/replyrules.h"
#include "settings/setfields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace quellmar {

namespace {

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
    // A 50-character text shows its first 40 characters followed by "... (50 characters)".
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
        // A high surrogate followed by a low one is one character, so both are skipped together;
        // only an unpaired half reaches the check below.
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
    // Only scans up to the parser's offset. Each closed string becomes `last`, and a colon outside
    // a string promotes it to `key`. For {"a":"x","b":1e400} the second colon makes the key "b",
    // while strings inside arrays never reach a colon.
    QString key;
    bool inString = false;
    qsizetype start = 0;
    QString last;
    for (qsizetype i = 0; i < std::min(offset, text.size()); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote (\") does not end the string.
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

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QString hex(const ByteBuffer& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Every integer member, signed or unsigned, is written as a 64-bit JSON number.
QJsonValue jsonOf(std::integral auto value, const SetField&)
{
    return qint64(value);
}
template <typename T> QJsonValue jsonOf(std::span<const T> values, const SetField&)
{
    QJsonArray array;
    for (const T value : values)
        array.append(qint64(value));
    return array;
}
// Text is decoded from Shift-JIS, Path from UTF-8, and Hex becomes lower-case digits (toHex), two
// per byte.
QJsonValue jsonOf(const ByteBuffer& bytes, const SetField& field)
{
    switch (field.form) {
    case BytesForm::Text:
        return sjisToQString(bytes);
    case BytesForm::Path:
        return QString::fromUtf8(bytes);
    case BytesForm::Hex:
        break;
    }
    return hex(bytes);
}

// The fields of `scope` (of `port`) as the keys of one object.
QJsonObject fieldsToJson(const CommSet& set, FieldScope scope, int port)
{
    // visitField hands the lambda the member of `set` (of `port` for port scopes) that `field`
    // names, whatever its type.
    QJsonObject json;
    for (const SetField& field : setFields()) {
        if (field.scope != scope) continue;
        visitField(field, set, port,
                   [&](auto&& member) { json.insert(key(field.key), jsonOf(member, field)); });
    }
    return json;
}

const QString kReplyRules = QStringLiteral("replyRules");

QJsonObject ruleToJson(const ReplyRule& rule)
{
    QJsonObject json;
    for (const RuleTextRow& row : replyRuleTexts())
        json.insert(key(row.key), sjisToQString(rule.*row.member));
    for (const RuleIntegerRow& row : replyRuleIntegers())
        json.insert(key(row.key), qint64(rule.*row.member));
    return json;
}

QJsonObject portToJson(const CommSet& set, int index)
{
    // The port's own fields come first, then flnetParams and replyRules. applyPort takes this same
    // shape from a default set as its list of allowed keys.
    QJsonObject json = fieldsToJson(set, FieldScope::Port, index);
    json.insert(QStringLiteral("flnetParams"), fieldsToJson(set, FieldScope::Flnet, index));
    QJsonArray rules;
    for (const ReplyRule& rule : set.ports[std::size_t(index)].replyRules)
        rules.append(ruleToJson(rule));
    json.insert(kReplyRules, rules);
    return json;
}

// Reads the fields of one JSON object; the first error stops the reading and names its key,
// the path of the object included ("ports[1].flnetParams.name").
class FieldReader
{
public:
    // `error` must outlive the reader and may be shared with other readers. Each read method
    // returns without touching its output when its key is absent or an error is already set, so a
    // missing key keeps the current value.
    FieldReader(const QJsonObject& object, QString path, QString* error)
        : m_object(object), m_path(std::move(path)), m_error(error)
    {}

    bool ok() const { return m_error->isEmpty(); }

    // Refuses a key that is not in `known`: a misspelt key would otherwise be lost silently.
    void onlyKeys(const QSet<QString>& known)
    {
        // The loop stops at the first unknown key, and that key is quoted because it may be long
        // or hold control characters.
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

    template <typename T> void integers(const char* name, std::span<T> out, qint64 min, qint64 max)
    {
        const QJsonValue value = m_object.value(key(name));
        if (!ok() || value.isUndefined()) return;
        const QJsonArray array = value.toArray();
        // All or nothing: the values gather in a temporary and are copied only when the value is
        // an array of exactly out.size() elements, all in range. One bad element leaves the whole
        // of `out` unchanged.
        std::vector<T> numbers(out.size());
        bool valid = value.isArray() && array.size() == qsizetype(out.size());
        for (std::size_t i = 0; valid && i < out.size(); ++i) {
            const std::optional<qint64> number = integerOf(array.at(qsizetype(i)), min, max);
            valid = number.has_value();
            numbers[i] = valid ? T(*number) : T{};
        }
        if (valid)
            std::copy(numbers.begin(), numbers.end(), out.begin());
        else
            fail(key(name), QStringLiteral("expected an array of %1 integers from %2 to %3")
                                .arg(out.size())
                                .arg(min)
                                .arg(max));
    }

    // Lower- or upper-case hex digits, two per byte, no spaces.
    void hexBytes(const char* name, ByteBuffer& out)
    {
        const QJsonValue value = m_object.value(key(name));
        if (!ok() || value.isUndefined()) return;
        // toString gives an empty string for a non-string, so isString must be checked as well.
        // "0a1B" gives the bytes 0x0a 0x1b, "abc" fails on its odd length, and "" gives no bytes.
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
        // The checks run in order: type, then NUL or lone surrogate, then conversion from UTF-8 to
        // CP932. A failed conversion is reported instead of being replaced by '?'.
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
        // No code-page conversion: the path is kept as its UTF-8 bytes.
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
        // With an empty path (the top object) the name stands alone, so it reads "ports" and not
        // ".ports"; nested paths read like "ports[1].flnetParams.name".
        return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
    }
    // Overwrites the error; callers check ok() first, so only the first error stands.
    void fail(const QString& name, const QString& what) { *m_error = pathOf(name) + ": " + what; }

private:
    static std::optional<qint64> integerOf(const QJsonValue& value, qint64 min, qint64 max)
    {
        // JSON numbers arrive as doubles. 3.0 is taken as 3, while 3.5, NaN, infinity or a value
        // outside min..max is refused.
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

// A byte field of fixed length in the file takes at most that many bytes, padded with zeros.
void applyFixedBytes(FieldReader& reader, const SetField& field, ByteBuffer& out)
{
    // Works on a copy, so a value that is too long leaves `out` as it was. For place.size 4,
    // "0a0b" gives 0a 0b 00 00, "" gives four zero bytes, and "0a0b0c0d0e" fails.
    ByteBuffer bytes = out;
    reader.hexBytes(field.key, bytes);
    if (!reader.ok()) return;
    if (bytes.size() > field.place.size)
        return reader.fail(key(field.key),
                           QStringLiteral("holds more than %1 bytes").arg(field.place.size));
    bytes.append(field.place.size - bytes.size(), '\0');
    out = bytes;
}

template <std::integral T> void applyValue(FieldReader& reader, const SetField& field, T& out)
{
    // The accepted range is that of the member's own type; a std::uint8_t member, for example,
    // takes 0 to 255.
    reader.integer(field.key, out, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}
template <typename T> void applyValue(FieldReader& reader, const SetField& field, std::span<T> out)
{
    reader.integers(field.key, out, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}
void applyValue(FieldReader& reader, const SetField& field, ByteBuffer& out)
{
    switch (field.form) {
    case BytesForm::Text:
        return reader.sjisText(field.key, out);
    case BytesForm::Path:
        return reader.utf8Text(field.key, out);
    case BytesForm::Hex:
        // Only a hex field with a fixed size in the item area is padded; any other hex field takes
        // as many bytes as given.
        if (field.place.area == FileArea::Item && field.place.size > 0)
            return applyFixedBytes(reader, field, out);
        return reader.hexBytes(field.key, out);
    }
}

// Takes the fields of `scope` (of `port`) that `reader`'s object names.
void applyFields(FieldReader& reader, CommSet& set, FieldScope scope, int port)
{
    for (const SetField& field : setFields()) {
        if (field.scope == scope)
            visitField(field, set, port, [&](auto&& member) { applyValue(reader, field, member); });
    }
}

// The rules of a port, replacing those it had; a rule's missing keys keep their defaults. The
// ranges and patterns are checked with the set's other ranges (firstValueOutOfRange).
void applyRules(CommSet& set, int index, const QJsonValue& value, QString* error)
{
    // Rules are built fresh from ReplyRule defaults, so a missing key takes the default and not
    // the value the port's old rule had. The port's list is replaced only when every rule reads
    // without error, and an empty array clears it.
    const QString path = QStringLiteral("ports[%1].replyRules").arg(index);
    if (!value.isArray()) {
        *error = path + QStringLiteral(": expected an array of rule objects");
        return;
    }
    const QJsonArray array = value.toArray();
    std::vector<ReplyRule> rules(std::size_t(array.size()));
    QSet<QString> known;
    for (const RuleTextRow& row : replyRuleTexts())
        known.insert(key(row.key));
    for (const RuleIntegerRow& row : replyRuleIntegers())
        known.insert(key(row.key));
    // The loop stops at the first error, because each rule's reader shares `error`.
    for (qsizetype i = 0; i < array.size() && error->isEmpty(); ++i) {
        if (!array.at(i).isObject()) {
            *error = replyRulePath(index, int(i)) + QStringLiteral(": expected an object");
            return;
        }
        FieldReader reader(array.at(i).toObject(), replyRulePath(index, int(i)), error);
        reader.onlyKeys(known);
        ReplyRule& rule = rules[std::size_t(i)];
        for (const RuleTextRow& row : replyRuleTexts())
            reader.sjisText(row.key, rule.*row.member);
        for (const RuleIntegerRow& row : replyRuleIntegers())
            reader.integer(row.key, rule.*row.member, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max());
    }
    if (error->isEmpty()) set.ports[std::size_t(index)].replyRules = std::move(rules);
}

void applyPort(CommSet& set, int index, const QJsonObject& json, QString* error)
{
    FieldReader reader(json, QStringLiteral("ports[%1]").arg(index), error);
    // Allowed keys are those that portToJson writes for a default port: the port fields,
    // flnetParams and replyRules.
    reader.onlyKeys(keysOf(portToJson(CommSet(), 0)));
    applyFields(reader, set, FieldScope::Port, index);
    // Rules are applied only when the key is present, so an absent replyRules keeps the port's
    // rules, while an empty array removes them.
    if (reader.ok() && json.contains(kReplyRules))
        applyRules(set, index, json.value(kReplyRules), error);
    // `reader` shares `error` with applyRules, so a rule error also stops the reading here.
    if (!reader.ok()) return;
    const std::optional<QJsonObject> flnet = reader.object("flnetParams");
    // A missing flnetParams leaves the port's FL-net fields as they were.
    if (!flnet) return;
    FieldReader flnetReader(*flnet, reader.pathOf(QStringLiteral("flnetParams")), error);
    flnetReader.onlyKeys(keysOf(fieldsToJson(CommSet(), FieldScope::Flnet, 0)));
    applyFields(flnetReader, set, FieldScope::Flnet, index);
}

void applyPorts(CommSet& set, const QJsonValue& value, QString* error)
{
    const QJsonArray ports = value.toArray();
    // toArray gives an empty array for a non-array, so isArray must be checked as well. An array
    // of more than kPortCount entries is refused before any port is touched.
    if (!value.isArray() || ports.size() > kPortCount) {
        *error = QStringLiteral("ports: expected an array of at most two objects");
        return;
    }
    // ports[i] goes to port i. With fewer entries than kPortCount, the remaining ports keep their
    // values.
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
    QJsonObject json = fieldsToJson(set, FieldScope::Set, 0);
    QJsonArray ports;
    // Every port is written, enabled or not, so the text always holds kPortCount port objects.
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
    // Fields applied before an error stay in `set`, so a failed call can leave it partly changed;
    // commSetFromJsonText discards such a set.
    QString error;
    FieldReader reader(json, QString(), &error);
    // Top-level keys are allowed only if writing a default set produces them: the set-wide fields
    // and "ports".
    reader.onlyKeys(keysOf(commSetToJson(CommSet())));
    applyFields(reader, set, FieldScope::Set, 0);
    if (reader.ok() && json.contains(QStringLiteral("ports")))
        applyPorts(set, json.value(QStringLiteral("ports")), &error);
    if (!error.isEmpty()) return error;
    return Ok{};
}

Result<CommSet, QString> commSetFromJsonText(const QByteArray& text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // For text such as {"a": 1e400} the message reads: invalid JSON at offset N in the value of
    // "a", followed by the parser's own words.
    if (document.isNull()) {
        // A number the parser refuses (1e400) is an error of a key: name it.
        const QString key = keyBefore(text, parseError.offset);
        return QStringLiteral("invalid JSON at offset %1%2: %3")
            .arg(parseError.offset)
            .arg(key.isEmpty() ? QString()
                               : QStringLiteral(" in the value of \"%1\"").arg(quoted(key)))
            .arg(parseError.errorString());
    }
    // Valid JSON that is not an object, such as a top-level array, is refused.
    if (!document.isObject()) return QStringLiteral("the JSON of a set is an object");
    // Reading starts from a default set, so every key the text leaves out gets its default.
    CommSet set;
    const Result<void, QString> applied = applyCommSetJson(set, document.object());
    if (!applied) return applied.error();
    return set;
}

} // namespace quellmar
