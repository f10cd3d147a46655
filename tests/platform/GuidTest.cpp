/*
 * Checks that NewGuidString gives 38 characters, upper-case hex groups of 8-4-4-4-12 inside
 * braces, and that two calls differ.
 */
#include "platform/Guid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(Guid, RegistryFormAndUnique)
{
    const QString a = NewGuidString();
    const QString b = NewGuidString();
    static const QRegularExpression form(QStringLiteral(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}
