// The whole conversion of arbitrary bytes, on a RAM disk: the outcome is
// Created with a complete output file (the upper-cased option line, then
// lines ending CR LF) or Invalid with no output file; every channel is
// closed afterwards.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "channels/channels.h"
#include "convert/conversion_job.h"

namespace {

std::string base;

std::string readWhole(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("S2P_FUZZ_FOLDER");
    base = std::string(folder != nullptr ? folder : "/dev/shm") + "/s2p-fuzz-" + std::to_string(::getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input = base + ".s2p", output = base + ".s1p";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::remove(output.c_str());
    if (!s2p::openInputFile(base)) std::abort();  // the file was just written
    s2p::JobOutcome outcome = s2p::convertFile(base);
    for (int32_t n = 1; n <= 2; ++n) {
        if (s2p::channelRecord(n) != nullptr && s2p::channelRecord(n)->ops != nullptr) std::abort();
    }
    bool exists;
    std::string written = readWhole(output, exists);
    if (outcome == s2p::JobOutcome::Invalid) {
        if (exists) std::abort();
    } else {
        // An option line was found: it starts the file, and every line ends CR LF.
        if (!exists || written.empty() || written[0] != '#') std::abort();
        if (written.size() < 2 || written.compare(written.size() - 2, 2, "\r\n") != 0) std::abort();
        for (size_t at = written.find('\n'); at != std::string::npos; at = written.find('\n', at + 1)) {
            if (at == 0 || written[at - 1] != '\r') std::abort();
        }
    }
    std::remove(output.c_str());
    std::remove(input.c_str());
    return 0;
}
