/*
 * Writes a fitted model as SPICE text: comment lines first, then a .subckt block with one line per
 * element. The cleaned name is made once and closes the block as it opened it, so both lines
 * match. The model's elements, the fit's values and its determined flags share one index.
 */
#include "impedance/spice_netlist.h"

#include "impedance/value_text.h"

namespace s2p {

namespace {

constexpr int kNetlistDigits = kModelDigits;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Comments hold the file's name as it is, save line ends.
std::string oneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        // A line end in the file name would end the "*" comment and turn the rest into netlist
        // text.
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

}  // namespace

std::string subcircuitName(std::string_view baseName) {
    std::string name;
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores.
    for (char c : baseName) name += isLetter(c) || isDigit(c) || c == '_' ? c : '_';
    // "100n-x" ends as "part_100n_x", "_a" as "part__a", an empty base name as "part_".
    if (name.empty() || !isLetter(name[0])) name.insert(0, "part_");
    return name;
}

std::string spiceNetlist(const ModelFit& fit, const NetlistSource& source) {
    // Dereferenced unchecked: the caller must pass a fit that has a model.
    const CircuitModel& model = *fit.model;
    std::string name = subcircuitName(source.baseName);
    std::string text = "* " + oneLine(source.fileName) + ": " + std::string(model.name) + ", " +
                       std::string(model.circuit) + ", fitted from " + engineeringText(source.fromHz, "Hz") + " to " +
                       engineeringText(source.toHz, "Hz") + ", rms error " +
                       significantText(fit.rmsError * 100.0, 4) + " %\n";
    for (size_t k = 0; k < model.count; ++k) {
        // The element is still written below, so the subcircuit stays complete.
        if (!fit.determined[k]) {
            text += "* " + std::string(model.elements[k].name) +
                    " is not determined by the data: the value is where the fit left it\n";
        }
    }
    text += ".subckt " + name + " 1 2\n";
    for (size_t k = 0; k < model.count; ++k) {
        const ModelElement& element = model.elements[k];
        text += std::string(element.name) + " " + std::string(element.from) + " " + std::string(element.to) + " " +
                significantText(fit.values[k], kNetlistDigits) + "\n";
    }
    text += ".ends " + name + "\n";
    return text;
}

}  // namespace s2p
