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

// True for an argument that reads as an option ("-V", "--verison"): a dash
// and at least one more character. Such a name that opens no input is
// taken for a mistyped option rather than a missing file.
bool looksLikeOption(std::string_view name);

// What is said, after "s2p2s1p: NAME: ", for such a name.
inline constexpr std::string_view kUnknownOptionReason =
    "unknown option, and no file of that name to convert; --help shows the usage";

}  // namespace s2p
