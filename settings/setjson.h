#pragma once
// The JSON form of a communication set, used by the headless "set show" and "set make".
//
// The set's fields under their keys, and "ports", an array of two objects with each port's
// fields and its "flnetParams" object; the keys are those of the set field table
// (settings/setfields.h). Byte buffers are lower-case hex without spaces, texts UTF-8
// (Shift-JIS in the set), colours and flags integers. The four paths of the set are not part
// of it.

#include "platform/types.h"
#include "settings/commset.h"

#include <QJsonObject>
#include <QString>

namespace quellmar {

QJsonObject commSetToJson(const CommSet& set);
// The JSON text, indented, UTF-8.
QByteArray commSetToJsonText(const CommSet& set);

// Replaces the fields of `set` named in `json`; fields whose key is missing keep their values.
// A key of the wrong type, out of range, with invalid hex, a text that Shift-JIS cannot hold or
// an unknown key is an error naming the key ("ports[1].baudRate: expected an integer"); `set`
// may then hold some of the fields already taken.
Result<void, QString> applyCommSetJson(CommSet& set, const QJsonObject& json);

// A set from JSON text: the defaults (paths from the current directory) and the JSON's fields.
Result<CommSet, QString> commSetFromJsonText(const QByteArray& text);

} // namespace quellmar
