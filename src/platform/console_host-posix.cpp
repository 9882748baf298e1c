// The console of the POSIX build: a terminal. The program's screen buffer is
// kept in a ScreenBufferModel and drawn on the terminal with VT sequences
// (VtWriter); key bytes from the terminal become PC keyboard events
// (TerminalKeyDecoder). The terminal is left alone until the program first
// reads console input, sets a console mode or changes the screen; from then
// on it is in raw mode and the session ends with restoreTerminal(), at exit
// at the latest.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console_host.h"
#include "platform/screen_buffer_model.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_session.h"
#include "platform/vt_writer.h"

namespace s2p::platform {

namespace {

constexpr int kInputFd = 0;
constexpr int kOutputFd = 1;
// Handles are the descriptor plus one, so that standard input is not 0.
constexpr HostHandle kInputHandle = kInputFd + 1;
constexpr HostHandle kOutputHandle = kOutputFd + 1;

// Mode bits a console starts with: processed, line and echoed input,
// quick-edit selection; processed output with wrapping.
constexpr uint32_t kLineInput = 0x0002;
constexpr uint32_t kEchoInput = 0x0004;
constexpr uint32_t kDefaultInputMode =
    kProcessedInput | kLineInput | kEchoInput | kQuickEditMode | kExtendedFlags;
constexpr uint32_t kDefaultOutputMode = 0x0003;

constexpr CellCoord kUnknownTerminalSize{80, 25};

// The control-signal thread waits this long for a console call in
// progress, and this long for a terminal to take any output: a control
// event ends the process within a second whatever the terminal does.
constexpr int kLockWaitMs = 500;
constexpr uint64_t kStalledWriteMs = 300;
constexpr int kRoomPollMs = 50;
// A terminal can show a window larger than itself in part (around the
// cursor, see VtWriter): even a small one takes a window of a console's
// usual size.
constexpr CellCoord kSmallestLargestWindow{80, 25};

// What the fatal-signal handler needs, kept in plain static storage because
// a signal handler may only make async-signal-safe calls.
struct termios savedTermios;
volatile sig_atomic_t termiosSaved = 0;
char leaveBytes[64];
volatile sig_atomic_t leaveLength = 0;

// Every signal whose default action ends the process, apart from the four
// that the control-signal thread turns into control events (and SIGKILL and
// SIGSTOP, which cannot be caught).
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGPIPE, SIGXCPU,
                                 SIGXFSZ, SIGALRM, SIGPROF, SIGVTALRM, SIGUSR1, SIGUSR2};
constexpr int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction previousActions[kFatalSignalCount];

// Writes the bytes and returns how many went out. A descriptor in
// non-blocking mode (which another process sharing the terminal or pipe may
// have set) is waited for until it takes more. Async-signal-safe.
size_t writeAll(int fd, const char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(fd, bytes + done, count - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd room = {fd, POLLOUT, 0};
            if (::poll(&room, 1, -1) < 0 && errno != EINTR) break;
        } else if (!(put < 0 && errno == EINTR)) {
            break;
        }
    }
    return done;
}

// True when the process group holds the terminal's foreground: only then
// may the terminal be written or set (elsewhere it is the shell's, and a
// change would stop the process with SIGTTOU). A terminal that is not the
// process's controlling terminal (tcgetpgrp fails: a pseudo-terminal handed
// to it by another program) knows no job control and is always its own.
// Async-signal-safe.
bool groupInForeground(int fd) {
    pid_t group = ::tcgetpgrp(fd);
    return group < 0 || group == ::getpgrp();
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
    // In the background the terminal is the shell's, in its own settings.
    if (!groupInForeground(kOutputFd)) leaveLength = 0;
    if (!groupInForeground(kInputFd)) termiosSaved = 0;
    if (leaveLength > 0) writeAll(kOutputFd, leaveBytes, static_cast<size_t>(leaveLength));
    leaveLength = 0;
    if (termiosSaved) ::tcsetattr(kInputFd, TCSANOW, &savedTermios);
    termiosSaved = 0;
    for (int i = 0; i < kFatalSignalCount; ++i) {
        if (kFatalSignals[i] == signal) ::sigaction(signal, &previousActions[i], nullptr);
    }
    // A fault comes back when the instruction runs again, now to the earlier
    // handler; any other signal (sent with kill, raise or abort, or by the
    // kernel for a limit) is sent again.
    bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    if (!fault || info == nullptr || info->si_code <= 0) ::raise(signal);
}

