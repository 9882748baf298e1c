// Windows: the console calls the registered control handlers on a thread of
// its own; no signal needs turning into an event.
#include "platform/control_signals.h"

namespace s2p::platform {

void startControlSignalThread() {}

void startControlSignalThread(ControlHandler handler) { consoleHost().addControlHandler(handler); }

}  // namespace s2p::platform
