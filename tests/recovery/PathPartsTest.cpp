/*
 * Checks how CPathParts splits a path text into drive, directory, name, extension and directory
 * components. When asked to, it also splits trailing command-line text into switches, each with a
 * prefix, a name and a value. Table rows feed the split test through GetParam, and each row gives
 * the expected parts beside the absolute and relative flags and the rebuilt full path. Further
 * tests cover what SetPath keeps from earlier text when the new text lacks it, and the free
 * function AddTrailingSlash.
 */
#include "recovery/PathParts.h"

#include <gtest/gtest.h>

namespace {

// One row of the split table: the input text, whether its last component is taken as a folder, and
// every part CPathParts is expected to report, each compared after UTF-8 conversion.
struct SplitCase {
    const char* path;
    bool nameIsFolder;
    const char* drive;
    const char* dir;
    const char* name;
    const char* extension;
    // Directory names between the drive and the name, in order and without separators; its size
    // must equal GetDirCount.
    QStringList components;
    // Absolute and relative are separate flags, not opposites: the UNC row expects both to be
    // false.
    bool absolute;
    bool relative;
    // The expected GetFullPath, which can differ from the given text: forward slashes become
    // backslashes, and a folder gains a trailing backslash.
    const char* fullPath;
};

class PathPartsSplit : public testing::TestWithParam<SplitCase> {};

} // namespace

TEST_P(PathPartsSplit, GivesDriveDirectoryNameExtensionAndComponents)
{
    const SplitCase& c = GetParam();
    // The third argument false leaves argument parsing off, so the whole text is treated as the
    // path.
    CPathParts parts(QString::fromUtf8(c.path), c.nameIsFolder, false);
    EXPECT_EQ(parts.GetGivenText(), QString::fromUtf8(c.path));
    EXPECT_EQ(parts.GetDrive(), QString::fromUtf8(c.drive));
    EXPECT_EQ(parts.GetDir(), QString::fromUtf8(c.dir));
    EXPECT_EQ(parts.GetName(), QString::fromUtf8(c.name));
    EXPECT_EQ(parts.GetExtension(), QString::fromUtf8(c.extension));
    EXPECT_EQ(parts.IsAbsolute(), c.absolute);
    EXPECT_EQ(parts.IsRelative(), c.relative);
    ASSERT_EQ(parts.GetDirCount(), c.components.size());
    for (int i = 0; i < c.components.size(); ++i)
        EXPECT_EQ(parts.GetDir(i), c.components[i]) << i;
    // An index equal to the component count yields an empty QString rather than failing.
    EXPECT_EQ(parts.GetDir(int(c.components.size())), QString());
    EXPECT_EQ(parts.GetFullPath(), QString::fromUtf8(c.fullPath));
}

// The C:file.txt row shows that a drive with no directory still counts as absolute with zero
// components. The UNC row puts server and share into the directory and components but leaves the
// drive empty.
INSTANTIATE_TEST_SUITE_P(
    Examples, PathPartsSplit,
    testing::Values(
        SplitCase{R"(C:\dir\sub\file.ext)", false, "C:", R"(\dir\sub\)", "file", ".ext", {"dir", "sub"}, true, false,
                  R"(C:\dir\sub\file.ext)"},
        SplitCase{R"(dir\file.ext)", false, "", R"(dir\)", "file", ".ext", {"dir"}, false, true, R"(dir\file.ext)"},
        SplitCase{R"(\\server\share\f.txt)", false, "", R"(\\server\share\)", "f", ".txt", {"server", "share"}, false,
                  false, R"(\\server\share\f.txt)"},
        SplitCase{"C:file.txt", false, "C:", "", "file", ".txt", {}, true, false, "C:file.txt"},
        SplitCase{R"(C:\a\README)", false, "C:", R"(\a\)", "README", "", {"a"}, true, false, R"(C:\a\README)"},
        // Forward slashes stay in the given text; the directory and the full path use backslashes.
        SplitCase{"C:/a/b/c.d", false, "C:", R"(\a\b\)", "c", ".d", {"a", "b"}, true, false, R"(C:\a\b\c.d)"},
        SplitCase{R"(C:\a\b)", true, "C:", R"(\a\b\)", "", "", {"a", "b"}, true, false, R"(C:\a\b\)"},
        // As a folder, the part after the last dot of the last component is lost.
        SplitCase{R"(C:\a\b.c)", true, "C:", R"(\a\b\)", "", "", {"a", "b"}, true, false, R"(C:\a\b\)"},
        // Dots inside an extension are dropped; a name made only of an extension is no name.
        SplitCase{R"(C:\x\.hidden)", false, "C:", R"(\x\)", "", "", {"x"}, true, false, R"(C:\x\)"}));

