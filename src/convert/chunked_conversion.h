// The data lines of one big input converted on several threads: the input
// is cut into chunks of whole lines, worker threads convert the chunks into
// buffers of output lines, and the calling thread writes the buffers in
// file order. The output is byte for byte the one of the line-by-line loop.
#pragma once

#include <cstdint>

#include "convert/network_math.h"

namespace s2p {

// How the data lines of one input are read.
struct ChunkPlan {
    uint32_t chunkBytes = 0;  // 0: line by line on the calling thread
    int workers = 0;          // threads that convert chunks (0: the calling thread)
};

// Inputs below this size convert faster line by line: starting the threads
// costs more than they gain (bench/chunked.sh measures where they start to).
inline constexpr int64_t kChunkedFrom = 2 * 1024 * 1024;
inline constexpr uint32_t kChunkBytes = 512 * 1024;
// More workers gain nothing once the calling thread's reading and writing
// is the bound; fewer chunks in flight keep the memory small.
inline constexpr int kMostWorkers = 16;

// The plan for an input of `inputSize` bytes: chunks on every usable
// processor for an input of at least kChunkedFrom bytes on a machine with
// more than one; line by line otherwise.
ChunkPlan chunkPlanFor(int64_t inputSize);

// With channel 1 standing after the option line and channel 2 taking the
// output: converts the data lines in chunks of plan.chunkBytes (whole
// lines, at least one) and writes them to channel 2, exactly as the line
// loop would: each chunk's first data line is judged against the last
// frequency accepted before the chunk, a falling frequency ends the data
// and drops what later chunks made. At most workers + 4 chunks are in
// memory at a time. The worker threads touch no channel. Returns false when
// a keyword line refused the file. Stops early, writing nothing more, once
// the process is ending (processEnding).
bool convertDataLinesInChunks(NumberFormat format, const ChunkPlan& plan);

}  // namespace s2p
