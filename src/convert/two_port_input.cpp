/*
 * Finds the input file a name stands for, opens it on the input channel and reads as far as its
 * option line. Opening comes first, since the header is read from whatever that channel holds. The
 * outcome is either a filled header with the channel left open for the data lines, or a failure
 * value with the channel closed.
 */
#include "convert/two_port_input.h"

#include <filesystem>
#include <system_error>

#include "channels/channels.h"
#include "convert/refused_inputs.h"

namespace s2p {

namespace {

constexpr std::string_view kTwoPortExtension = ".s2p";

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Why nothing `name` stands for opened: nothing is there, or it is and
// cannot be read.
TwoPortFailure openFailureOf(std::string_view name) {
    // With an error code, exists gives false instead of throwing, so a path that cannot be queried
    // counts as missing.
    std::error_code error;
    bool present = std::filesystem::exists(std::filesystem::path(fileOfBase(name, kTwoPortExtension)), error) ||
                   std::filesystem::exists(std::filesystem::path(std::string(name)), error);
    return present ? TwoPortFailure::UnreadableInput : TwoPortFailure::MissingInput;
}

TwoPortFailure findCheckedOptionLine(TwoPortHeader& header) {
    LineSource lines = LineSource::ofChannel(kInputChannel);
    OptionSearch search = findOptionLine(lines, header.optionLine);
    // A read that failed is told as such, whatever the lines read gave.
    if (channelFailed(kInputChannel)) return TwoPortFailure::ReadFailed;
    if (search == OptionSearch::Refused) return TwoPortFailure::NotTwoPortLines;
    if (search == OptionSearch::Missing) return TwoPortFailure::NoOptionLine;
    // The search leaves the line as read, but the checks compare upper-case words. Cleaning also
    // cuts the comment, so "# GHz S RI ! was Z" passes while "# ghz z ri" becomes "# GHZ Z RI" and
    // is refused.
    normalizeLine(header.optionLine);
    upperCaseLine(header.optionLine);
    if (optionLineRefused(header.optionLine.text())) return TwoPortFailure::NotSParameters;
    return TwoPortFailure::None;
}

}  // namespace

bool endsInTwoPortExtension(std::string_view name) {
    // A shorter name would make the unsigned subtraction below wrap around.
    if (name.size() < kTwoPortExtension.size()) return false;
    std::string_view tail = name.substr(name.size() - kTwoPortExtension.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        if (asciiLower(tail[i]) != kTwoPortExtension[i]) return false;
    }
    return true;
}

std::string fileOfBase(std::string_view base, std::string_view extension) {
    std::string name(base);
    name += extension;
    return name;
}

std::string outputFileOf(std::string_view base) { return fileOfBase(base, ".s1p"); }

bool openInputFile(std::string_view base) { return openInputFileNamed(fileOfBase(base, kTwoPortExtension)); }

bool openInputFileNamed(std::string_view name) {
    return openChannel(name, OpenMode::Input, AccessMode::Default, LockMode::None, kInputChannel,
                       RecordLength{}) == ChannelResult::Ok;
}

std::optional<NamedInput> openNamedInput(std::string_view name) {
    // The added extension is tried first: "amp.s2p" opens "amp.s2p.s2p" if it can, and only then
    // "amp.s2p" itself, with base "amp". A name without the extension is never opened as it
    // stands.
    if (openInputFile(name)) return NamedInput{std::string(name), fileOfBase(name, kTwoPortExtension)};
    if (!endsInTwoPortExtension(name) || !openInputFileNamed(name)) return std::nullopt;
    return NamedInput{std::string(name.substr(0, name.size() - kTwoPortExtension.size())), std::string(name)};
}

TwoPortFailure readTwoPortHeader(TwoPortHeader& header) {
    TwoPortFailure failure = findCheckedOptionLine(header);
    if (failure != TwoPortFailure::None) {
        // Closing here covers every failure of the checks above, which return without closing
        // anything themselves.
        closeChannel(kInputChannel);
        return failure;
    }
    header.option = readOptionLine(header.optionLine.text());
    return TwoPortFailure::None;
}

TwoPortFailure openTwoPort(std::string_view name, TwoPortHeader& header) {
    std::optional<NamedInput> input = openNamedInput(name);
    if (!input) return openFailureOf(name);
    // Stored before the header is read, so the names stay available to the caller even when
    // reading fails.
    header.input = std::move(*input);
    return readTwoPortHeader(header);
}

}  // namespace s2p
