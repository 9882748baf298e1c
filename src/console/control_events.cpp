/*
 * Cleans up on a control event, then lets later handlers run.
 */
#include "console/control_events.h"

#include "channels/channels.h"
#include "console/console_window.h"

namespace s2p {

bool consoleControlHandler(uint32_t event) {
    discardUnfinishedOutputs(event);
    // A repeated event writes nothing, as the first takes the handle.
    saveWindowPosition();
    return false;
}

}  // namespace s2p
