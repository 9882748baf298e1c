// The same bytes converted line by line and in small chunks on worker
// threads: the outcome and the output must be the same. The first byte
// chooses the chunk size (1 to 64 bytes) and the number of workers (0 to
// 3), so that chunk edges fall everywhere: inside CR LF, before a falling
// frequency, at a Ctrl+Z or a lone CR, inside lines longer than a chunk.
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

struct Converted {
    s2p::JobOutcome outcome = s2p::JobOutcome::Invalid;
    bool exists = false;
    std::string output;
};

Converted convert(const s2p::ChunkPlan& plan) {
    std::string output = base + ".s1p";
    std::remove(output.c_str());
    if (!s2p::openInputFile(base)) std::abort();  // the file was just written
    Converted result;
    s2p::InvalidReason reason;
    result.outcome = s2p::convertFile(base, plan, reason);
    for (int32_t n = 1; n <= 2; ++n) {
        if (s2p::channelRecord(n)->ops != nullptr) std::abort();
    }
    std::ifstream in(output, std::ios::binary);
    result.exists = static_cast<bool>(in);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(output.c_str());
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("S2P_FUZZ_FOLDER");
    base = std::string(folder != nullptr ? folder : "/dev/shm") + "/s2p-chunks-" + std::to_string(::getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    s2p::ChunkPlan plan{static_cast<uint32_t>(data[0] % 64) + 1, (data[0] >> 6) & 3};
    std::string input = base + ".s2p";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Converted lineByLine = convert(s2p::ChunkPlan{});
    Converted chunked = convert(plan);
    if (chunked.outcome != lineByLine.outcome || chunked.exists != lineByLine.exists ||
        chunked.output != lineByLine.output) {
        std::abort();
    }
    std::remove(input.c_str());
    return 0;
}
