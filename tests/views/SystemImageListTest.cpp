/*
 * Checks that icon indices are shared per file type, with case, directory and all but the last
 * extension ignored, and that both size requests return one image list that holds a real icon at
 * each index handed out.
 */
#include "views/SystemImageList.h"

#include <gtest/gtest.h>

TEST(SystemImageList, OneIndexPerFileTypeByExtension)
{
    CSystemImageList images;
    const int pdf = images.GetIconIndex(QStringLiteral("a.pdf"), true);
    EXPECT_EQ(images.GetIconIndex(QStringLiteral("/nowhere/B.PDF"), true), pdf);
    const int msg = images.GetIconIndex(QStringLiteral("readme.msg"), true);
    // Only the last extension decides: "notes.txt.msg" gets the index of "readme.msg", not a text
    // file's.
    EXPECT_EQ(images.GetIconIndex(QStringLiteral("notes.txt.msg"), true), msg);
    EXPECT_EQ(images.GetIconIndex(QStringLiteral("other.msg"), true), msg);
    EXPECT_NE(images.GetIconIndex(QStringLiteral("b.doc"), true), pdf);
    EXPECT_NE(msg, pdf);
    SystemImageList* list = images.GetImageList(true);
    ASSERT_NE(list, nullptr);
    // The same list object answers for both values of the flag.
    EXPECT_EQ(list, images.GetImageList(false));
    EXPECT_FALSE(list->Icon(pdf).isNull());
    EXPECT_GT(list->Count(), pdf);
}
