#pragma once
// The commands that `quellmar run` reads from standard input, one per line.

#include "platform/types.h"

#include <QString>
#include <QStringView>

#include <chrono>

namespace quellmar::cli {

struct RunCommand
{
    enum Kind {
        Nothing, // a blank line
        Start,
        Stop,
        Send,
        Editor, // replace the send data editor's bytes
        Rts,
        Dtr,
        Break,
        Clear, // data clear of the COM control pane: drop the not yet framed bytes
        Flush, // data flush: deliver the not yet framed bytes as received data
        Wait,  // until the port is connected
        Sleep,
        Expect, // until the port receives a record holding `bytes`
        Quit,
    };
    Kind kind = Nothing;
    int port = 0;                      // 0 = Port 1, 1 = Port 2
    bool on = false;                   // Rts, Dtr, Break
    ByteBuffer bytes;                  // Editor, Expect
    std::chrono::milliseconds time{0}; // Wait, Sleep, Expect: how long at most

    friend bool operator==(const RunCommand&, const RunCommand&) = default;
};

// Parses one line: "start N", "stop N", "send N", "editor HEX", "rts N on|off", "dtr N on|off",
// "break N on|off", "clear N", "flush N", "wait N [SECONDS]", "sleep SECONDS",
// "expect N HEX [SECONDS]" (HEX one word of pairs of hex digits; SECONDS from 0 to 86400,
// 10 when left out), "quit", with N 1 or 2. Words are separated by spaces
// or tabs; a blank line is Nothing. HEX is pairs of hexadecimal digits, with or without spaces
// between the pairs ("41 42 0d", "41420D"); no digits at all empties the editor. Anything else
// is an error whose text says what is wrong.
Result<RunCommand, QString> parseRunCommand(QStringView line);

// The bytes of a HEX argument, or an error text.
Result<ByteBuffer, QString> parseHexBytes(QStringView text);

// `line` with its control characters (other than TAB) shown as \xNN, for messages.
QString escapeControls(QStringView line);

} // namespace quellmar::cli
