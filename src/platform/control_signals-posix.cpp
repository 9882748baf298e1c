// The thread that turns SIGINT, SIGQUIT, SIGHUP and SIGTERM into console
// control events, and redraws the terminal on SIGWINCH.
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

void* waitForSignals(void*) {
    int signal = 0;
    for (;;) {
        if (::sigwait(&awaited, &signal) != 0) continue;
        // A terminal that changed size is drawn again at once, also while
        // the main thread converts a file and draws nothing.
        if (signal != SIGWINCH) break;
        redrawTerminal();
    }
    // The handlers save what has to be saved; whether one of them handled
    // the event or not, the process ends, as it does on a console.
    runControlHandlers(eventOf(signal));
    restoreTerminal();
    std::_Exit(128 + signal);
}

void start() {
    sigemptyset(&awaited);
    bool any = false;
    for (const SignalEvent& entry : kSignalEvents) {
        if (inheritedAsIgnored(entry.signal)) continue;
        sigaddset(&awaited, entry.signal);
        any = true;
    }
    if (!any) return;
    sigaddset(&awaited, SIGWINCH);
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

}  // namespace

void startControlSignalThread() {
    static std::once_flag started;
    std::call_once(started, start);
}

}  // namespace s2p::platform
