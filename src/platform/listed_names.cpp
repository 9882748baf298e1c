#include "platform/listed_names.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace s2p::platform {

namespace {

// A handler may only read what is complete: a slot's name is written before
// its state says Listed, and the state says Free before the slot is reused.
enum SlotState : int { Free, Filling, Listed };

constexpr size_t kLongestPath = 4096;

struct ListedName {
    std::atomic<int> state{Free};
    intptr_t folder = -1;
    char path[kLongestPath] = {};
};

ListedName listedNames[kListedNameSlots];

// Makers in progress in all threads, and those of the calling thread (a
// signal handler may run on a thread in the middle of making a file; it
// must not wait for itself). A maker counts itself before it reads
// `makingClosed`, a final sweep closes before it reads `makers`: with both
// sequentially consistent, either the maker sees the close or the sweep
// sees the maker.
std::atomic<int> makers{0};
std::atomic<bool> makingClosed{false};
thread_local int makersHere = 0;

constexpr std::chrono::seconds kMakerPatience{1};

void awaitOtherMakers() {
    auto deadline = std::chrono::steady_clock::now() + kMakerPatience;
    while (makers.load() > makersHere && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

}  // namespace

int listName(intptr_t folder, const std::string& path) {
    if (path.size() >= kLongestPath) return -1;
    for (int i = 0; i < kListedNameSlots; ++i) {
        int expected = Free;
        if (!listedNames[i].state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(listedNames[i].path, path.c_str(), path.size() + 1);
        listedNames[i].folder = folder;
        listedNames[i].state.store(Listed);
        return i;
    }
    return -1;
}

void unlistName(int& slot) {
    if (slot >= 0) listedNames[slot].state.store(Free);
    slot = -1;
}

NameMaking::NameMaking() {
    makers.fetch_add(1);
    ++makersHere;
    allowed_ = !makingClosed.load();
}

NameMaking::~NameMaking() {
    --makersHere;
    makers.fetch_sub(1);
}

void sweepListedNames(void (*visit)(intptr_t folder, const char* name), bool final) {
    if (final) makingClosed.store(true);
    awaitOtherMakers();
    forEachListedName(visit);
}

void reopenNameMaking() { makingClosed.store(false); }

void forEachListedName(void (*visit)(intptr_t folder, const char* name)) {
    for (ListedName& slot : listedNames) {
        if (slot.state.load() == Listed) visit(slot.folder, slot.path);
    }
}

}  // namespace s2p::platform
