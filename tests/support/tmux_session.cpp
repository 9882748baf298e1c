/*
 * Drives a tmux server by running one tmux command line per call through sh. The constructor, the
 * destructor and the session's methods go through TmuxSession::tmux, which puts the socket in
 * front and hands the line to runShell. Whatever is not meant for sh to split has to pass through
 * shellQuoted first. Keys are sent without waiting for the program to react, so a test calls
 * waitFor before it relies on the screen.
 */
#include "support/tmux_session.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <thread>
#include <utility>

namespace s2p::testing {

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A single quote can't stand inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CommandResult runShell(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    int status = ::pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1, as does a failed popen.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool tmuxAvailable() { return runShell("command -v tmux >/dev/null").exitCode == 0; }

std::string trimmedRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

TmuxSession::TmuxSession(std::string socket, std::string name, int columns, int rows, const std::string& command,
                         std::chrono::seconds patience)
    : socket_(std::move(socket)), name_(std::move(name)), patience_(patience) {
    // The command is quoted as one word, so that this sh leaves it whole for tmux to run.
    CommandResult started = tmux("new-session -d -s " + shellQuoted(name_) + " -x " + std::to_string(columns) +
                                 " -y " + std::to_string(rows) + " " + shellQuoted(command));
    startError_ = started.exitCode == 0 ? "" : started.output;
}

// Ends the whole server on this socket, with every session on it.
TmuxSession::~TmuxSession() { tmux("kill-server"); }

CommandResult TmuxSession::tmux(const std::string& arguments) const {
    // Inside a tmux of the user's, TMUX would point tmux at that server.
    return runShell("env -u TMUX tmux -S " + shellQuoted(socket_) + " -f /dev/null " + arguments);
}

std::vector<std::string> TmuxSession::rows() const {
    std::vector<std::string> lines;
    std::istringstream text(tmux("capture-pane -p -t " + shellQuoted(name_)).output);
    std::string line;
    while (std::getline(text, line)) lines.push_back(trimmedRight(line));
    return lines;
}

std::string TmuxSession::screen() const {
    std::string text;
    for (const std::string& line : rows()) text += "|" + line + "\n";
    return text;
}

std::string TmuxSession::cursor() const {
    // The format is quoted because sh would take a word starting with # as a comment.
    return trimmedRight(
        tmux("display-message -p -t " + shellQuoted(name_) + " '#{cursor_x} #{cursor_y}'").output.substr(0, 20));
}

// `keys` is left unquoted so that sh splits it: "C-a Enter" sends two keys.
void TmuxSession::sendKeys(const std::string& keys) const { tmux("send-keys -t " + shellQuoted(name_) + " " + keys); }

void TmuxSession::typeText(const std::string& text) const {
    // With -l the text is not looked up as key names: "Enter" types five letters.
    tmux("send-keys -t " + shellQuoted(name_) + " -l " + shellQuoted(text));
}

void TmuxSession::pasteText(const std::string& text) const {
    // The -- lets the text start with a dash. The buffer must be filled before the paste, whose -d
    // then deletes it.
    tmux("set-buffer -b paste -- " + shellQuoted(text));
    tmux("paste-buffer -d -b paste -t " + shellQuoted(name_));
}

bool TmuxSession::waitFor(const std::function<bool()>& done, const std::string& what) const {
    auto limit = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < limit) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // ADD_FAILURE records the failure without leaving the test, so the caller has to look at the
    // result.
    ADD_FAILURE() << "waiting for " << what << "; the terminal shows:\n" << screen();
    return false;
}

}  // namespace s2p::testing
