// The disk-file device behind channels 1 to 255.
#pragma once

#include <string>

#include "channels/channels.h"

namespace s2p {

// Opens the stream for `mode` on a record already filled by openChannel and
// installs the file operations. Returns Ok, BadCall or OpenFailed; on a
// failure nothing stays open.
ChannelResult openFileDevice(Channel& channel, const std::string& platformName);

// Opens a new file that is to replace `platformName` once finished (see
// openReplacingChannel). OpenFailed when the name cannot be replaced or is
// the file open on `keep` (null: no such check).
ChannelResult openReplacingFileDevice(Channel& channel, const std::string& platformName, Channel* keep);

// Writes out the buffer and closes the channel's file; a replacing output
// is put in place, unless a transfer failed, when it is discarded. Ok only
// when the file is complete and in place.
ChannelResult finishFileDevice(Channel& channel);

}  // namespace s2p