// The third constructor argument true turns on argument parsing. The quoted first token becomes
// the path, without its quotes, and the rest becomes switch text.
TEST(PathParts, ArgumentsAreParsedIntoSwitchesAndThePathUnquoted)
{
    CPathParts parts(QStringLiteral(R"("C:\Program Files\x.exe" /out "my file.txt" -v)"), false, true);
    EXPECT_EQ(parts.GetGivenText(), QStringLiteral(R"("C:\Program Files\x.exe" /out "my file.txt" -v)"));
    EXPECT_EQ(parts.GetFullPath(), QStringLiteral(R"(C:\Program Files\x.exe)"));
    // Index -1 with false returns the whole argument text after the path, quotes included, as it
    // was given.
    EXPECT_EQ(parts.GetSwitch(-1, false), QStringLiteral(R"(/out "my file.txt" -v)"));
    ASSERT_EQ(parts.GetSwitchCount(), 2);
    EXPECT_EQ(parts.Switches()[0].m_prefix, QLatin1Char('/'));
    // For a real index, true asks for the switch name and false for its value; the value comes
    // back without its quotes.
    EXPECT_EQ(parts.GetSwitch(0, true), QStringLiteral("out"));
    EXPECT_EQ(parts.GetSwitch(0, false), QStringLiteral("my file.txt"));
    EXPECT_EQ(parts.Switches()[1].m_prefix, QLatin1Char('-'));
    EXPECT_EQ(parts.GetSwitch(1, true), QStringLiteral("v"));
    EXPECT_EQ(parts.GetSwitch(1, false), QString());
    // An index past the last switch gives an empty string.
    EXPECT_EQ(parts.GetSwitch(2, true), QString());
    // ToString puts one leading blank before each switch and gives this value back in quotes.
    // Joining the two switches therefore rebuilds the given argument text.
    EXPECT_EQ(parts.Switches()[0].ToString(), QStringLiteral(R"( /out "my file.txt")"));
    EXPECT_EQ(parts.Switches()[1].ToString(), QStringLiteral(" -v"));
    // The arguments are appended directly, with no blank in between.
    EXPECT_EQ(parts.BuildPath(true, false), QStringLiteral(R"(C:\Program Files\x.exe/out "my file.txt" -v)"));
    // With the first flag false and the second true, BuildPath returns the given text itself, not
    // the rebuilt path plus arguments shown above.
    EXPECT_EQ(parts.BuildPath(false, true), parts.GetGivenText());
}

namespace {
// Arguments are appended to "x.exe ", and each expected switch is a tuple of prefix, name and
// value.
struct SwitchCase {
    const char* arguments;
    QList<std::tuple<char, const char*, const char*>> switches;
};
class PathPartsSwitches : public testing::TestWithParam<SwitchCase> {};
} // namespace

