// The Windows program carries its version in a version resource, which the
// Explorer's Properties window and installers read. The values must be the
// ones the build sets, the same that --version prints.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/version.h"
#include "support/process.h"

namespace s2p {
namespace {

// Reads the version resource of the converter executable back through the Win32 version API and
// compares it with kProgramVersion. SetUp loads the whole resource block into data before each
// test, and the string lookups and the numeric check then query that same buffer. VerQueryValueA
// hands out pointers into the block, so data must stay alive and keep its size while such a result
// is in use.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        std::string program = testing::converterPath();
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
        ASSERT_GT(size, 0u) << program << " has no version resource";
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, data.data()));
    }

    // A string of the US English, Unicode block; empty when missing.
    std::string text(const char* name) {
        std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
        char* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
            return {};
        }
        // The reported length counts the terminating null, so 8 for "s2p2s1p" gives the 7
        // characters to compare. A length of 0 skips the subtraction, which would wrap round in
        // unsigned arithmetic.
        return std::string(value, length > 0 ? length - 1 : 0);
    }

    std::vector<char> data;
};

TEST_F(VersionResource, NamesTheProductAndItsVersion) {
    EXPECT_EQ(text("ProductName"), "s2p2s1p");
    EXPECT_EQ(text("ProductVersion"), kProgramVersion);
    EXPECT_EQ(text("FileVersion"), kProgramVersion);
    EXPECT_EQ(text("OriginalFilename"), "s2p2s1p.exe");
    std::string description = text("FileDescription");
    EXPECT_NE(description.find("Touchstone"), std::string::npos) << description;
    EXPECT_EQ(description.find('\n'), std::string::npos) << "one line";
}

TEST_F(VersionResource, NumericVersionMatchesTheText) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(kProgramVersion, "%u.%u.%u", &major, &minor, &patch), 3);
    // Each 32-bit half packs two 16-bit numbers: version 1.2.3 has 0x00010002 in the MS half and 3
    // in the high word of the LS half.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), major);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), minor);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), patch);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
}  // namespace s2p
