// What each of the two syncs of a replacement costs: replaces one output of
// a 1,601-point conversion (or of N points) again and again in a folder,
// through the same table of file-system calls the program uses, with both
// syncs, with the data sync alone, with the folder sync alone and with
// none, interleaved, and prints the medians and the best side by side.
//
//   sync_cost [FOLDER] [POINTS] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace {

using s2p::platform::FileHandle;
using s2p::platform::Folder;
using s2p::platform::kNoFile;

struct Variant {
    const char* name;
    bool syncData;
    bool syncFolder;
};

// One replacement as the program makes it; the time it took in ms.
double replaceOnce(const Folder& folder, const std::string& content, const Variant& variant) {
    const auto& ops = s2p::platform::systemFileOps();
    auto start = std::chrono::steady_clock::now();
    bool taken = false;
    FileHandle file = ops.createHidden(folder, ".bench.s1p.tmp", true, taken);
    if (file == kNoFile) {
        std::fprintf(stderr, "sync_cost: cannot create a file in %s\n", folder.path.c_str());
        std::exit(1);
    }
    ops.writeAt(file, 0, content.data(), content.size());
    if (variant.syncData) ops.syncData(file);
    ops.keepOnClose(file);
    ops.close(file);
    ops.switchInto(folder, ".bench.s1p.tmp", "bench.s1p");
    if (variant.syncFolder) ops.syncFolder(folder);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string outputOf(int points) {
    std::string text = "# GHZ S RI R 50\r\n";
    for (int i = 1; i <= points; ++i) text += std::to_string(i) + "  0.333333333  0.000000000\r\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : ".";
    int points = argc > 2 ? std::atoi(argv[2]) : 1601;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 200;
    Folder folder;
    if (!s2p::platform::systemFileOps().openFolder(path, folder)) {
        std::fprintf(stderr, "sync_cost: cannot open the folder %s\n", path.c_str());
        return 1;
    }
    const Variant variants[] = {
        {"data + folder sync (as shipped)", true, true},
        {"data sync only", true, false},
        {"folder sync only", false, true},
        {"no sync", false, false},
    };
    const std::string content = outputOf(points);
    std::vector<std::vector<double>> times(std::size(variants));
    for (int round = 0; round < rounds; ++round) {
        for (size_t v = 0; v < std::size(variants); ++v) times[v].push_back(replaceOnce(folder, content, variants[v]));
    }
    s2p::platform::systemFileOps().unlink(folder, "bench.s1p");
    std::printf("%d replacements of a %zu-byte output (%d points) in %s, interleaved\n", rounds, content.size(),
                points, path.c_str());
    std::printf("%-34s %10s %10s %10s\n", "", "best ms", "median ms", "p90 ms");
    for (size_t v = 0; v < std::size(variants); ++v) {
        std::vector<double>& t = times[v];
        std::sort(t.begin(), t.end());
        std::printf("%-34s %10.3f %10.3f %10.3f\n", variants[v].name, t.front(), t[t.size() / 2],
                    t[t.size() * 9 / 10]);
    }
    s2p::platform::systemFileOps().closeFolder(folder);
    return 0;
}