void installFatalSignalHandlers() {
    for (int i = 0; i < kFatalSignalCount; ++i) {
        struct sigaction action = {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i], &action, &previousActions[i]);
        if (previousActions[i].sa_handler == SIG_IGN) {
            ::sigaction(kFatalSignals[i], &previousActions[i], nullptr);
        }
    }
}

uint64_t monotonicMilliseconds() {
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// True when SIGHUP is blocked here and not ignored: the control-signal thread
// waits for it (control_signals.h).
bool hangUpSignalAwaited() {
    sigset_t blocked;
    struct sigaction current = {};
    return ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGHUP) == 1 &&
           ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
}

// A terminal of the type "dumb", or of no type at all (TERM unset or
// empty, as under an editor or a bare service), knows no cursor movement.
bool terminalShowsPlainLines() {
    const char* type = std::getenv("TERM");
    return type == nullptr || *type == '\0' || std::strcmp(type, "dumb") == 0;
}

// True when SIGTSTP is blocked here and not ignored: the control-signal
// thread waits for it and gives the terminal back before the stop.
bool stopSignalAwaited() {
    sigset_t blocked;
    struct sigaction current = {};
    return ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTSTP) == 1 &&
           ::sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
}

// The largest window the model takes on a terminal of `terminal` cells.
CellCoord largestWindowFor(CellCoord terminal) {
    return CellCoord{std::max(terminal.x, kSmallestLargestWindow.x), std::max(terminal.y, kSmallestLargestWindow.y)};
}

CellCoord terminalSizeOf(int fd) {
    struct winsize size = {};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return kUnknownTerminalSize;
    }
    auto clamp = [](unsigned value) { return static_cast<int16_t>(value > 9999 ? 9999 : value); };
    return CellCoord{clamp(size.ws_col), clamp(size.ws_row)};
}

class PosixConsoleHost final : public ConsoleHost {
public:
    PosixConsoleHost()
        : plainLines_(terminalShowsPlainLines() && ::isatty(kInputFd) == 1),
          inputTerminal_(!terminalShowsPlainLines() && ::isatty(kInputFd) == 1),
          outputTerminal_(!terminalShowsPlainLines() && ::isatty(kOutputFd) == 1),
          terminalOut_(openTerminalOutput(outputTerminal_)),
          model_(startSize(), startSize(), startSize()),
          writer_(localeIsUtf8()),
          decoder_(localeIsUtf8()) {
        // A reader that went away (a closed pipe, a terminal gone) fails the
        // write, which ends that write; the program goes on.
        ::signal(SIGPIPE, SIG_IGN);
    }

    // --- Terminal session -----------------------------------------------------

    // The process ends after this, and a terminal that takes no output (a
    // stalled remote session) may hold up the restore only briefly: a main
    // thread that the terminal holds inside a console call keeps the lock,
    // and the terminal is then restored without it, as the fatal-signal
    // handler does; the restore's own writes give up when the terminal
    // takes nothing (writeTerminal).
    void endSession() {
        std::unique_lock<std::timed_mutex> lock(mutex_, std::defer_lock);
        if (!lock.try_lock_for(std::chrono::milliseconds(kLockWaitMs))) {
            restoreWithoutLock();
            return;
        }
        if (ended_) return;
        flushDrawing(true);
        // A stopped session gave the terminal back already; in the
        // background it is the shell's, in the shell's settings.
        bool ours = holdsTerminal();
        ended_ = true;
        awaitingForeground_.store(false);
        if (outputTerminal_ && writer_.started() && ours) {
            std::string leave = writer_.leaveSequence();
            writeTerminal(leave.data(), leave.size(), true);
        }
        leaveLength = 0;
        // At once: waiting for the output to drain could wait forever.
        if (rawMode_ && ours) ::tcsetattr(kInputFd, TCSANOW, &savedTermios);
        rawMode_ = false;
        termiosSaved = 0;
    }

