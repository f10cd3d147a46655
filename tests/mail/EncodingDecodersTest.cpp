// The charset room against the Encoding Standard's own data, kept in the project
// (third_party/encoding-standard): every pointer of every index, by every label of its encoding,
// and a table of sequences the decoders cannot read.

#include "mail/Charsets.h"
#include "support/ScanComparison.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using Index = std::map<unsigned, char32_t>;

// An index file: "pointer <tab> code point <tab> character" lines, '#' lines comments.
Index ReadIndex(const char* name)
{
    Index index;
    QFile file(QStringLiteral(TABRIX_ENCODING_STANDARD "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return index;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (line.trimmed().startsWith('#') || fields.size() < 2)
            continue;
        index.emplace(fields[0].trimmed().toUInt(), char32_t(fields[1].trimmed().toUInt(nullptr, 16)));
    }
    return index;
}

// The labels of each encoding, by its name, from the standard's table of labels.
std::map<QString, QList<QByteArray>> LabelsByEncoding()
{
    std::map<QString, QList<QByteArray>> labels;
    QFile file(QStringLiteral(TABRIX_ENCODING_STANDARD "/encodings.json"));
    if (!file.open(QIODevice::ReadOnly))
        return labels;
    for (const QJsonValue group : QJsonDocument::fromJson(file.readAll()).array()) {
        for (const QJsonValue encoding : group[QStringLiteral("encodings")].toArray()) {
            QList<QByteArray>& of = labels[encoding[QStringLiteral("name")].toString()];
            for (const QJsonValue label : encoding[QStringLiteral("labels")].toArray())
                of.append(label.toString().toLatin1());
        }
    }
    return labels;
}

QString Text(std::initializer_list<char32_t> codePoints)
{
    QString text;
    for (char32_t c : codePoints)
        text += QString::fromUcs4(&c, 1);
    return text;
}

// Decodes by each label and counts what differs; the first few differences are told.
class Decoding
{
public:
    explicit Decoding(QList<QByteArray> labels)
        : m_labels(std::move(labels))
    {
    }

    ~Decoding() { EXPECT_EQ(m_wrong, 0) << "texts read otherwise than the standard reads them"; }

    void Expect(const QByteArray& bytes, const QString& expected)
    {
        ++m_checked;
        for (const QByteArray& label : m_labels) {
            const QString got = mime::DecodeText(bytes.constData(), bytes.size(), label.constData());
            if (got != expected && ++m_wrong <= 12)
                ADD_FAILURE() << label.constData() << " " << bytes.toHex(' ').constData() << ": "
                              << testsupport::Spelled(got) << " for " << testsupport::Spelled(expected);
        }
    }

    int Checked() const { return m_checked; }

private:
    QList<QByteArray> m_labels;
    int m_checked = 0;
    int m_wrong = 0;
};

const QString kReplacement = QStringLiteral(u"\ufffd");

// What the standard's decoders give for a two-byte pointer: the index's code point, else an
// error, after which a trail byte that is ASCII is read again.
QString PairOrError(const Index& index, unsigned pointer, unsigned char trail)
{
    const auto found = index.find(pointer);
    if (found != index.end())
        return Text({found->second});
    return trail < 0x80 ? kReplacement + QChar(trail) : kReplacement;
}

QByteArray Bytes(std::initializer_list<unsigned> bytes)
{
    QByteArray out;
    for (unsigned b : bytes)
        out += char(b);
    return out;
}

TEST(EncodingStandard, EverySingleByteIndexByEveryLabel)
{
    const auto labels = LabelsByEncoding();
    ASSERT_FALSE(labels.empty());
    QFile file(QStringLiteral(TABRIX_ENCODING_STANDARD "/encodings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int encodings = 0;
    for (const QJsonValue group : QJsonDocument::fromJson(file.readAll()).array()) {
        if (group[QStringLiteral("heading")].toString() != QStringLiteral("Legacy single-byte encodings"))
            continue;
        for (const QJsonValue encoding : group[QStringLiteral("encodings")].toArray()) {
            const QString name = encoding[QStringLiteral("name")].toString();
            SCOPED_TRACE(name.toStdString());
            // ISO-8859-8-I differs from ISO-8859-8 in layout only, and shares its index.
            const QByteArray indexName = name == QStringLiteral("ISO-8859-8-I") ? "iso-8859-8" : name.toLower().toLatin1();
            const Index index = ReadIndex(("index-" + indexName + ".txt").constData());
            ASSERT_FALSE(index.empty());
            Decoding decoding(labels.at(name));
            QByteArray ascii;
            QString asciiText;
            for (unsigned b = 0; b < 0x80; ++b) {
                ascii += char(b);
                asciiText += QChar(b);
            }
            decoding.Expect(ascii, asciiText);
            // Every pointer; a byte the index leaves out reads as U+FFFD.
            for (unsigned pointer = 0; pointer < 128; ++pointer) {
                const auto found = index.find(pointer);
                decoding.Expect(Bytes({0x80 + pointer}), found == index.end() ? kReplacement : Text({found->second}));
            }
            ++encodings;
        }
    }
    EXPECT_EQ(encodings, 28);
}

// Every pointer of a two-byte grid, whether the index holds it or not.
struct Grid
{
    const char* encoding;   // its name in the table of labels
    const char* index;
    unsigned pointers;      // how many pointers the encoding's bytes can spell
    std::function<QByteArray(unsigned)> bytes;
    std::function<QString(const Index&, unsigned, const QByteArray&)> expected;
};

QString FromIndex(const Index& index, unsigned pointer, const QByteArray& bytes)
{
    return PairOrError(index, pointer, static_cast<unsigned char>(bytes.back()));
}

TEST(EncodingStandard, EveryDoubleByteIndexByEveryLabel)
{
    const auto labels = LabelsByEncoding();
    ASSERT_FALSE(labels.empty());
    // Pointers to bytes, each as the standard's encoder lays them out.
    const auto gb = [](unsigned p) {
        return Bytes({p / 190 + 0x81, p % 190 + (p % 190 < 0x3F ? 0x40 : 0x41)});
    };
    const auto big5 = [](unsigned p) {
        return Bytes({p / 157 + 0x81, p % 157 + (p % 157 < 0x3F ? 0x40 : 0x62)});
    };
    const auto eucJp = [](unsigned p) { return Bytes({p / 94 + 0xA1, p % 94 + 0xA1}); };
    const auto shiftJis = [](unsigned p) {
        const unsigned lead = p / 188;
        const unsigned trail = p % 188;
        return Bytes({lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41)});
    };
    const Grid grids[] = {
        {"gb18030", "index-gb18030.txt", 126 * 190, gb, FromIndex},
        {"GBK", "index-gb18030.txt", 126 * 190, gb, FromIndex},
        {"Big5", "index-big5.txt", 126 * 157, big5,
         [](const Index& index, unsigned p, const QByteArray& bytes) {
             // The four pointers that stand for two code points.
             switch (p) {
             case 1133: return Text({0x00CA, 0x0304});
             case 1135: return Text({0x00CA, 0x030C});
             case 1164: return Text({0x00EA, 0x0304});
             case 1166: return Text({0x00EA, 0x030C});
             default: return FromIndex(index, p, bytes);
             }
         }},
        {"EUC-KR", "index-euc-kr.txt", 126 * 190, [](unsigned p) { return Bytes({p / 190 + 0x81, p % 190 + 0x41}); },
         FromIndex},
        {"EUC-JP", "index-jis0208.txt", 94 * 94, eucJp, FromIndex},
        {"EUC-JP", "index-jis0212.txt", 94 * 94, [&](unsigned p) { return "\x8f" + eucJp(p); }, FromIndex},
        // The two-byte set of ISO-2022-JP, where a trail byte that spells no character is not read again.
        {"ISO-2022-JP", "index-jis0208.txt", 94 * 94,
         [](unsigned p) { return "\x1b$B" + Bytes({p / 94 + 0x21, p % 94 + 0x21}) + "\x1b(B"; },
         [](const Index& index, unsigned p, const QByteArray&) {
             const auto found = index.find(p);
             return found == index.end() ? kReplacement : Text({found->second});
         }},
        {"Shift_JIS", "index-jis0208.txt", 60 * 188, shiftJis,
         [](const Index& index, unsigned p, const QByteArray& bytes) {
             // Windows' end-user-defined characters, in the private-use area.
             if (p >= 8836 && p <= 10715)
                 return Text({0xE000 - 8836 + p});
             return FromIndex(index, p, bytes);
         }},
    };
    for (const Grid& grid : grids) {
        SCOPED_TRACE(std::string(grid.encoding) + " " + grid.index);
        const Index index = ReadIndex(grid.index);
        ASSERT_FALSE(index.empty());
        Decoding decoding(labels.at(QString::fromLatin1(grid.encoding)));
        int inIndex = 0;
        for (unsigned p = 0; p < grid.pointers; ++p) {
            const QByteArray bytes = grid.bytes(p);
            decoding.Expect(bytes, grid.expected(index, p, bytes));
            inIndex += index.count(p) ? 1 : 0;
        }
        // Every pointer of the index is one the encoding's bytes can spell, but for jis0208's
        // last rows, which only Shift_JIS reaches.
        if (grid.pointers < 94 * 94 + 1 && std::string(grid.index) == "index-jis0208.txt")
            EXPECT_EQ(inIndex, std::count_if(index.begin(), index.end(), [](const auto& e) { return e.first < 94 * 94; }));
        else
            EXPECT_EQ(inIndex, int(index.size()));
    }
}

// The four-byte sequences of gb18030 at the ends of each range of the index, and the pointers
// outside them.
TEST(EncodingStandard, Gb18030Ranges)
{
    const Index ranges = ReadIndex("index-gb18030-ranges.txt");
    ASSERT_FALSE(ranges.empty());
    const auto bytes = [](unsigned p) {
        return Bytes({p / 12600 + 0x81, p / 1260 % 10 + 0x30, p / 10 % 126 + 0x81, p % 10 + 0x30});
    };
    Decoding decoding(LabelsByEncoding().at(QStringLiteral("gb18030")));
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
        const auto next = std::next(it);
        // The basic plane's ranges end at pointer 39419, the last range at 1237575 (U+10FFFF).
        const unsigned last = next == ranges.end() ? 1237575 : std::min(next->first - 1, 39419u);
        for (unsigned p : {it->first, last}) {
            if (p != 7457)
                decoding.Expect(bytes(p), Text({it->second + p - it->first}));
        }
    }
    decoding.Expect(bytes(7457), Text({0xE7C7}));
    for (unsigned outside : {39420u, 188999u, 1237576u, 1237575u + 12600u})
        decoding.Expect(bytes(outside), kReplacement);
    EXPECT_GT(decoding.Checked(), 400);
}

struct Invalid
{
    const char* label;
    const char* what;
    QByteArray bytes;
    QString text;
};

// Sequences each decoder cannot read, and what the standard reads them as: one U+FFFD for the
// sequence, a byte that may start the next one read again, the text after it intact.
TEST(EncodingStandard, InvalidSequences)
{
    const QString ok = QStringLiteral("ok");
    const QString nihongo = QStringLiteral(u"\u65e5\u672c\u8a9e\u3067\u3059");
    const QByteArray nihongoSjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xc5\x82\xb7";
    const QString r = kReplacement;
    const Invalid cases[] = {
        {"shift_jis", "bad lead", "\xa0ok", r + ok},
        {"shift_jis", "bad trail", "\x85\x9f" + nihongoSjis, r + nihongo},
        {"shift_jis", "ASCII trail", "\x82" "1ok", r + "1ok"},
        {"shift_jis", "ASCII trail of no character", "\x85\x40ok", r + "@ok"},
        {"shift_jis", "cut", "ok\x82", ok + r},

        {"euc-jp", "bad lead", "\xffok", r + ok},
        {"euc-jp", "bad trail", "\xa4\x80\xa4\xa2", r + QStringLiteral(u"\u3042")},
        {"euc-jp", "ASCII trail", "\xa4ok", r + ok},
        {"euc-jp", "ASCII after the katakana prefix", "\x8e" "Aok", r + "Aok"},
        {"euc-jp", "ASCII after the JIS X 0212 prefix and lead", "\x8f\xa1" "Aok", r + "Aok"},
        {"euc-jp", "cut", "ok\xa4", ok + r},
        {"euc-jp", "cut after the JIS X 0212 prefix and lead", "ok\x8f\xa2", ok + r},

        {"euc-kr", "bad lead", "\x80ok", r + ok},
        {"euc-kr", "bad trail", "\xb0\xff\xb0\xa1", r + QStringLiteral(u"\uac00")},
        {"euc-kr", "ASCII trail", "\xb0" "1ok", r + "1ok"},
        {"euc-kr", "ASCII trail of no character", "\xc9" "Aok", r + "Aok"},
        {"euc-kr", "cut", "ok\xb0", ok + r},

        {"big5", "bad lead", "\x80ok", r + ok},
        {"big5", "bad trail", "\xa4\x80\xa4\xa4", r + QStringLiteral(u"\u4e2d")},
        {"big5", "ASCII trail", "\xa4" "1ok", r + "1ok"},
        {"big5", "cut", "ok\xa4", ok + r},

        {"gbk", "bad lead", "\xffok", r + ok},
        {"gbk", "bad trail", "\x81\xff\xc4\xe3", r + QStringLiteral(u"\u4f60")},
        {"gbk", "ASCII trail", "\x81 ok", r + " ok"},
        {"gb18030", "bad third byte", "\x81\x30 ok", r + "0 ok"},
        {"gb18030", "bad fourth byte", "\x81\x30\x81 ok", r + "0" + r + " ok"},
        {"gb18030", "four bytes of no character", "\x84\x31\xa5\x30ok", r + ok},
        {"gb18030", "cut after one byte", "ok\x81", ok + r},
        {"gb18030", "cut after two bytes", "ok\x81\x30", ok + r},
        {"gb18030", "cut after three bytes", "ok\x81\x30\x81", ok + r},

        {"iso-2022-jp", "8-bit byte", "a\xe9" "b", QStringLiteral("a") + r + "b"},
        {"iso-2022-jp", "shift out and in", "\x0e\x0fok", r + r + ok},
        {"iso-2022-jp", "two escapes in a row", "\x1b(B\x1b(Bok", r + ok},
        {"iso-2022-jp", "unknown escape", "\x1b$Aok", r + "$Aok"},
        {"iso-2022-jp", "escape of one byte", "\x1bxok", r + "xok"},
        {"iso-2022-jp", "bad lead in the two-byte set", "\x1b$B$3\n$s\x1b(Bok",
         QStringLiteral(u"\u3053") + r + QStringLiteral(u"\u3093") + ok},
        {"iso-2022-jp", "bad trail in the two-byte set", "\x1b$B$\n\x1b(Bok", r + ok},
        {"iso-2022-jp", "escape for a trail", "\x1b$B$\x1b(Bok", r + ok},
        {"iso-2022-jp", "cut pair", "\x1b$B$3$", QStringLiteral(u"\u3053") + r},
        {"iso-2022-jp", "cut escape", "ok\x1b$", ok + r + "$"},
        {"iso-2022-jp", "lone escape at the end", "ok\x1b", ok + r},
        {"iso-2022-jp", "bad katakana", "\x1b(I\x21\x60\x1b(Bok", QStringLiteral(u"\uff61") + r + ok},

        {"utf-8", "cut four-byte sequence", "\xf0\x9f\x98ok", r + ok},
        {"utf-8", "surrogate", "\xed\xa0\x80ok", r + r + r + ok},
        {"utf-8", "overlong", "\xc0\xafok", r + r + ok},
        {"utf-8", "beyond U+10FFFF", "\xf4\x90\x80\x80ok", r + r + r + r + ok},
        {"utf-8", "lead for a new sequence", "\xe1\x80\xe1\x80\x80ok", r + QStringLiteral(u"\u1000") + ok},
        {"utf-8", "lone continuation", "\x80ok", r + ok},
        {"utf-8", "cut", "ok\xe2\x82", ok + r},

        {"utf-16le", "lone low surrogate", QByteArray("\x00\xdco\x00k\x00", 6), r + ok},
        {"utf-16le", "high surrogate without its pair", QByteArray("\x3d\xd8o\x00k\x00", 6), r + ok},
        {"utf-16le", "two high surrogates and a low", QByteArray("\x3d\xd8\x3d\xd8\x00\xde", 6),
         r + QStringLiteral(u"\U0001F600")},
        {"utf-16le", "cut unit", QByteArray("o\x00k\x00o", 5), ok + r},
        {"utf-16le", "high surrogate and a byte at the end", QByteArray("o\x00k\x00\x3d\xd8\x41", 7), ok + r},
        {"utf-16be", "high surrogate without its pair", QByteArray("\xd8\x3d\x00o\x00k", 6), r + ok},
        {"utf-16be", "cut unit", QByteArray("\x00o\x00k\x00", 5), ok + r},
    };
    for (const Invalid& c : cases)
        EXPECT_EQ(testsupport::Spelled(mime::DecodeText(c.bytes.constData(), c.bytes.size(), c.label)),
                  testsupport::Spelled(c.text))
            << c.label << ": " << c.what;
}

} // namespace
