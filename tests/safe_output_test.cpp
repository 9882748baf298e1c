// The converter as a process under real faults: killed at random moments,
// given links between its input and output, FIFOs and devices, a full disk,
// a file-size limit, read-only places, and pipes that close. BASE.s1p must
// come out as the earlier file, untouched, or as a complete conversion, and
// the process must end by itself with exit code 0 or 1.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/third_gamma_files.h"
#include "support/unprivileged.h"

namespace s2p {
namespace {

namespace fs = std::filesystem;
using testing::convertedFile;
using testing::fileExists;
using testing::readFile;
using testing::twoPortFile;
using testing::writeFile;

constexpr auto kTimeLimit = std::chrono::seconds(20);

constexpr const char* kEarlier = "# RI\r\n1  0.250000000  0.000000000\r\n";

struct Launch {
    std::vector<std::string> arguments;
    std::string directory;
    std::string input = "/dev/null";
    int output = -1;  // the child's standard output; -1: /dev/null
    uint64_t fileSizeLimit = 0;
    bool asOrdinaryUser = false;
};

pid_t launch(const Launch& how) {
    pid_t child = ::fork();
    if (child != 0) return child;
    int in = ::open(how.input.c_str(), O_RDONLY);
    int out = how.output >= 0 ? how.output : ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(124);
    if (::chdir(how.directory.c_str()) != 0) ::_exit(126);
    struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (how.fileSizeLimit > 0) {
        struct rlimit limit = {how.fileSizeLimit, how.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // As a shell starts it: default signal handling, nothing blocked.
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv;
    for (const std::string& argument : how.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    testing::execProgram(argv, how.asOrdinaryUser);
    ::_exit(127);
}

// The wait status, or nothing when the child had to be killed after the
// time limit.
std::optional<int> waitWithin(pid_t child, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

std::string describe(std::optional<int> status) {
    if (!status) return "still running after the time limit";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    return "signal " + std::to_string(WTERMSIG(*status));
}

bool exitedWith(std::optional<int> status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

uint32_t textTag(const std::string& text) {
    uint32_t tag = 2166136261u;
    for (char c : text) tag = (tag ^ static_cast<unsigned char>(c)) * 16777619u;
    return tag;
}

// "HOST-BOOT-PIDSPACE" as this process's hidden names carry it (FNV-1a of
// the host name, the boot id and the PID namespace's link); empty when the
// system does not tell.
std::string placeOfThisProcess() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::ifstream bootFile("/proc/sys/kernel/random/boot_id");
    std::string boot((std::istreambuf_iterator<char>(bootFile)), std::istreambuf_iterator<char>());
    char space[64] = {};
    if (boot.empty() || ::readlink("/proc/self/ns/pid", space, sizeof space - 1) <= 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%08x-%08x-%08x", textTag(host), textTag(boot), textTag(space));
    return text;
}

class SafeOutput : public ::testing::Test {
protected:
    // Copy journals go to a folder of this test's own, which an ordinary
    // user may make its own folder in.
    SafeOutput() {
        fs::permissions(state.path(), fs::perms::all);
        ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
        // The notes of hidden names too.
        fs::create_directory(state.path() / "run");
        fs::permissions(state.path() / "run", fs::perms::all);
        ::setenv("XDG_RUNTIME_DIR", (state.path() / "run").c_str(), 1);
    }

    fs::path noteFolder() const { return state.path() / "run" / "s2p2s1p"; }

    testing::TempDir state;

    std::optional<int> convert(const std::string& base, Launch how = {}) {
        how.arguments = {testing::converterPath(), base};
        if (how.directory.empty()) how.directory = dir.path().string();
        return waitWithin(launch(how), kTimeLimit);
    }

    std::vector<std::string> strayFiles(const fs::path& folder, const std::vector<std::string>& known) {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) stray.push_back(name);
        }
        return stray;
    }

    // Whether this folder's file system makes unnamed files, which even
    // SIGKILL cannot leave behind.
    bool unnamedFilesWork() {
#ifdef O_TMPFILE
        int fd = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd < 0) return false;
        ::close(fd);
        return ::access("/proc/self/fd", X_OK) == 0;
#else
        return false;
#endif
    }

    testing::TempDir dir;
};

// --- Killed at random moments ------------------------------------------------------

TEST_F(SafeOutput, AKilledConversionLeavesTheEarlierFileOrACompleteOne) {
    constexpr int kPoints = 300000;
    writeFile(dir.file("big.s2p"), twoPortFile(kPoints));
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(exitedWith(convert("big"), 0));
    auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::string complete = readFile(dir.file("big.s1p"));
    ASSERT_EQ(complete, convertedFile(kPoints));
    const bool unnamed = unnamedFilesWork();

    // A fixed seed: the moments differ from machine to machine only by the
    // conversion's speed; what is asserted holds for any moment.
    std::mt19937 random(8);
    std::uniform_int_distribution<int64_t> moment(0, duration.count() * 12 / 10);
    const int signals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    writeFile(dir.file("names.txt"), "big\n");
    constexpr int kRuns = 40;
    int interrupted = 0;
    for (int run = 0; run < kRuns; ++run) {
        int signal = signals[run % 5];
        bool earlier = (run / 5) % 2 == 0;
        // The last runs take the name from redirected input, as a list of
        // names.
        bool piped = run >= 30;
        fs::remove(dir.file("big.s1p"));
        if (earlier) writeFile(dir.file("big.s1p"), kEarlier);
        Launch how;
        how.arguments = {testing::converterPath()};
        if (piped) {
            how.input = dir.file("names.txt");
        } else {
            how.arguments.push_back("big");
        }
        how.directory = dir.path().string();
        pid_t child = launch(how);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, signal);
        std::optional<int> status = waitWithin(child, kTimeLimit);
        ASSERT_TRUE(status.has_value());
        if (WIFSIGNALED(*status) || (WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signal)) ++interrupted;

        std::string context = "run " + std::to_string(run) + (piped ? ", piped" : ", batch") +
                              ", signal " + std::to_string(signal) +
                              (earlier ? ", earlier file" : ", no earlier file") + ", " + describe(status);
        if (!fileExists(dir.file("big.s1p"))) {
            EXPECT_FALSE(earlier) << context << ": the earlier file is gone";
        } else {
            std::string now = readFile(dir.file("big.s1p"));
            EXPECT_TRUE((earlier && now == kEarlier) || now == complete) << context << ": " << now.size() << " bytes";
        }
        if (signal != SIGKILL || unnamed) {
            EXPECT_EQ(strayFiles(dir.path(), {"big.s2p", "big.s1p", "names.txt"}),
                      std::vector<std::string>{})
                << context;
        }
    }
    // Not asserted: on a very fast or very slow machine most runs may end
    // before or after the conversion.
    std::cout << interrupted << " of " << kRuns << " runs were ended by their signal\n";
}

// Many names at once: a signal comes while several threads are making,
// writing and switching in their new files. Every output is the earlier
// file or a complete conversion, and no hidden file is left in the folder.
TEST_F(SafeOutput, ASignalDuringAManyFileRunLeavesNoHiddenFile) {
    constexpr int kFiles = 24;
    constexpr int kPoints = 20000;
    std::vector<std::string> known;
    Launch how;
    how.arguments = {testing::converterPath()};
    how.directory = dir.path().string();
    for (int i = 0; i < kFiles; ++i) {
        std::string base = "m" + std::to_string(i);
        // Sizes apart, so that the switches of the files come at many moments.
        writeFile(dir.file(base + ".s2p"), twoPortFile(kPoints + 3000 * i));
        how.arguments.push_back(base);
        known.push_back(base + ".s2p");
        known.push_back(base + ".s1p");
    }
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitWithin(launch(how), kTimeLimit).has_value());
    auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(18);
    std::uniform_int_distribution<int64_t> moment(0, duration.count());
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    for (int run = 0; run < 24; ++run) {
        bool earlier = run % 2 == 0;
        for (int i = 0; i < kFiles; ++i) {
            std::string output = dir.file("m" + std::to_string(i) + ".s1p");
            fs::remove(output);
            if (earlier) writeFile(output, kEarlier);
        }
        pid_t child = launch(how);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, signals[run % 4]);
        std::optional<int> status = waitWithin(child, kTimeLimit);
        ASSERT_TRUE(status.has_value()) << "run " << run;
        std::string context = "run " + std::to_string(run) + ", " + describe(status);
        for (int i = 0; i < kFiles; ++i) {
            std::string output = dir.file("m" + std::to_string(i) + ".s1p");
            if (!fileExists(output)) {
                EXPECT_FALSE(earlier) << context << ": the earlier m" << i << ".s1p is gone";
                continue;
            }
            std::string now = readFile(output);
            EXPECT_TRUE((earlier && now == kEarlier) || now == convertedFile(kPoints + 3000 * i))
                << context << ": m" << i << ".s1p has " << now.size() << " bytes";
        }
        EXPECT_EQ(strayFiles(dir.path(), known), std::vector<std::string>{}) << context;
    }
}

// Two runs on one base at the same time: one that fails, or is killed, does
// nothing to the file of one that succeeds.
TEST_F(SafeOutput, ARunThatFailsBesideOneThatSucceedsLeavesTheCompleteFile) {
    constexpr int kPoints = 100000;
    writeFile(dir.file("two.s2p"), twoPortFile(kPoints));
    const std::string complete = convertedFile(kPoints);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> moment(0, 60000);
    for (int run = 0; run < 6; ++run) {
        fs::remove(dir.file("two.s1p"));
        Launch good;
        good.arguments = {testing::converterPath(), "two"};
        good.directory = dir.path().string();
        Launch bad = good;
        bad.fileSizeLimit = 20000;
        pid_t failing = launch(bad);
        pid_t succeeding = launch(good);
        bool kill = run % 2 == 1;
        if (kill) {
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            ::kill(failing, SIGKILL);
        }
        std::optional<int> failed = waitWithin(failing, kTimeLimit);
        std::optional<int> succeeded = waitWithin(succeeding, kTimeLimit);
        EXPECT_TRUE(exitedWith(succeeded, 0)) << "run " << run << ": " << describe(succeeded);
        EXPECT_TRUE(kill || exitedWith(failed, 1)) << "run " << run << ": " << describe(failed);
        EXPECT_EQ(readFile(dir.file("two.s1p")).size(), complete.size()) << "run " << run;
        EXPECT_TRUE(readFile(dir.file("two.s1p")) == complete) << "run " << run;
    }
}

// --- The output is the input ------------------------------------------------------

TEST_F(SafeOutput, AnOutputThatIsTheInputIsRefusedAndNothingIsWritten) {
    const std::string input = twoPortFile(5000);
    struct Case {
        const char* name;
        void (*link)(const fs::path& folder);
    };
    const Case cases[] = {
        {"output_links_to_input", [](const fs::path& f) { fs::create_symlink("x.s2p", f / "x.s1p"); }},
        {"input_links_to_output",
         [](const fs::path& f) {
             fs::rename(f / "x.s2p", f / "x.s1p");
             fs::create_symlink(f / "x.s1p", f / "x.s2p");
         }},
        {"hard_link", [](const fs::path& f) { fs::create_hard_link(f / "x.s2p", f / "x.s1p"); }},
        {"link_through_a_folder_link",
         [](const fs::path& f) {
             fs::create_directory_symlink(".", f / "here");
             fs::create_symlink("here/x.s2p", f / "x.s1p");
         }},
    };
    for (const Case& c : cases) {
        testing::TempDir place;
        writeFile(place.file("x.s2p"), input);
        c.link(place.path());
        bool outputWasLink = fs::is_symlink(place.path() / "x.s1p");
        bool inputWasLink = fs::is_symlink(place.path() / "x.s2p");
        Launch how;
        how.directory = place.path().string();
        std::optional<int> status = convert("x", how);
        EXPECT_TRUE(exitedWith(status, 1)) << c.name << ": " << describe(status);
        EXPECT_EQ(readFile(place.file("x.s2p")), input) << c.name;
        EXPECT_EQ(readFile(place.file("x.s1p")), input) << c.name;
        EXPECT_EQ(fs::is_symlink(place.path() / "x.s1p"), outputWasLink) << c.name;
        EXPECT_EQ(fs::is_symlink(place.path() / "x.s2p"), inputWasLink) << c.name;
        EXPECT_EQ(strayFiles(place.path(), {"x.s2p", "x.s1p", "here"}), std::vector<std::string>{}) << c.name;
    }
}

// --- Links, permissions, read-only places -------------------------------------

TEST_F(SafeOutput, TheReplacedFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask) {
    writeFile(dir.file("p.s2p"), twoPortFile(3));
    mode_t umask = ::umask(0);
    ::umask(umask);
    ASSERT_TRUE(exitedWith(convert("p"), 0));
    EXPECT_EQ(fs::status(dir.path() / "p.s1p").permissions(), static_cast<fs::perms>(0666 & ~umask));

    fs::permissions(dir.path() / "p.s1p", static_cast<fs::perms>(0640));
    writeFile(dir.file("p.s2p"), twoPortFile(4));
    ASSERT_TRUE(exitedWith(convert("p"), 0));
    EXPECT_EQ(readFile(dir.file("p.s1p")), convertedFile(4));
    EXPECT_EQ(fs::status(dir.path() / "p.s1p").permissions(), static_cast<fs::perms>(0640));
}

TEST_F(SafeOutput, ALinkedOutputReplacesTheFileItNamesAndTheLinkStays) {
    writeFile(dir.file("l.s2p"), twoPortFile(3));
    fs::create_directory(dir.path() / "store");
    writeFile(dir.file("store/kept.s1p"), kEarlier);
    fs::create_symlink("store/kept.s1p", dir.path() / "l.s1p");
    ASSERT_TRUE(exitedWith(convert("l"), 0));
    ASSERT_TRUE(fs::is_symlink(dir.path() / "l.s1p"));
    EXPECT_EQ(fs::read_symlink(dir.path() / "l.s1p"), "store/kept.s1p");
    EXPECT_EQ(readFile(dir.file("store/kept.s1p")), convertedFile(3));

    // A link to a file that does not exist yet creates that file.
    fs::remove(dir.path() / "l.s1p");
    fs::create_symlink("store/new.s1p", dir.path() / "l.s1p");
    ASSERT_TRUE(exitedWith(convert("l"), 0));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "l.s1p"));
    EXPECT_EQ(readFile(dir.file("store/new.s1p")), convertedFile(3));
    EXPECT_EQ(strayFiles(dir.path() / "store", {"kept.s1p", "new.s1p"}), std::vector<std::string>{});
}

