// The disk-file device behind channels 1 to 255.
#pragma once

#include <string>

#include "channels/channels.h"

namespace s2p {

// Opens the stream for `mode` on a record already filled by openChannel and
// installs the file operations. Returns Ok, BadCall or OpenFailed; on a
// failure nothing stays open.
ChannelResult openFileDevice(Channel& channel, const std::string& platformName);

const DeviceOps& fileDeviceOps();

}  // namespace s2p
