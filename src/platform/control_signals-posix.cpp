// The thread that turns SIGINT, SIGQUIT, SIGHUP and SIGTERM into console
// control events, in both run modes, and in interactive runs redraws the
// terminal on SIGWINCH and gives it back on a stop.
#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/console_host.h"
#include "platform/control_signals.h"
#include "platform/terminal_session.h"

namespace s2p::platform {

namespace {

struct SignalEvent {
    int signal;
    uint32_t event;
};

constexpr SignalEvent kSignalEvents[] = {
    {SIGINT, kCtrlCEvent},
    {SIGQUIT, kCtrlBreakEvent},
    {SIGHUP, kCloseEvent},
    {SIGTERM, kShutdownEvent},
};

sigset_t awaited;

// Set once, before the thread starts: null for the console host's chain
// (interactive), else the batch run's handler.
ControlHandler batchHandler = nullptr;

bool inheritedAsIgnored(int signal) {
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

uint32_t eventOf(int signal) {
    for (const SignalEvent& entry : kSignalEvents) {
        if (entry.signal == signal) return entry.event;
    }
    return kShutdownEvent;
}

// Stops the process as SIGTSTP's own action would, once the terminal is
// the shell's again; returns when the process is continued.
void stopProcess() {
    suspendTerminal();
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // The action is the default one, which stops the process; raised for
    // this thread alone while it lets the signal through.
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // The continue that ended the stop waits as SIGCONT and takes the
    // terminal again; a process group without a parent shell to continue
    // it is not stopped at all, and goes on here.
    sigset_t pending;
    if (::sigpending(&pending) != 0 || sigismember(&pending, SIGCONT) != 1) resumeTerminal();
}

// The signal's default action ends the process, as without the thread.
[[noreturn]] void endBySignal(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

// Continued in the background, the program takes the terminal again once
// it is in the foreground; a shell's fg of a job it already sees running
// moves the foreground without a continue, so the terminal is looked at
// this often until then (one system call each time, only then).
constexpr long kForegroundLookNs = 100L * 1000000L;

// The next awaited signal; 0 when the wait was a look for the foreground.
int nextSignal() {
    if (terminalAwaitsForeground()) {
        struct timespec look = {0, kForegroundLookNs};
        int signal = ::sigtimedwait(&awaited, nullptr, &look);
        return signal > 0 ? signal : 0;
    }
    int signal = 0;
    return ::sigwait(&awaited, &signal) == 0 ? signal : 0;
}

void* waitForSignals(void*) {
    int signal = 0;
    for (;;) {
        signal = nextSignal();
        if (signal == 0) {
            // A look (also after EINTR): a draw takes the terminal back
            // when the foreground is the program's again.
            if (terminalAwaitsForeground()) redrawTerminal();
            continue;
        }
        if (signal == SIGWINCH) {
            // A terminal that changed size is drawn again at once, also
            // while the main thread converts a file and draws nothing.
            redrawTerminal();
        } else if (signal == SIGTSTP) {
            stopProcess();
        } else if (signal == SIGCONT) {
            resumeTerminal();
        } else {
            break;
        }
    }
    // The handlers save what has to be saved; whether one of them handled
    // the event or not, the process ends, as it does on a console.
    if (batchHandler == nullptr) {
        runControlHandlers(eventOf(signal));
        restoreTerminal();
        std::_Exit(128 + signal);
    }
    batchHandler(eventOf(signal));
    endBySignal(signal);
}

void start(ControlHandler handler) {
    batchHandler = handler;
    sigemptyset(&awaited);
    bool any = false;
    for (const SignalEvent& entry : kSignalEvents) {
        if (inheritedAsIgnored(entry.signal)) continue;
        sigaddset(&awaited, entry.signal);
        any = true;
    }
    if (!any) return;
    if (handler == nullptr) {
        sigaddset(&awaited, SIGWINCH);
        // A stop (Ctrl+Z) gives the terminal back first, a continue takes
        // it again; a stop inherited as ignored stays ignored. A batch run
        // has no terminal to give back: there both keep their own action.
        if (!inheritedAsIgnored(SIGTSTP)) sigaddset(&awaited, SIGTSTP);
        sigaddset(&awaited, SIGCONT);
    }
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &awaited, &previous) != 0) return;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, waitForSignals, nullptr) != 0) {
        // Without the thread the signals get their default handling again.
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    ::pthread_detach(thread);
}

std::once_flag started;

}  // namespace

void startControlSignalThread() { std::call_once(started, start, nullptr); }

void startControlSignalThread(ControlHandler handler) { std::call_once(started, start, handler); }

}  // namespace s2p::platform