// A folder where no new file can be made, holding a writable BASE.s1p: the
// conversion is written aside and copied over BASE.s1p only once complete,
// so that a file-size limit or a signal during the conversion leaves the
// earlier file as it was.
TEST_F(SafeOutput, AReadOnlyFolderWithAWritableOutputKeepsTheEarlierFileUntilTheCopy) {
    fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    writeFile((locked / "r.s2p").string(), twoPortFile(3000));
    writeFile((locked / "r.s1p").string(), kEarlier);
    fs::permissions(locked / "r.s1p", static_cast<fs::perms>(0666));
    fs::permissions(locked, static_cast<fs::perms>(0555));
    Launch how;
    how.asOrdinaryUser = true;
    std::optional<int> status = convert("locked/r", how);
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    const std::string first = convertedFile(3000);
    EXPECT_EQ(readFile((locked / "r.s1p").string()), first);

    // A file-size limit stops the conversion: BASE.s1p was not touched yet.
    fs::permissions(locked, fs::perms::owner_all);
    writeFile((locked / "r.s2p").string(), twoPortFile(6000));
    fs::permissions(locked, static_cast<fs::perms>(0555));
    how.fileSizeLimit = first.size() + 1000;
    status = convert("locked/r", how);
    EXPECT_TRUE(exitedWith(status, 1)) << describe(status);
    EXPECT_EQ(readFile((locked / "r.s1p").string()), first) << "the earlier file is kept";

    // A signal at any moment of the conversion: the earlier file or the complete new one.
    fs::permissions(locked, fs::perms::owner_all);
    writeFile((locked / "r.s2p").string(), twoPortFile(200000));
    fs::permissions(locked, static_cast<fs::perms>(0555));
    const std::string complete = convertedFile(200000);
    std::mt19937 random(3);
    // Moments over the whole run, the copy at its end too: a signal there
    // waits for the copy to end.
    std::uniform_int_distribution<int> moment(0, 250000);
    how.fileSizeLimit = 0;
    how.arguments = {testing::converterPath(), "locked/r"};
    how.directory = dir.path().string();
    int earlierKept = 0;
    for (int run = 0; run < 12; ++run) {
        pid_t child = launch(how);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGTERM);
        status = waitWithin(child, kTimeLimit);
        ASSERT_TRUE(status.has_value());
        std::string now = readFile((locked / "r.s1p").string());
        if (now == first) ++earlierKept;
        EXPECT_TRUE(now == first || now == complete) << "run " << run << ", " << describe(status) << ": "
                                                     << now.size() << " bytes";
        if (now == complete) {
            fs::permissions(locked, fs::perms::owner_all);
            writeFile((locked / "r.s1p").string(), first);
            fs::permissions(locked, static_cast<fs::perms>(0555));
        }
    }
    EXPECT_GT(earlierKept, 0) << "some signal came during the conversion";
    fs::permissions(locked, fs::perms::owner_all);
}

