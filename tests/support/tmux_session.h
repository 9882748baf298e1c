// A program on a real terminal for the POSIX tests: a detached tmux session
// on a tmux server of its own (own socket, no configuration file, so the
// user's tmux is never touched). Keys go in with send-keys, the screen comes
// back with capture-pane.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace s2p::testing {

// `text` as one word for sh.
std::string shellQuoted(const std::string& text);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs `command` with sh and waits for it.
CommandResult runShell(const std::string& command);

bool tmuxAvailable();

// Without the blanks and line ends at the end.
std::string trimmedRight(std::string text);

class TmuxSession {
public:
    // Starts the shell command line `command` in a session `name` of
    // `columns` by `rows` cells, on the server at `socket`. A wait gives up
    // after `patience`.
    TmuxSession(std::string socket, std::string name, int columns, int rows, const std::string& command,
                std::chrono::seconds patience);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Empty when the session started; tmux's message otherwise.
    const std::string& startError() const { return startError_; }

    CommandResult tmux(const std::string& arguments) const;

    // The pane's rows from the top, trailing blanks cut.
    std::vector<std::string> rows() const;
    // The rows, each after a '|', for failure messages.
    std::string screen() const;
    // The cursor as tmux gives it: "column row", both from 0.
    std::string cursor() const;

    // tmux key names, as send-keys takes them.
    void sendKeys(const std::string& keys) const;
    // Text typed as it is.
    void typeText(const std::string& text) const;
    // Text pasted in one piece, as a terminal pastes a selection: its line
    // ends arrive as Enter (CR).
    void pasteText(const std::string& text) const;

    // Polls until `done` holds; false after the patience, with a failure
    // that names `what` and shows the screen.
    bool waitFor(const std::function<bool()>& done, const std::string& what) const;

private:
    std::string socket_;
    std::string name_;
    std::chrono::seconds patience_;
    std::string startError_;
};

}  // namespace s2p::testing
