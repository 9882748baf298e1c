#include "console/control_events.h"

#include "channels/channels.h"
#include "console/console_window.h"

namespace s2p {

bool consoleControlHandler(uint32_t) {
    // First, so that the main thread can open no new output while the
    // channels close, and a conversion closed under it ends as Invalid.
    markProcessEnding();
    // Closing the channels discards the new file of a conversion that is
    // still running; its BASE.s1p keeps the earlier file.
    saveWindowPositionAndCloseChannels();
    return false;
}

}  // namespace s2p