// A signal that comes while the complete conversion is being copied over
// BASE.s1p waits for the copy to end: the file is never left half old,
// half new by Ctrl+C or SIGTERM.
TEST_F(SafeOutput, ASignalDuringTheCopyOverTheTargetWaitsForTheCopyToEnd) {
    fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    writeFile((locked / "r.s2p").string(), twoPortFile(300000));
    const std::string complete = convertedFile(300000);
    fs::permissions(locked, static_cast<fs::perms>(0555));
    Launch how;
    how.asOrdinaryUser = true;
    how.arguments = {testing::converterPath(), "locked/r"};
    how.directory = dir.path().string();
    int caught = 0;
    // Under load a copy can pass between two looks; a few more tries find one.
    for (int attempt = 0; attempt < 20 && caught < 2; ++attempt) {
        fs::permissions(locked, fs::perms::owner_all);
        writeFile((locked / "r.s1p").string(), kEarlier);
        fs::permissions(locked / "r.s1p", static_cast<fs::perms>(0666));
        fs::permissions(locked, static_cast<fs::perms>(0555));
        pid_t child = launch(how);
        // The copy has begun once BASE.s1p grows.
        bool signalled = false;
        auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            struct stat now;
            if (::stat((locked / "r.s1p").c_str(), &now) == 0 &&
                now.st_size != static_cast<off_t>(std::strlen(kEarlier))) {
                signalled = ::kill(child, SIGTERM) == 0;
                break;
            }
            if (::waitpid(child, nullptr, WNOHANG) == child) {
                child = -1;
                break;
            }
        }
        if (child < 0) continue;
        std::optional<int> status = waitWithin(child, kTimeLimit);
        ASSERT_TRUE(status.has_value());
        std::string now = readFile((locked / "r.s1p").string());
        if (!signalled) continue;
        EXPECT_EQ(now.size(), complete.size()) << "attempt " << attempt << ", " << describe(status);
        EXPECT_TRUE(now == complete) << "attempt " << attempt;
        ++caught;
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_GT(caught, 0) << "no signal came during a copy";
}

