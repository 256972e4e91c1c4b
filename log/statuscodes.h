#pragma once
// Every status code that a connection puts into its message records: the serial worker's, the
// extension library's and the script's. Their texts are in log/messages.h.

namespace quellmar {

enum SerialStatus : int {
    StatusStarted = 20001,        // after the retry wait, before the device is opened
    StatusEnded = 20002,          // last record of a connection that was not stopped
    StatusOpenError = 20003,      // the device could not be opened
    StatusGetStateError = 20004,  // its line settings could not be read
    StatusSetStateError = 20005,  // the line settings were refused
    StatusQueueSizeError = 20006, // the driver queue sizes were refused
    StatusEventError = 20007,     // an event or timer thread could not be made
    StatusReadError = 20008,
    StatusWriteError = 20009,
    StatusWaitError = 20010,
    StatusStopped = 20011, // the stop request was seen
    StatusPurgeError = 20012,
    StatusReceiveTimeout = 20013,
    StatusUnknownEvent = 20014,
    StatusEmptySendItem = 20015,
    StatusSendCompleted = 20016,
    StatusRetryWaitError = 20017,
    StatusReceivedNothing = 20018,
    StatusTimeoutsError = 20019,
    StatusEventMaskError = 20020,
    StatusCommEventError = 20021,
    StatusErrorFlagsError = 20022,
    StatusRing = 20024,
    StatusBreakOn = 20025,
    StatusBreakOff = 20026,
    StatusCtsOn = 20027,
    StatusCtsOff = 20028,
    StatusDsrOn = 20029,
    StatusDsrOff = 20030,
    StatusRlsdOn = 20031,
    StatusRlsdOff = 20032,
    StatusLineError = 20033,        // data: "CE_FRAME=%s, CE_OVERRUN=%s, CE_RXPARITY=%s"
    StatusLineCommandError = 20034, // data: the command's name
    StatusReceiveOverflow = 20035,  // more bytes waiting than the read buffer holds
    StatusSendTooLong = 20036,      // a send item longer than the output queue
    StatusModemStatusError = 20040,
    StatusRuleReply = 20041, // a reply rule answers; data: the rule's name
};

// Records an extension library causes.
enum ExtensionStatus : int {
    StatusSendDataZero = 10029,       // a send item without bytes
    StatusExtensionLoadError = 10030, // "DLL接続エラー": not found, not loadable, no entry point
    StatusExtensionError = 10031,     // "DLL内部エラー": a call returned failure
    StatusExtensionVersion = 10032,   // "DLL Not Version...": interface type not accepted
    StatusExtensionInformation = 10036,
    StatusExtensionCaution = 10037,
    StatusExtensionWarning = 10038,
};

// Records a script causes.
enum ScriptStatus : int {
    StatusScriptInformation = 10039, // Logput level 1, empty script
    StatusScriptCaution = 10040,     // Logput level 2
    StatusScriptWarning = 10041,     // other levels, parameter and run errors
    StatusScriptErrorDetail = 10042, // Lua's message after a failure
};

} // namespace quellmar
