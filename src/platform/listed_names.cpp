#include "platform/listed_names.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace s2p::platform {

namespace {

// A handler may only read what is complete: a slot's name is written before
// its state says Listed, and the state says Free before the slot is reused.
enum SlotState : int { Free, Filling, Listed };

constexpr size_t kLongestPath = 4096;
constexpr int kListSlots = 8;

struct ListedName {
    std::atomic<int> state{Free};
    intptr_t folder = -1;
    char path[kLongestPath] = {};
};

ListedName listedNames[kListSlots];

}  // namespace

int listName(intptr_t folder, const std::string& path) {
    if (path.size() >= kLongestPath) return -1;
    for (int i = 0; i < kListSlots; ++i) {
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

void forEachListedName(void (*visit)(intptr_t folder, const char* name)) {
    for (ListedName& slot : listedNames) {
        if (slot.state.load() == Listed) visit(slot.folder, slot.path);
    }
}

}  // namespace s2p::platform