// A small file system of its own with every inode taken: no new file can be
// made beside BASE.s1p, so the conversion goes over it by a copy, and the
// earlier content comes back when the copy runs out of room.
TEST_F(SafeOutput, AFileSystemOutOfInodesIsWrittenByACopyThatPutsTheEarlierFileBack) {
    fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,nr_inodes=16") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string earlier = convertedFile(1000);
    writeFile((disk / "d.s2p").string(), twoPortFile(6000));
    writeFile((disk / "d.s1p").string(), earlier);
    for (int spare = 0;; ++spare) {
        int fd = ::open((disk / ("spare" + std::to_string(spare))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) break;
        ::close(fd);
    }
    // The filler takes the inode of a spare file.
    ASSERT_TRUE(fs::exists(disk / "spare0")) << "no inode to spare at all";
    fs::rename(disk / "spare0", disk / "filler");
    std::vector<std::string> known;
    for (const auto& entry : fs::directory_iterator(disk)) known.push_back(entry.path().filename().string());

    // Too little room for the new content: the copy fails halfway.
    {
        std::string block(4096, 'x');
        int fd = ::open((disk / "filler").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        }
        ::close(fd);
        struct stat filled;
        ASSERT_EQ(::stat((disk / "filler").c_str(), &filled), 0);
        // Room for about half the new file beyond the earlier one.
        fs::resize_file(disk / "filler", static_cast<uintmax_t>(std::max<off_t>(0, filled.st_size - 100 * 1024)));
    }
    std::optional<int> status = convert("disk/d");
    EXPECT_TRUE(exitedWith(status, 1)) << describe(status);
    EXPECT_EQ(readFile((disk / "d.s1p").string()), earlier) << "the earlier content is put back";
    EXPECT_EQ(strayFiles(disk, known), std::vector<std::string>{});

    // With room enough, the same copy completes.
    fs::resize_file(disk / "filler", 0);
    status = convert("disk/d");
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    EXPECT_EQ(readFile((disk / "d.s1p").string()), convertedFile(6000));
    EXPECT_EQ(strayFiles(disk, known), std::vector<std::string>{});
}

// --- What the replaced file was ----------------------------------------------

// Root converting another user's file keeps its owner and group, so that
// the owner's next run can still replace it.
TEST_F(SafeOutput, RootReplacingAnotherUsersFileKeepsItsOwnerAndGroup) {
    if (!testing::runningAsRoot()) GTEST_SKIP() << "needs root to own files as another user";
    writeFile(dir.file("o.s2p"), twoPortFile(5));
    writeFile(dir.file("o.s1p"), kEarlier);
    ASSERT_EQ(::chown(dir.file("o.s1p").c_str(), testing::kNobodyId, testing::kNobodyId), 0);
    ASSERT_TRUE(exitedWith(convert("o"), 0));
    EXPECT_EQ(readFile(dir.file("o.s1p")), convertedFile(5));
    struct stat info;
    ASSERT_EQ(::stat(dir.file("o.s1p").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, static_cast<uid_t>(testing::kNobodyId));
    EXPECT_EQ(info.st_gid, static_cast<gid_t>(testing::kNobodyId));
    EXPECT_EQ(strayFiles(dir.path(), {"o.s2p", "o.s1p"}), std::vector<std::string>{});
}

TEST_F(SafeOutput, ExtendedAttributesOfTheReplacedFileCarryOver) {
    writeFile(dir.file("x.s2p"), twoPortFile(5));
    writeFile(dir.file("x.s1p"), kEarlier);
    const std::string value = "measured on bench 3";
    if (::setxattr(dir.file("x.s1p").c_str(), "user.origin", value.data(), value.size(), 0) != 0) {
        GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
    }
    ASSERT_TRUE(exitedWith(convert("x"), 0));
    EXPECT_EQ(readFile(dir.file("x.s1p")), convertedFile(5));
    char got[64] = {};
    ssize_t length = ::getxattr(dir.file("x.s1p").c_str(), "user.origin", got, sizeof got);
    EXPECT_EQ(length >= 0 ? std::string(got, static_cast<size_t>(length)) : std::string(std::strerror(errno)), value);
}

// A shared folder with the sticky bit, holding a file another user owns
// and lets others write: the name may not be replaced, the file may be
// written, and it is, keeping its owner.
TEST_F(SafeOutput, AnotherUsersFileInAStickyFolderIsWrittenOverAndKeepsItsOwner) {
    if (!testing::runningAsRoot()) GTEST_SKIP() << "needs root to make a file of another user";
    fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(dir.path(), static_cast<fs::perms>(0755));
    fs::permissions(shared, static_cast<fs::perms>(01777));
    writeFile((shared / "s.s2p").string(), twoPortFile(5));
    writeFile((shared / "s.s1p").string(), kEarlier);
    fs::permissions(shared / "s.s1p", static_cast<fs::perms>(0666));
    Launch how;
    how.asOrdinaryUser = true;
    std::optional<int> status = convert("shared/s", how);
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    EXPECT_EQ(readFile((shared / "s.s1p").string()), convertedFile(5));
    struct stat info;
    ASSERT_EQ(::stat((shared / "s.s1p").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << "still root's file";
    EXPECT_EQ(strayFiles(shared, {"s.s2p", "s.s1p"}), std::vector<std::string>{});
    fs::permissions(dir.path(), static_cast<fs::perms>(0700));
}

// A file mounted over BASE.s1p cannot be renamed over (EBUSY) but can be
// written.
TEST_F(SafeOutput, ABindMountedOutputIsWrittenOver) {
    writeFile(dir.file("b.s2p"), twoPortFile(5));
    writeFile(dir.file("b.s1p"), "");
    writeFile(dir.file("behind.s1p"), kEarlier);
    if (::mount(dir.file("behind.s1p").c_str(), dir.file("b.s1p").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    }
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dir.file("b.s1p")};
    std::optional<int> status = convert("b");
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    EXPECT_EQ(readFile(dir.file("b.s1p")), convertedFile(5));
    EXPECT_EQ(readFile(dir.file("behind.s1p")), convertedFile(5)) << "the mounted file itself";
    EXPECT_EQ(strayFiles(dir.path(), {"b.s2p", "b.s1p", "behind.s1p"}), std::vector<std::string>{});
}

// --- Leftovers and long names ------------------------------------------------

// A run killed outright leaves its hidden file; the next run in the folder
// removes it, as it removes any of this host whose process is gone.
TEST_F(SafeOutput, HiddenFilesOfKilledRunsAreRemovedByTheNextRun) {
    writeFile(dir.file("k.s2p"), twoPortFile(200000));
    writeFile(dir.file("k.s1p"), kEarlier);
    // Named files only, as where the file system has no unnamed ones: the
    // kill leaves names behind.
    std::string faked = dir.file("faked");
    fs::create_directory(faked);
    pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string place = placeOfThisProcess();
    if (place.empty()) GTEST_SKIP() << "this system does not tell its boot and PID namespace";
    std::string name = ".k.s1p." + place + "." + std::to_string(ended) + ".0.tmp";
    writeFile(dir.file(name), std::string(100000, 'x'));
    const std::string running = ".k.s1p." + place + "." + std::to_string(::getpid()) + ".1.tmp";
    writeFile(dir.file(running), "a live run's");
    // The note the killed run left before it made its hidden name.
    const fs::path notes = noteFolder();
    fs::create_directory(notes);
    fs::permissions(notes, fs::perms::owner_all);
    fs::create_symlink(dir.path(), notes / (place + "." + std::to_string(ended) + ".0.sweep"));
    ASSERT_TRUE(exitedWith(convert("k"), 0));
    EXPECT_EQ(readFile(dir.file("k.s1p")), convertedFile(200000));
    EXPECT_EQ(strayFiles(dir.path(), {"k.s2p", "k.s1p", "faked", running}), std::vector<std::string>{});
    EXPECT_TRUE(fileExists(dir.file(running))) << "its process still runs";
}

// strace, when it is installed and may trace here; empty otherwise.
std::string usableStrace(const fs::path& folder) {
    std::string strace = testing::onPath("strace");
    if (strace.empty()) return {};
    Launch probe;
    probe.directory = folder.string();
    probe.arguments = {strace, "-f", "-qq", "-o", "/dev/null", "/bin/true"};
    return exitedWith(waitWithin(launch(probe), kTimeLimit), 0) ? strace : std::string();
}

// The lines of a trace that record a call of one of `calls`.
std::vector<std::string> tracedCalls(const std::string& traceFile, const std::vector<std::string>& calls) {
    std::vector<std::string> found;
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);) {
        for (const std::string& call : calls) {
            if (line.find(call + "(") != std::string::npos || line.find("<... " + call + " resumed>") != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

// A run reads no folder when no killed run left a note: the cost of a
// conversion is the same in a folder of a few files and of thousands, for
// one name and for several. Counted as the kernel sees it, under strace,
// the folder of each read shown by its descriptor.
TEST_F(SafeOutput, ARunInAFolderOfManyFilesReadsNoFolder) {
    std::string strace = usableStrace(dir.path());
    if (strace.empty()) GTEST_SKIP() << "strace is missing or may not trace here (scripts/install-deps.sh installs it)";
    for (int i = 0; i < 3000; ++i) writeFile(dir.file("other" + std::to_string(i) + ".txt"), "");
    writeFile(dir.file("a.s2p"), twoPortFile(5));
    writeFile(dir.file("b.s2p"), twoPortFile(6));
    writeFile(dir.file("b.s1p"), kEarlier);
    const std::string trace = state.file("trace.txt");
    for (const std::vector<std::string>& names : {std::vector<std::string>{"a"}, {"b"}, {"a", "b"}}) {
        Launch how;
        how.directory = dir.path().string();
        how.arguments = {"/usr/bin/env", testing::sanitizerOptionsUnderTrace(), strace, "-f", "-qq", "-y", "-o", trace,
                         "-e", "trace=getdents,getdents64", testing::converterPath()};
        how.arguments.insert(how.arguments.end(), names.begin(), names.end());
        std::optional<int> status = waitWithin(launch(how), kTimeLimit);
        EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
        std::vector<std::string> reads = tracedCalls(trace, {"getdents", "getdents64"});
        std::vector<std::string> ofData;
        for (const std::string& line : reads) {
            if (line.find("<" + fs::canonical(dir.path()).string() + ">") != std::string::npos) ofData.push_back(line);
        }
        EXPECT_EQ(ofData, std::vector<std::string>{}) << names.size() << " names";
        // Nor the folders of notes and journals, which hold nothing.
        EXPECT_EQ(reads, std::vector<std::string>{}) << names.size() << " names";
    }
    EXPECT_EQ(readFile(dir.file("a.s1p")), convertedFile(5));
    EXPECT_EQ(readFile(dir.file("b.s1p")), convertedFile(6));
    EXPECT_FALSE(fs::exists(noteFolder())) << "no note outlives its run, and the folder went with the last";
}

// A run killed (SIGKILL, sent by strace as the run enters its switch)
// while its hidden name exists leaves that name and the note it made
// first; the next run of the program, even one that only answers
// --version, follows the note: the hidden file, the note and its folder
// go, the earlier output stays as it was.
TEST_F(SafeOutput, ARunKilledBeforeItsSwitchLeavesANoteThatTheNextRunFollows) {
    std::string strace = usableStrace(dir.path());
    if (strace.empty()) GTEST_SKIP() << "strace is missing or may not trace here (scripts/install-deps.sh installs it)";
    if (placeOfThisProcess().empty()) GTEST_SKIP() << "this system does not tell its boot and PID namespace";
    writeFile(dir.file("k.s2p"), twoPortFile(50));
    writeFile(dir.file("k.s1p"), kEarlier);
    Launch how;
    how.directory = dir.path().string();
    how.arguments = {strace, "-f", "-qq", "-o", "/dev/null", "-e", "inject=rename,renameat,renameat2:signal=KILL",
                     testing::converterPath(), "k"};
    std::optional<int> killed = waitWithin(launch(how), kTimeLimit);
    ASSERT_TRUE(killed.has_value());
    EXPECT_FALSE(exitedWith(killed, 0)) << describe(killed);
    std::vector<std::string> left = strayFiles(dir.path(), {"k.s2p", "k.s1p"});
    ASSERT_EQ(left.size(), 1u) << "the killed run's hidden name";
    const fs::path notes = noteFolder();
    ASSERT_TRUE(fs::exists(notes));
    std::vector<std::string> noted;
    for (const auto& entry : fs::directory_iterator(notes)) noted.push_back(entry.path().filename().string());
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(fs::read_symlink(notes / noted[0]), fs::canonical(dir.path()).string() + "/");

    Launch next;
    next.directory = state.path().string();
    next.arguments = {testing::converterPath(), "--version"};
    EXPECT_TRUE(exitedWith(waitWithin(launch(next), kTimeLimit), 0));
    EXPECT_EQ(strayFiles(dir.path(), {"k.s2p", "k.s1p"}), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(notes)) << "the note went, and its folder with it";
    EXPECT_EQ(readFile(dir.file("k.s1p")), kEarlier);
}

// A target whose path is near the longest the system takes: the hidden name
// beside it would be too long as a path, not as a name in its folder.
TEST_F(SafeOutput, ATargetNearTheLongestPathIsReplacedAndNotWrittenInPlace) {
    // Folders of 200 characters and a last one that brings the path of
    // BASE.s1p, with a short leaf, to two characters below the limit.
    const std::string leaf = "nnnnnnnn";
    const size_t wanted = PATH_MAX - 2;
    size_t fixed = dir.path().string().size() + 1 + leaf.size() + 4;
    std::string relative;
    while (fixed + relative.size() + 201 + 100 < wanted) relative += std::string(200, 'd') + "/";
    relative += std::string(wanted - fixed - relative.size() - 1, 'e') + "/";
    fs::create_directories(dir.path() / relative);
    std::string base = relative + leaf;
    ASSERT_EQ((dir.path() / (base + ".s1p")).string().size(), wanted);
    writeFile((dir.path() / (base + ".s2p")).string(), twoPortFile(5));
    writeFile((dir.path() / (base + ".s1p")).string(), kEarlier);
    struct stat before;
    ASSERT_EQ(::stat((dir.path() / (base + ".s1p")).c_str(), &before), 0);
    // The earlier file stays open here: a replacement leaves it as it was.
    int earlier = ::open((dir.path() / (base + ".s1p")).c_str(), O_RDONLY);
    ASSERT_GE(earlier, 0);
    // Named by its whole path, which is what comes near the limit.
    Launch how;
    how.directory = "/";
    std::optional<int> status = convert((dir.path() / base).string(), how);
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    EXPECT_EQ(readFile((dir.path() / (base + ".s1p")).string()), convertedFile(5));
    struct stat after;
    ASSERT_EQ(::stat((dir.path() / (base + ".s1p")).c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    char held[64] = {};
    EXPECT_EQ(::pread(earlier, held, sizeof held, 0), static_cast<ssize_t>(std::strlen(kEarlier)));
    EXPECT_STREQ(held, kEarlier) << "the old file was not written over";
    ::close(earlier);
    EXPECT_EQ(strayFiles(dir.path() / relative, {leaf + ".s2p", leaf + ".s1p"}), std::vector<std::string>{});
}

// A folder `depth` levels below `top`, each name 200 characters, made one
// level at a time (the whole path is longer than the system takes): its
// path from `top`, or empty when a level could not be made.
std::string makeDeepTree(const fs::path& top, int depth) {
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    std::string relative;
    for (int level = 0; level < depth && folder >= 0; ++level) {
        std::string name(200, static_cast<char>('a' + level % 26));
        int next = ::mkdirat(folder, name.c_str(), 0755) == 0 ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
        ::close(folder);
        folder = next;
        relative += name + "/";
    }
    if (folder < 0) return "";
    ::close(folder);
    return relative;
}

// Removes what `folder` holds, one level at a time, and closes it.
void emptyDeepFolder(int folder) {
    DIR* entries = ::fdopendir(folder);
    if (entries == nullptr) return;
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    for (const std::string& name : names) {
        if (::unlinkat(::dirfd(entries), name.c_str(), 0) == 0) continue;
        int inner = ::openat(::dirfd(entries), name.c_str(), O_RDONLY | O_DIRECTORY);
        if (inner >= 0) emptyDeepFolder(inner);
        ::unlinkat(::dirfd(entries), name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(entries);
}

// An input 25 folders of 200 characters deep, a path past the longest the
// system takes in one call: named by its relative and by its absolute
// path, it converts beside itself, alone and among many names.
TEST_F(SafeOutput, AnInputDeeperThanTheLongestPathConvertsBesideItself) {
    const std::string relative = makeDeepTree(dir.path(), 25);
    ASSERT_FALSE(relative.empty());
    const std::string base = relative + "deep";
    ASSERT_GT((dir.path() / base).string().size(), static_cast<size_t>(PATH_MAX));
    // Written with the working folder at the bottom: the path is too long for one call.
    const fs::path start = fs::current_path();
    fs::current_path(dir.path());
    for (size_t at = 0; at < relative.size(); at += 201) fs::current_path(relative.substr(at, 200));
    writeFile("deep.s2p", twoPortFile(5));
    writeFile("other.s2p", twoPortFile(7));
    fs::current_path(start);

    for (const std::string& name : {base, (dir.path() / base).string(), base + ".s2p"}) {
        EXPECT_TRUE(exitedWith(convert(name), 0)) << name.size() << " characters";
    }
    Launch many;
    many.directory = dir.path().string();
    many.arguments = {testing::converterPath(), base, relative + "other"};
    std::optional<int> status = waitWithin(launch(many), kTimeLimit);
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);

    fs::current_path(dir.path());
    for (size_t at = 0; at < relative.size(); at += 201) fs::current_path(relative.substr(at, 200));
    EXPECT_EQ(readFile("deep.s1p"), convertedFile(5));
    EXPECT_EQ(readFile("other.s1p"), convertedFile(7));
    fs::current_path(start);
    emptyDeepFolder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
}

// How far the process `pid` has read the file `path`: the position of its
// descriptor, -1 while it has the file not open.
int64_t readOffsetOf(pid_t pid, const fs::path& path) {
    std::error_code error;
    fs::path wanted = fs::weakly_canonical(path, error);
    std::string process = "/proc/" + std::to_string(pid);
    for (const auto& entry : fs::directory_iterator(process + "/fd", error)) {
        fs::path target = fs::read_symlink(entry.path(), error);
        if (error || target != wanted) continue;
        std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
        std::string key;
        int64_t offset = -1;
        while (info >> key) {
            if (key == "pos:" && info >> offset) return offset;
        }
    }
    return -1;
}

// A control signal that comes in the middle of a conversion, once the
// process has read part of its input: the earlier BASE.s1p stays as it
// was, no other name is left in the folder, and the process ends by the
// signal itself, the name given as its argument or piped in.
struct SignalCase {
    const char* name;
    int signal;
    bool piped;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class SignalDuringAConversion : public SafeOutput, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringAConversion, KeepsTheEarlierFileLeavesNoNameAndEndsAsTheSignalAsks) {
    const SignalCase& c = GetParam();
    constexpr int kPoints = 400000;
    const fs::path input = dir.path() / "big.s2p";
    writeFile(input.string(), twoPortFile(kPoints));
    writeFile(dir.file("big.s1p"), kEarlier);
    writeFile(dir.file("names.txt"), "big\n");
    const auto size = static_cast<int64_t>(fs::file_size(input));

    Launch how;
    how.directory = dir.path().string();
    how.arguments = {testing::converterPath()};
    if (c.piped) {
        how.input = dir.file("names.txt");
    } else {
        how.arguments.push_back("big");
    }
    pid_t child = launch(how);
    bool caught = false;
    for (auto limit = std::chrono::steady_clock::now() + kTimeLimit; std::chrono::steady_clock::now() < limit;) {
        int64_t offset = readOffsetOf(child, input);
        if ((caught = offset > 0 && offset * 2 < size)) break;
        int ignored = 0;
        if (offset * 2 >= size || ::waitpid(child, &ignored, WNOHANG) != 0) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (caught) ::kill(child, c.signal);
    std::optional<int> status = waitWithin(child, kTimeLimit);
    if (!caught) GTEST_SKIP() << "the conversion was nearly over before the signal could be sent";

    ASSERT_TRUE(status.has_value()) << "the signal did not end the process";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << describe(status);
    EXPECT_EQ(readFile(dir.file("big.s1p")), kEarlier);
    EXPECT_EQ(strayFiles(dir.path(), {"big.s2p", "big.s1p", "names.txt"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringAConversion,
                         ::testing::Values(SignalCase{"batch_interrupt", SIGINT, false},
                                           SignalCase{"batch_terminate", SIGTERM, false},
                                           SignalCase{"batch_hang_up", SIGHUP, false},
                                           SignalCase{"piped_interrupt", SIGINT, true},
                                           SignalCase{"piped_terminate", SIGTERM, true},
                                           SignalCase{"piped_hang_up", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(SafeOutput, FailuresKeepTheEarlierFile) {
    std::string input = twoPortFile(2000);
    struct Case {
        const char* name;
        uint64_t fileSizeLimit;
        bool readOnlyTarget;
    };
    const Case cases[] = {
        {"file_size_limit", 10000, false},
        {"read_only_target", 0, true},
    };
    for (const Case& c : cases) {
        writeFile(dir.file("f.s2p"), input);
        fs::remove(dir.path() / "f.s1p");
        writeFile(dir.file("f.s1p"), kEarlier);
        if (c.readOnlyTarget) fs::permissions(dir.path() / "f.s1p", static_cast<fs::perms>(0444));
        Launch how;
        how.fileSizeLimit = c.fileSizeLimit;
        how.asOrdinaryUser = c.readOnlyTarget;
        if (c.readOnlyTarget) fs::permissions(dir.path(), static_cast<fs::perms>(0777));
        std::optional<int> status = convert("f", how);
        EXPECT_TRUE(exitedWith(status, 1)) << c.name << ": " << describe(status);
        EXPECT_EQ(readFile(dir.file("f.s1p")), kEarlier) << c.name;
        EXPECT_EQ(strayFiles(dir.path(), {"f.s2p", "f.s1p"}), std::vector<std::string>{}) << c.name;
        fs::permissions(dir.path(), static_cast<fs::perms>(0700));
    }
}

// A small file system of its own, filled up before the conversion.
TEST_F(SafeOutput, AFullDiskKeepsTheEarlierFile) {
    fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root in a system that allows mounts): "
                     << std::strerror(errno);
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    writeFile((disk / "d.s2p").string(), twoPortFile(4000));  // about 130 kB in, 130 kB out
    writeFile((disk / "d.s1p").string(), kEarlier);
    {
        // Leaves about 50 kB free.
        std::string filler(1024, 'x');
        int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        int64_t written = 0;
        while (::write(fd, filler.data(), filler.size()) == static_cast<ssize_t>(filler.size())) written += 1024;
        ::close(fd);
        fs::resize_file(disk / "filler", static_cast<uintmax_t>(std::max<int64_t>(0, written - 50 * 1024)));
    }
    std::optional<int> status = convert("disk/d");
    EXPECT_TRUE(exitedWith(status, 1)) << describe(status);
    EXPECT_EQ(readFile((disk / "d.s1p").string()), kEarlier);
    EXPECT_EQ(strayFiles(disk, {"d.s2p", "d.s1p", "filler"}), std::vector<std::string>{});
}

// --- Special files ----------------------------------------------------------------------

TEST_F(SafeOutput, FifosAndDevicesAreRefusedAtOnce) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& folder);
        const char* kept;  // the special file that must stay as it was
    };
    const Case cases[] = {
        {"fifo_input_without_writer", [](const fs::path& f) { ::mkfifo((f / "s.s2p").c_str(), 0600); }, "s.s2p"},
        {"fifo_output_without_reader",
         [](const fs::path& f) {
             writeFile((f / "s.s2p").string(), twoPortFile(3));
             ::mkfifo((f / "s.s1p").c_str(), 0600);
         },
         "s.s1p"},
        {"device_input", [](const fs::path& f) { fs::create_symlink("/dev/zero", f / "s.s2p"); }, "s.s2p"},
        {"device_output",
         [](const fs::path& f) {
             writeFile((f / "s.s2p").string(), twoPortFile(3));
             fs::create_symlink("/dev/full", f / "s.s1p");
         },
         "s.s1p"},
    };
    for (const Case& c : cases) {
        testing::TempDir place;
        c.make(place.path());
        fs::file_type before = fs::status(place.path() / c.kept).type();
        Launch how;
        how.directory = place.path().string();
        std::optional<int> status = convert("s", how);
        EXPECT_TRUE(exitedWith(status, 1)) << c.name << ": " << describe(status);
        EXPECT_EQ(fs::status(place.path() / c.kept).type(), before) << c.name;
        EXPECT_EQ(strayFiles(place.path(), {"s.s2p", "s.s1p"}), std::vector<std::string>{}) << c.name;
    }
}

// --- Pipes that close -------------------------------------------------------------

TEST_F(SafeOutput, AReaderThatGoesAwayEndsTheDialogueWithZeroOrOne) {
    writeFile(dir.file("a.s2p"), twoPortFile(3));
    std::string names;
    for (int i = 0; i < 2000; ++i) names += "a\n";
    writeFile(dir.file("names.txt"), names);
    for (size_t readFirst : {size_t{0}, size_t{40}}) {
        int ends[2];
        // Close-on-exec, so that the child holds no read end of its own.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        Launch how;
        how.arguments = {testing::converterPath()};
        how.directory = dir.path().string();
        how.input = dir.file("names.txt");
        how.output = ends[1];
        pid_t child = launch(how);
        ::close(ends[1]);
        std::string got(readFirst, '\0');
        size_t have = 0;
        while (have < readFirst) {
            ssize_t n = ::read(ends[0], got.data() + have, readFirst - have);
            if (n <= 0) break;
            have += static_cast<size_t>(n);
        }
        ::close(ends[0]);
        std::optional<int> status = waitWithin(child, kTimeLimit);
        EXPECT_TRUE(exitedWith(status, 0) || exitedWith(status, 1))
            << "after reading " << readFirst << " bytes: " << describe(status);
    }
}

// --- Copies over BASE.s1p killed outright --------------------------------------

// The first byte of a file; -1 when it cannot be read.
int firstByte(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    unsigned char byte = 0;
    ssize_t got = ::pread(fd, &byte, 1, 0);
    ::close(fd);
    return got == 1 ? byte : -1;
}

// SIGKILL aimed at the copy over BASE.s1p, in a read-only folder and over a
// hard-linked target: each kill leaves the earlier file, the complete new
// one, or a half-written one that the next run (of either program, here
// `--version`) finishes from its journal before anything else. The earlier
// content is longer than the new and no prefix of it, so that a file half
// new, half old shows.
TEST_F(SafeOutput, AKilledCopyOverTheTargetIsFinishedByTheNextRun) {
    constexpr int kPoints = 200000;
    const std::string complete = convertedFile(kPoints);
    const std::string earlier(complete.size() + 100000, 'e');
    fs::path folder = dir.path() / "place";
    fs::create_directory(folder);
    fs::permissions(dir.path(), fs::perms::all);
    writeFile((folder / "r.s2p").string(), twoPortFile(kPoints));
    writeFile((folder / "r.s1p").string(), earlier);
    fs::permissions(folder / "r.s1p", static_cast<fs::perms>(0666));
    struct Setup {
        const char* name;
        bool readOnlyFolder;
    };
    for (const Setup& setup : {Setup{"read_only_folder", true}, Setup{"hard_link", false}}) {
        std::error_code noLink;
        if (!setup.readOnlyFolder) fs::create_hard_link(folder / "r.s1p", folder / "second.s1p", noLink);
        if (noLink) continue;
        fs::permissions(folder, static_cast<fs::perms>(setup.readOnlyFolder ? 0555 : 0777));
        Launch how;
        how.asOrdinaryUser = true;
        how.directory = dir.path().string();
        std::mt19937 random(11);
        std::uniform_int_distribution<int> moment(0, 3000);
        int mended = 0;
        for (int run = 0; run < 12; ++run) {
            const std::string target = (folder / "r.s1p").string();
            writeFile(target, earlier);  // in place: the folder and the links stay as they are
            how.arguments = {testing::converterPath(), "place/r"};
            pid_t child = launch(how);
            auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
            while (firstByte(target) == 'e' && std::chrono::steady_clock::now() < deadline &&
                   ::waitpid(child, nullptr, WNOHANG) == 0) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            ::kill(child, SIGKILL);
            waitWithin(child, kTimeLimit);
            std::string left = readFile(target);
            how.arguments = {testing::converterPath(), "--version"};
            std::optional<int> next = waitWithin(launch(how), kTimeLimit);
            EXPECT_TRUE(exitedWith(next, 0)) << describe(next);
            std::string now = readFile(target);
            std::string context = std::string(setup.name) + ", run " + std::to_string(run);
            EXPECT_TRUE(now == earlier || now == complete) << context << ": " << now.size() << " bytes";
            if (left != earlier && left != complete && now == complete) ++mended;
            if (!setup.readOnlyFolder) {
                EXPECT_EQ(readFile((folder / "second.s1p").string()), now) << context << ": one file, two names";
            }
        }
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_GT(mended, 0) << setup.name << ": no kill came during a copy";
        // Every journal finished, and every note of a killed run taken.
        EXPECT_TRUE(fs::is_empty(state.path() / "s2p2s1p")) << setup.name << ": every journal finished";
    }
}

// Two conversions copying over one target at once (two bases whose
// outputs are hard links of one file) go one at a time: the target ends
// as one of the two complete files, never a mix.
TEST_F(SafeOutput, TwoCopiesOverOneTargetAtOnceNeverMix) {
    constexpr int kFirstPoints = 150000;
    constexpr int kSecondPoints = 100000;
    writeFile(dir.file("a.s2p"), twoPortFile(kFirstPoints));
    writeFile(dir.file("b.s2p"), twoPortFile(kSecondPoints));
    const std::string first = convertedFile(kFirstPoints);
    const std::string second = convertedFile(kSecondPoints);
    writeFile(dir.file("a.s1p"), kEarlier);
    std::error_code noLink;
    fs::create_hard_link(dir.file("a.s1p"), dir.file("b.s1p"), noLink);
    if (noLink) GTEST_SKIP() << "no hard links here: " << noLink.message();
    for (int run = 0; run < 10; ++run) {
        Launch a;
        a.arguments = {testing::converterPath(), "a"};
        a.directory = dir.path().string();
        Launch b = a;
        b.arguments = {testing::converterPath(), "b"};
        pid_t one = launch(a);
        pid_t other = launch(b);
        std::optional<int> oneEnded = waitWithin(one, kTimeLimit);
        std::optional<int> otherEnded = waitWithin(other, kTimeLimit);
        EXPECT_TRUE(exitedWith(oneEnded, 0)) << describe(oneEnded);
        EXPECT_TRUE(exitedWith(otherEnded, 0)) << describe(otherEnded);
        std::string now = readFile(dir.file("a.s1p"));
        EXPECT_TRUE(now == first || now == second) << "run " << run << ": " << now.size() << " bytes";
    }
}

// A live process's hidden file seen from another PID namespace on the same
// host: there its id names no process, and only the namespace in the name
// keeps the sweep from removing it.
TEST_F(SafeOutput, AHiddenFileOfALiveProcessInAnotherPidNamespaceStays) {
    const char* unshare = "/usr/bin/unshare";
    if (::access(unshare, X_OK) != 0) GTEST_SKIP() << "no unshare here";
    Launch probe;
    probe.directory = dir.path().string();
    probe.arguments = {unshare, "--pid", "--fork", "--mount-proc", "/bin/true"};
    if (!exitedWith(waitWithin(launch(probe), kTimeLimit), 0)) {
        GTEST_SKIP() << "unshare --pid --fork --mount-proc is not permitted here";
    }
    const std::string place = placeOfThisProcess();
    if (place.empty()) GTEST_SKIP() << "this system does not tell its boot and PID namespace";
    writeFile(dir.file("n.s2p"), twoPortFile(3));
    writeFile(dir.file("n.s1p"), kEarlier);
    // This test process is alive; in the new namespace its id is free.
    const std::string live = ".n.s1p." + place + "." + std::to_string(::getpid()) + ".0.tmp";
    writeFile(dir.file(live), "a live run's");
    Launch how = probe;
    how.arguments = {unshare, "--pid", "--fork", "--mount-proc", testing::converterPath(), "n"};
    std::optional<int> status = waitWithin(launch(how), kTimeLimit);
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    EXPECT_EQ(readFile(dir.file("n.s1p")), convertedFile(3));
    EXPECT_TRUE(fileExists(dir.file(live))) << "its process still runs, in another namespace";
}

}  // namespace
}  // namespace s2p
