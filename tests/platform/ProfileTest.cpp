/*
 * Checks that Profile keeps its INI file under the configuration home set by ScopedConfigHome.
 * Missing or non-numeric values read as the caller's default, and written values read back and
 * show up in their sections to a plain QSettings reader. Each test makes its own ScopedConfigHome,
 * so no test sees another's values.
 */
#include "platform/Profile.h"
#include "support/ScopedConfigHome.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using testsupport::ScopedConfigHome;

TEST(Profile, LivesUnderTheRegistryKeyAsAnIniFileNamedAfterTheTitle)
{
    ScopedConfigHome home;
    EXPECT_EQ(Profile::FilePath(),
              home.Path() + QStringLiteral("/Tabrix EML Viewer last1437yy/Tabrix EML Viewer.ini"));
}

TEST(Profile, MissingValuesGiveTheDefaults)
{
    ScopedConfigHome home;
    // Nothing was written in this fresh home, so each read returns the default it was given.
    EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("CVantrelAdvanceSettingDlg1"), QStringLiteral("Check1"), 1), 1);
    EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("Settings"), QStringLiteral("PreviewPages"), 0), 0);
    EXPECT_EQ(Profile::GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1"), QStringLiteral("x")),
              QStringLiteral("x"));
}

TEST(Profile, WrittenValuesAreReadBackAndStoredUnderTheirSectionAndName)
{
    ScopedConfigHome home;
    // Each write reports success, so a failed write stops the test before the reads.
    ASSERT_TRUE(Profile::WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ApplicationLook"), 32839));
    ASSERT_TRUE(Profile::WriteProfileInt(QStringLiteral("CVantrelAdvanceSettingDlg1"), QStringLiteral("Check1"), 0));
    ASSERT_TRUE(Profile::WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1"),
                                            QStringLiteral("/home/u/a b.eml")));
    EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("Settings"), QStringLiteral("ApplicationLook"), 0), 32839);
    EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("CVantrelAdvanceSettingDlg1"), QStringLiteral("Check1"), 1), 0);

    // The file is an ordinary INI file another reader sees the same way.
    QSettings ini(Profile::FilePath(), QSettings::IniFormat);
    // The sections are compared in alphabetical order, not in the order they were written.
    EXPECT_EQ(ini.childGroups(),
              (QStringList{QStringLiteral("CVantrelAdvanceSettingDlg1"), QStringLiteral("Recent File List"),
                           QStringLiteral("Settings")}));
    EXPECT_EQ(ini.value(QStringLiteral("Recent File List/File1")).toString(), QStringLiteral("/home/u/a b.eml"));
}

TEST(Profile, ANonNumberReadsAsTheDefaultAndANullStringRemovesTheValue)
{
    ScopedConfigHome home;
    // A string that does not parse as a number reads back through GetProfileInt as the default, 7.
    Profile::WriteProfileString(QStringLiteral("Settings"), QStringLiteral("PreviewPages"), QStringLiteral("many"));
    EXPECT_EQ(Profile::GetProfileInt(QStringLiteral("Settings"), QStringLiteral("PreviewPages"), 7), 7);

    Profile::WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File2"), QStringLiteral("/a.eml"));
    // A null QString removes the key, so the read falls back to the default.
    Profile::WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File2"), QString());
    EXPECT_EQ(Profile::GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File2"), QStringLiteral("gone")),
              QStringLiteral("gone"));
}
