#include "platform/termiosdevice.h"

#include "platform/custombaud_linux.h"
#include "platform/modemlinewatcher.h"
#include "platform/termiossettings.h"
#include "platform/ttywriter.h"
#include "platform/uniquefd.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

namespace quellmar {

namespace {

// How long read() waits for bytes that were reported waiting but are not there yet.
constexpr std::chrono::milliseconds kReadBound{200};

bool lacksModemLines(int error)
{
    return error == ENOTTY || error == EINVAL;
}

LineErrors errorsBetween(const serial_icounter_struct& before, const serial_icounter_struct& now)
{
    LineErrors errors;
    errors.frame = now.frame != before.frame;
    errors.overrun = now.overrun != before.overrun || now.buf_overrun != before.buf_overrun;
    errors.parity = now.parity != before.parity;
    errors.brk = now.brk != before.brk;
    return errors;
}

class TermiosDevice final : public SerialDevice
{
public:
    TermiosDevice(std::string path, UniqueFd fd, const termios& found)
        : m_path(std::move(path)), m_fd(std::move(fd)), m_found(found)
    {}

    ~TermiosDevice() override
    {
        m_lineWatcher.reset();
        m_writer.reset();
        // A device that went away refuses these; there is nothing left to restore then.
        ::tcsetattr(m_fd.get(), TCSANOW, &m_found);
        ::ioctl(m_fd.get(), TIOCNXCL);
    }

    Result<void> start();

    const std::string& path() const override { return m_path; }
    Result<LineSettings> lineSettings() const override;
    Result<void> applyLineSettings(const LineSettings& settings) override;
    Result<void> setQueueSizes(std::size_t, std::size_t) override { return Ok{}; }
    Result<void> purge(unsigned purgeFlags) override;
    Result<void> setRts(bool on) override { return setModemLine(TIOCM_RTS, on); }
    Result<void> setDtr(bool on) override { return setModemLine(TIOCM_DTR, on); }
    Result<void> setBreak(bool on) override;
    Result<ModemStatus> modemStatus() const override;
    Result<ErrorStatus> takeErrorStatus() override;
    Result<LineErrors> takeLineErrors() override;
    Result<std::size_t> waitingBytes() const override;
    // The line discipline's read buffer.
    std::size_t waitingBound() const override { return 4096; }
    Result<std::size_t> read(std::span<char> buffer) override;
    Result<std::size_t> readNow(std::span<char> buffer) override;
    Result<void> startWrite(ByteBuffer bytes) override;
    Result<std::optional<std::size_t>> writeNow(ByteBuffer bytes) override;
    Waitable writeCompletion() const override { return m_writer->completion(); }
    std::optional<Result<std::size_t>> takeWriteResult() override { return m_writer->takeResult(); }
    Waitable commEvent() const override
    {
        return Waitable::descriptor(m_epoll.isValid() ? m_epoll.get() : m_fd.get(), POLLIN);
    }
    Result<CommEvents> takeCommEvents() override;
    Result<CommEvents> takeCommEventsSeen(short revents) override;

private:
    Result<void> setModemLine(int line, bool on);
    Result<int> modemBits() const; // -1 when the driver has no modem lines
    // The driver's counters of line events and errors; nullopt when it has none.
    std::optional<serial_icounter_struct> counters();
    CommEvents lineEventsSinceLastTake();
    // The events from what poll(2) reported of the tty.
    Result<CommEvents> commEventsFrom(short revents);

