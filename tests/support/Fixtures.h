#pragma once
// @short Where the shared public fixtures and the project's own test data live.

#include <QString>

namespace testsupport {

/// Folder of the shared public fixtures (eml/, pst/); empty when they are absent.
QString FixturesDir();

/// The project's source folder (for fixtures kept under tests/).
QString SourceDir();

/// Folder holding the built program and the files installed beside it.
QString BinDir();

} // namespace testsupport

/// Skips the current test when the shared fixtures are not there.
#define REQUIRE_SHARED_FIXTURES()                                        \
    do {                                                                 \
        if (testsupport::FixturesDir().isEmpty())                        \
            GTEST_SKIP() << "shared fixtures are not present";           \
    } while (0)
