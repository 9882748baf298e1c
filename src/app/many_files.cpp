#include "app/many_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/program_info.h"
#include "app/run_modes.h"
#include "channels/channels.h"
#include "convert/conversion_job.h"
#include "platform/character_locale.h"
#include "platform/closing_console.h"
#include "platform/control_signals.h"
#include "platform/file_io.h"
#include "platform/float_env.h"
#include "platform/process_info.h"
#include "platform/standard_output.h"

namespace s2p {

namespace {

enum class NameOutcome : uint8_t {
    Pending,
    Created,
    NoInput,
    UnknownOption,  // no input, and the name reads as an option
    NoOptionLine,
    Refused,
    InputFailed,
    OutputNotWritten,
    Interrupted,
    SameOutput,  // another name's conversion gives this output
};

NameOutcome outcomeOf(InvalidReason reason) {
    switch (reason) {
        case InvalidReason::None: return NameOutcome::Created;
        case InvalidReason::NoOptionLine: return NameOutcome::NoOptionLine;
        case InvalidReason::Refused: return NameOutcome::Refused;
        case InvalidReason::InputFailed: return NameOutcome::InputFailed;
        case InvalidReason::OutputNotWritten: return NameOutcome::OutputNotWritten;
        case InvalidReason::Interrupted: return NameOutcome::Interrupted;
    }
    return NameOutcome::OutputNotWritten;
}

std::string_view reasonText(NameOutcome outcome) {
    switch (outcome) {
        case NameOutcome::NoInput: return "input missing or unreadable";
        case NameOutcome::UnknownOption: return kUnknownOptionReason;
        case NameOutcome::NoOptionLine: return "no option line (a line starting with #) in the input";
        case NameOutcome::Refused: return "not two-port S-parameters in the layout this program reads";
        case NameOutcome::InputFailed: return "reading the input failed";
        case NameOutcome::OutputNotWritten: return "output cannot be written";
        case NameOutcome::Interrupted: return "interrupted";
        default: return "not converted";
    }
}

// The name of the output as the open maps it, without leading "./": names
// that give the same text name the same output.
std::string outputKey(const std::string& base) {
    std::string key = platformFileName(outputFileOf(base));
    const char separator = platformFileName("/")[0];
    while (key.size() > 2 && key[0] == '.' && key[1] == separator) key.erase(0, 2);
    return key;
}

// Where the names come from: a list, or lines read as they arrive.
class NameSource {
public:
    virtual ~NameSource() = default;
    // The next name in `name`; false once there is none.
    virtual bool next(std::string& name) = 0;
};

class ListedNames final : public NameSource {
public:
    explicit ListedNames(std::span<const char* const> names) : names_(names) {}
    bool next(std::string& name) override {
        if (at_ == names_.size()) return false;
        name = names_[at_++];
        return true;
    }

private:
    std::span<const char* const> names_;
    size_t at_ = 0;
};

// One name per line, byte for byte: only the line end (LF, or CR LF) goes;
// empty lines are skipped. Read in blocks, so that a long list is never
// held whole.
class LinesOfInput final : public NameSource {
public:
    explicit LinesOfInput(size_t (*read)(void*, size_t)) : read_(read) {}
    bool next(std::string& name) override {
        for (;;) {
            if (!takeLine(name)) return false;
            if (!name.empty() && name.back() == '\r') name.pop_back();
            if (!name.empty()) return true;
        }
    }

private:
    bool takeLine(std::string& line) {
        line.clear();
        for (;;) {
            if (at_ == size_) {
                if (ended_) return !line.empty();
                size_ = read_(block_, sizeof block_);
                at_ = 0;
                ended_ = size_ == 0;
                continue;
            }
            const char* start = block_ + at_;
            const void* end = std::memchr(start, '\n', size_ - at_);
            size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : size_ - at_;
            line.append(start, length);
            at_ += length;
            if (end) {
                ++at_;
                return true;
            }
        }
    }

    size_t (*read_)(void*, size_t);
    char block_[16384];
    size_t at_ = 0;
    size_t size_ = 0;
    bool ended_ = false;
};

// Names read but not yet reported at most: the converting threads wait for
// the messages to catch up rather than hold a long list.
constexpr size_t kNamesAhead = 1024;
// Names of a source whose length is known only at its end.
constexpr size_t kUnknownNameCount = SIZE_MAX;
static_assert(kNamesAhead >= static_cast<size_t>(kMostConvertingThreads));

// What the threads share: the source of names, the names taken and not yet
// reported, every name's outcome, and the outputs already being made.
class SharedRun {
public:
    explicit SharedRun(NameSource& source) : source_(source) {}

