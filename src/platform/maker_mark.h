// Names that carry the process that made them, so that a later run can
// tell a dead maker's leftovers from a live one's files: hidden files
// beside a target and copy journals.
#pragma once

#include <cstddef>
#include <string>

namespace s2p::platform {

// The length of "HHHHHHHH-BBBBBBBB-NNNNNNNN".
inline constexpr size_t kMarkPlaceLength = 26;

// "HHHHHHHH-BBBBBBBB-NNNNNNNN.PID": the host, the boot and the PID
// namespace of this process (processPlace), then its id.
std::string makerMark();

// Whether text[from, to) is a mark of a process that has provably ended:
// made on this host, in this boot and this PID namespace, by a process
// other than this one that is no longer alive. Any other text, the older
// mark without boot and namespace included, proves nothing: a process of
// another container may own it.
bool markOfEndedProcess(const std::string& text, size_t from, size_t to);

}  // namespace s2p::platform
