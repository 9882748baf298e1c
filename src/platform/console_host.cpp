#include "platform/console_host.h"

#include <atomic>

namespace s2p::platform {

namespace {

// Read on the control-event thread as well as the main thread.
std::atomic<ConsoleHost*> installedHost{nullptr};

}  // namespace

ConsoleHost& consoleHost() {
    ConsoleHost* host = installedHost.load();
    return host != nullptr ? *host : platformConsoleHost();
}

void setConsoleHost(ConsoleHost* host) { installedHost.store(host); }

}  // namespace s2p::platform