    void restoreWithoutLock() {
        int length = leaveLength;
        leaveLength = 0;
        if (!groupInForeground(kOutputFd)) length = 0;
        if (!groupInForeground(kInputFd)) termiosSaved = 0;
        if (length > 0) writeTerminal(leaveBytes, static_cast<size_t>(length), true);
        if (termiosSaved != 0) ::tcsetattr(kInputFd, TCSANOW, &savedTermios);
        termiosSaved = 0;
    }

    // The calls of the control-signal thread below wait for the lock and
    // for the terminal a bounded time only, so that the thread is free for
    // the next signal whatever the terminal does.

    void redraw() {
        std::unique_lock<std::timed_mutex> lock(mutex_, std::defer_lock);
        // Busy: the main thread draws the new size itself when it can.
        if (!lock.try_lock_for(std::chrono::milliseconds(kLockWaitMs))) return;
        flushDrawing(true);
    }

    void suspend() {
        std::unique_lock<std::timed_mutex> lock(mutex_, std::defer_lock);
        // Held up: the process stops as it is, and a continue puts it right.
        if (!lock.try_lock_for(std::chrono::milliseconds(kLockWaitMs))) return;
        if (ended_ || stopped_ || !sessionStarted_) return;
        flushDrawing(true);
        bool ours = holdsTerminal();
        stopped_ = true;
        awaitingForeground_.store(false);
        if (outputTerminal_ && writer_.started() && ours) {
            std::string leave = writer_.leaveSequence();
            writeTerminal(leave.data(), leave.size(), true);
        }
        leaveLength = 0;
        if (rawMode_ && ours) ::tcsetattr(kInputFd, TCSANOW, &savedTermios);
    }

    void resume() {
        std::unique_lock<std::timed_mutex> lock(mutex_, std::defer_lock);
        if (!lock.try_lock_for(std::chrono::milliseconds(kLockWaitMs))) {
            // Left to the main thread's next draw.
            resumeWanted_.store(true);
            return;
        }
        resumeSession();
        flushDrawing(true);
    }

    // After a continue, also one after a stop that could not be seen
    // (SIGSTOP): the shell may have had the terminal meanwhile, so the
    // terminal is taken again as after a time in the background, now or,
    // continued in the background, once the foreground is the program's.
    void resumeSession() {
        if (ended_ || !sessionStarted_) return;
        stopped_ = false;
        background_ = true;
        holdsTerminal();
    }

    // True when the terminal is the program's to draw on, set and read: the
    // session goes on, is not stopped, and the process group holds the
    // terminal's foreground (looked at on every call). Coming back from the
    // background, the terminal is taken again first.
    bool holdsTerminal() {
        if (ended_ || stopped_) return false;
        if (!inForeground()) {
            background_ = true;
            awaitingForeground_.store(sessionStarted_);
            return false;
        }
        awaitingForeground_.store(false);
        if (background_) {
            background_ = false;
            takeTerminalBack();
        }
        return true;
    }

    // Whatever the shell did with the terminal meanwhile, the program's
    // settings go on again, and the next draw takes the terminal as the
    // first one did: cleared, without wrap at the margin.
    void takeTerminalBack() {
        if (rawMode_) applyRawMode();
        if (writer_.started()) writer_.restart();
        drawingWanted_ = true;
    }

    bool awaitingForeground() const { return awaitingForeground_.load(); }

    bool runHandlers(uint32_t event) {
        std::vector<ControlHandler> chain;
        {
            std::lock_guard<std::mutex> lock(handlersMutex_);
            chain = handlers_;
        }
        for (auto handler = chain.rbegin(); handler != chain.rend(); ++handler) {
            if ((*handler)(event)) return true;
        }
        return false;
    }

    // --- Handles and modes ----------------------------------------------------

    HostHandle standardHandle(StandardStream stream) override {
        int fd = stream == StandardStream::Input ? kInputFd : kOutputFd;
        return descriptorOpen(fd) ? fd + 1 : 0;
    }