    // The index of the next name and, in `name`, the name; nullopt when all
    // are taken. One thread reads at a time, in the order of the source.
    std::optional<size_t> take(std::string& name) {
        std::lock_guard reading(readMutex_);
        if (sourceEnded_) return std::nullopt;
        {
            std::unique_lock guard(mutex_);
            changed_.wait(guard, [&] { return outcomes_.size() - reported_ < kNamesReadAhead; });
        }
        bool got = source_.next(name);
        size_t index = 0;
        {
            std::lock_guard guard(mutex_);
            if (got) {
                index = outcomes_.size();
                names_.push_back(name);
                outcomes_.push_back(NameOutcome::Pending);
            } else {
                sourceEnded_ = true;
                allTaken_ = true;
            }
        }
        changed_.notify_all();
        if (!got) return std::nullopt;
        return index;
    }

    // True when name `i` is the first to give `key`; otherwise remembers
    // which name does.
    bool claimOutput(size_t i, std::string key) {
        std::lock_guard guard(mutex_);
        auto [entry, fresh] = outputs_.emplace(std::move(key), i);
        if (!fresh) sameAs_.emplace(i, entry->second);
        return fresh;
    }

    void publish(size_t i, NameOutcome outcome) {
        {
            std::lock_guard guard(mutex_);
            outcomes_[i] = outcome;
        }
        changed_.notify_all();
    }

    // Waits for name `i`, the next one to report, and its outcome; for a
    // name that shares another's output, the outcome of that conversion.
    // Gives the name in `name`; nullopt when the names have ended before
    // `i`. `onWait` runs now and then while waiting.
    template <typename OnWait>
    std::optional<NameOutcome> await(size_t i, std::string& name, OnWait onWait) {
        std::unique_lock guard(mutex_);
        for (size_t owner = i;;) {
            if (owner >= outcomes_.size() && allTaken_) return std::nullopt;
            NameOutcome outcome = owner < outcomes_.size() ? outcomes_[owner] : NameOutcome::Pending;
            if (outcome == NameOutcome::SameOutput) {
                owner = sameAs_.at(owner);
                continue;
            }
            if (outcome != NameOutcome::Pending) {
                name = std::move(names_.front());
                return outcome;
            }
            changed_.wait_for(guard, std::chrono::milliseconds(100));
            guard.unlock();
            onWait();
            guard.lock();
        }
    }

    // Name `i` is reported: its text goes, and one more name may be read.
    void reported() {
        {
            std::lock_guard guard(mutex_);
            names_.pop_front();
            ++reported_;
        }
        changed_.notify_all();
    }