TEST_P(PathPartsSwitches, FollowTheParsingRules)
{
    // The leading "x.exe " gives the parser a path to take first, so all of the case's text
    // becomes switch text.
    CPathParts parts(QStringLiteral("x.exe ") + QString::fromUtf8(GetParam().arguments), false, true);
    const auto& expected = GetParam().switches;
    ASSERT_EQ(parts.GetSwitchCount(), expected.size()) << GetParam().arguments;
    for (int i = 0; i < expected.size(); ++i) {
        const auto& [prefix, name, value] = expected[i];
        EXPECT_EQ(parts.Switches()[i].m_prefix, QLatin1Char(prefix)) << i;
        EXPECT_EQ(parts.GetSwitch(i, true), QString::fromUtf8(name)) << i;
        EXPECT_EQ(parts.GetSwitch(i, false), QString::fromUtf8(value)) << i;
    }
}

// A bare word becomes a value with an empty name and the '/' prefix. In /a-b the inner '-' takes
// over as the prefix while both letters stay in the name.
INSTANTIATE_TEST_SUITE_P(
    Examples, PathPartsSwitches,
    testing::Values(SwitchCase{"a b", {{'/', "", "a"}, {'/', "", "b"}}},
                    SwitchCase{"/a-b", {{'-', "ab", ""}}},
                    // /x directly before a quoted value is lost.
                    SwitchCase{R"(/x"val")", {{'/', "", "val"}}},
                    // An unclosed quote ends the parse; the pending name is still added.
                    SwitchCase{R"(/a "unclosed value)", {{'/', "a", ""}}},
                    // A value without a name takes the prefix of the switch before it.
                    SwitchCase{"-n 5 x /q", {{'-', "n", "5"}, {'-', "", "x"}, {'/', "q", ""}}}));

TEST(PathParts, APathWithoutArgumentsKeepsTheEarlierArgumentText)
{
    CPathParts parts(QStringLiteral("x.exe /a 1 -b"), false, true);
    ASSERT_EQ(parts.GetSwitchCount(), 2);
    // Parsing is off for the new text, so it has no argument text of its own, and the earlier "/a
    // 1 -b" stays in place.
    parts.SetPath(QStringLiteral(R"(C:\y.exe)"), false, false);
    EXPECT_EQ(parts.GetFullPath(), QStringLiteral(R"(C:\y.exe)"));
    EXPECT_EQ(parts.GetSwitch(-1, false), QStringLiteral("/a 1 -b"));
    EXPECT_EQ(parts.GetSwitchCount(), 2); // parsed again from that text
    EXPECT_EQ(parts.BuildPath(true, false), QStringLiteral(R"(C:\y.exe/a 1 -b)"));
}

TEST(PathParts, AnEmptyPathKeepsThePartsOfTheLastOne)
{
    CPathParts parts(QStringLiteral(R"(C:\a\b.txt)"), false, false);
    // An empty text changes only the given text: drive, directory and name stay from the previous
    // path.
    parts.SetPath(QString(), false, false);
    EXPECT_EQ(parts.GetGivenText(), QString());
    EXPECT_EQ(parts.GetDriveAndDir(), QStringLiteral(R"(C:\a\)"));
    EXPECT_EQ(parts.GetName(), QStringLiteral("b"));
    EXPECT_EQ(parts.GetExtension(), QString()); // the extension is emptied
}

// A trailing '/' already counts as a separator and is kept, and an empty string gets none.
// Otherwise "C:\dir" gains a backslash, while with true as the second argument "/home/u" gains a
// '/'.
TEST(PathParts, AddTrailingSlash)
{
    EXPECT_EQ(AddTrailingSlash(QStringLiteral(R"(C:\dir/)")), QStringLiteral(R"(C:\dir/)"));
    EXPECT_EQ(AddTrailingSlash(QString()), QString());
    EXPECT_EQ(AddTrailingSlash(QStringLiteral(R"(C:\dir)")), QStringLiteral(R"(C:\dir\)"));
    EXPECT_EQ(AddTrailingSlash(QStringLiteral("/home/u"), true), QStringLiteral("/home/u/"));
}
