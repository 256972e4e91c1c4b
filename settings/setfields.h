#pragma once
// Every field of a communication set in one table: its key in the JSON form (also its name in
// docs/sets.md), the member that holds it, where the set file keeps it and from which file
// version on, the values the program runs with and what they mean. The set file reader and
// writer, the JSON reader and writer and the range checks all walk this table, so a new field
// is one new row.

#include "settings/commset.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

namespace quellmar {

// The JSON object that holds a field's key: the set, each object of "ports", or the
// "flnetParams" object of a port.
enum class FieldScope { Set, Port, Flnet };

// The part of the set file that holds a field.
enum class FileArea {
    Header,     // the 512-byte header
    Connection, // the port's connection block
    Behaviour,  // the port's behaviour block
    Display,    // the display block; Port 2's value lies `portStride` bytes after Port 1's
    Item,       // the length-prefixed items after the blocks
    Flnet,      // the port's FL-net record after the items
};

struct FilePlace
{
    FileArea area;
    // Bytes from the start of the area. For an item, its place in the sequence of items; a port
    // field takes two places, Port 1's first.
    int offset;
    // Integers take 1, 2 or 4 bytes, arrays 4 a value; a text inside a block the bytes it may
    // have plus its terminating zero; an item 0 for any length, or the length it always has
    // (shorter values are padded with zero bytes, longer ones refused).
    int size;
    int portStride; // Display only
    int since;      // the first set file version that holds the field; older ones keep the default
};

// How a byte field is shown in the JSON form, and what the set file allows of it.
enum class BytesForm {
    Hex,  // any bytes, as hex digits
    Text, // Shift-JIS, shown as UTF-8; it ends at its first zero byte
    Path, // a file-system path, UTF-8 bytes; a zero byte is refused
};

// How to reach a field's member in a set; `port` picks the port of a port or FL-net field.
template <typename T> using FieldAccess = T& (*)(CommSet& set, int port);
template <typename T> using ArrayAccess = std::span<T> (*)(CommSet& set, int port);
using FieldRef =
    std::variant<FieldAccess<std::int32_t>, FieldAccess<std::uint32_t>, FieldAccess<std::uint16_t>,
                 FieldAccess<std::uint8_t>, ArrayAccess<std::int32_t>, ArrayAccess<std::uint32_t>,
                 FieldAccess<ByteBuffer>>;

// The values of an integer field that the program runs with; `set make` refuses others. The
// default range is everything the member's type holds, which needs no check.
struct FieldRange
{
    std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t max = std::numeric_limits<std::int64_t>::max();
    bool checked() const
    {
        return min != std::numeric_limits<std::int64_t>::min() ||
               max != std::numeric_limits<std::int64_t>::max();
    }
};

struct SetField
{
    const char* key; // the JSON key
    FieldScope scope;
    FieldRef member;
    FilePlace place;
    FieldRange range = {};
    const char* meaning = ""; // what the values mean, quoted when a value is out of range
    BytesForm form = BytesForm::Hex;
};

// Every field, set fields first, then the port fields in the order of docs/sets.md, then the
// FL-net fields.
std::span<const SetField> setFields();

// The field's key with the path of its JSON object: "autoStart", "ports[1].baudRate",
// "ports[0].flnetParams.name".
QString fieldPath(const SetField& field, int port);

// Calls `visit` with the member of `field` in `set` (for `port`): a reference to an integer or
// a byte buffer, or a span over an array; all const when `set` is.
template <typename Set, typename Visit>
void visitField(const SetField& field, Set& set, int port, Visit&& visit)
{
    std::visit(
        [&](auto access) {
            // The accessors are written once, for a set they may change; a const set is only
            // read through them.
            auto&& member = access(const_cast<CommSet&>(set), port);
            using Member = std::remove_cvref_t<decltype(member)>;
            if constexpr (!std::is_const_v<Set>)
                visit(member);
            else if constexpr (requires { typename Member::element_type; })
                visit(std::span<const typename Member::element_type>(member));
            else
                visit(std::as_const(member));
        },
        field.member);
}

} // namespace quellmar
