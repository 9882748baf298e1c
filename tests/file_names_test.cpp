// Names typed at the console and the file system's names on a POSIX system:
// on a UTF-8 locale the console's 8-bit characters are the first 256 of
// Unicode and names are UTF-8; on any other locale the bytes pass as they
// are.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "platform/file_names.h"

namespace s2p::platform {
namespace {

// Sets LC_ALL for one test and puts the old value back.
class LocaleOverride {
public:
    explicit LocaleOverride(const char* value) {
        const char* old = std::getenv("LC_ALL");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        ::setenv("LC_ALL", value, 1);
    }
    ~LocaleOverride() {
        if (hadOld_) {
            ::setenv("LC_ALL", old_.c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

struct NameCase {
    const char* what;
    std::string typed;   // console text
    bool spelled;        // the file system has a name for it
    std::string name;    // its bytes
};

TEST(FileNames, TypedNamesBecomeUtf8OnAUtf8Locale) {
    LocaleOverride locale("C.UTF-8");
    const NameCase cases[] = {
        {"ASCII", "filter1 ", true, "filter1 "},
        {"e acute", "caf\xE9", true, "caf\xC3\xA9"},
        {"no-break space and y diaeresis", "\xA0\xFF", true, "\xC2\xA0\xC3\xBF"},
        {"the empty name", "", true, ""},
        {"only unknown characters", "\x81\x81", false, ""},
        {"an unknown character among known ones", "caf\x81", false, ""},
    };
    for (const NameCase& c : cases) {
        std::string name = "left over";
        EXPECT_EQ(fileNameFromConsoleText(c.typed, name), c.spelled) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
    }
}

TEST(FileNames, BytesPassUnchangedOnOtherLocales) {
    for (const char* value : {"C", "POSIX", "de_DE.ISO-8859-1"}) {
        LocaleOverride locale(value);
        std::string name;
        EXPECT_TRUE(fileNameFromConsoleText("caf\xE9\x81", name)) << value;
        EXPECT_EQ(name, "caf\xE9\x81") << value;
        EXPECT_EQ(consoleTextFromFileName("caf\xC3\xA9"), "caf\xC3\xA9") << value;
    }
}

TEST(FileNames, Utf8NamesAreShownInTheConsolesCharacters) {
    LocaleOverride locale("en_GB.utf8");
    struct ShowCase {
        std::string name;
        std::string shown;
    };
    const ShowCase cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xE2\x82\xAC" "5", "\x81" "5"},        // the euro sign has no 8-bit code
        {"\xF0\x9F\x98\x80", "\x81"},            // nor has a four-byte character
        {"caf\xE9", "caf\xE9"},                  // a byte that is no UTF-8 stays
        {"\xC3", "\xC3"},                        // a character cut off
        {"\xE2\x82" "x", "\xE2\x82" "x"},
    };
    for (const ShowCase& c : cases) {
        EXPECT_EQ(consoleTextFromFileName(c.name), c.shown) << testing::PrintToString(c.name);
    }
    // What a name shows as, typed again, opens that name.
    std::string name;
    ASSERT_TRUE(fileNameFromConsoleText(consoleTextFromFileName("\xC3\xA4rger"), name));
    EXPECT_EQ(name, "\xC3\xA4rger");
}

}  // namespace
}  // namespace s2p::platform
