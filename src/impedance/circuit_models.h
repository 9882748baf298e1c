// The equivalent circuits s2pz fits: a table of models, each a handful of
// elements with a physical meaning, its impedance, where its starting
// values come from and its netlist. A new model is a new row.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "impedance/noise_estimate.h"
#include "impedance/resonance_search.h"

namespace s2p {

constexpr size_t kMostElements = 5;

enum class ElementKind { Resistor, Inductor, Capacitor };

struct ModelElement {
    std::string_view name;  // also its SPICE name: the kind's letter first
    ElementKind kind;
    // Its nodes in the netlist: "1" and "2" are the part's pins.
    std::string_view from, to;
};

// What the starting values are taken from: the ends of the reduced band,
// its largest |Z| and R, and the resonances found clear of the noise.
struct Landmarks {
    NoisyPoint low, high;
    // The first point whose X stands clear of its noise (the low end when
    // none does): the inductance of a coil is read there.
    NoisyPoint firstReactive;
    NoisyPoint peak;          // largest |Z|
    NoisyPoint largestR;
    NoisyPoint smallest;      // smallest |Z|
    std::vector<Resonance> resonances;
};

struct CircuitModel {
    std::string_view name;     // what it describes: "inductor with winding capacitance"
    std::string_view circuit;  // "(R + L) || C"
    size_t count;              // elements used of `elements`
    std::array<ModelElement, kMostElements> elements;
    // Z at angular frequency `omega` of the element values (ohm, H, F).
    std::complex<double> (*impedance)(double omega, const double* values);
    // The starting values; false when the model cannot apply to the band.
    bool (*start)(const Landmarks& landmarks, double* values);
    // Whether fitted values look like the part the model names, for a tie
    // with a model of as many elements that the data cannot tell from it;
    // null: always.
    bool (*looksLike)(const double* values);
};

// Complex products and quotients written out in double arithmetic: the
// library's versions (and their lowering under link-time optimisation) use
// x87 precision on 32-bit Windows, and every build is to give the same bits.
std::complex<double> product(std::complex<double> a, std::complex<double> b);
std::complex<double> quotient(std::complex<double> a, std::complex<double> b);

// Every model, fewer elements first.
std::span<const CircuitModel> circuitModels();

}  // namespace s2p
