#pragma once
// Every status code that a connection puts into its message records: the serial worker's, the
// extension library's and the script's, and the socket codes that stored logs still hold. Each
// code is declared once, with its number and its texts, in log/messagelist.h; these enums are
// made from that list. Their texts are read with MessageText (log/messages.h).

namespace quellmar {

#define QUELLMAR_STATUS_CODE(name, number, japanese, english) name = number,

// Records of socket connections: they are only found in logs that such a connection stored.
enum SocketStatus : int {
#define QUELLMAR_SOCKET QUELLMAR_STATUS_CODE
#include "log/messagelist.h"
};

// Records of the serial worker.
enum SerialStatus : int {
#define QUELLMAR_SERIAL QUELLMAR_STATUS_CODE
#include "log/messagelist.h"
};

// Records an extension library causes.
enum ExtensionStatus : int {
#define QUELLMAR_EXTENSION QUELLMAR_STATUS_CODE
#include "log/messagelist.h"
};

// Records a script causes.
enum ScriptStatus : int {
#define QUELLMAR_SCRIPT QUELLMAR_STATUS_CODE
#include "log/messagelist.h"
};

#undef QUELLMAR_STATUS_CODE

} // namespace quellmar