    void countConversion() { conversions_.fetch_add(1, std::memory_order_relaxed); }
    size_t conversions() const { return conversions_.load(); }

private:
    NameSource& source_;
    std::mutex readMutex_;      // one reader of the source at a time
    bool sourceEnded_ = false;  // under readMutex_
    std::atomic<size_t> conversions_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<NameOutcome> outcomes_;                // under mutex_; one per name read
    std::deque<std::string> names_;                    // under mutex_; from the first not reported
    size_t reported_ = 0;                              // under mutex_
    bool allTaken_ = false;                            // under mutex_
    std::unordered_map<std::string, size_t> outputs_;  // under mutex_
    std::unordered_map<size_t, size_t> sameAs_;        // under mutex_
};

NameOutcome convertName(SharedRun& run, size_t i, const std::string& name) {
    std::optional<NamedInput> input = openNamedInput(name);
    if (!input) return looksLikeOption(name) ? NameOutcome::UnknownOption : NameOutcome::NoInput;
    const std::string& base = input->base;
    if (!run.claimOutput(i, outputKey(base))) {
        closeChannel(kInputChannel);
        return NameOutcome::SameOutput;
    }
    run.countConversion();
    InvalidReason reason = InvalidReason::None;
    convertFile(base, reason);
    return outcomeOf(reason);
}

// One converting thread: channels of its own, the arithmetic set up as the
// main thread's, names taken until none is left. Between two names the
// thread holds nothing: there it stops once the process is ending, so that
// it takes no new name.
void convertNames(SharedRun& run) {
    platform::setExtendedPrecision();
    ThreadChannels channels;
    std::string name;
    for (;;) {
        stopHereIfProcessEnding();
        std::optional<size_t> i = run.take(name);
        if (!i) break;
        run.publish(*i, convertName(run, *i, name));
    }
}

// The progress line on show, shared with the control-event thread, which
// wipes it before the process ends (Ctrl+C), so that the shell's prompt does
// not land on a stale count. Draws and wipes take the lock; the event thread
// waits for it a bounded time only, as a terminal that takes no output may
// hold the main thread in its write.
struct ProgressOnShow {
    std::timed_mutex lock;
    std::FILE* out = nullptr;
    int (*columns)() = nullptr;  // the terminal's width now, 0 when not known
    size_t shown = 0;            // characters of the line now on show
    bool closed = false;         // wiped for the end of the process: no more draws
};

ProgressOnShow progressOnShow;

constexpr auto kEndWipeWait = std::chrono::milliseconds(300);

// The terminal echoes Ctrl+C as "^C" after the line, before the program
// hears of it: the line leaves room for it, and the wipe at the end takes
// it too.
constexpr size_t kEchoRoom = 2;

// The characters a wipe may blank on a terminal `columns` wide (0: not
// known, no limit): all but the last column, since writing there moves the
// cursor to the next row on some consoles and leaves it pending on others.
size_t roomIn(int columns) {
    return columns <= 0 ? SIZE_MAX : static_cast<size_t>(columns - 1);
}

// The characters the progress text may take: the room of a wipe less the
// room for the echo.
size_t textRoomIn(int columns) {
    size_t room = roomIn(columns);
    return room == SIZE_MAX ? room : room - std::min(room, kEchoRoom);
}

// Blanks out the `shown` characters of the line and returns to its start.
// On a terminal narrowed since, only what fits on the row is blanked: more
// would wrap onto a row of its own.
void writeWipe(std::FILE* out, size_t shown, int columns) {
    std::string blank = "\r" + std::string(std::min(shown, roomIn(columns)), ' ') + "\r";
    std::fwrite(blank.data(), 1, blank.size(), out);
    std::fflush(out);
}

int columnsNow() { return progressOnShow.columns == nullptr ? 0 : progressOnShow.columns(); }

}  // namespace

std::string progressLineText(size_t done, size_t total, int columns) {
    const std::string count = std::to_string(done) + " of " + std::to_string(total);
    const std::string forms[] = {"s2p2s1p: " + count + " files", count + " files", count,
                                 std::to_string(done) + "/" + std::to_string(total)};
    const size_t room = textRoomIn(columns);
    for (const std::string& form : forms) {
        if (form.size() <= room) return form;
    }
    return forms[3].substr(0, room);
}

namespace {

// The messages of the run: one line per name not converted and, when
// asked, a progress line that each message and the end wipe out first.
class Messages {
public:
    Messages(std::FILE* out, bool progress, size_t total, int (*columns)(), std::chrono::milliseconds every)
        : out_(out), progress_(progress), total_(total), every_(every) {
        std::lock_guard<std::timed_mutex> hold(progressOnShow.lock);
        progressOnShow.out = out;
        progressOnShow.columns = columns;
        progressOnShow.shown = 0;
        progressOnShow.closed = false;
    }

    // Under the progress lock as well: a write held up by a terminal that
    // takes no output then holds up the control event's wipe only for its
    // bounded wait, never in the stream's own lock.
    void notConverted(std::string_view name, NameOutcome outcome) {
        std::lock_guard<std::timed_mutex> hold(progressOnShow.lock);
        wipeLocked();
        std::string line = "s2p2s1p: ";
        line.append(name).append(": ").append(reasonText(outcome)).append("\n");
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fflush(out_);
    }

    // Draws the count of names done, at most once per `every` unless the
    // line was wiped, fitted to the terminal's width of now.
    void progress(size_t done) {
        if (!progress_) return;
        auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::timed_mutex> hold(progressOnShow.lock);
        if (progressOnShow.closed) return;
        if (progressOnShow.shown > 0 && now - lastShown_ < every_) return;
        lastShown_ = now;
        const int columns = columnsNow();
        std::string text = progressLineText(done, total_, columns);
        // A longer line drawn before (a wider terminal, a longer form) would
        // show its tail after the new one: it is wiped first.
        if (progressOnShow.shown > text.size()) writeWipe(out_, progressOnShow.shown, columns);
        progressOnShow.shown = text.size();
        if (text.empty()) return;
        std::string line = "\r" + text;
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fflush(out_);
    }

