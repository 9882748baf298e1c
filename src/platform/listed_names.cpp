#include "platform/listed_names.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>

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
// control handler may run on a thread in the middle of making a file; it
// must not wait for itself). A maker counts itself before it reads
// `makingClosed`, a final sweep closes before it reads `makers`: with both
// sequentially consistent, either the maker sees the close or the sweep
// sees the maker. The same holds for the copies and `copyingClosed`.
std::atomic<int> makers{0};
std::atomic<bool> makingClosed{false};
thread_local int makersHere = 0;
std::atomic<int> copies{0};
std::atomic<bool> copyingClosed{false};

// A sweep waits for spans to end on a condition variable: the count falls
// under its lock, so the fall cannot slip between the sweep's look and its
// wait, whatever the library's atomic wait does on a platform without a
// futex (a hang of both threads was seen once under wine).
std::mutex spanLock;
std::condition_variable spanEnded;

// Leaves a span and wakes a sweep that waits for the count to fall.
void leaveSpan(std::atomic<int>& count) {
    {
        std::lock_guard<std::mutex> hold(spanLock);
        count.fetch_sub(1);
    }
    spanEnded.notify_all();
}

// Returns once at most `own` spans are open. No deadline: a maker's span
// ends when its file call returns, a copy's when the copy is complete.
void awaitSpans(std::atomic<int>& count, int own) {
    std::unique_lock<std::mutex> hold(spanLock);
    spanEnded.wait(hold, [&] { return count.load() <= own; });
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
    leaveSpan(makers);
}

CopyUnderWay::CopyUnderWay() {
    copies.fetch_add(1);
    allowed_ = !copyingClosed.load();
}

CopyUnderWay::~CopyUnderWay() { leaveSpan(copies); }

void sweepListedNames(void (*visit)(intptr_t folder, const char* name), bool final) {
    copyingClosed.store(true);
    if (final) makingClosed.store(true);
    awaitSpans(makers, makersHere);
    forEachListedName(visit);
    awaitSpans(copies, 0);
}

void reopenNameMaking() {
    makingClosed.store(false);
    copyingClosed.store(false);
}

void forEachListedName(void (*visit)(intptr_t folder, const char* name)) {
    for (ListedName& slot : listedNames) {
        if (slot.state.load() == Listed) visit(slot.folder, slot.path);
    }
}

}  // namespace s2p::platform
