// The RTF reader behind the rich-text control: what text comes out of each construct.
#include "controls/RichText.h"
#include "controls/RtfReader.h"

#include <gtest/gtest.h>

TEST(RtfReader, Table)
{
    struct Case { const char* name; QByteArray rtf; QString text; };
    const Case cases[] = {
        {"plain", R"({\rtf1\ansi Hello world})", QStringLiteral("Hello world")},
        {"par and line", R"({\rtf1 one\par two\line three})", QStringLiteral("one\r\ntwo\r\nthree")},
        {"tab and escapes", R"({\rtf1 a\tab b \{c\} d\\e})", QStringLiteral("a\tb {c} d\\e")},
        {"delimiting space eaten, source line ends ignored", "{\\rtf1 \\b bold\\b0\r\n text}",
         QStringLiteral("bold text")},
        {"groups keep their text", R"({\rtf1 a{\i b{\b c}}d})", QStringLiteral("abcd")},
        {"numeric parameters", R"({\rtf1\fs24\li-360\sa120 x})", QStringLiteral("x")},
        {"cp1252 by default", R"({\rtf1\ansi caf\'e9 \'80})", QStringLiteral("caf\u00e9 \u20ac")},
        {"cp1251 from ansicpg", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})",
         QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
        {"cp1251 from the font's charset",
         R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Arial;}{\f1\fnil\fcharset204 Arial;}}\f0 \'e9\f1 \'e9})",
         QStringLiteral("\u00e9\u0439")},
        {"double-byte code page", R"({\rtf1\ansi\ansicpg932 \'82\'a0})", QStringLiteral("\u3042")},
        {"unicode with one fallback", R"({\rtf1 \u8364?x})", QStringLiteral("\u20acx")},
        {"unicode with two fallbacks", R"({\rtf1\uc2 \u1055\'cf\'cfy})", QStringLiteral("\u041fy")},
        {"unicode with no fallback", R"({\rtf1\uc0 \u1055 z})", QStringLiteral("\u041fz")},
        {"negative unicode", R"({\rtf1 \u-3913?})", QStringLiteral("\uF0B7")},
        {"uc is scoped to its group", R"({\rtf1 {\uc2 \u65??}\u66?c})", QStringLiteral("ABc")},
        {"fallback cut short by a group", R"({\rtf1\uc3 \u67?{x}})", QStringLiteral("Cx")},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", QStringLiteral("\U0001F600")},
        {"skipped destinations",
         R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}}text{\pict\pngblip 89504e47}{\*\generator Writer;}})",
         QStringLiteral("text")},
        {"nested ignorable destinations", R"({\rtf1 a{\*\x{\*\y{b}c}{d}}e})", QStringLiteral("ae")},
        {"unknown ignorable inside a kept group", R"({\rtf1 {\b a{\*\bkmkstart m}b}})", QStringLiteral("ab")},
        {"field shows its result", R"({\rtf1 {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}}})",
         QStringLiteral("link")},
        {"unicode twin of upr", R"({\rtf1 {\upr{ansi}{\*\ud{\u1044?}}}})", QStringLiteral("\u0414")},
        {"bin data skipped", QByteArray("{\\rtf1 a{\\pict\\bin4 }}{x}b}"), QStringLiteral("ab")},
        {"special characters", R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\~})",
         QStringLiteral("\u2014\u2013\u2022\u2018\u2019\u201C\u201D\u00A0")},
        {"table cells and rows", R"({\rtf1 \trowd a\cell b\cell\row})", QStringLiteral("a\tb\t\r\n")},
        {"unbalanced: missing closers", R"({\rtf1 {{{open)", QStringLiteral("open")},
        {"unbalanced: extra closers", R"({\rtf1 a}}}b)", QStringLiteral("ab")},
        {"cut inside a control word", R"({\rtf1 a\u)", QStringLiteral("a")},
        {"cut inside a hex escape", R"({\rtf1 a\')", QStringLiteral("a")},
        {"overlong word and parameter", "{\\rtf1 " + QByteArray(100, 'x').prepend('\\') + "99999999999999999 ok}",
         QStringLiteral("ok")},
        {"not RTF at all", "just text\r\n", QStringLiteral("just text\r\n")},
    };
    // The case name is streamed into the failure message, so a failing row is named without
    // stopping the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.name;
}

TEST(RtfReader, DeepGroupsAndHugeInputDoNotHurt)
{
    // Both inputs must come out with their text intact, however deep the nesting.
    QByteArray deep = "{\\rtf1 ";
    // 200000 nested groups with matching closers: "deep" must survive, and "after" must still be
    // read once all the groups close.
    deep += QByteArray(200000, '{') + "deep" + QByteArray(200000, '}') + "after}";
    EXPECT_EQ(RtfToPlainText(deep), QStringLiteral("deepafter"));

    // The text after the 5000 nested groups must be kept. This checks that the ignorable \*
    // destination is skipped through its own closing brace and no further.
    QByteArray skipped = "{\\rtf1 {\\*\\x " + QByteArray(5000, '{') + "gone" + QByteArray(5000, '}') + "}kept}";
    EXPECT_EQ(RtfToPlainText(skipped), QStringLiteral("kept"));
}

TEST(RichText, SetTextRtfThenGetText)
{
    // GetText is asked before Create and must give an empty string, not fail.
    CRichText control;
    EXPECT_EQ(control.GetText(), QString());
    // Create succeeds with an empty title, an empty rectangle, no parent and the id 2000, yet the
    // control stays hidden.
    EXPECT_TRUE(control.Create(QString(), QRect(), nullptr, 2000));
    EXPECT_FALSE(control.isVisible());
    // Text already read from a file: characters above ASCII stand as they are.
    control.SetTextRTF(QStringLiteral("{\\rtf1\\ansi\\ansicpg1251 Caf\u00e9 \\'cf\\par\r\nline}"));
    // SetTextRTF takes already decoded text, so é passes through unchanged. \'cf is read through
    // cp1251 as U+041F. \par followed by the source's CRLF yields only one "\r\n".
    EXPECT_EQ(control.GetText(), QStringLiteral("Caf\u00e9 \u041f\r\nline"));
    // A second SetTextRTF replaces the earlier text rather than adding to it.
    control.SetTextRTF(QStringLiteral("{\\rtf1 second}"));
    EXPECT_EQ(control.GetText(), QStringLiteral("second"));
}