    bool getConsoleMode(HostHandle handle, uint32_t& mode) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        if (isInput(handle)) {
            mode = inputMode_;
            return true;
        }
        if (isScreen(handle)) {
            mode = outputMode_;
            return true;
        }
        return false;
    }

    bool setConsoleMode(HostHandle handle, uint32_t mode) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        if (isInput(handle)) {
            inputMode_ = mode;
            if (rawMode_) {
                if (holdsTerminal()) applyRawMode();
            } else {
                enterRawMode();
            }
            return true;
        }
        if (isScreen(handle)) {
            outputMode_ = mode;
            return true;
        }
        return false;
    }

    // --- Screen buffer ----------------------------------------------------------

    bool getScreenBufferInfo(HostHandle output, ScreenBufferInfo& info) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        if (!isScreen(output)) return false;
        model_.setLargestWindow(largestWindowFor(terminalSizeOf(kOutputFd)));
        info = model_.info();
        return true;
    }

    bool writeCells(HostHandle output, const CharCell* cells, int16_t count, CellCoord at) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        return isScreen(output) && changed(model_.writeCells(cells, count, at));
    }

    bool scrollRegion(HostHandle output, CellRect region, CellCoord destination, CharCell fill) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        return isScreen(output) && changed(model_.scrollRegion(region, destination, fill));
    }

    bool fillCharacters(HostHandle output, char character, uint32_t length, CellCoord at) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        return isScreen(output) && changed(model_.fillCharacters(character, length, at));
    }

    bool fillAttributes(HostHandle output, uint16_t attribute, uint32_t length, CellCoord at) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        return isScreen(output) && changed(model_.fillAttributes(attribute, length, at));
    }

    // Every console write and cursor placement ends by placing the cursor:
    // the terminal is brought up to date there, so that it shows what the
    // program wrote also while the program is busy with something else.
    bool setCursorPosition(HostHandle output, CellCoord at) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        if (!isScreen(output) || !changed(model_.setCursorPosition(at))) return false;
        flushDrawing();
        return true;
    }

    bool getCursorInfo(HostHandle output, uint32_t& size, bool& visible) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        if (!isScreen(output)) return false;
        model_.cursorInfo(size, visible);
        return true;
    }

    bool setCursorInfo(HostHandle output, uint32_t size, bool visible) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        return isScreen(output) && changed(model_.setCursorInfo(size, visible));
    }

    // Setting the window or the buffer size is the window's set-up: the
    // terminal is cleared and the new window drawn whole.
    bool setWindowInfo(HostHandle output, CellRect window) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        if (!isScreen(output)) return false;
        model_.setLargestWindow(largestWindowFor(terminalSizeOf(kOutputFd)));
        return setUp(model_.setWindow(window));
    }

    bool setScreenBufferSize(HostHandle output, CellCoord size) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        return isScreen(output) && setUp(model_.setBufferSize(size));
    }

    CellCoord largestWindowSize(HostHandle output) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        return isScreen(output) ? largestWindowFor(terminalSizeOf(kOutputFd)) : CellCoord{0, 0};
    }

    // --- Input --------------------------------------------------------------------

    bool peekInput(HostHandle input, InputEvent& event) override { return takeInput(input, event, false); }

    bool readInput(HostHandle input, InputEvent& event) override { return takeInput(input, event, true); }

    // --- Control handlers ---------------------------------------------------------

    bool addControlHandler(ControlHandler handler) override {
        if (handler == nullptr) return false;
        std::lock_guard<std::mutex> lock(handlersMutex_);
        handlers_.push_back(handler);
        return true;
    }

    bool removeControlHandler(ControlHandler handler) override {
        std::lock_guard<std::mutex> lock(handlersMutex_);
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
            if (*it == handler) {
                handlers_.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }

    // --- Window ---------------------------------------------------------------------

    // The terminal's title belongs to the user's session, which the shell
    // goes on using after the program: it is left as it is.
    bool setTitle(const char*) override { return true; }

    // A terminal does not tell where its window is on the screen.
    WindowHandle consoleWindow() override { return 0; }
    bool windowRect(WindowHandle, PixelRect&) override { return false; }
    bool moveWindow(WindowHandle, int32_t, int32_t) override { return false; }
    bool deleteMenuCommand(WindowHandle, uint32_t) override { return false; }
    int32_t windowStyle(WindowHandle) override { return 0; }
    bool setWindowStyle(WindowHandle, int32_t) override { return false; }
    // Nothing to remember, so no settings file beside the program (which
    // would land in /usr/bin for an installed one).
    bool keepsWindowPosition() override { return false; }
    bool plainLineTerminal() override { return plainLines_; }

    // --- Sound and time -------------------------------------------------------------

    void beep(uint32_t, uint32_t) override {
        std::lock_guard<std::timed_mutex> lock(mutex_);
        flushDrawing();
        if (outputTerminal_ && holdsTerminal()) writeAll(kOutputFd, "\a", 1);
    }

    void sleep(uint32_t milliseconds) override {
        {
            std::lock_guard<std::timed_mutex> lock(mutex_);
            flushDrawing();
        }
        struct timespec remaining = {static_cast<time_t>(milliseconds / 1000),
                                     static_cast<long>(milliseconds % 1000) * 1000000L};
        while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
        }
    }

    // --- Plain bytes ----------------------------------------------------------------

    bool writeBytes(HostHandle output, const void* bytes, uint32_t count, uint32_t& written) override {
        written = 0;
        if (output != kOutputHandle) return false;
        std::lock_guard<std::timed_mutex> lock(mutex_);
        written = static_cast<uint32_t>(writeAll(kOutputFd, static_cast<const char*>(bytes), count));
        return written == count;
    }

    bool readBytes(HostHandle input, void* bytes, uint32_t count, uint32_t& read) override {
        read = 0;
        if (input != kInputHandle) return false;
        {
            // What the program wrote is on the screen before it waits.
            std::lock_guard<std::timed_mutex> lock(mutex_);
            flushDrawing();
        }
        // In raw mode a read of the terminal returns at once; wait for data
        // as an ordinary read would.
        struct pollfd wait = {kInputFd, POLLIN, 0};
        while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
        }
        ssize_t got;
        do {
            got = ::read(kInputFd, bytes, count);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return false;
        read = static_cast<uint32_t>(got);
        return true;
    }

    uint32_t virtualKeyToChar(uint32_t virtualKey) override { return usLayoutCharacter(virtualKey); }

    std::string executablePath() override {
        char path[4096];
        ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
        return std::string(path, static_cast<size_t>(length));
    }

