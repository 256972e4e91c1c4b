#include "settings/replyrules.h"
#include "settings/setfields.h"
#include "settings/setfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace quellmar;

namespace {

// The keys that docs/sets.md lists: the backquoted names in the first cell of its table rows.
QSet<QString> documentedKeys()
{
    QFile doc(QStringLiteral(QUELLMAR_SOURCE_DIR "/docs/sets.md"));
    if (!doc.open(QIODevice::ReadOnly)) return {};
    QSet<QString> keys;
    const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
    for (const QString& line : QString::fromUtf8(doc.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("| `"))) continue;
        const QString firstCell = line.section(QLatin1String(" |"), 0, 0);
        for (const QRegularExpressionMatch& match : quoted.globalMatch(firstCell))
            keys.insert(match.captured(1));
    }
    return keys;
}

// The bytes a field's member takes in the file, from its type; 0 for a byte buffer.
int sizeOfMember(const SetField& field)
{
    CommSet set;
    int size = 0;
    visitField(field, set, 0, [&](auto&& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_integral_v<Member>)
            size = int(sizeof(Member));
        else if constexpr (requires { member.size_bytes(); })
            size = int(member.size_bytes());
    });
    return size;
}

int areaSize(FileArea area)
{
    switch (area) {
    case FileArea::Header:
        return kSetFileHeaderSize;
    case FileArea::Flnet:
        return kFlnetRecordSize;
    default:
        return kSetFileBlockSize;
    }
}

} // namespace

TEST(SetFields, DocsListEveryKeyOfTheTableAndNoOther)
{
    QSet<QString> keys = {QStringLiteral("ports"), QStringLiteral("flnetParams")};
    for (const SetField& field : setFields())
        keys.insert(QString::fromLatin1(field.key));
    keys.insert(QStringLiteral("replyRules"));
    for (const RuleIntegerRow& row : replyRuleIntegers())
        keys.insert(QString::fromLatin1(row.key));
    for (const RuleTextRow& row : replyRuleTexts())
        keys.insert(QString::fromLatin1(row.key));
    const QSet<QString> documented = documentedKeys();
    ASSERT_FALSE(documented.isEmpty()) << "docs/sets.md not found or without key tables";
    for (const QString& key : keys - documented)
        ADD_FAILURE() << key.toStdString() << " is a set field but not in docs/sets.md";
    for (const QString& key : documented - keys)
        ADD_FAILURE() << key.toStdString() << " is in docs/sets.md but not a set field";
}

TEST(SetFields, KeysAreUniqueInTheirObject)
{
    std::map<std::pair<FieldScope, std::string>, int> seen;
    for (const SetField& field : setFields())
        EXPECT_EQ(++seen[std::pair(field.scope, std::string(field.key))], 1) << field.key;
}

// Every field of the fixed part fits its area, takes the bytes its type needs and shares them
// with no other field (nor, in the header, with the mark, version, length and checksum); a new
// row at a taken place fails here.
TEST(SetFields, FixedPlacesFitTheirTypesAndDoNotOverlap)
{
    // The bytes in use of each area; the connection and behaviour blocks and the FL-net record
    // are alike for both ports, the display block holds both ports' fields.
    std::map<FileArea, std::vector<bool>> taken;
    auto& header = taken[FileArea::Header];
    header.assign(kSetFileHeaderSize, false);
    for (int byte : {0, 1, 2, 3, 16, 17, 18, 19, 24, 25, 26, 27, 28, 29, 30, 31})
        header[std::size_t(byte)] = true;
    for (const SetField& field : setFields()) {
        const FilePlace& place = field.place;
        if (place.area == FileArea::Item) continue;
        const int typeSize = sizeOfMember(field);
        if (typeSize > 0)
            EXPECT_EQ(place.size, typeSize) << field.key;
        else
            EXPECT_GE(place.size, 2) << field.key << ": a text needs a byte and its zero";
        const bool perPort = field.scope != FieldScope::Set && place.area == FileArea::Display;
        for (int port = 0; port < (perPort ? kPortCount : 1); ++port) {
            const int start = place.offset + port * place.portStride;
            auto& bytes = taken[place.area];
            bytes.resize(std::size_t(areaSize(place.area)), false);
            ASSERT_GE(start, 0) << field.key;
            ASSERT_LE(start + place.size, areaSize(place.area)) << field.key;
            for (int b = start; b < start + place.size; ++b) {
                EXPECT_FALSE(bytes[std::size_t(b)]) << field.key << " overlaps at byte " << b;
                bytes[std::size_t(b)] = true;
            }
        }
    }
}

// The items form one unbroken sequence (a port field takes two places), and a newer file
// version only adds items after the older ones.
TEST(SetFields, ItemsFormOneSequenceInVersionOrder)
{
    std::map<int, int> versionAt;
    for (const SetField& field : setFields()) {
        if (field.place.area != FileArea::Item) continue;
        EXPECT_TRUE(std::holds_alternative<FieldAccess<ByteBuffer>>(field.member)) << field.key;
        const int places = field.scope == FieldScope::Set ? 1 : kPortCount;
        for (int i = 0; i < places; ++i)
            EXPECT_TRUE(versionAt.emplace(field.place.offset + i, field.place.since).second)
                << field.key << " takes a place already taken";
    }
    int expected = 0, version = kSetFileOldestVersion;
    for (const auto& [place, since] : versionAt) {
        EXPECT_EQ(place, expected++) << "a gap in the item sequence";
        EXPECT_GE(since, version) << "item " << place << " is older than the one before it";
        EXPECT_LE(since, kSetFileVersion);
        version = since;
    }
}