    std::string m_path;
    UniqueFd m_fd;
    termios m_found; // given back at close
    LineSettings m_applied;
    // The communication event when modem lines are watched: the tty or the line watcher's
    // event. Without modem lines the tty alone is the communication event.
    UniqueFd m_epoll;
    EventPtr m_lineChanged;
    std::unique_ptr<ModemLineWatcher> m_lineWatcher;
    std::unique_ptr<TtyWriter> m_writer;
    serial_icounter_struct m_eventBase{}; // counters when the events were last taken
    serial_icounter_struct m_errorBase{}; // counters when the errors were last taken
    int m_lastModemBits = 0;              // for drivers with modem lines but no counters
    // A driver that refuses these once (ENOTTY, EINVAL: a pseudo-terminal) is not asked again.
    bool m_hasModemLines = true;
    bool m_hasCounters = true;
    bool m_wroteAny = false; // startWrite was called
    // A pseudo-terminal is not a serial port (no TIOCGSERIAL): it has no frame on a wire and
    // its driver forces 8 data bits without parity. Its frame is kept as applied.
    bool m_isSerialPort = false;
};

Result<void> TermiosDevice::start()
{
    auto writer = TtyWriter::start(m_fd.get(), m_path);
    if (!writer) return writer.error();
    m_writer = std::move(*writer);
    serial_struct serial{};
    m_isSerialPort = ::ioctl(m_fd.get(), TIOCGSERIAL, &serial) == 0;
    if (const auto found = counters()) m_eventBase = m_errorBase = *found;
    const auto bits = modemBits();
    m_lastModemBits = bits ? *bits : -1;
    m_hasModemLines = m_lastModemBits >= 0;
    // Without modem lines (a pseudo-terminal) there is nothing to watch.
    if (!m_hasModemLines) return Ok{};
    m_epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!m_epoll.isValid()) return IoError{errno, "epoll_create1"};
    auto changed = Event::create(ResetMode::Automatic);
    if (!changed) return changed.error();
    m_lineChanged = *changed;
    for (int fd : {m_fd.get(), m_lineChanged->fd()}) {
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.fd = fd;
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &watch) < 0)
            return IoError{errno, "epoll_ctl " + m_path};
    }
    m_lineWatcher = std::make_unique<ModemLineWatcher>(m_fd.get(), m_lineChanged);
    return Ok{};
}

Result<LineSettings> TermiosDevice::lineSettings() const
{
    termios current{};
    if (::tcgetattr(m_fd.get(), &current) < 0) return IoError{errno, "tcgetattr " + m_path};
    const auto baud = readBaudRate(m_fd.get());
    if (!baud) return baud.error();
    const auto bits = modemBits();
    LineSettings line = lineSettingsFromTermios(current, *baud, bits ? *bits : -1, m_applied);
    if (!m_isSerialPort) {
        line.dataBits = m_applied.dataBits;
        line.parity = m_applied.parity;
        line.stopBits = m_applied.stopBits;
    }
    return line;
}

Result<void> TermiosDevice::applyLineSettings(const LineSettings& settings)
{
    if (auto valid = validateLineSettings(settings); !valid) return valid;
    termios wanted{};
    if (::tcgetattr(m_fd.get(), &wanted) < 0) return IoError{errno, "tcgetattr " + m_path};
    const bool standardRate = applyToTermios(settings, wanted);
    if (::tcsetattr(m_fd.get(), TCSANOW, &wanted) < 0) return IoError{errno, "tcsetattr " + m_path};
    if (!standardRate) {
        if (auto custom = setCustomBaudRate(m_fd.get(), settings.baudRate); !custom) return custom;
    }
    termios applied{};
    if (::tcgetattr(m_fd.get(), &applied) < 0) return IoError{errno, "tcgetattr " + m_path};
    // tcsetattr succeeds when the driver takes any part; a frame it cannot make is an error.
    if (const char* refused = m_isSerialPort ? frameDifference(wanted, applied) : nullptr)
        return IoError{EINVAL, std::string("driver refuses ") + refused};
    m_applied = settings;
    const auto& flow = settings.flow;
    if (auto dtr = setDtr(flow.dtrControl != LineControl::Disable); !dtr) return dtr;
    return setRts(flow.rtsControl != LineControl::Disable);
}

Result<void> TermiosDevice::purge(unsigned purgeFlags)
{
    if (purgeFlags & PurgeTxAbort) m_writer->abortAll();
    if ((purgeFlags & (PurgeTxAbort | PurgeTxClear)) && ::tcflush(m_fd.get(), TCOFLUSH) < 0)
        return IoError{errno, "tcflush TCOFLUSH"};
    if ((purgeFlags & PurgeRxClear) && ::tcflush(m_fd.get(), TCIFLUSH) < 0)
        return IoError{errno, "tcflush TCIFLUSH"};
    return Ok{};
}

