/*
 * Tests DecompressRtfData and DecompressRtf on the two published examples and on streams built
 * here. Header lays out four little-endian 32-bit words. Compress packs tokens eight to a group
 * behind a control byte whose bit b marks token b as a two-byte reference, holding a 12-bit offset
 * and the count less two in 4 bits. Decode turns a refused value into a marker, keeping refusal
 * distinct from an empty result. The cases cover references into the dictionary's initial text,
 * runs over the write position, the wrap at 4096, cut or forged values, and refused values that
 * must leave no file.
 */
#include "store/CompressedRtf.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray FromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// The two worked examples published with the compressed-RTF format.
const QByteArray kHelloWorld = FromHex("2d0000002b0000004c5a4675f1c5c7a703000a0072637067313235423"
                                       "20af32068656c090020627705b06c647d0a800fa0");
const QByteArray kHelloWorldRtf = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";
const QByteArray kRepeats = FromHex("1a0000001c0000004c5a4675e2d44b51410004205758595a0d6e7d010eb0");
const QByteArray kRepeatsRtf = "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}";

struct Token {
    bool reference = false;
    char literal = 0;
    int offset = 0;
    int count = 0;
};

Token Lit(char c) { return {false, c, 0, 0}; }
Token Ref(int offset, int count) { return {true, 0, offset, count}; }

// The words are compressed size, raw size, type and a zero, each written low byte first, for a
// 16-byte header.
QByteArray Header(quint32 compSize, quint32 rawSize, quint32 type)
{
    QByteArray h;
    for (quint32 v : {compSize, rawSize, type, 0u})
        for (int s = 0; s < 32; s += 8)
            h.append(char((v >> s) & 0xFF));
    return h;
}

// A compressed value holding `tokens`, with an end-of-stream reference at `endPos` when given.
QByteArray Compress(const std::vector<Token>& tokens, quint32 rawSize, int endPos = -1)
{
    // Example: Ref(207, 17) packs 207 << 4 | 15 = 3327, written high byte first as 0x0C, 0xFF. The
    // compressed size counts the stream plus the 12 header bytes after the size word.
    std::vector<Token> all = tokens;
    // The end marker is a reference with count 2; in the wrap test it points at the position the
    // next byte would take.
    if (endPos >= 0)
        all.push_back(Ref(endPos, 2));
    QByteArray stream;
    for (size_t i = 0; i < all.size(); i += 8) {
        unsigned char control = 0;
        QByteArray run;
        for (size_t b = 0; b < 8 && i + b < all.size(); ++b) {
            const Token& t = all[i + b];
            if (t.reference) {
                control |= 1u << b;
                const int ref = t.offset << 4 | (t.count - 2);
                run.append(char(ref >> 8)).append(char(ref & 0xFF));
            } else {
                run.append(t.literal);
            }
        }
        stream.append(char(control)).append(run);
    }
    return Header(quint32(stream.size() + 12), rawSize, kRtfCompressed) + stream;
}

QByteArray Decode(const QByteArray& value)
{
    return DecompressRtfData(value.constData(), value.size()).value_or(QByteArray("<refused>"));
}

} // namespace

TEST(DecompressRtf, PublishedExamplesDecodeToTheEnd)
{
    EXPECT_EQ(Decode(kHelloWorld), kHelloWorldRtf);
    EXPECT_EQ(Decode(kRepeats), kRepeatsRtf);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("body.Rtf"));
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)); // an older file is replaced
    ASSERT_TRUE(DecompressRtf(kHelloWorld.constData(), kHelloWorld.size(), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kHelloWorldRtf);
}

TEST(DecompressRtf, UncompressedValueIsCopied)
{
    // These bytes would decode to something else as a compressed stream.
    const QByteArray rtf = "\x03{\\rtf1 plain}";
    const QByteArray value = Header(quint32(rtf.size() + 12), quint32(rtf.size()), kRtfUncompressed) + rtf;
    EXPECT_EQ(Decode(value), rtf);
    // A raw size beyond the value takes what is there.
    EXPECT_EQ(Decode(Header(0, 1000, kRtfUncompressed) + rtf), rtf);
}

