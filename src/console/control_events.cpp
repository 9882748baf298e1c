#include "console/control_events.h"

#include <string>

#include "channels/channels.h"
#include "console/console_window.h"
#include "convert/conversion_job.h"

namespace s2p {

bool consoleControlHandler(uint32_t) {
    // First, so that the main thread can open no new output while the
    // channels close, and a conversion closed under it ends as Invalid.
    markProcessEnding();
    saveWindowPosition();
    // The conversion's channel is closed now (or, hanging in the system,
    // was given up on): its file holds whatever was written so far.
    std::string unfinished = unfinishedOutput();
    if (!unfinished.empty()) removeFile(unfinished);
    return false;
}

}  // namespace s2p
