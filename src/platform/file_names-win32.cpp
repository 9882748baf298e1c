#include "platform/file_names.h"

namespace s2p::platform {

// The console and the file system's ANSI calls share the ANSI code page.
bool fileNameFromConsoleText(std::string_view text, std::string& name) {
    name.assign(text);
    return true;
}

std::string consoleTextFromFileName(std::string_view name) { return std::string(name); }

}  // namespace s2p::platform
