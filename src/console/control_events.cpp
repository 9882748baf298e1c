#include "console/control_events.h"

#include <chrono>
#include <thread>

#include "channels/channels.h"
#include "console/console_window.h"
#include "platform/console_host.h"
#include "platform/control_signals.h"
#include "platform/file_io.h"

namespace s2p {

namespace {

// How long a file operation that the main thread began before the process
// was marked as ending may still take: far longer than making a file or
// writing a buffer takes, short beside a process end.
constexpr std::chrono::milliseconds kSettleTime{50};

}  // namespace

bool batchControlHandler(uint32_t) {
    // First: from now on the main thread opens no file and writes none, and
    // a conversion that reaches its end counts as Invalid.
    markProcessEnding();
    // What it began before (a file just listed and being made, a buffer
    // being written into a target written in place) lands meanwhile, so
    // that the removal below has the last word.
    std::this_thread::sleep_for(kSettleTime);
    // The list is safe to walk while the main thread runs on.
    platform::removeUnfinishedReplacements();
    return false;
}

bool consoleControlHandler(uint32_t event) {
    batchControlHandler(event);
    saveWindowPosition();
    return false;
}

void armBatchControlEvents() { platform::startControlSignalThread(batchControlHandler); }

}  // namespace s2p
