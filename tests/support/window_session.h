// An interactive start on the fake console: a 28 by 20 console whose
// executable lies in a fresh temporary directory, so that the settings file
// is a real file there. Every piece of process-wide state that the window
// set-up touches is reset before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "console/console_output.h"
#include "console/console_window.h"
#include "console/key_queue.h"
#include "support/fake_console_host.h"
#include "platform/file_io.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

namespace s2p::testing {

inline void resetInteractiveState() {
    closeAllChannels();
    clearProcessEnding();
    resetConsoleWindow();
    resetKeyQueue();
    resetConsoleOutput();
}

// The four bytes of a WindowPosition as the settings file holds them.
inline std::string positionBytes(int32_t x, int32_t y) {
    auto value = static_cast<uint32_t>(packWindowPosition(x, y));
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

template <typename Console = platform::FakeConsole>
class WindowSessionTest : public ::testing::Test {
protected:
    WindowSessionTest() : console(platform::CellCoord{80, 300}, platform::CellCoord{80, 25}, platform::CellCoord{200, 80}) {
        resetInteractiveState();
        platform::setConsoleHost(&console);
        console.setExecutablePath(executable());
    }
    ~WindowSessionTest() override {
        resetInteractiveState();
        platform::setConsoleHost(nullptr);
    }

    std::string executable() const { return dir.file("s2p2s1p.exe"); }
    std::string settingsFile() const { return dir.file("qyp.ini"); }

    TempDir dir;
    Console console;
};

}  // namespace s2p::testing
