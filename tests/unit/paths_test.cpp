// The paths of the files beside the executable: whole, byte for byte, never cut short.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "game/paths.h"

namespace {

TEST(PathsTest, TheNameTakesTheExecutablesPlaceByteForByte) {
    // A slash, PATH_SIZE - 13 bytes and a slash make PATH_SIZE - 11 bytes, so adding the 10 bytes
    // of Config.cfg uses PATH_SIZE - 1 bytes and leaves one for the terminator.
    const std::string dir_of_longest = "/" + std::string(PATH_SIZE - 13, 'd') + "/";
    struct Case {
        const char *what;
        std::string exe, name, expected;
    };
    const Case cases[] = {
        {"a short path", "/home/p/kelvorn", "Config.cfg", "/home/p/Config.cfg"},
        {"the root directory", "/kelvorn", "rezuzavi.ttf", "/rezuzavi.ttf"},
        {"bytes that are not UTF-8", "/g\xe4me/\xff\xfe/kelvorn", "Config.cfg",
         "/g\xe4me/\xff\xfe/Config.cfg"},
        {"past 256 bytes", "/" + std::string(300, 'd') + "/kelvorn", "Config.cfg",
         "/" + std::string(300, 'd') + "/Config.cfg"},
        {"the longest that fits", dir_of_longest + "kelvorn", "Config.cfg",
         dir_of_longest + "Config.cfg"},
        {"one byte more", dir_of_longest + "kelvorn", "Config.cfg1", ""},
        {"no directory", "kelvorn", "Config.cfg", ""},
    };
    // Keeps the "longest that fits" and "one byte more" cases exactly on the size limit.
    ASSERT_EQ((dir_of_longest + "Config.cfg").size(), size_t(PATH_SIZE - 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char path[PATH_SIZE];
        // An empty expected string means the call must fail and still leave an empty string in the
        // buffer.
        EXPECT_EQ(path_beside(path, c.exe.c_str(), c.name.c_str()), !c.expected.empty());
        EXPECT_EQ(path, c.expected);
    }
}

TEST(PathsTest, FilesLieBesideTheRunningExecutable) {
    char exe[PATH_SIZE];
    // readlink writes no terminator, so the length comes from n.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string self(exe, size_t(n));
    // The + 1 keeps the trailing slash in dir.
    const std::string dir = self.substr(0, self.rfind('/') + 1);

    char path[PATH_SIZE];
    EXPECT_TRUE(exe_file_path(path, "Config.cfg"));
    EXPECT_EQ(path, dir + "Config.cfg");
    // A name that makes the path too long gives none rather than a cut one.
    const std::string too_long(PATH_SIZE - dir.size(), 'n');
    EXPECT_FALSE(exe_file_path(path, too_long.c_str()));
    EXPECT_STREQ(path, "");
}

} // namespace