Result<void> TermiosDevice::setModemLine(int line, bool on)
{
    if (::ioctl(m_fd.get(), on ? TIOCMBIS : TIOCMBIC, &line) == 0) return Ok{};
    // A pseudo-terminal has no modem lines: there is nothing to drive.
    if (lacksModemLines(errno)) return Ok{};
    return IoError{errno, std::string(on ? "TIOCMBIS " : "TIOCMBIC ") +
                              (line == TIOCM_RTS ? "RTS" : "DTR")};
}

Result<void> TermiosDevice::setBreak(bool on)
{
    if (::ioctl(m_fd.get(), on ? TIOCSBRK : TIOCCBRK) == 0) return Ok{};
    if (lacksModemLines(errno)) return Ok{};
    return IoError{errno, on ? "TIOCSBRK" : "TIOCCBRK"};
}

Result<int> TermiosDevice::modemBits() const
{
    if (!m_hasModemLines) return -1;
    int bits = 0;
    if (::ioctl(m_fd.get(), TIOCMGET, &bits) == 0) return bits;
    // A pseudo-terminal has no modem lines: they read as off and the port keeps working.
    if (lacksModemLines(errno)) return -1;
    return IoError{errno, "TIOCMGET"};
}

Result<ModemStatus> TermiosDevice::modemStatus() const
{
    const auto bits = modemBits();
    if (!bits) return bits.error();
    if (*bits < 0) return ModemStatus{};
    return ModemStatus{(*bits & TIOCM_CTS) != 0, (*bits & TIOCM_DSR) != 0, (*bits & TIOCM_RNG) != 0,
                       (*bits & TIOCM_CD) != 0};
}

Result<std::size_t> TermiosDevice::waitingBytes() const
{
    int count = 0;
    if (::ioctl(m_fd.get(), FIONREAD, &count) < 0) return IoError{errno, "FIONREAD"};
    return std::size_t(count < 0 ? 0 : count);
}

std::optional<serial_icounter_struct> TermiosDevice::counters()
{
    if (!m_hasCounters) return std::nullopt;
    serial_icounter_struct values{};
    if (::ioctl(m_fd.get(), TIOCGICOUNT, &values) == 0) return values;
    if (lacksModemLines(errno)) m_hasCounters = false;
    return std::nullopt;
}

Result<ErrorStatus> TermiosDevice::takeErrorStatus()
{
    const auto waiting = waitingBytes();
    if (!waiting) return waiting.error();
    ErrorStatus status;
    status.waitingBytes = *waiting;
    // Nothing written through this device yet: none of its bytes can wait in the driver's
    // queue.
    if (m_wroteAny) {
        int output = 0;
        if (::ioctl(m_fd.get(), TIOCOUTQ, &output) == 0 && output > 0)
            status.outputBytes = std::size_t(output);
        status.outputBytes += m_writer->queuedBytes();
    }
    status.errors = *takeLineErrors();
    return status;
}

Result<LineErrors> TermiosDevice::takeLineErrors()
{
    // A driver without counters (a pseudo-terminal) has no line errors to tell.
    const auto now = counters();
    if (!now) return LineErrors{};
    const LineErrors errors = errorsBetween(m_errorBase, *now);
    m_errorBase = *now;
    return errors;
}

Result<std::size_t> TermiosDevice::readNow(std::span<char> buffer)
{
    if (buffer.empty()) return std::size_t(0);
    for (;;) {
        const ssize_t count = ::read(m_fd.get(), buffer.data(), buffer.size());
        if (count > 0) return std::size_t(count);
        if (count == 0) return IoError{EIO, "read " + m_path + ": the device has gone"};
        if (errno == EAGAIN) return std::size_t(0);
        if (errno != EINTR) return IoError{errno, "read " + m_path};
    }
}