    void wipeProgress() {
        std::lock_guard<std::timed_mutex> hold(progressOnShow.lock);
        wipeLocked();
    }

private:
    void wipeLocked() {
        if (progressOnShow.shown == 0) return;
        writeWipe(out_, progressOnShow.shown, columnsNow());
        progressOnShow.shown = 0;
    }

    std::FILE* out_;
    bool progress_;
    size_t total_;
    std::chrono::milliseconds every_;
    std::chrono::steady_clock::time_point lastShown_{};
};

// The control event of a many-names run: the progress line goes, and the
// unfinished outputs with it.
bool endManyNamesRun(uint32_t event) {
    std::unique_lock<std::timed_mutex> hold(progressOnShow.lock, std::defer_lock);
    if (hold.try_lock_for(kEndWipeWait)) {
        // With the echo of Ctrl+C beside the line.
        if (progressOnShow.shown > 0) writeWipe(progressOnShow.out, progressOnShow.shown + kEchoRoom, columnsNow());
        progressOnShow.shown = 0;
        progressOnShow.closed = true;
        hold.unlock();
    }
    return discardUnfinishedOutputs(event);
}

int threadsFor(const ManyFilesOptions& options, size_t names) {
    int wanted = options.threads > 0 ? options.threads : kThreadsPerProcessor * platform::usableProcessorCount();
    wanted = std::clamp(wanted, 1, kMostConvertingThreads);
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(wanted), std::max<size_t>(names, 1)));
}

ManyFilesResult convertEachOf(NameSource& source, size_t knownNames, const ManyFilesOptions& options) {
    // Loaded once here rather than by whichever thread first meets a
    // lower-case option line while the others classify characters.
    platform::useUserCharacterLocale();
    SharedRun run(source);
    Messages messages(options.messages, options.showProgress, knownNames, options.columns, options.progressEvery);
    std::vector<std::thread> threads;
    int count = threadsFor(options, knownNames);
    threads.reserve(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) threads.emplace_back(convertNames, std::ref(run));

    bool allConverted = true;
    std::string name;
    for (size_t i = 0;; ++i) {
        std::optional<NameOutcome> outcome = run.await(i, name, [&] { messages.progress(i); });
        if (!outcome) break;
        if (*outcome != NameOutcome::Created) {
            allConverted = false;
            messages.notConverted(name, *outcome);
        }
        run.reported();
        messages.progress(i + 1);
    }
    for (std::thread& thread : threads) thread.join();
    messages.wipeProgress();
    return {allConverted ? 0 : 1, run.conversions()};
}

}  // namespace

ManyFilesResult convertEachName(std::span<const char* const> names, const ManyFilesOptions& options) {
    ListedNames source(names);
    return convertEachOf(source, names.size(), options);
}

ManyFilesResult convertEachLine(size_t (*read)(void*, size_t), const ManyFilesOptions& options) {
    auto source = std::make_unique<LinesOfInput>(read);
    return convertEachOf(*source, kUnknownNameCount, options);
}

void runMany(std::span<const char* const> names) {
    // A control event must not leave the new files of the replacements
    // behind. Armed before the converting threads start, so that on POSIX
    // they inherit the signals blocked and only the signal thread takes them.
    platform::startControlSignalThread(endManyNamesRun);
    ManyFilesOptions options;
    options.showProgress = names.size() >= kProgressFromNames && platform::standardErrorIsTerminal();
    options.columns = platform::standardErrorColumns;
    int exitCode = convertEachName(names, options).exitCode;
    // Files dropped on the program: the lines of failed names stay readable
    // in a console that would close with the process.
    platform::holdConsoleUntilKey(platform::processConsole(), exitCode != 0);
    endProcess(exitCode);
}

void runNamesFromInput() {
    platform::startControlSignalThread(endManyNamesRun);
    endProcess(convertEachLine(platform::readStandardInput, ManyFilesOptions{}).exitCode);
}

}  // namespace s2p
