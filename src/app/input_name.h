// Which file a name typed or given on the command line stands for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace s2p {

// True when `name` ends in ".s2p" in any letter case.
bool endsInTwoPortExtension(std::string_view name);

// Opens the input that `name` stands for on channel 1: NAME.s2p when that
// opens; otherwise, when NAME itself ends in ".s2p" in any letter case (a
// file dropped on the program or a tab-completed name), the file NAME.
// Returns the base name of the output: NAME, or NAME without its last four
// characters, so that the output lands beside the input. std::nullopt when
// neither opens; then nothing stays open.
std::optional<std::string> openNamedInput(std::string_view name);

}  // namespace s2p