TEST(DecompressRtf, RefusedValuesCreateNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("none.Rtf"));
    // Type 0 is neither of the known types, 15 bytes is one short of the header, and the empty
    // value has no header at all; none of them may leave a file behind.
    const QByteArray unknownType = Header(12, 0, 0);
    const QByteArray shortValue = kHelloWorld.left(15);
    for (const QByteArray& value : {unknownType, shortValue, QByteArray()}) {
        EXPECT_FALSE(DecompressRtf(value.constData(), value.size(), path));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // A null pointer is refused whatever size is claimed, and a target in a folder that does not
    // exist makes the call fail.
    EXPECT_FALSE(DecompressRtf(nullptr, 100, path));
    EXPECT_FALSE(DecompressRtf(kHelloWorld.constData(), kHelloWorld.size(),
                               dir.filePath(QStringLiteral("missing/folder/body.Rtf"))));
}

TEST(DecompressRtf, ReferencesReadTheDictionary)
{
    // Position 207 is where the first written byte lands.
    struct Case {
        const char* name;
        std::vector<Token> tokens;
        QByteArray expected;
    };
    // Ref(0, 6) and Ref(0, 17) copy from the dictionary's initial text. 17 is the longest count,
    // since the count less two must fit in 4 bits. In the overlap case X lands at 207 and the
    // reference reads from 207 while writing at 208, so each byte it reads was just written,
    // giving 18 X. Nine literals need two control bytes and stop at the stream's end, short of the
    // raw size of 1000.
    const std::vector<Case> cases = {
        {"initial string", {Ref(0, 6)}, "{\\rtf1"},
        {"longest reference", {Ref(0, 17)}, "{\\rtf1\\ansi\\mac\\d"},
        {"run over the write position", {Lit('X'), Ref(207, 17)}, QByteArray(18, 'X')},
        {"literals only, no end marker", {Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('e'), Lit('f'), Lit('g'),
                                          Lit('h'), Lit('i')},
         "abcdefghi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(Compress(c.tokens, 1000)), c.expected);
    }
}

TEST(DecompressRtf, ReferenceCrossesTheDictionaryWrap)
{
    std::vector<Token> tokens;
    QByteArray expected;
    // Literals fill positions 207 to 4095, 3889 bytes, and WXYZ wraps to 0 to 3. Ref(4095, 5)
    // reads the byte at 4095, 'a' + 13 = 'n', then wraps to read WXYZ, writing at 4 to 8. '!'
    // lands at 9, so the end marker points at 10.
    for (int pos = 207; pos < 4096; ++pos) {
        const char c = char('a' + pos % 26);
        tokens.push_back(Lit(c));
        expected.append(c);
    }
    for (char c : QByteArray("WXYZ"))
        tokens.push_back(Lit(c)); // positions 0 to 3 after the wrap
    expected += "WXYZ";
    tokens.push_back(Ref(4095, 5));
    expected += QByteArray(1, char('a' + 4095 % 26)) + "WXYZ";
    tokens.push_back(Lit('!'));
    expected += "!";
    EXPECT_EQ(Decode(Compress(tokens, quint32(expected.size()), 10)), expected);
}

TEST(DecompressRtf, DamagedValuesDecodeAsFarAsTheyGo)
{
    // Cut anywhere: a prefix of the full text, never more.
    for (int size = 16; size <= kHelloWorld.size(); ++size) {
        SCOPED_TRACE(size);
        const QByteArray out = Decode(kHelloWorld.left(size));
        EXPECT_TRUE(kHelloWorldRtf.startsWith(out));
    }
    // The raw size bounds the output, however large the header's sizes claim to be.
    QByteArray capped = kRepeats;
    // Byte 4 is the lowest byte of the raw-size word; setting it to 10 cuts the output to ten
    // bytes.
    capped[4] = 10;
    EXPECT_EQ(Decode(capped), kRepeatsRtf.left(10));
    QByteArray forged = kRepeats;
    // Both size words become 0xFFFFFFFF, yet the output is still exactly the text, so the stream's
    // own end stops decoding.
    forged.replace(0, 8, QByteArray(8, '\xFF'));
    EXPECT_EQ(Decode(forged), kRepeatsRtf);
    // A stream without bytes gives an empty body, which is still accepted.
    EXPECT_EQ(Decode(Header(17, 100, kRtfCompressed)), QByteArray());
}
