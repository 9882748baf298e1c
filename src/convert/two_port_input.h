// Which file a name stands for, and the lines of a two-port file before its
// data: the one way in for both programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/line_fields.h"
#include "convert/point_reader.h"

namespace s2p {

// True when `name` ends in ".s2p" in any letter case.
bool endsInTwoPortExtension(std::string_view name);

// The file of a base name with `extension` (".s2p", ".csv", ...) added.
std::string fileOfBase(std::string_view base, std::string_view extension);

// BASE.s1p, the one-port output of s2p2s1p.
std::string outputFileOf(std::string_view base);

// Opens BASE.s2p on channel 1 for text input. False when it cannot be
// opened; then nothing stays open.
bool openInputFile(std::string_view base);

// The same for the file `name` itself, as it is given.
bool openInputFileNamed(std::string_view name);

// The input that a name typed or given on the command line stands for.
struct NamedInput {
    std::string base;  // of the outputs, so that they land beside the input
    std::string file;  // the file opened
};

// Opens the input that `name` stands for on channel 1: NAME.s2p when that
// opens; otherwise, when NAME itself ends in ".s2p" in any letter case (a
// file dropped on the program or a tab-completed name), the file NAME, whose
// base is NAME without its last four characters. std::nullopt when neither
// opens; then nothing stays open.
std::optional<NamedInput> openNamedInput(std::string_view name);

// Why a two-port file cannot be read.
enum class TwoPortFailure {
    None,
    MissingInput,     // no file the name stands for is there
    UnreadableInput,  // it is there and does not open
    NoOptionLine,     // no line starts with "#"
    NotTwoPortLines,  // a keyword line announces another port count or a matrix over several lines
    NotSParameters,   // the option line names Y, Z, H or G parameters
    ReadFailed,       // reading failed before the option line was found
};

// What the lines before the data gave.
struct TwoPortHeader {
    NamedInput input;       // set by openTwoPort
    LineBuffer optionLine;  // cleaned and upper-cased
    OptionLine option;
};

// With channel 1 open on the input: reads up to the option line, cleans and
// upper-cases it, checks it (refused_inputs.h) and reads its declarations.
// On a failure channel 1 is closed.
TwoPortFailure readTwoPortHeader(TwoPortHeader& header);

// openNamedInput, then readTwoPortHeader. On a failure nothing stays open.
TwoPortFailure openTwoPort(std::string_view name, TwoPortHeader& header);

}  // namespace s2p