private:
    CellCoord startSize() const { return outputTerminal_ ? terminalSizeOf(kOutputFd) : kUnknownTerminalSize; }

    bool isInput(HostHandle handle) const { return handle == kInputHandle && inputTerminal_; }
    bool isScreen(HostHandle handle) const { return handle == kOutputHandle && outputTerminal_; }

    bool changed(bool done) {
        if (done) drawingWanted_ = true;
        return done;
    }

    bool setUp(bool done) {
        if (done) writer_.requestClear();
        return changed(done);
    }

    // Exit handlers and fatal-signal handlers, registered once, before the
    // terminal is first changed.
    void startSession() {
        if (sessionStarted_) return;
        sessionStarted_ = true;
        std::atexit([] { restoreTerminal(); });
        std::at_quick_exit([] { restoreTerminal(); });
        installFatalSignalHandlers();
    }

    void enterRawMode() {
        if (rawMode_ || !inputTerminal_ || !holdsTerminal()) return;
        struct termios current = {};
        if (::tcgetattr(kInputFd, &current) != 0) return;
        startSession();
        savedTermios = current;
        termiosSaved = 1;
        rawMode_ = true;
        applyRawMode();
    }

    bool inForeground() const { return groupInForeground(inputTerminal_ ? kInputFd : kOutputFd); }

    // Bytes arrive one by one and unechoed; Enter comes as CR, 8-bit bytes
    // unchanged, Ctrl+S and Ctrl+Q as keys. With processed input, Ctrl+C
    // and Ctrl+\ still raise SIGINT and SIGQUIT, and Ctrl+Z stops the
    // program as in any terminal program where a thread takes SIGTSTP to
    // give the terminal back first (control_signals.h); elsewhere it stays
    // a key, as on a console. Reads return at once (VMIN 0, VTIME 0).
    void applyRawMode() {
        struct termios raw = savedTermios;
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
        if (inputMode_ & kProcessedInput) {
            raw.c_lflag |= ISIG;
        } else {
            raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
        }
        if (!stopSignalAwaited()) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(kInputFd, TCSANOW, &raw);
    }

    // Draws what changed. A `bounded` draw (of the control-signal thread)
    // gives up on a terminal that takes nothing; the next draw is whole.
    void flushDrawing(bool bounded = false) {
        if (resumeWanted_.exchange(false)) resumeSession();
        if (!outputTerminal_ || !holdsTerminal() || !drawingWanted_) return;
        CellCoord size = terminalSizeOf(kOutputFd);
        model_.setLargestWindow(largestWindowFor(size));
        drawing_.clear();
        writer_.draw(model_, size, drawing_);
        if (drawing_.empty()) return;
        startSession();
        if (!writeTerminal(drawing_.data(), drawing_.size(), bounded)) writer_.requestClear();
        std::string leave = writer_.leaveSequence();
        leaveLength = 0;
        if (leave.size() <= sizeof leaveBytes) {
            std::memcpy(leaveBytes, leave.data(), leave.size());
            leaveLength = static_cast<sig_atomic_t>(leave.size());
        }
    }

    // The oldest input event, removed when `take`. A terminal that has gone
    // away (hung up, or at the end of its input) is the window closed: the
    // control handlers run for the close event and the process ends.
    bool takeInput(HostHandle input, InputEvent& event, bool take) {
        {
            std::lock_guard<std::timed_mutex> lock(mutex_);
            if (prepareRead(input)) {
                event = events_.front();
                if (take) events_.pop_front();
                return true;
            }
            if (!hungUp_) return false;
        }
        endAfterHangUp();
    }

    [[noreturn]] void endAfterHangUp() {
        if (hangUpSignalAwaited()) {
            // The control-signal thread ends the process, once, as for the
            // SIGHUP a terminal usually sends when it goes away.
            ::kill(::getpid(), SIGHUP);
            for (;;) ::pause();
        }
        runHandlers(kCloseEvent);
        endSession();
        std::_Exit(128 + SIGHUP);
    }

    // Draws, reads what the terminal has sent and decodes it. True when an
    // input event waits.
    bool prepareRead(HostHandle input) {
        flushDrawing();
        // A stopped program's terminal belongs to the shell; in the
        // background a read would stop the process again (SIGTTIN).
        if (!isInput(input) || !holdsTerminal()) return false;
        enterRawMode();
        pump();
        return !events_.empty();
    }

    // Reads the terminal only once every event read before has been taken:
    // what the program cannot take yet (a long paste) waits in the kernel,
    // which holds back the sender when it is full, instead of growing here.
    void pump() {
        unsigned char bytes[256];
        while (events_.empty()) {
            struct pollfd ready = {kInputFd, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0) break;
            if ((ready.revents & POLLIN) == 0) {
                // Nothing to read and never again.
                if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp_ = true;
                break;
            }
            ssize_t got = ::read(kInputFd, bytes, sizeof bytes);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (got <= 0) {
                // The terminal said it had input and then gave none, or an
                // error (EIO once it has hung up): its input has ended.
                hungUp_ = true;
                break;
            }
            for (ssize_t i = 0; i < got; ++i) decoder_.feed(bytes[i], decoded_);
            lastByteTime_ = monotonicMilliseconds();
            queueDecoded();
        }
        if (decoder_.pending() && monotonicMilliseconds() - lastByteTime_ >= kLoneEscapeTimeoutMs) {
            decoder_.flush(decoded_);
        }
        queueDecoded();
    }

    void queueDecoded() {
        for (const KeyEvent& key : decoded_) {
            InputEvent event;
            event.kind = InputEventKind::Key;
            event.key = key;
            events_.push_back(event);
        }
        decoded_.clear();
    }

    // Writes the bytes to the terminal; true when all went out. The main
    // thread's writes wait for room as long as it takes. A `bounded` write
    // goes through a description of the terminal of its own that does not
    // block (also while the main thread's write waits for room), and gives
    // up once the terminal has taken nothing for kStalledWriteMs.
    bool writeTerminal(const char* bytes, size_t count, bool bounded) {
        if (!bounded || terminalOut_ < 0) return writeAll(kOutputFd, bytes, count) == count;
        size_t done = 0;
        uint64_t lastProgress = monotonicMilliseconds();
        while (done < count) {
            ssize_t put = ::write(terminalOut_, bytes + done, count - done);
            if (put > 0) {
                done += static_cast<size_t>(put);
                lastProgress = monotonicMilliseconds();
            } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (monotonicMilliseconds() - lastProgress >= kStalledWriteMs) return false;
                // No room, or the main thread's write holds the terminal
                // (then the terminal may report room all the same).
                struct pollfd room = {terminalOut_, POLLOUT, 0};
                if (::poll(&room, 1, kRoomPollMs) > 0) {
                    struct timespec pause = {0, 5 * 1000000L};
                    ::nanosleep(&pause, nullptr);
                }
            } else if (!(put < 0 && errno == EINTR)) {
                return false;
            }
        }
        return true;
    }

    static int openTerminalOutput(bool terminal) {
        if (!terminal) return -1;
        const char* name = ::ttyname(kOutputFd);
        return name == nullptr ? -1 : ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }

    const bool plainLines_;
    // Terminals that take the window's sequences and keys.
    const bool inputTerminal_;
    const bool outputTerminal_;

    const int terminalOut_;  // for bounded writes; -1 when it cannot be opened
    std::atomic<bool> resumeWanted_{false};  // a continue found the lock taken
    // Continued in the background: the control-signal thread looks for the
    // foreground (a shell's fg of a running job sends no continue).
    std::atomic<bool> awaitingForeground_{false};

    std::timed_mutex mutex_;  // everything below, and the terminal's output
    ScreenBufferModel model_;
    VtWriter writer_;
    TerminalKeyDecoder decoder_;
    std::vector<KeyEvent> decoded_;
    std::deque<InputEvent> events_;
    std::string drawing_;
    uint64_t lastByteTime_ = 0;
    uint32_t inputMode_ = kDefaultInputMode;
    uint32_t outputMode_ = kDefaultOutputMode;
    bool drawingWanted_ = false;
    bool sessionStarted_ = false;
    bool rawMode_ = false;
    bool ended_ = false;
    bool stopped_ = false;  // gave the terminal back for a stop, until a continue
    bool background_ = false;  // another process group held the terminal at the last look
    bool hungUp_ = false;  // the terminal's input has ended for good

    std::mutex handlersMutex_;
    std::vector<ControlHandler> handlers_;
};

std::atomic<PosixConsoleHost*> createdHost{nullptr};

}  // namespace

ConsoleHost& platformConsoleHost() {
    // Never destroyed: the control-event thread and the exit handlers may
    // still use it while the process ends.
    static PosixConsoleHost* host = [] {
        auto* created = new PosixConsoleHost();
        createdHost.store(created);
        return created;
    }();
    return *host;
}

void restoreTerminal() {
    if (PosixConsoleHost* host = createdHost.load()) host->endSession();
}

void redrawTerminal() {
    if (PosixConsoleHost* host = createdHost.load()) host->redraw();
}

void suspendTerminal() {
    if (PosixConsoleHost* host = createdHost.load()) host->suspend();
}

void resumeTerminal() {
    if (PosixConsoleHost* host = createdHost.load()) host->resume();
}

bool terminalAwaitsForeground() {
    PosixConsoleHost* host = createdHost.load();
    return host != nullptr && host->awaitingForeground();
}

bool runControlHandlers(uint32_t event) {
    PosixConsoleHost* host = createdHost.load();
    return host != nullptr && host->runHandlers(event);
}

}  // namespace s2p::platform
