// One conversion timed, read line by line or in chunks on every usable
// processor (bench/chunked.sh runs it under taskset and prints both side by
// side):
//
//   chunked_conversion lines|chunks BASE
//
// Converts BASE.s2p into BASE.s1p and prints the wall time in seconds.
// Exit code 0 when the file was converted.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "convert/conversion_job.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: chunked_conversion lines|chunks BASE\n");
        return 2;
    }
    std::string_view mode = argv[1];
    auto start = std::chrono::steady_clock::now();
    if (!s2p::openInputFile(argv[2])) return 1;
    s2p::ChunkPlan plan = mode == "chunks" ? s2p::chunkPlanFor(s2p::kChunkedFrom) : s2p::ChunkPlan{};
    s2p::InvalidReason reason;
    s2p::JobOutcome outcome = s2p::convertFile(argv[2], plan, reason);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return outcome == s2p::JobOutcome::Created ? 0 : 1;
}