Result<std::size_t> TermiosDevice::read(std::span<char> buffer)
{
    const auto deadline = std::chrono::steady_clock::now() + kReadBound;
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t count = ::read(m_fd.get(), buffer.data() + got, buffer.size() - got);
        if (count > 0) {
            got += std::size_t(count);
            continue;
        }
        if (count == 0) return IoError{EIO, "read " + m_path + ": the device has gone"};
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return IoError{errno, "read " + m_path};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const auto ready = waitForAny({Waitable::descriptor(m_fd.get())}, left);
        if (!ready) return ready.error();
        if (ready->timedOut()) break;
    }
    return got;
}

Result<void> TermiosDevice::startWrite(ByteBuffer bytes)
{
    m_wroteAny = true;
    m_writer->write(std::move(bytes));
    return Ok{};
}

Result<std::optional<std::size_t>> TermiosDevice::writeNow(ByteBuffer bytes)
{
    m_wroteAny = true;
    return m_writer->writeNow(std::move(bytes));
}

CommEvents TermiosDevice::lineEventsSinceLastTake()
{
    CommEvents events;
    if (const auto found = counters()) {
        const auto& before = m_eventBase;
        const auto& now = *found;
        events.cts = now.cts != before.cts;
        events.dsr = now.dsr != before.dsr;
        events.rlsd = now.dcd != before.dcd;
        events.ring = now.rng != before.rng;
        const LineErrors errors = errorsBetween(before, now);
        events.brk = errors.brk;
        events.err = errors.frame || errors.overrun || errors.parity;
        m_eventBase = now;
        return events;
    }
    const auto bits = modemBits();
    if (!bits || *bits < 0 || m_lastModemBits < 0) return events;
    const int changed = *bits ^ m_lastModemBits;
    events.cts = changed & TIOCM_CTS;
    events.dsr = changed & TIOCM_DSR;
    events.rlsd = changed & TIOCM_CD;
    events.ring = (changed & TIOCM_RNG) && (*bits & TIOCM_RNG);
    m_lastModemBits = *bits;
    return events;
}

Result<CommEvents> TermiosDevice::takeCommEvents()
{
    // One look at the tty tells both: whether it hung up and whether bytes wait.
    pollfd entry{m_fd.get(), POLLIN, 0};
    while (::poll(&entry, 1, 0) < 0) {
        if (errno != EINTR) return IoError{errno, "poll " + m_path};
    }
    return commEventsFrom(entry.revents);
}

Result<CommEvents> TermiosDevice::takeCommEventsSeen(short revents)
{
    // With modem lines watched, the wait saw the events' own descriptor, not the tty's.
    if (m_epoll.isValid()) return takeCommEvents();
    return commEventsFrom(revents);
}

Result<CommEvents> TermiosDevice::commEventsFrom(short revents)
{
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) return IoError{EIO, m_path + " hung up"};
    if (m_lineWatcher) m_lineChanged->take();
    CommEvents events = lineEventsSinceLastTake();
    events.rxChar = (revents & POLLIN) != 0;
    return events;
}

} // namespace

Result<SerialDevicePtr> openTermiosDevice(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid()) return IoError{errno, "open " + path};
    // TIOCEXCL does not stop a privileged opener nor this process; the lock stops everyone
    // who opens through this function.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0)
        return IoError{errno == EWOULDBLOCK ? EBUSY : errno, "open " + path};
    termios found{};
    if (::tcgetattr(fd.get(), &found) < 0) return IoError{errno, "open " + path};
    // Raw bytes from the start: no echo, no line editing, no translation.
    termios raw = found;
    makeRaw(raw);
    if (::tcsetattr(fd.get(), TCSANOW, &raw) < 0) return IoError{errno, "tcsetattr " + path};
    if (::ioctl(fd.get(), TIOCEXCL) < 0) {
        const int error = errno;
        ::tcsetattr(fd.get(), TCSANOW, &found);
        return IoError{error, "TIOCEXCL " + path};
    }
    auto device = std::make_unique<TermiosDevice>(path, std::move(fd), found);
    if (auto started = device->start(); !started) return started.error();
    return SerialDevicePtr(std::move(device));
}

} // namespace quellmar
