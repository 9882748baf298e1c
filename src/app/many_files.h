// Two or more names on the command line: each one converted as a one-name
// run converts it, on threads for every processor the process may use.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

namespace s2p {

// Threads that convert at most, whatever the processors: each holds one
// replacement under way, and every one of them must fit the list of names
// that a signal removes.
inline constexpr int kMostConvertingThreads = 48;

// Runs with at least this many names show how far they are, on a terminal.
inline constexpr size_t kProgressFromNames = 1000;

// Converting threads per usable processor: while one waits for the disk
// (each finished file is flushed to it), the other computes.
inline constexpr int kThreadsPerProcessor = 2;

// Names read but not yet reported at most, when they come from a stream:
// the converting threads wait for the messages to catch up rather than hold
// a long list.
inline constexpr size_t kNamesReadAhead = 1024;

struct ManyFilesOptions {
    int threads = 0;                // 0: kThreadsPerProcessor per usable processor
    std::FILE* messages = stderr;   // where the line of each name not converted goes
    bool showProgress = false;      // a line of progress, redrawn in place, on `messages`
    int (*columns)() = nullptr;     // the terminal's width now, asked at each draw (0: not known); null: no limit
    std::chrono::milliseconds progressEvery{100};  // the progress line is drawn at most this often
};

struct ManyFilesResult {
    int exitCode = 1;         // 0 when every name was converted, else 1
    size_t conversions = 0;   // conversions started; a name whose output an earlier
                              // conversion of the run gives starts none
};

// Converts every name as runBatch would (NAME.s2p into NAME.s1p, or a NAME
// that ends in ".s2p" itself), a bounded number at once, and writes for each
// name not converted, in the order of the names, one line
// "s2p2s1p: NAME: REASON" to `messages`. Names whose output is the same
// file name are converted once and share that conversion's outcome.
ManyFilesResult convertEachName(std::span<const char* const> names, const ManyFilesOptions& options);

// The same for names read one per line from `read` (a count of bytes into
// the buffer, 0 at the end), each line byte for byte without its line end
// (LF or CR LF); empty lines name nothing. The names are converted as they
// arrive, and only the names not yet reported are held.
ManyFilesResult convertEachLine(size_t (*read)(void* buffer, size_t size), const ManyFilesOptions& options);

// The progress line of `done` of `total` names, in the longest of its
// forms that leaves the last three of `columns` columns free ("s2p2s1p: 12
// of 3000 files", "12 of 3000 files", "12 of 3000", "12/3000", the last cut
// to fit), so that neither the line nor the terminal's "^C" after it wraps
// onto a second row; any length for `columns` 0 (a width not known). Empty
// for a terminal of three columns or fewer.
std::string progressLineText(size_t done, size_t total, int columns);

// The command-line run of two or more names: convertEachName with two
// threads per usable processor, progress on a terminal, then the process ends with
// its exit code.
[[noreturn]] void runMany(std::span<const char* const> names);

// The run without arguments when standard input is no terminal: each line
// of it is a name, converted as runMany converts its names (no progress
// line: how many names come is unknown), then the process ends.
[[noreturn]] void runNamesFromInput();

}  // namespace s2p
