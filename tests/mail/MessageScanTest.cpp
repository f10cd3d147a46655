// The quick scan of a message file against the full reading: for every message the scanner takes,
// each field must come out exactly as LoadMessageFromFile's message object gives it, and a file
// the full reading cannot load must never be taken.

#include "mail/MessageReading.h"
#include "mail/MessageScan.h"
#include "mail/OleDate.h"

#include "MailTestSupport.h"
#include "support/ScanComparison.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace testsupport;

std::string SpelledBytes(const QByteArray& bytes, qsizetype limit = 3000)
{
    std::string out;
    for (qsizetype i = 0; i < std::min(bytes.size(), limit); ++i) {
        // Each byte is cast to unsigned char first, so bytes above 0x7F come out as 128 to 255
        // rather than as negative values. That keeps them out of the printable range and sends
        // them to the hex branch.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\n') {
            // A line feed prints as a visible \n followed by a real line break. Each line of the
            // message then keeps its own line in the failure output, and the line ends stay
            // readable.
            out += "\\n\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\\') {
            // The backslash is doubled so that a literal backslash in the message cannot be
            // mistaken for one of the escapes written here.
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            out += char(b);
        } else {
            // The buffer has room for the four-character escape and its terminator. %02x pads with
            // zeros, so byte 0x05 prints as \x05 and every escape has the same width.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", b);
            out += buf;
        }
    }
    // The total size is added only when bytes were cut off. For example, a 5000-byte message with
    // the default limit shows its first 3000 bytes and then "... (5000 bytes in all)".
    if (bytes.size() > limit)
        out += "... (" + std::to_string(bytes.size()) + " bytes in all)";
    return out;
}

// Reads a whole file into memory. A file that cannot be opened gives an empty array, so for the
// caller a read failure and an empty file look alike.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads a regular file both ways (ScanFile, and Scan on the file's bytes). The two scans must
// agree with each other, neither may take a file the full path cannot load, and whatever they
// take must read exactly as the full path reads it.
::testing::AssertionResult ScanAgreesWithFullPath(const QString& path, bool* accepted = nullptr)
{
    // A default IMessage stays empty unless LoadMessageFromFile returns one. The !full test below
    // uses that emptiness to tell a file the full path refused from one it loaded.
    IMessage full;
    // A ComError from the full path ends the comparison at once and reports the code in hex. With
    // no reference reading there is nothing to check the scans against.
    try {
        full = LoadMessageFromFile(path);
    } catch (const ComError& e) {
        return ::testing::AssertionFailure() << "the full path raised " << std::hex << e.Error();
    }
    // Each way of scanning gets its own scanner, so they cannot share state. The byte scan reads
    // the file a second time through FileBytes and sees only its bytes.
    mime::MessageScan byFile;
    const bool fileTaken = byFile.ScanFile(path);
    mime::MessageScan byBytes;
    const bool bytesTaken = byBytes.Scan(FileBytes(path));
    // The caller learns what ScanFile decided. If Scan decided differently, that is listed below
    // as a problem of its own.
    if (accepted)
        *accepted = fileTaken;

    // Problems are collected instead of returned at the first one. A single failure then lists
    // every disagreement found for the file.
    std::vector<std::string> problems;
    // A scanner's bool conversion must report the same outcome that its scan call returned. A
    // mismatch here means the object's state and the return value tell different stories.
    if (bool(byFile) != fileTaken || bool(byBytes) != bytesTaken)
        problems.push_back("the scanner's state does not match what the scan returned");
    if (fileTaken != bytesTaken)
        problems.push_back(std::string("ScanFile ") + (fileTaken ? "took" : "refused") + " the file but Scan "
                           + (bytesTaken ? "took" : "refused") + " its bytes");
    // When the full path yields no message, the only rule is that neither scan took the file.
    // There is no reading to compare fields against.
    if (!full) {
        if (fileTaken || bytesTaken)
            problems.push_back("the full path cannot load this file, yet the scanner took it");
    } else {
        Reading expected;
        try {
            // FullReading can itself raise ComError while it reads fields of a message that
            // loaded. That case is reported in the same way as a load failure.
            expected = FullReading(full);
        } catch (const ComError& e) {
            return ::testing::AssertionFailure() << "the full path raised " << std::hex << e.Error();
        }
        // The ScanFile differences are kept outside the if, so the byte scan's differences can be
        // compared with them below.
        std::vector<std::string> fileDiffs;
        if (fileTaken) {
            // Each entry from Differences describes one field where the scanned reading departs
            // from the expected one. Each entry gets the name of the scan that produced it.
            fileDiffs = Differences(expected, ScannedReading(byFile));
            for (const std::string& d : fileDiffs)
                problems.push_back("ScanFile " + d);
        }
        if (bytesTaken) {
            const std::vector<std::string> bytesDiffs = Differences(expected, ScannedReading(byBytes));
            // When both scans took the file and report exactly the same differences, the Scan
            // copies are left out so that every line does not appear twice. They are listed when
            // only Scan took the file, or when its differences are not the same as ScanFile's.
            if (!fileTaken || bytesDiffs != fileDiffs)
                for (const std::string& d : bytesDiffs)
                    problems.push_back("Scan " + d);
        }
    }
    if (problems.empty())
        return ::testing::AssertionSuccess();
    // Each problem goes on its own indented line of the assertion message, after whatever context
    // gtest adds.
    auto failure = ::testing::AssertionFailure();
    for (const std::string& p : problems)
        failure << "\n  " << p;
    return failure;
}

// ---- Generated message shapes

struct Shape
{
    // The test label. ShapeTable adds an _lf or _crlf suffix unless the shape is kept exact, and
    // SCOPED_TRACE prints the label on failure.
    std::string name;
    // The raw bytes that are written to the message file, or that Scan reads directly in the reuse
    // test.
    QByteArray bytes;
    // When set, the generated-shapes test also expects the scan to take the message, not only to
    // agree with the full path.
    bool mustAccept = false;
};

// Bare line feeds become CR LF; line ends that are CR LF already stay.
QByteArray Crlf(const QByteArray& lf)
{
    // The reserve allows one extra byte per sixteen input bytes as a rough guess at the number of
    // line feeds. append still grows the array if there are more.
    QByteArray out;
    out.reserve(lf.size() + lf.size() / 16);
    for (qsizetype i = 0; i < lf.size(); ++i) {
        // A CR goes in only when the byte before the line feed is not a CR already. At index 0
        // there is no earlier byte, so a leading LF always gets one. For example, "a\r\nb\n"
        // becomes "a\r\nb\r\n", and a lone CR with no LF after it is left alone.
        if (lf[i] == '\n' && (i == 0 || lf[i - 1] != '\r'))
            out.append('\r');
        out.append(lf[i]);
    }
    return out;
}

// The flags are bit values, so they combine with |, and Add tests each one with &. Zero means an
// optional shape written in both line-end forms.
enum ShapeFlags : unsigned {
    kMustAccept = 1,   // an ordinary message: the scanner has to take it
    kExactBytes = 2,   // written as given only (no CR LF copy)
};

// Collects named message shapes. By default each shape is stored twice, once with its LF line ends
// and once converted to CR LF, so every case is checked under both conventions.
class ShapeTable
{
public:
    // Unless kExactBytes is set, the name gets _lf and _crlf suffixes and mustAccept carries over
    // to both copies. kExactBytes stores only the given bytes under the bare name, for cases where
    // converting line ends would change what the shape tests or would only repeat it.
    void Add(const std::string& name, const QByteArray& lf, unsigned flags = 0)
    {
        const bool must = flags & kMustAccept;
        if (flags & kExactBytes) {
            m_shapes.push_back({name, lf, must});
            return;
        }
        m_shapes.push_back({name + "_lf", lf, must});
        m_shapes.push_back({name + "_crlf", Crlf(lf), must});
    }
    // Moves the collected shapes out, leaving the table's vector moved from. Take is therefore the
    // last call made on a table.
    std::vector<Shape> Take() { return std::move(m_shapes); }

private:
    std::vector<Shape> m_shapes;
};

// Transport and address headers most shapes share.
const char kHead[] =
    "Received: from mx.example.net by mx.example.org; Tue, 1 Mar 2022 10:30:00 +0000\n"
    "From: Alice Example <alice@example.org>\n"
    "To: Bob <bob@example.net>, carol@example.net\n"
    "Cc: Dave <dave@example.net>\n"
    "Subject: Shape test\n"
    "Date: Tue, 1 Mar 2022 10:00:00 +0100\n"
    "MIME-Version: 1.0\n";

// A literal with every byte it holds, NUL bytes included.
template <size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    // N counts the literal's terminating NUL, so N - 1 is its full length. Building from that
    // length keeps embedded NUL bytes that the char* constructor would stop at.
    return QByteArray(literal, qsizetype(N - 1));
}

// Prepends the shared headers. Because kHead ends with its last header line, rest must supply the
// content headers, the blank line and the body.
QByteArray WithHead(const QByteArray& rest) { return QByteArray(kHead) + rest; }

// A message whose only unusual header is the one given.
QByteArray WithHeader(const QByteArray& header)
{
    // The given header sits between the fixed From, To and Date lines and the Content-Type. A
    // header naming one of those fields, such as To or Date, therefore gives the message two of
    // that field.
    return "From: Alice <alice@example.org>\nTo: bob@example.net\nDate: Tue, 1 Mar 2022 10:00:00 +0100\n" + header
           + "\nContent-Type: text/plain; charset=us-ascii\n\nbody text\n";
}

// Adds common messages, all marked kMustAccept: plain text in several charsets and transfer
// encodings, HTML only, and alternative, related and mixed structures, some nested. For these the
// scan has to take the message, not leave it to the full path.
void AddOrdinaryShapes(ShapeTable& t)
{
    t.Add("plain_us_ascii", WithHead("Content-Type: text/plain; charset=us-ascii\n"
                                     "Content-Transfer-Encoding: 7bit\n\n"
                                     "Hello Bob,\n\nthis is plain text.\n\n-- \nAlice\n"),
          kMustAccept);
    t.Add("plain_utf8_8bit", WithHead("Content-Type: text/plain; charset=utf-8\n"
                                      "Content-Transfer-Encoding: 8bit\n\n"
                                      "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac\n"),
          kMustAccept);
    // The first body line ends with =, a quoted-printable soft break. The decoded text joins it to
    // the next line, which begins with a space.
    t.Add("plain_utf8_qp", WithHead("Content-Type: text/plain; charset=\"UTF-8\"\n"
                                    "Content-Transfer-Encoding: quoted-printable\n\n"
                                    "Gr=C3=BC=C3=9Fe aus K=C3=B6ln, a line that is long enough to need a soft=\n"
                                    " break, and a =3D sign.\nSecond line.\n"),
          kMustAccept);
    t.Add("plain_latin1_qp", WithHead("Content-Type: text/plain; charset=iso-8859-1\n"
                                      "Content-Transfer-Encoding: quoted-printable\n\n"
                                      "Gr=FC=DFe aus K=F6ln, caf=E9.\n"),
          kMustAccept);
    t.Add("plain_cp1252_8bit", WithHead("Content-Type: text/plain; charset=windows-1252\n"
                                        "Content-Transfer-Encoding: 8bit\n\n"
                                        "\x93quoted\x94 \x80 5 \x96 caf\xe9\n"),
          kMustAccept);
    t.Add("plain_utf8_base64", WithHead("Content-Type: text/plain; charset=utf-8\n"
                                        "Content-Transfer-Encoding: base64\n\n"
                                        "R3LDvMOfZSBhdXMgS8O2bG4KendlaXRlIFplaWxlCg==\n"),
          kMustAccept);
    t.Add("html_only_utf8", WithHead("Content-Type: text/html; charset=utf-8\n"
                                     "Content-Transfer-Encoding: quoted-printable\n\n"
                                     "<html><body><p>Gr=C3=BC=C3=9Fe</p></body></html>\n"),
          kMustAccept);
    t.Add("alternative", WithHead(R"(Content-Type: multipart/alternative; boundary="alt-1"

--alt-1
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: quoted-printable

Plain version =E2=80=93 caf=C3=A9
--alt-1
Content-Type: text/html; charset=utf-8
Content-Transfer-Encoding: quoted-printable

<html><body><p>HTML version caf=C3=A9</p></body></html>
--alt-1--
)"),
          kMustAccept);
    // The boundary begins with dashes itself, so each delimiter line starts with six of them. The
    // Content-Type field is folded, which puts the boundary parameter on a continuation line that
    // starts with a tab.
    t.Add("alternative_base64", WithHead(R"(Content-Type: multipart/alternative;
	boundary="----=_NextPart_000_0001_01D82D5A.12345670"

This is a multi-part message in MIME format.

------=_NextPart_000_0001_01D82D5A.12345670
Content-Type: text/plain; charset="utf-8"
Content-Transfer-Encoding: base64

R3LDvMOfZSBhdXMgS8O2bG4KendlaXRlIFplaWxlCg==

------=_NextPart_000_0001_01D82D5A.12345670
Content-Type: text/html; charset="utf-8"
Content-Transfer-Encoding: base64

PGh0bWw+PGJvZHk+PHA+R3LDvMOfZTwvcD48L2JvZHk+PC9odG1sPgo=

------=_NextPart_000_0001_01D82D5A.12345670--
)"),
          kMustAccept);
    // This related set has no start parameter. The picture is referenced from the HTML by the
    // Content-ID of the second part.
    t.Add("related_no_start", WithHead(R"(Content-Type: multipart/related; type="text/html"; boundary="rel"

--rel
Content-Type: text/html; charset=us-ascii

<html><body><img src="cid:pic1@example.org"></body></html>
--rel
Content-Type: image/png
Content-Transfer-Encoding: base64
Content-ID: <pic1@example.org>

iVBORw0KGgoAAAANSUhEUg==
--rel--
)"),
          kMustAccept);
    // A related set nested inside an alternative. Its picture carries an inline disposition and a
    // file name, as well as the Content-ID the HTML points to.
    t.Add("alternative_with_related", WithHead(R"(Content-Type: multipart/alternative; boundary="outer"

--outer
Content-Type: text/plain; charset=us-ascii

See the picture.
--outer
Content-Type: multipart/related; boundary="inner"; type="text/html"

--inner
Content-Type: text/html; charset=us-ascii

<p>See <img src="cid:pic1@example.org"></p>
--inner
Content-Type: image/gif; name="pic.gif"
Content-Transfer-Encoding: base64
Content-ID: <pic1@example.org>
Content-Disposition: inline; filename="pic.gif"

R0lGODlhAQABAAAAACw=
--inner--

--outer--
)"),
          kMustAccept);
    // A mixed message whose first part is an alternative. Three attachments follow: one named only
    // by filename, one only by Content-Type name, and one text part with an attachment
    // disposition.
    t.Add("mixed_attachments", WithHead(R"(Content-Type: multipart/mixed; boundary="mix"

--mix
Content-Type: multipart/alternative; boundary="alt"

--alt
Content-Type: text/plain; charset=iso-8859-1
Content-Transfer-Encoding: quoted-printable

Bonjour, voici le r=E9sum=E9.
--alt
Content-Type: text/html; charset=iso-8859-1
Content-Transfer-Encoding: quoted-printable

<p>Bonjour, voici le r=E9sum=E9.</p>
--alt--

--mix
Content-Type: application/pdf; name="report.pdf"
Content-Disposition: attachment; filename="report.pdf"
Content-Transfer-Encoding: base64

JVBERi0xLjQKJcfsj6IK
--mix
Content-Type: image/png; name="chart.png"
Content-Transfer-Encoding: base64

iVBORw0KGgoAAAANSUhEUg==
--mix
Content-Type: text/plain; charset=us-ascii
Content-Disposition: attachment; filename="notes.txt"

some notes
--mix--
)"),
          kMustAccept);
    t.Add("mixed_plain_and_pdf", WithHead(R"(Content-Type: multipart/mixed; boundary="=_b1"

--=_b1
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: 8bit

Body text.
--=_b1
Content-Type: application/octet-stream; name="data.bin"
Content-Disposition: attachment; filename="data.bin"
Content-Transfer-Encoding: base64

AAECAwQFBgc=
--=_b1--
)"),
          kMustAccept);
}

// Adds header cases. They cover folding, repeated and empty fields, letter case and spacing around
// the colon, very long fields, encoded words, raw 8-bit text, address syntax, dates in Date and
// Received, lines that are not fields, NUL bytes and stray CRs. None is marked kMustAccept, so
// each only has to be refused or read exactly as the full path reads it.
void AddHeaderShapes(ShapeTable& t)
{
    // Every field here is folded. Continuation lines start with tabs or with runs of spaces, even
    // inside the Date value and the Content-Type parameters.
    t.Add("folded_headers", "Received: from a.example by b.example\n\twith ESMTP id 1;\n\tTue, 1 Mar 2022 10:30:00 +0000\n"
                            "From: Alice\n Example <alice@example.org>\n"
                            "To: Bob <bob@example.net>,\n\tcarol@example.net,\n    dave@example.net\n"
                            "Subject: a subject that\n  is folded\ttwice\n over three lines\n"
                            "Date: Tue,\n 1 Mar 2022 10:00:00 +0100\n"
                            "Content-Type: text/plain;\n\tcharset=\"utf-8\"\n\nbody\n");
    // WithHeader already has a To line, so this adds a second To, plus a Subject, before
    // Content-Type.
    t.Add("two_to_headers", WithHeader("To: Carol <carol@example.net>\nSubject: two To"));
    {
        // Longer than the scan keeps for the messages that follow; read twice, so that the second
        // reading cannot come from a kept copy.
        QByteArray many = "Cc: ";
        // Four hundred entries joined by a comma and a folded line break make a single Cc field
        // that spans 400 lines.
        for (int i = 0; i < 400; ++i)
            many += (i ? ",\n " : "") + QByteArray("Reader ") + QByteArray::number(i) + " <r" + QByteArray::number(i) + "@example.org>";
        t.Add("long_address_list", WithHeader(many));
        // The same bytes under a second name are generated straight after the first copy, so the
        // second scan comes right after an identical message.
        t.Add("long_address_list_again", WithHeader(many));
        // A quoted parameter of 5000 bytes makes the Content-Type field itself long. The body
        // after it is ordinary.
        t.Add("long_content_type", WithHead("Content-Type: text/plain; charset=utf-8; x-pad=\"" + QByteArray(5000, 'p')
                                            + "\"\n\nbody\n"));
    }
    t.Add("two_subjects", WithHeader("Subject: first subject\nSubject: second subject"));
    t.Add("two_dates", WithHeader("Date: Wed, 2 Mar 2022 11:00:00 +0000\nSubject: two dates"));
    t.Add("two_from", WithHeader("From: Second <second@example.org>"));
    // The first Cc is empty and the second holds an address. Which occurrence counts shows in the
    // reading.
    t.Add("two_cc_one_empty", WithHeader("Cc:\nCc: x@example.org"));
    t.Add("cc_bcc_absent", "From: a@example.org\nTo: b@example.org\nSubject: s\n\nbody\n");
    t.Add("cc_bcc_empty", WithHeader("Cc:\nBcc: "));
    // Both values are blank. Cc holds spaces and a tab, and Bcc is empty, followed by a
    // continuation line that holds one space.
    t.Add("cc_bcc_blank", WithHeader("Cc:   \t\nBcc:\n \n"));
    t.Add("bcc_only", WithHeader("Bcc: Hidden <hidden@example.org>"));
    // No From, To, Subject or Date at all, only one unrelated field, so every reading field that
    // comes from headers is empty.
    t.Add("no_headers_of_note", "X-Mailer: test\n\nbody\n");
    // Field names in upper, lower and mixed case, and a Content-Type whose type and parameter name
    // are upper case.
    t.Add("header_names_in_other_case", "FROM: alice@example.org\nto: bob@example.net\ncC: c@example.net\n"
                                        "BCC: d@example.net\nsubject: lower\nDATE: Tue, 1 Mar 2022 10:00:00 +0100\n"
                                        "RECEIVED: by x; Tue, 1 Mar 2022 11:00:00 +0000\n"
                                        "content-type: TEXT/HTML; CHARSET=UTF-8\n\n<p>x</p>\n");
    // Whitespace between the field name and the colon: single and double spaces, and a tab.
    t.Add("blank_before_colon", "From : alice@example.org\nSubject\t: spaced\nTo  : b@example.net\n\nbody\n");
    t.Add("no_blank_after_colon", "From:alice@example.org\nSubject:tight\nTo:b@example.net\n\nbody\n");
    // Twelve hundred copies of an 11-byte word give a subject of 13200 bytes on one unfolded line.
    t.Add("long_subject", WithHeader("Subject: " + QByteArray("0123456789 ").repeated(1200)));
    // A single field line of 20000 bytes with no blank in its value, so it cannot be folded
    // anywhere.
    t.Add("long_unfolded_header_line", WithHeader("X-Long: " + QByteArray(20000, 'x')));
    {
        // The same four hundred folded entries as the long Cc list, this time in a To field.
        // WithHeader's own To comes before it.
        QByteArray to = "To: ";
        for (int i = 0; i < 400; ++i)
            to += (i ? ",\n " : "") + QByteArray("User ") + QByteArray::number(i) + " <u" + QByteArray::number(i)
                  + "@example.org>";
        t.Add("many_recipients", WithHeader(to));
    }

    // Encoded words.
    t.Add("encoded_words_q_and_b",
          "From: =?utf-8?B?SsOpcsO0bWU=?= <jerome@example.org>\n"
          "To: =?koi8-r?B?8NLJ18XU?= <p@example.ru>, =?windows-1252?Q?=93Quoted=94?= <q@example.net>\n"
          "Cc: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= <jp@example.jp>, =?shift_jis?B?grGC8YLJgr+CzQ==?= <sj@example.jp>\n"
          "Subject: =?utf-8?Q?Caf=C3=A9_cr=C3=A8me?= =?iso-8859-1?q?=E0_la?= =?UTF-8?B?5pel5pys6Kqe44Gu5Lu25ZCN?=\n"
          "Date: Tue, 1 Mar 2022 10:00:00 +0100\n\nbody\n");
    // Encoded-word edge cases, each placed in a Subject. They cover adjacent words with and
    // without blanks or folds between them, a character split across two words, a missing
    // terminator, an unknown charset or encoding letter, bad base64 and Q escapes, a language tag
    // after *, empty text, words inside quotes, comments or other text, and encoded control bytes.
    const char* const subjects[] = {
        "=?utf-8?q?a?= =?utf-8?q?b?=  =?utf-8?q?c?=\n\t=?utf-8?q?d?= x =?utf-8?q?e?=",
        "=?utf-8?q?f?==?utf-8?q?g?=",
        "=?utf-8?Q?caf=C3?= =?utf-8?Q?=A9?= split inside a character",
        "=?iso-8859-1?q?caf=E9?==?utf-8?q?_ok?=",
        "=?utf-8?Q?unterminated",
        "=?x-bogus-charset?Q?caf=E9?=",
        "=?utf-8?X?abc?=",
        "=?utf-8?B?!!!!?=",
        "=?utf-8?B?SsOpcsO0bWU?= no padding",
        "=?utf-8??abc?=",
        "=??Q?abc?=",
        "=?utf-8?Q?a b?=",
        "pre=?utf-8?q?x?=post",
        "=?utf-8?q?=ZZ=4?=",
        "=?UTF-8*en?Q?lang_tag?=",
        "=?us-ascii?q?caf=E9?=",
        "=?utf-8?q?caf=E9?=",
        "=?utf-8?q?" "?=",   // empty text
        "\"=?utf-8?q?quoted?=\"",
        "Re: use =?...?= literally, and =?x?= too",
        "=?...?= =?utf-8?q?real?= ?= =?",
        "(=?utf-8?q?comment?=) after",
        "=?utf-8?b?5pel?=\n =?utf-8?b?5pys?=",
        "=?ISO-2022-JP?B?GyRCJEYkOSRIGyhC?=",
        "=?koi8-r?q?=F0=D2=C9=D7=C5=D4?=",
        "=?windows-1251?B?z/Do4uXy?=",
        "=?gb2312?B?1tDOxA==?=",
        "=?utf-8?q?tab=09and=0Anewline?=",
        "=?utf-8?q?nul=00byte?=",
    };
    // Names come from the index. For example, encoded_subject_4, generated as encoded_subject_4_lf
    // and _crlf, is the fifth entry, the unterminated word.
    for (size_t i = 0; i < std::size(subjects); ++i)
        t.Add("encoded_subject_" + std::to_string(i), WithHeader(QByteArray("Subject: ") + subjects[i]));

    // Raw 8-bit headers: UTF-8, Latin-1 and the two mixed with encoded words.
    t.Add("raw_utf8_headers", "From: J\xc3\xa9r\xc3\xb4me M\xc3\xbcller <j@example.org>\n"
                              "To: Zo\xc3\xab <zoe@example.net>, M\xc3\xa4ry <m\xc3\xa4ry@ex\xc3\xa4mple.net>\n"
                              "Subject: Na\xc3\xafve caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n"
                              "Date: Tue, 1 Mar 2022 10:00:00 +0100\n\nbody\n");
    // Raw single-byte 8-bit values in From, To, Cc and Subject, which do not form valid UTF-8
    // sequences on their own.
    t.Add("raw_latin1_headers", "From: J\xe9r\xf4me <j@example.org>\nTo: Andr\xe9 <a@example.net>\n"
                                "Cc: \x93Quoted\x94 <q@example.net>\nSubject: Na\xefve caf\xe9\n"
                                "Date: Tue, 1 Mar 2022 10:00:00 +0100\n\nbody\n");
    // Raw UTF-8 and raw single-byte text next to encoded words in the same field.
    t.Add("raw_mixed_with_encoded", "From: Caf\xc3\xa9 =?iso-8859-1?q?cr=E8me?= <c@example.org>\n"
                                    "Subject: caf\xe9 =?utf-8?q?caf=C3=A9?= caf\xc3\xa9\n\nbody\n");
    // Raw 8-bit bytes inside the encoded text of a word, where only ASCII belongs.
    t.Add("raw_8bit_in_encoded_word", "Subject: =?iso-8859-1?q?caf\xe9?=\nFrom: =?utf-8?q?\xc3\xa9?= <a@example.org>\n\nbody\n");
    t.Add("raw_8bit_in_encoded_words_of_addresses",
          "From: =?iso-8859-1?Q?J\xfcrgen?= <j@example.org>\nTo: =?windows-1252?q?\x93Q\x94?= <q@example.net>\n"
          "Cc: Ann =?iso-8859-1?q?M\xfcller?=, b@example.net\nSubject: =?iso-8859-1?Q?J\xfcrgen?=\n\nbody\n");
    // Three Subject fields. The first has a raw 8-bit byte inside an encoded word, the second a
    // run of base64 words, and the third plain text.
    t.Add("two_subjects_the_first_mended", "From: a@example.org\nSubject: =?iso-8859-1?Q?J\xfcrgen?=\n"
                                           "Subject: =?UTF-8?B?TXlTdXJ2ZXk=?= =?utf-8?b?LmNvbSM=?=\nSubject: last\n\nbody\n");
    // UTF-8 sequences with a 0xFF byte in them, a byte that never occurs in valid UTF-8.
    t.Add("raw_utf8_with_a_bad_byte", "From: \xd0\xae\xd0\xbb\xd0\xb8\xd1\x8f\xff <j@example.org>\n"
                                      "Subject: \xd0\xae\xd0\xbd\xd0\xb8\xd0\xba\xff\xd0\xbe\xd0\xb4\n\nbody\n");

    // Address lists as senders write them, good and bad.
    const char* const recipients[] = {
        "Friends: a@example.org, B <b@example.org>;, c@example.org",
        "undisclosed-recipients:;",
        "\"Team, Inner\": ;",
        "outer: inner: a@example.org;;",
        "Doe, John <j@example.org>",
        "\"Doe, John\" <j@example.org>",
        "j@example.org (John Doe)",
        "<j@example.org>",
        "\"\" <j@example.org>",
        "alice",
        "Bob <bob@example.org",
        "a@b@example.org",
        "a@example.org,, ,b@example.org",
        "undisclosed recipients",
        "\"Quote \\\"inner\\\" name\" <q@example.org>",
        "=?utf-8?q?Doe=2C_John?= <j@example.org>",
        "=?utf-8?q?caf=C3=A9?=",
        "\"=?utf-8?q?caf=C3=A9?=\" <cafe@example.org>",
        "user@xn--bcher-kva.example",
        "Dr. Who <who@example.org>",
        "who@example.org.",
        "a@[127.0.0.1]",
        "@example.org:route@example.org",
        ";",
        ":",
        "<>",
        "@",
        "a@example.org; b@example.org",
        "John (the man) Doe <j@example.org>",
        "Back\\slash <b@example.org>",
        "Folded\n Name <f@example.org>",
        "\"Quoted\n Folded\" <qf@example.org>",
        "f@example.org (Comment\n Folded)",
        "Group\n Name:\n a@example.org;",
        "caf\xe9 <>",
        "\xe9t\xe9 ;",
        "<> caf\xc3\xa9",
        "=?utf-8?q?caf=C3=A9?= <>",
        "Alice <a\xe9@example.org>",
        "Alice <alice@ex\xe4mple.org>",
        "carol@examp\retn.le",
        "Ali\rce <a@example.org>",
        "a@example.org, (",
        "a@example.org, (unclosed comment",
        // Names without an address, as the export composes them: empty groups.
        "Cyndy Foulkrod: ;",
        "Cyndy Foulkrod: ;, Bob <b@example.org>, \"Doe, John\": ;",
        "=?utf-8?q?J=C3=A9r=C3=B4me?=: ;",
        ": ;, a@example.org, : ;",
        "outer: inner: ;;",
    };
    // Each entry becomes the Cc of a WithHeader message named address_ plus its index. The entries
    // cover groups, display names with commas, quotes and comments, missing brackets or @, empty
    // entries, route and literal addresses, raw 8-bit bytes, stray CRs, unclosed comments and
    // empty groups.
    for (size_t i = 0; i < std::size(recipients); ++i)
        t.Add("address_" + std::to_string(i), WithHeader(QByteArray("Cc: ") + recipients[i]));
    // A From with a name and no address at all.
    t.Add("from_without_address", "From: Undisclosed Sender\nSubject: s\n\nbody\n");
    // Empty groups in From and in To, two of them in To.
    t.Add("from_named_empty_group", "From: Cyndy Foulkrod: ;\nTo: Bob: ;, Carl: ;\nSubject: s\n\nbody\n");

    // Dates in the Date header and in Received headers.
    const char* const dates[] = {
        "Tue, 1 Mar 2022 10:00:00 +0100",
        "1 Mar 2022 10:00 +0100",
        "Tue, 01 Mar 22 10:00:00 EST",
        "Tue, 1 Mar 2022 10:00:00 GMT",
        "Tue, 1 Mar 2022 10:00:00 -0930",
        "Tue, 1 Mar 2022 10:00:00 +0000 (UTC)",
        "Tue, 1 Mar 2022 10:00:00",
        "Sat, 1 Jan 1850 00:00:00 +0000",
        "Mon, 1 Jan 1900 00:00:00 +0000",
        "Sun, 31 Dec 1899 23:59:59 +0000",
        "Fri, 31 Dec 9999 23:59:59 +0000",
        "1 Jan 10000 00:00:00 +0000",
        "Thu, 1 Jan 1970 00:00:00 +0000",
        "Mon, 1 Jan 100 00:00:00 +0000",
        "Tue, 30 Feb 2022 10:00:00 +0000",
        "Tue, 1 Mar 2022 25:61:61 +0000",
        "2022-03-01T10:00:00Z",
        "Tue, 1 Mar 2022 10:00:00 +2400",
        "Tue,1 Mar 2022 10:00:00 +0100",
        "01 Mar 2022 10:00:00.123 +0000",
        "Tue, 1 Mar 2022 10:00:00 z",
        "yesterday",
        "",
        "   ",
        "Tue, 1\n Mar 2022\n 10:00:00 +0100",
    };
    // Each date string is used twice. It goes in as the Date field, and as the text after the
    // semicolon of the first of two Received fields, the second of which carries a fixed valid
    // date. The strings include two-digit years, zone names, a missing zone, years before 1900 and
    // after 9999, impossible days and times, ISO form, fractional seconds, empty and blank values,
    // and a folded date.
    for (size_t i = 0; i < std::size(dates); ++i) {
        t.Add("date_" + std::to_string(i), "From: a@example.org\nSubject: dated\nDate: " + QByteArray(dates[i])
                                                + "\n\nbody\n");
        t.Add("received_date_" + std::to_string(i),
              "Received: from a by b; " + QByteArray(dates[i]) + "\nReceived: from c by d; Mon, 28 Feb 2022 09:00:00 +0000\n"
              "From: a@example.org\nSubject: received\n\nbody\n");
    }
    // Neither a Date field nor a Received field.
    t.Add("no_date", "From: a@example.org\nSubject: no date\n\nbody\n");
    // Received fields with no semicolon, so neither has a date part, next to a valid Date.
    t.Add("received_without_dates", "Received: from a by b\nReceived: by c with SMTP id 12\nFrom: a@example.org\n"
                                    "Date: Tue, 1 Mar 2022 10:00:00 +0100\n\nbody\n");
    // The first Received field has no date, and the two after it each carry a different date.
    t.Add("received_first_undated", "Received: by local\nReceived: from x by y; Wed, 2 Mar 2022 08:00:00 +0000\n"
                                    "Received: from z by x; Tue, 1 Mar 2022 08:00:00 +0000\nFrom: a@example.org\n\nbody\n");
    // Semicolons inside parenthesized comments, both before the semicolon that leads to the date
    // and after the date itself.
    t.Add("received_semicolon_in_comment",
          "Received: from a (b; c) by d; Tue, 1 Mar 2022 10:30:00 +0000 (x;y)\n"
          "Received: from e by f; Mon, 28 Feb 2022 07:00:00 +0000\nFrom: a@example.org\n\nbody\n");
    // The semicolon inside the word is there only once the encoded text is decoded. In the raw
    // field, the real semicolon before the date is the only one.
    t.Add("received_encoded_semicolon",
          "Received: from =?utf-8?q?x=3B?= by y; Tue, 1 Mar 2022 10:30:00 +0000\nFrom: a@example.org\n\nbody\n");
    // A Received date in 1851 next to a normal Date field, so the two sources of a date disagree
    // by far.
    t.Add("received_1851_then_date", "Received: from a by b; Mon, 1 Jan 1851 10:00:00 +0000\nFrom: a@example.org\n"
                                     "Date: Tue, 1 Mar 2022 10:00:00 +0100\n\nbody\n");
    // There is no raw semicolon at all. The date part exists only inside an encoded word, and the
    // second Received carries a plain date.
    t.Add("received_date_as_encoded_word",
          "Received: from x by y =?utf-8?q?=3B_Tue=2C_1_Mar_2022_10=3A30=3A00_+0000?=\n"
          "Received: from e by f; Mon, 28 Feb 2022 07:00:00 +0000\nFrom: a@example.org\n\nbody\n");
    // A valid date followed by an encoded word that holds a semicolon once decoded.
    t.Add("received_encoded_semicolon_after_date",
          "Received: from x by y; Tue, 1 Mar 2022 10:30:00 +0000 =?utf-8?q?=3B?=\n"
          "Received: from e by f; Mon, 28 Feb 2022 07:00:00 +0000\nFrom: a@example.org\n\nbody\n");
    // The whole Date value is one encoded word.
    t.Add("date_as_encoded_word", "From: a@example.org\nDate: =?utf-8?q?Tue=2C_1_Mar_2022_10=3A00=3A00_+0100?=\n\nbody\n");
    // The field-like lines come after the blank line, so they belong to the body and not to the
    // header section.
    t.Add("received_only_in_body", "From: a@example.org\nSubject: s\n\n"
                                   "Received: from a by b; Tue, 1 Mar 2022 10:30:00 +0000\nDate: Wed, 2 Mar 2022 10:00:00 +0000\n");

    // Lines that are not header fields.
    t.Add("line_without_colon_in_headers", "From: a@example.org\nThis line has no colon\nSubject: after it\n"
                                           "To: b@example.net\n\nbody\n");
    // A first line that is not a field, before the real fields start.
    t.Add("junk_first_line", "Internet Headers Version 2.0\nFrom: Bob <bob@example.net>\nSubject: titled\n\nbody\n");
    t.Add("two_junk_lines", "junk one\njunk two\nFrom: Bob <bob@example.net>\nSubject: two junk\n\nbody\n");
    // A first line that does contain a colon, but after a blank inside its name part.
    t.Add("junk_line_with_colon_later", "junk line: no\nFrom: Bob <bob@example.net>\nSubject: s\n\nbody\n");
    // A line that starts with a colon, so its field name is empty.
    t.Add("empty_header_name", "From: a@example.org\n: no name\nSubject: s\n\nbody\n");
    // A field name with 8-bit bytes, which begins like Subject, next to the real Subject.
    t.Add("8bit_header_name", "From: a@example.org\nSubj\xc3\xa9" "ct: not the subject\nSubject: real\n\nbody\n");
    // The first line starts with a blank, which marks a continuation even though nothing comes
    // before it to continue.
    t.Add("leading_space_first_line", " From: a@example.org\nSubject: s\n\nbody\n");
    // An empty first line, which ends the header section before any field.
    t.Add("leading_blank_line", "\nFrom: a@example.org\nSubject: s\n\nbody\n");
    // A UTF-8 byte-order mark ahead of the first field name.
    t.Add("utf8_bom", "\xef\xbb\xbf" "From: a@example.org\nSubject: bom\n\nbody\n");
    // An mbox separator line before the shared headers, and a body line quoted with >.
    t.Add("mbox_from_line", "From alice@example.org Tue Mar  1 10:00:00 2022\n" + WithHead("Content-Type: text/plain\n\nbody\n>From the archive\n"));
    // The separator is followed directly by an empty line, so the From field comes after a blank.
    t.Add("mbox_from_line_then_blank", "From alice@example.org Tue Mar  1 10:00:00 2022\n\nFrom: a@example.org\n\nbody\n");
    // Two mbox-separated messages in one file, each with its own From and Subject.
    t.Add("mbox_two_messages", "From a Tue Mar  1 10:00:00 2022\nFrom: a@example.org\nSubject: one\n\nfirst\n\n"
                               "From b Tue Mar  1 11:00:00 2022\nFrom: b@example.org\nSubject: two\n\nsecond\n");
    // Kept exact so that the file has LF line ends and stops inside the Subject line, with no line
    // end after it.
    t.Add("headers_only_no_newline", "From: a@example.org\nSubject: no body", kExactBytes);
    t.Add("headers_only", "From: a@example.org\nSubject: no body\n");
    t.Add("headers_and_blank_line", "From: a@example.org\nSubject: empty body\n\n");
    t.Add("just_prose", "Dear diary,\nthis is not a message at all.\n");
    // Already CR LF, so its Crlf copy has the same bytes as the LF copy. Its second line looks
    // like a field named Note.
    t.Add("just_prose_crlf", "Dear diary,\r\nNote: not a field.\r\n");
    // No blank line separates the fields from the text, so the text lines follow Subject directly.
    t.Add("no_empty_line_before_body", "From: a@example.org\nSubject: s\nHello world\nline2\n");
    // With no blank line after Subject, a line that looks like a field comes after a line that
    // does not.
    t.Add("no_empty_line_field_like_body_line", "From: a@example.org\nSubject: s\nDear Bob,\nNote: later\n\nmore\n");
    // With no blank line after Subject, the first text line is itself field-shaped.
    t.Add("no_empty_line_body_starts_field_like", "From: a@example.org\nSubject: s\nHello: world\nThe body.\n");
    // Bytes keeps the NUL inside the Subject. Passing the literal as it stands would end the
    // message at that byte.
    t.Add("nul_in_header", Bytes("From: a@example.org\nSubject: before\0after\nTo: b@example.net\n\nbody\n"));
    // NUL bytes in a text body, one of them just before a line end.
    t.Add("nul_in_body", Bytes("From: a@example.org\nSubject: s\nContent-Type: text/plain\n\nbe\0fore\0\nafter\n"));
    // The file starts with a NUL byte, ahead of the first field.
    t.Add("nul_first_byte", Bytes("\0From: a@example.org\nSubject: s\n\nbody\n"));
    // CR-only line ends. Crlf adds CRs only before LF and there is none here, so a converted copy
    // would be identical.
    t.Add("cr_only_line_ends", "From: a@example.org\rSubject: cr\rTo: b@example.net\r\rbody\r", kExactBytes);
    // Mixed CR LF and bare LF. Crlf would turn the bare LFs into CR LF and lose the mix, so the
    // bytes are kept as given.
    t.Add("mixed_line_ends", "From: a@example.org\r\nSubject: mixed\nTo: b@example.net\r\n\nbody\r\nline\n", kExactBytes);
    // Lone CRs after the Received semicolon, inside the Subject and inside the Date value, with LF
    // line ends around them.
    t.Add("stray_cr_in_subject_and_dates",
          "Received: by x;\r Tue, 1 Mar 2022 10:30:00 +0000\nFrom: a@example.org\nSubject: one\rtwo\n"
          "Date: Tue, 1 Mar 2022\r 10:00:00 +0100\n\nbody\n");
    // Lone CRs inside the Content-Type of the top level and of a part, in a delimiter line, and
    // inside a quoted file name.
    t.Add("stray_cr_in_content_fields",
          WithHead("Content-Type: multipart/mixed;\r boundary=\"b\"\n\n--b\r\r\nContent-Type: text/plain;\rcharset=utf-8\n\n"
                   "caf\xc3\xa9\n--b\nContent-Type: application/pdf; name=\"a\rb.pdf\"\n\nx\n--b--\n"));
    // A CR LF file with extra lone CRs in a field value and in the body.
    t.Add("crlf_with_stray_cr", "From: a@example.org\r\nSubject: stray\r cr\r\n\r\nbo\rdy\r\n", kExactBytes);
}

// Adds MIME structure cases. They cover empty bodies, alternative orderings, related sets with
// various start values, deep and wide nesting, signed, encrypted and report types, attached
// messages, untyped parts, dispositions and file names, boundary quirks, and malformed content
// fields. Only the related set of pictures is marked kMustAccept.
void AddStructureShapes(ShapeTable& t)
{
    // No MIME fields at all, only address and subject fields and plain text.
    t.Add("no_mime_headers", "From: a@example.org\nTo: b@example.net\nSubject: plain\n\nJust text.\n");
    // A text/plain message whose body is empty.
    t.Add("body_empty", WithHead("Content-Type: text/plain\n\n"));
    // A body made only of blanks, a tab and empty lines.
    t.Add("body_whitespace", WithHead("Content-Type: text/plain\n\n \n\t\n\n"));
    // HTML before plain inside an alternative.
    t.Add("alternative_html_first", WithHead(R"(Content-Type: multipart/alternative; boundary="b"

--b
Content-Type: text/html

<p>html first</p>
--b
Content-Type: text/plain

plain second
--b--
)"));
    // Two HTML alternatives and a non-text one after the plain text.
    t.Add("alternative_two_html", WithHead(R"(Content-Type: multipart/alternative; boundary="b"

--b
Content-Type: text/plain

plain
--b
Content-Type: text/html

<p>first html</p>
--b
Content-Type: text/html

<p>second html</p>
--b
Content-Type: application/octet-stream

bin
--b--
)"));
    // An alternative with only its closing delimiter, so it has no parts at all.
    t.Add("alternative_empty", WithHead("Content-Type: multipart/alternative; boundary=\"b\"\n\n--b--\n"));
    // Alternatives that are both marked out: one by an attachment disposition, one by a name
    // parameter.
    t.Add("alternative_only_attachments", WithHead(R"(Content-Type: multipart/alternative; boundary="b"

--b
Content-Type: text/plain
Content-Disposition: attachment

not a body
--b
Content-Type: text/html; name="page.html"

<p>named</p>
--b--
)"));
    // Start values: quoted and unquoted forms naming the HTML part, one naming no part, an empty
    // one, and one naming the picture. Each is tried against the same five-part related set, in
    // which the HTML part comes second.
    const char* const starts[] = {"\"<html@example.org>\"", "html@example.org", "\"<nomatch@example.org>\"", "\"\"",
                                  "\"<pic@example.org>\""};
    for (size_t i = 0; i < std::size(starts); ++i)
        t.Add("related_start_" + std::to_string(i),
              WithHead("Content-Type: multipart/related; boundary=\"r\"; start=" + QByteArray(starts[i]) + R"(

--r
Content-Type: image/png
Content-ID: <pic@example.org>
Content-Transfer-Encoding: base64

iVBORw0KGgoAAAANSUhEUg==
--r
Content-Type: text/html; charset=utf-8
Content-ID: <html@example.org>

<p>root <img src="cid:pic@example.org"></p>
--r
Content-Type: text/plain

unnamed text resource
--r
Content-Type: text/css; name="style.css"

p {}
--r
Content-Type: image/gif
Content-Disposition: attachment; filename="real.gif"

GIF89a
--r--
)"));
    // A related set whose first part is a named picture and whose second part is HTML.
    t.Add("related_root_is_image", WithHead(R"(Content-Type: multipart/related; boundary="r"

--r
Content-Type: image/png; name="root.png"

png
--r
Content-Type: text/html

<p>second</p>
--r--
)"));
    // HTML that points by cid at pictures of several types, including parts typed octet-stream,
    // plus a named non-picture and an inline bitmap. This set is marked kMustAccept, so the scan
    // has to take it.
    t.Add("related_pictures_the_page_cannot_draw", WithHead(R"(Content-Type: multipart/related; boundary="r"

--r
Content-Type: text/html

<p><img src="cid:a"><img src="cid:b"><img src="cid:c"></p>
--r
Content-Type: image/x-portable-bitmap
Content-ID: <a>

P4
--r
Content-Type: image/tiff; name="scan.tif"
Content-ID: <b>

II*
--r
Content-Type: application/octet-stream; name="raw.pgm"
Content-ID: <c>

P5
--r
Content-Type: application/octet-stream; name="photo.jpg"

JFIF
--r
Content-Type: image/x-xbitmap
Content-Disposition: inline

#define
--r--
)"), kMustAccept);
    // Three levels: an alternative inside a related set inside a mixed message, with a zip
    // attachment at the top.
    t.Add("nested_three_deep", WithHead(R"(Content-Type: multipart/mixed; boundary="L1"

--L1
Content-Type: multipart/related; boundary="L2"

--L2
Content-Type: multipart/alternative; boundary="L3"

--L3
Content-Type: text/plain; charset=utf-8

deep plain
--L3
Content-Type: text/html; charset=utf-8

<p>deep html</p>
--L3--
--L2
Content-Type: image/jpeg
Content-ID: <img@x>

jpeg
--L2--
--L1
Content-Type: application/zip; name="a.zip"

PK
--L1--
)"));
    {
        // Nested past the depth the walks follow: the bottom text is out of their reach.
        QByteArray m = WithHead("Content-Type: multipart/mixed; boundary=\"d0\"\n\n");
        // Seventy levels. d0 is opened by the top Content-Type, and each pass of the loop opens d1
        // through d69, each inside the one before.
        constexpr int kLevels = 70;
        for (int i = 1; i < kLevels; ++i)
            m += "--d" + QByteArray::number(i - 1) + "\nContent-Type: multipart/mixed; boundary=\"d" + QByteArray::number(i)
                 + "\"\n\n";
        // The innermost level, d69, holds a text part and a named GIF.
        m += "--d" + QByteArray::number(kLevels - 1) + "\nContent-Type: text/plain\n\nbottom\n"
             + "--d" + QByteArray::number(kLevels - 1) + "\nContent-Type: image/gif; name=\"deep.gif\"\n\nGIF\n";
        // The closing delimiters go from the innermost d69 back out to d0.
        for (int i = kLevels - 1; i >= 0; --i)
            m += "--d" + QByteArray::number(i) + "--\n";
        t.Add("nested_past_walk_depth", m);
    }
    {
        // Nested thousands of levels deep: the full path refuses it.
        QByteArray m = WithHead("Content-Type: multipart/mixed; boundary=\"b0\"\n\n");
        // This opens b1 through b2999 without ever closing any, so the file ends inside 3000
        // nested multipart levels.
        for (int i = 1; i < 3000; ++i)
            m += "--b" + QByteArray::number(i - 1) + "\nContent-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i)
                 + "\"\n\n";
        t.Add("nested_thousands_deep", m);
    }
    {
        // Under the count of multipart names at which the full path gives up (see
        // ReadsAMessageTheFullParsersGuardRefuses for one over it).
        t.Add("multipart_word_in_text_under_limit",
              WithHead("Content-Type: text/plain\n\n" + QByteArray("Multipart/x ").repeated(1999)));
    }
    {
        // One text body followed by 300 named attachments of one byte each.
        QByteArray m = WithHead("Content-Type: multipart/mixed; boundary=\"many\"\n\n--many\nContent-Type: text/plain\n\nbody\n");
        for (int i = 0; i < 300; ++i)
            m += "--many\nContent-Type: application/octet-stream; name=\"f" + QByteArray::number(i) + ".bin\"\n\nx\n";
        t.Add("many_attachments", m + "--many--\n");
    }
    // A signed message whose first part is an alternative and whose second part is the signature,
    // with an attachment disposition.
    t.Add("signed", WithHead(R"(Content-Type: multipart/signed; micalg=pgp-sha256; protocol="application/pgp-signature"; boundary="s"

--s
Content-Type: multipart/alternative; boundary="a"

--a
Content-Type: text/plain

signed plain
--a
Content-Type: text/html

<p>signed html</p>
--a--

--s
Content-Type: application/pgp-signature; name="signature.asc"
Content-Disposition: attachment; filename="signature.asc"

-----BEGIN PGP SIGNATURE-----
abc
-----END PGP SIGNATURE-----
--s--
)"));
    // A signed message whose first part carries an attachment disposition, followed by a second,
    // unnamed text part and the signature.
    t.Add("signed_first_part_attachment", WithHead(R"(Content-Type: multipart/signed; protocol="application/pkcs7-signature"; boundary="s"

--s
Content-Type: text/plain
Content-Disposition: attachment; filename="signed.txt"

text
--s
Content-Type: text/plain

second text
--s
Content-Type: application/pkcs7-signature; name=smime.p7s

MIAG
--s--
)"));
    // An encrypted multipart with an unnamed control part, a named payload, and a third text part.
    t.Add("encrypted", WithHead(R"(Content-Type: multipart/encrypted; protocol="application/pgp-encrypted"; boundary="e"

--e
Content-Type: application/pgp-encrypted

Version: 1
--e
Content-Type: application/octet-stream; name="encrypted.asc"

-----BEGIN PGP MESSAGE-----
xyz
-----END PGP MESSAGE-----
--e
Content-Type: text/plain

visible text
--e--
)"));
    // Two attached messages, one named and one unnamed. The first has its own Received, From,
    // Subject and Date fields, plus a nested mixed part with a zip attachment.
    t.Add("message_rfc822_attachment", WithHead(R"(Content-Type: multipart/mixed; boundary="o"

--o
Content-Type: text/plain

outer body
--o
Content-Type: message/rfc822; name="fwd.eml"
Content-Disposition: attachment; filename="forwarded.eml"

Received: from inner by inner; Wed, 2 Mar 2022 10:00:00 +0000
From: inner@example.org
To: other@example.org
Subject: Inner subject
Date: Wed, 2 Mar 2022 09:00:00 +0000
Content-Type: multipart/mixed; boundary="i"

--i
Content-Type: text/html

<p>inner html</p>
--i
Content-Type: application/zip; name="inner.zip"
Content-Disposition: attachment; filename="inner.zip"

PK
--i--
--o
Content-Type: message/rfc822

From: unnamed@example.org
Subject: unnamed inner

text
--o--
)"));
    // The message's own content type is message/rfc822, so a whole second message with its own
    // fields forms the body.
    t.Add("message_rfc822_root", "From: a@example.org\nSubject: wrapped\nContent-Type: message/rfc822\n\n"
                                 "From: inner@example.org\nSubject: inner\nContent-Type: text/plain\n\ninner text\n");
    // The attached message reuses the outer boundary. Every delimiter inside it is also a valid
    // outer delimiter line.
    t.Add("message_rfc822_same_boundary", WithHead(R"(Content-Type: multipart/mixed; boundary="same"

--same
Content-Type: message/rfc822

From: inner@example.org
Content-Type: multipart/mixed; boundary="same"

--same
Content-Type: text/plain

which level?
--same--
--same
Content-Type: text/plain

outer text
--same--
)"));
    // An attached message carried in base64, so its fields are present only after decoding.
    t.Add("message_rfc822_base64", WithHead(R"(Content-Type: multipart/mixed; boundary="o"

--o
Content-Type: text/plain

outer
--o
Content-Type: message/rfc822
Content-Transfer-Encoding: base64

RnJvbTogaW5uZXJAZXhhbXBsZS5vcmcKU3ViamVjdDogYjY0Cgpib2R5Cg==
--o--
)"));
    // Other message types, and a TNEF attachment, each placed as the second part of a mixed
    // message. Each has a small embedded message as its content.
    const char* const messageTypes[] = {"message/news", "message/global", "message/partial; id=\"x\"; number=1; total=2",
                                        "message/external-body; access-type=URL", "message/delivery-status",
                                        "message/rfc822-headers", "application/ms-tnef; name=\"winmail.dat\""};
    for (size_t i = 0; i < std::size(messageTypes); ++i)
        t.Add("attached_type_" + std::to_string(i),
              WithHead("Content-Type: multipart/mixed; boundary=\"o\"\n\n--o\nContent-Type: text/plain\n\nbody\n--o\n"
                       "Content-Type: " + QByteArray(messageTypes[i])
                       + "\n\nFrom: x@example.org\nSubject: attached\n\ntext\n--o--\n"));
    // Attached messages among the pictures of a related set: a message counts as an attachment
    // wherever it stands, a picture there does not.
    const char* const relatedResources[] = {
        "message/rfc822", "message/rfc822\nContent-Transfer-Encoding: base64",
        "message/rfc822\nContent-Transfer-Encoding: quoted-printable", "message/news", "message/global",
        "message/rfc2822", "message/partial; id=x", "MESSAGE/RFC822",
    };
    // Each type becomes the second part of a related set whose first part is HTML. The content is
    // the same base64 line whatever encoding field the entry adds.
    for (size_t i = 0; i < std::size(relatedResources); ++i)
        t.Add("related_resource_message_" + std::to_string(i),
              WithHead("Content-Type: multipart/related; boundary=\"r\"\n\n--r\nContent-Type: text/html\n\n<p>root</p>\n--r\n"
                       "Content-Type: " + QByteArray(relatedResources[i])
                       + "\n\nRnJvbTogeEBleGFtcGxlLm9yZwoKYm9keQo=\n--r--\n"));
    const char* const contentIds[] = {"<html@example.org>", "html@example.org", " < html@example.org > ",
                                      "(comment) <html@example.org>", "<html@example.org> (after)",
                                      "\n <html@example.org>", "<>", "", "<HTML@example.org>", "<html@example.org"};
    for (size_t i = 0; i < std::size(contentIds); ++i)
        t.Add("related_content_id_" + std::to_string(i),
              WithHead("Content-Type: multipart/related; boundary=\"r\"; start=\"<html@example.org>\"\n\n--r\n"
                       "Content-Type: text/plain\n\nfirst\n--r\nContent-Type: text/html\nContent-ID: " + QByteArray(contentIds[i])
                       + "\n\n<p>root?</p>\n--r\nContent-Type: image/png; name=\"p.png\"\n\npng\n--r--\n"));
    // A delivery report: text, then a delivery-status part, then returned headers.
    t.Add("report", WithHead(R"(Content-Type: multipart/report; report-type=delivery-status; boundary="rep"

--rep
Content-Type: text/plain

Delivery failed.
--rep
Content-Type: message/delivery-status

Reporting-MTA: dns; mx.example.org
--rep
Content-Type: message/rfc822-headers

From: a@example.org
--rep--
)"));
    // Digest parts with no Content-Type, whose default type in a digest differs from other
    // multiparts. The third part is typed text.
    t.Add("digest_default_types", WithHead(R"(Content-Type: multipart/digest; boundary="dg"

--dg

From: one@example.org
Subject: first

first digest message
--dg

From: two@example.org
Subject: second

second
--dg
Content-Type: text/plain

typed text
--dg--
)"));
    // Parts with no Content-Type: a plain first part, a base64 one, and one with only an
    // attachment disposition.
    t.Add("parts_without_content_type", WithHead(R"(Content-Type: multipart/mixed; boundary="b"

--b

untyped first part is the body
--b
Content-Transfer-Encoding: base64

dW50eXBlZCBzZWNvbmQ=
--b
Content-Disposition: attachment

untyped attachment
--b--
)"));

    // Dispositions and names.
    const char* const namedParts[] = {
        "Content-Type: text/plain\nContent-Disposition: inline; filename=\"inline.txt\"",
        "Content-Type: text/plain\nContent-Disposition: attachment",
        "Content-Type: text/plain\nContent-Disposition: attachment; filename=\"att.txt\"",
        "Content-Type: text/plain; name=\"ctname.txt\"",
        "Content-Type: text/html; name=\"page.html\"",
        "Content-Type: text/html; name=\"page.html\"\nContent-Disposition: inline",
        "Content-Type: image/gif\nContent-Disposition: inline",
        "Content-Type: image/gif\nContent-Disposition: attachment",
        "Content-Type: application/pdf; name=\"only-type.pdf\"",
        "Content-Type: text/plain\nContent-Disposition: ATTACHMENT; FILENAME=\"upper.txt\"",
        "Content-Type: text/plain\nContent-Disposition: attachment;filename=tight.txt",
        "Content-Type: text/plain; name=\"fallback.txt\"\nContent-Disposition: inline; filename=\"\"",
        "Content-Type: text/plain\nContent-Disposition: attachment; filename=\"  padded.txt  \"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=my file name.pdf",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"a\\\"b.txt\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename*=utf-8''R%C3%A9sum%C3%A9.txt",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment;\n filename*0=\"a long \";\n filename*1=\"name.txt\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment;\n filename*0*=utf-8''%C3%BC;\n filename*1*=ber%20x.gif",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename*=iso-8859-1'fr'r%E9sum%E9.txt",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"plain.txt\"; filename*=utf-8''star%20form.txt",
        "Content-Type: application/octet-stream; name*=utf-8''%E6%97%A5%E6%9C%AC.doc",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename*1=\"second\"; filename*0=\"first-\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename*1=\"no-zero.txt\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename*=utf-8''bad%ZZpct.txt",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename*=x-bogus''caf%E9.txt",
        "Content-Type: application/pdf; name=\"=?utf-8?B?UsOpc3Vtw6kucGRm?=\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"=?iso-8859-1?Q?r=E9sum=E9.txt?=\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename==?utf-8?q?a_b.txt?=",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment;\n filename=\"=?utf-8?q?one?= =?utf-8?q?_two.txt?=\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"caf\xc3\xa9.txt\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"caf\xe9.txt\"",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"=?utf-8?q?unterminated\"",
        "Content-Type: application/octet-stream\nContent-Disposition: form-data; name=\"field\"; filename=\"form.txt\"",
        "Content-Type: text/calendar; method=REQUEST",
        "Content-Type: text/calendar; name=\"invite.ics\"",
        "Content-Type: text/plain\nContent-Disposition: inline; filename=\"a.txt\"\nContent-Disposition: attachment",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"a long\n name.txt\"",
        "Content-Type: application/pdf; name=\"folded\n\tname.pdf\"",
        "Content-Type: application/pdf; name=\"caf\xe9.pdf\"",
        "Content-Type: application/pdf; name=\"caf\xc3\xa9.pdf\"",
        "Content-Type: application/pdf; name=caf\xe9.pdf",
        "Content-Type: text/plain\nContent-Disposition:",
        "Content-Type: text/plain\nContent-Disposition: ; filename=\"no-type.txt\"",
        "Content-Type: text/plain\nContent-Disposition: \"attachment\"",
        "Content-Type: text/plain\nContent-Disposition: attachment (a comment); filename=c.txt",
        "Content-Type: text/plain\nContent-Disposition: inline\n ; filename=\"folded-param.txt\"",
        "Content-Type: text/plain; name=\"=?utf-8?B?UsOpc3Vt\x7f" "6k5cGRm?=\"",
        "Content-Type: application/pdf; name=\"=?utf-8?B?UsOp --ee=\"sigRm?=\"",
        "Content-Type: application/pdf; name=\"tab\there.pdf\"",
        "Content-Type: application/pdf; name=\"unterminated.pdf",
    };
    // Each entry covers one pattern: inline versus attachment, name versus filename, letter case,
    // quoting, RFC 2231 star and numbered forms (some out of order), encoded words in names, raw
    // 8-bit names, malformed dispositions or unterminated quotes.
    for (size_t i = 0; i < std::size(namedParts); ++i) {
        // A blank line and content follow the part's own fields, so the same text serves as a part
        // and as a whole message's tail.
        const QByteArray part = QByteArray(namedParts[i]) + "\n\npart content\n";
        // As a second part after a body, and as the message's only part.
        t.Add("named_part_" + std::to_string(i),
              WithHead("Content-Type: multipart/mixed; boundary=\"np\"\n\n--np\nContent-Type: text/plain\n\nbody\n--np\n"
                       + part + "--np--\n"));
        // The part's fields follow the message fields directly, so its Content-Type and
        // Content-Disposition become the message's own.
        t.Add("named_root_" + std::to_string(i),
              "From: a@example.org\nSubject: root\nDate: Tue, 1 Mar 2022 10:00:00 +0100\n" + part);
    }
    // A named text part comes first, then an unnamed one, then another unnamed text part.
    t.Add("named_text_then_body", WithHead(R"(Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain; name="first.txt"

named first
--b
Content-Type: text/plain

real body
--b
Content-Type: text/plain

second unnamed text
--b--
)"));
    // An alternative multipart that carries an attachment disposition, followed by an HTML part at
    // the top level.
    t.Add("attachment_multipart_in_mixed", WithHead(R"(Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: multipart/alternative; boundary="c"
Content-Disposition: attachment

--c
Content-Type: text/plain

inside an attached multipart
--c
Content-Type: image/gif; name="in.gif"

GIF
--c--
--b
Content-Type: text/html

<p>after</p>
--b--
)"));

    // Boundary lines.
    t.Add("boundary_trailing_whitespace",
          WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b  \nContent-Type: text/plain\n\nfirst\n"
                   "--b\t\nContent-Type: text/html\n\n<p>second</p>\n--b \t \nContent-Type: image/gif; name=g.gif\n\n"
                   "GIF\n--b--  \n"));
    // Lines that start like the boundary but go on with other text, or are indented by a blank.
    // They sit inside the first part, before the real second delimiter.
    t.Add("boundary_prefix_line", WithHead(R"(Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain

a line that starts like the boundary:
--bXYZ
--b-
--b--x
 --b
--b
Content-Type: image/gif; name="g.gif"

GIF
--b--
)"));
    // A mixed message whose first part is an alternative; only the two boundaries vary.
    const auto nested = [](const QByteArray& outer, const QByteArray& inner, const QByteArray& text) {
        // Builds an outer mixed message holding an inner alternative of plain text and HTML, then
        // a named GIF. For outer b and inner bb, every inner delimiter line --bb also begins with
        // the outer's --b.
        return WithHead("Content-Type: multipart/mixed; boundary=\"" + outer + "\"\n\n--" + outer
                        + "\nContent-Type: multipart/alternative; boundary=\"" + inner + "\"\n\n--" + inner
                        + "\nContent-Type: text/plain\n\n" + text + "\n--" + inner + "\nContent-Type: text/html\n\n<p>"
                        + text + "</p>\n--" + inner + "--\n--" + outer
                        + "\nContent-Type: image/gif; name=\"g.gif\"\n\nGIF\n--" + outer + "--\n");
    };
    // The same boundary at both levels, so each delimiter line could close either.
    t.Add("child_boundary_equal_to_parent", nested("same", "same", "which one"));
    // The child's --bb lines also begin with the parent's --b.
    t.Add("child_boundary_extends_parent", nested("b", "bb", "child"));
    // The parent's --bb lines begin with the child's --b.
    t.Add("child_boundary_prefix_of_parent", nested("bb", "b", "child"));
    // The file ends inside a base64 attachment, with no closing delimiter.
    t.Add("missing_closing_boundary", WithHead(R"(Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain

first part
--b
Content-Type: application/pdf; name="half.pdf"
Content-Transfer-Encoding: base64

JVBERi0xLjQK
)"));
    // The inner alternative never closes, and the outer delimiter comes while it is still open.
    t.Add("missing_inner_closing_boundary", WithHead(R"(Content-Type: multipart/mixed; boundary="o"

--o
Content-Type: multipart/alternative; boundary="i"

--i
Content-Type: text/plain

inner plain
--i
Content-Type: text/html

<p>inner html</p>
--o
Content-Type: image/gif; name="g.gif"

GIF
--o--
)"));
    // A preamble with lines starting --c and with --b followed by text. After the close delimiter
    // comes an epilogue that holds another --b part.
    t.Add("preamble_and_epilogue", WithHead(R"(Content-Type: multipart/mixed; boundary="b"

This is the preamble.
--c
--b is mentioned
--b
Content-Type: text/plain

body
--b--
This is the epilogue.
--b
Content-Type: text/html

<p>after the close</p>
)"));
    // Parts with no fields and no content, a blank line only, a text part with empty content, and
    // HTML whose content is one empty line.
    t.Add("empty_parts", WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n--b\n\n--b\nContent-Type: text/plain\n\n"
                                  "--b\nContent-Type: text/html\n\n\n--b--\n"));
    // Part fields followed directly by the next delimiter, with no blank line or content.
    t.Add("part_headers_without_blank_line",
          WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n--b\n"
                   "Content-Type: text/html\n\n<p>html</p>\n--b\nContent-Type: image/gif; name=\"g.gif\"\n--b--\n"));
    // A part with no fields, so its content begins right after the blank line.
    t.Add("part_with_no_headers", WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n\nno headers here\n--b--\n"));
    // A part whose first line after the delimiter is text, not a field or a blank line.
    t.Add("part_starting_with_text", WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nhello world\nmore\n--b--\n"));
    // Boundary parameter forms, paired by index with the delimiter text that boundaryLines gives
    // for each. Entries 4 and 5, an empty boundary and no boundary at all, both get empty text, so
    // their delimiters are -- and the close is ----.
    const char* const boundaries[] = {
        "boundary=\"=_Part:1?x/y\"",
        "boundary=unquoted_123",
        "boundary=\"with space\"",
        "boundary=\"trailing \"",
        "boundary=\"\"",
        "charset=none",
        "boundary*0=\"con\"; boundary*1=\"tinued\"",
        "boundary=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"",
        "BOUNDARY=\"upper\"",
        "boundary=\"q\\\"uote\"",
    };
    const char* const boundaryLines[] = {"=_Part:1?x/y", "unquoted_123", "with space", "trailing ", "", "",
                                         "continued", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                                         "upper", "q\"uote"};
    for (size_t i = 0; i < std::size(boundaries); ++i) {
        const QByteArray b = boundaryLines[i];
        // Each case has a preamble, a text body and a named GIF, all separated by the delimiter
        // text for its index.
        t.Add("boundary_param_" + std::to_string(i),
              WithHead("Content-Type: multipart/mixed; " + QByteArray(boundaries[i]) + "\n\npreamble\n--" + b
                       + "\nContent-Type: text/plain\n\nbody\n--" + b + "\nContent-Type: image/gif; name=\"g.gif\"\n\nGIF\n--"
                       + b + "--\n"));
    }
    // The quoted boundary is folded inside its quotes. The delimiters use the unfolded text, "abc
    // def", with the line break removed and the single space kept.
    t.Add("boundary_folded_inside_quotes",
          WithHead("Content-Type: multipart/mixed; boundary=\"abc\n def\"\n\n--abc def\nContent-Type: text/plain\n\nbody\n"
                   "--abc def\nContent-Type: image/gif; name=\"g.gif\"\n\nGIF\n--abc def--\n"));
    // The child's boundary is the parent's with a trailing blank, so the child's delimiter lines
    // differ from the parent's only by that blank.
    t.Add("child_boundary_with_trailing_blank", WithHead(R"(Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: multipart/alternative; boundary="b "

--b 
Content-Type: text/plain

child plain
--b --
--b
Content-Type: image/gif; name="g.gif"

GIF
--b--
)"));
    // The child's boundary is b--, so the child's first delimiter line reads exactly like the
    // parent's close line.
    t.Add("child_boundary_is_parent_close", WithHead(R"(Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain

body
--b
Content-Type: multipart/alternative; boundary="b--"

--b--
Content-Type: text/plain

child plain
--b----
--b
Content-Type: image/gif; name="g.gif"

GIF
--b--
)"));
    // Content line ends and boundary line ends that differ.
    t.Add("lf_content_crlf_boundaries",
          WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\r\nContent-Type: text/plain\r\n\r\nline one\nline two\n"
                   "--b\r\nContent-Type: text/html\r\n\r\n<p>x</p>\n--b--\r\n"),
          kExactBytes);
    // Kept exact: content lines end in CR LF while the delimiter and field lines end in bare LF.
    t.Add("crlf_content_lf_boundaries",
          WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nline one\r\nline two\r\n"
                   "--b\nContent-Type: text/html\n\n<p>x</p>\r\n--b--\n"),
          kExactBytes);
    // A one-byte text part followed by a CR LF delimiter, and an HTML part whose content is a
    // single empty line.
    t.Add("one_byte_content_crlf_boundary",
          WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nx\n--b\r\nContent-Type: text/html\n\n\n--b--\r\n"),
          kExactBytes);
    // No line end follows the close delimiter. Flags 0 means both the LF and the CR LF copies are
    // made.
    t.Add("final_boundary_at_eof", WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nbody\n--b--"),
          0);
    // Text right after the close marker, and a line after it.
    t.Add("final_boundary_with_junk", WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nbody\n--b--junk\nmore\n"));
    // Two top-level Content-Type fields that disagree, HTML first.
    t.Add("two_top_content_types", WithHead("Content-Type: text/html\nContent-Type: text/plain\n\n<p>which type</p>\n"));
    // A type with no subtype at the top level.
    t.Add("content_type_odd_values", WithHead("Content-Type: text\n\nno subtype\n"));
    // A multipart with no subtype, but with a boundary and a delimited part.
    t.Add("content_type_multipart_no_subtype", WithHead("Content-Type: multipart; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nx\n--b--\n"));
    // A Content-Type value that is two words with no slash.
    t.Add("content_type_junk", WithHead("Content-Type: foo bar\n\njunk type\n"));
    // A raw 8-bit byte right after the subtype of the top-level type.
    t.Add("content_type_raw_8bit", WithHead("Content-Type: text/plain\x8f\n\n8-bit byte after the subtype\n"));
    // Raw 8-bit bytes after the subtypes of the second and third parts of an alternative.
    t.Add("content_type_raw_8bit_in_part",
          WithHead("Content-Type: multipart/alternative; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nplain\n--b\n"
                   "Content-Type: text/html\xe9; charset=utf-8\n\n<p>html</p>\n--b\nContent-Type: image/gif\xff\n\nGIF\n--b--\n"));
    // A boundary with a raw 8-bit byte in it. The delimiters repeat the byte.
    t.Add("boundary_raw_8bit", WithHead("Content-Type: multipart/mixed; boundary=\"b\xe9\"\n\n--b\xe9\nContent-Type: text/plain\n\n"
                                        "body\n--b\xe9\nContent-Type: image/gif; name=g.gif\n\nGIF\n--b\xe9--\n"));
    // A lone CR splits the word multipart in the top-level Content-Type.
    t.Add("content_type_stray_cr", WithHead("Content-Type: multi\rpart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n"
                                            "plain\n--b--\n"));
    // Parenthesized comments after the subtype and after the charset parameter, with raw
    // single-byte content in the body.
    t.Add("content_type_comment", WithHead("Content-Type: text/plain (a comment); charset=\"iso-8859-1\" (another)\n\ncaf\xe9\n"));
    // The Content-Type and Content-Transfer-Encoding of the part are folded, the encoding onto its
    // own continuation line.
    t.Add("content_type_folded_in_part", WithHead("Content-Type: multipart/mixed;\n boundary=\"b\"\n\n--b\nContent-Type: text/plain;\n"
                                                  "\tcharset=iso-8859-1\nContent-Transfer-Encoding:\n quoted-printable\n\ncaf=E9\n--b--\n"));
    // A multipart that declares base64 as its transfer encoding while its content is plain
    // delimited parts.
    t.Add("multipart_with_transfer_encoding", WithHead("Content-Type: multipart/mixed; boundary=\"b\"\nContent-Transfer-Encoding: base64\n\n"
                                                       "--b\nContent-Type: text/plain\n\nbody\n--b--\n"));
    // A multipart message with no MIME-Version field.
    t.Add("multipart_no_mime_version", "From: a@example.org\nContent-Type: multipart/alternative; boundary=\"b\"\n\n--b\n"
                                       "Content-Type: text/plain\n\nplain\n--b\nContent-Type: text/html\n\n<p>h</p>\n--b--\n");
    // A multipart with a boundary but no delimiter line, so everything after the fields is
    // preamble.
    t.Add("multipart_no_boundary_lines", WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\nonly a preamble\n"));
}

// Adds transfer-encoding cases. Each body goes in twice: as a text/plain message body, and as the
// content of an HTML part inside an alternative.
void AddEncodingShapes(ShapeTable& t)
{
    struct Body
    {
        const char* name;
        const char* headers;
        // A QByteArray rather than a char pointer, so the binary entry can keep its NUL byte.
        QByteArray content;
    };
    // Quoted-printable, base64 and uuencode quirks, odd encoding names, and two encoding fields.
    // The binary entry gives an explicit length of 9, so its NUL and 0xFF bytes are kept.
    const Body bodies[] = {
        {"qp_soft_breaks", "Content-Transfer-Encoding: quoted-printable", "soft=\nbreak, soft =\n  with blanks\nend=\n"},
        {"qp_blank_after_equals", "Content-Transfer-Encoding: quoted-printable", "blank = \nafter equals=  \nx\n"},
        {"qp_invalid_escapes", "Content-Transfer-Encoding: quoted-printable", "bad =ZZ and =G1 and =\t and == end\n"},
        {"qp_lowercase_hex", "Content-Transfer-Encoding: quoted-printable", "caf=c3=a9 =e2=80=93 =C3=a9\n"},
        {"qp_equals_at_end", "Content-Transfer-Encoding: quoted-printable", "ends with equals="},
        {"qp_half_escape_at_end", "Content-Transfer-Encoding: quoted-printable", "ends with =A"},
        {"qp_trailing_blanks", "Content-Transfer-Encoding: quoted-printable", "trailing blanks   \nand tab\t\n"},
        {"qp_encoded_line_ends", "Content-Transfer-Encoding: quoted-printable", "a=0D=0Ab=0Ac\n"},
        {"base64_junk", "Content-Transfer-Encoding: base64", "R3L!!DvM@@OfZSB#hdXMg$S8O2%bG4=\n"},
        {"base64_no_padding", "Content-Transfer-Encoding: base64", "R3LDvMOfZSBhdXMgS8O2bG4KendlaXRlIFplaWxlCg\n"},
        {"base64_short_lines", "Content-Transfer-Encoding: base64", "R3L\nDvM\nOfZ\nSBh\n dXM \ngS8\tO2b\nG4=\n"},
        {"base64_padding_in_middle", "Content-Transfer-Encoding: base64", "QQ==QQ==\nQUJD\n"},
        {"base64_one_extra_char", "Content-Transfer-Encoding: base64", "QUJDR\n"},
        {"base64_upper_name", "Content-Transfer-Encoding: BASE64", "QUJD\n"},
        {"base64_blank_around_name", "Content-Transfer-Encoding:  base64  ", "QUJD\n"},
        {"7bit_with_8bit_bytes", "Content-Transfer-Encoding: 7bit", "caf\xc3\xa9 and caf\xe9\n"},
        {"8bit", "Content-Transfer-Encoding: 8bit", "caf\xc3\xa9\n"},
        {"binary", "Content-Transfer-Encoding: binary", QByteArray("bin\0ary\xff\n", 9)},
        {"unknown_encoding", "Content-Transfer-Encoding: x-foo", "=41 QUJD\n"},
        {"7_dash_bit", "Content-Transfer-Encoding: 7-bit", "seven\n"},
        {"encoding_with_semicolon", "Content-Transfer-Encoding: quoted-printable;", "caf=C3=A9\n"},
        {"uuencode", "Content-Transfer-Encoding: x-uuencode", "begin 644 file.txt\n#86)C\n`\nend\n"},
        {"uuencode_plain_name", "Content-Transfer-Encoding: uuencode", "begin 644 file.txt\n#86)C\n`\nend\n"},
        {"uue", "Content-Transfer-Encoding: x-uue", "begin 644 file.txt\n#86)C\n`\nend\n"},
        {"uuencode_no_begin", "Content-Transfer-Encoding: x-uuencode", "#86)C\n`\nend\n"},
        {"encoding_with_comment", "Content-Transfer-Encoding: base64 (comment)", "QUJD\n"},
        {"encoding_quoted", "Content-Transfer-Encoding: \"base64\"", "QUJD\n"},
        {"encoding_empty", "Content-Transfer-Encoding:", "=41 QUJD\n"},
        {"encoding_folded", "Content-Transfer-Encoding:\n quoted-printable", "caf=C3=A9\n"},
        {"encoding_prefix_of_name", "Content-Transfer-Encoding: base", "QUJD\n"},
        {"encoding_longer_name", "Content-Transfer-Encoding: base64x", "QUJD\n"},
        {"two_transfer_encodings", "Content-Transfer-Encoding: base64\nContent-Transfer-Encoding: quoted-printable",
         "caf=C3=A9\n"},
    };
    // Both forms use the body's name. In the part form a line feed comes before the closing
    // delimiter, so a body with no final line end, such as qp_equals_at_end, still has its
    // delimiter on a line of its own.
    for (const Body& b : bodies) {
        t.Add(std::string("encoding_") + b.name,
              WithHead("Content-Type: text/plain; charset=utf-8\n" + QByteArray(b.headers) + "\n\n" + b.content));
        t.Add(std::string("encoding_in_part_") + b.name,
              WithHead("Content-Type: multipart/alternative; boundary=\"e\"\n\n--e\nContent-Type: text/html; charset=utf-8\n"
                       + QByteArray(b.headers) + "\n\n" + b.content + "\n--e--\n"));
    }
}

// Adds charset cases for text and HTML bodies sent as 8bit, followed by HTML parts that declare
// their charset in a meta tag instead.
void AddCharsetShapes(ShapeTable& t)
{
    struct Charset
    {
        const char* name;
        const char* charsetParam;
        QByteArray content;
        // Passed to Add, so the four common charsets must be accepted both as plain text and as
        // HTML.
        unsigned flags;
    };
    // Known charsets, aliases, and spellings that vary in case and quoting. Also content that does
    // not fit its declared charset, multibyte and Cyrillic encodings, unknown or empty charsets,
    // and no charset parameter at all.
    const Charset charsets[] = {
        {"utf8", "charset=utf-8", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\x89\n", kMustAccept},
        {"us_ascii", "charset=us-ascii", "plain ascii\n", kMustAccept},
        {"iso_8859_1", "charset=iso-8859-1", "caf\xe9 \xfc\xdf\n", kMustAccept},
        {"windows_1252", "charset=windows-1252", "\x80 \x93q\x94 \x9f caf\xe9\n", kMustAccept},
        {"us_ascii_with_utf8", "charset=us-ascii", "caf\xc3\xa9\n", 0},
        {"us_ascii_with_latin1", "charset=us-ascii", "caf\xe9\n", 0},
        {"latin1_alias", "charset=latin1", "caf\xe9\n", 0},
        {"cp1252_alias", "charset=cp1252", "\x80\x85\n", 0},
        {"utf8_alias", "charset=utf8", "caf\xc3\xa9\n", 0},
        {"utf8_upper_quoted", "charset=\"UTF-8\"", "caf\xc3\xa9\n", 0},
        {"utf8_invalid_bytes", "charset=utf-8", "caf\xe9 \xc3 \xff\xfe end\n", 0},
        {"koi8_r", "charset=koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4 \xcd\xc9\xd2\n", 0},
        {"iso_2022_jp", "charset=iso-2022-jp", "\x1b$B$3$s$K$A$O@$3&\x1b(B\n", 0},
        {"iso_2022_jp_invalid", "charset=iso-2022-jp", "\x1b$B$3\xff\xfe\x1b(B\n", 0},
        {"shift_jis", "charset=shift_jis", "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\n", 0},
        {"euc_kr", "charset=euc-kr", "\xbe\xc8\xb3\xe7\xc7\xcf\xbc\xbc\xbf\xe4\n", 0},
        {"gb18030", "charset=gb18030", "\x90\x30\x81\x30\n", 0},
        {"windows_1251", "charset=windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2\n", 0},
        {"unknown_with_utf8", "charset=x-unknown", "caf\xc3\xa9\n", 0},
        {"unknown_with_latin1", "charset=x-unknown", "caf\xe9\n", 0},
        {"empty_charset", "charset=\"\"", "caf\xe9\n", 0},
        {"charset_with_blanks", "charset=\" utf-8 \"", "caf\xc3\xa9\n", 0},
        {"no_charset_latin1", "format=flowed", "caf\xe9\n", 0},
        {"no_charset_utf8", "format=flowed", "caf\xc3\xa9\n", 0},
    };
    // Each entry gives a charset_plain_ and a charset_html_ shape. The HTML copy wraps the same
    // bytes in a paragraph.
    for (const Charset& c : charsets) {
        t.Add(std::string("charset_plain_") + c.name,
              WithHead("Content-Type: text/plain; " + QByteArray(c.charsetParam) + "\nContent-Transfer-Encoding: 8bit\n\n"
                       + c.content),
              c.flags);
        t.Add(std::string("charset_html_") + c.name,
              WithHead("Content-Type: text/html; " + QByteArray(c.charsetParam) + "\nContent-Transfer-Encoding: 8bit\n\n<p>"
                       + c.content + "</p>\n"),
              c.flags);
    }
    // UTF-16 text carried in base64, so the file itself holds no raw 8-bit bytes.
    t.Add("charset_utf16_base64", WithHead("Content-Type: text/plain; charset=utf-16\nContent-Transfer-Encoding: base64\n\n"
                                           "//5IAGUAbABsAG8AIABVAFQARgAtADEANgAgAOkA\n"));

    // HTML parts without a charset: the page's own declaration decides for 8-bit bytes.
    struct Meta
    {
        const char* name;
        QByteArray html;
    };
    // The fifth entry puts 5000 blanks before its meta tag, past the first 4096 bytes that its
    // name refers to.
    const Meta metas[] = {
        {"meta_charset_koi8r", "<html><head><meta charset=\"koi8-r\"></head><body>\xf0\xd2\xc9\xd7\xc5\xd4</body></html>\n"},
        {"meta_http_equiv_1251", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                                 "</head><body>\xcf\xf0\xe8</body></html>\n"},
        {"meta_latin1_but_utf8_bytes", "<meta charset=iso-8859-1><p>caf\xc3\xa9</p>\n"},
        {"meta_unknown_charset", "<meta charset='x-nothing'><p>caf\xe9</p>\n"},
        {"meta_after_4096_bytes", QByteArray(5000, ' ') + "<meta charset=koi8-r><p>\xf0\xd2</p>\n"},
        {"no_meta_latin1_bytes", "<p>caf\xe9</p>\n"},
        {"meta_empty_charset", "<meta charset=\"\"><p>caf\xe9</p>\n"},
    };
    // Each page is tried twice: as a single HTML message sent 8bit, and as the second part of an
    // alternative. Neither form gives a charset parameter.
    for (const Meta& m : metas) {
        t.Add(std::string("html_") + m.name, WithHead("Content-Type: text/html\nContent-Transfer-Encoding: 8bit\n\n" + m.html));
        // Every page ends with a line feed, which puts the closing --m-- on a line of its own.
        t.Add(std::string("html_qp_") + m.name,
              WithHead("Content-Type: multipart/alternative; boundary=\"m\"\n\n--m\nContent-Type: text/plain\n\nplain\n--m\n"
                       "Content-Type: text/html\n\n" + m.html + "--m--\n"));
    }
}

// Adds files that are not messages, all kept exact: an empty file, 4096 bytes of binary, binary
// after two fields, a lone LF, a lone CR LF, and 64 NUL bytes.
void AddOddFiles(ShapeTable& t)
{
    t.Add("empty_file", QByteArray(), kExactBytes);
    QByteArray binary;
    // Each byte is i * 7919 masked to eight bits, so i = 1 gives 239. Because 7919 is odd, every
    // run of 256 consecutive i covers all 256 byte values once, and the 4096 bytes hold each value
    // exactly 16 times.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xFF));
    t.Add("binary_file", binary, kExactBytes);
    // Two fields and a blank line, then the same 4096 binary bytes as the body.
    t.Add("binary_after_headers", "From: a@example.org\nSubject: bin\n\n" + binary, kExactBytes);
    t.Add("single_newline", "\n", kExactBytes);
    t.Add("single_crlf", "\r\n", kExactBytes);
    t.Add("only_nul_bytes", QByteArray(64, '\0'), kExactBytes);
}

// What careless senders write, which both readings mend alike: a byte-order mark, types without a
// subtype, padded base64 words in a run, the obsolete time of day, a related set whose root is
// named by its type.
void AddCarelessSenderShapes(ShapeTable& t)
{
    // A byte-order mark before the full shared fields. It is marked kMustAccept, so the scan has
    // to take it.
    t.Add("bom_then_fields", "\xef\xbb\xbf" + WithHead("Content-Type: text/plain\n\nbody\n"), kMustAccept);
    // A byte-order mark directly before an mbox separator line.
    t.Add("bom_then_mbox_line", "\xef\xbb\xbf" "From a Tue Mar  1 10:00:00 2022\nFrom: a@example.org\nSubject: s\n\nbody\n");
    // A file holding only the three bytes of a byte-order mark.
    t.Add("bom_only", "\xef\xbb\xbf", kExactBytes);
    const char* const untyped[] = {
        "application-x-gzip; name=\"data.gz\"", "text; charset=utf-8", "; name=x.txt", "", "text (c); name=a.txt",
        "application-x-gzip; name=\"=?UTF-8?B?TXlTdXJ2ZXk=?= =?UTF-8?B?LmNvbSAmIEM=?=\"", "multipart; boundary=b",
        "(unclosed; name=a.bin", "te\xe9xt; name=a.txt", "/plain; name=a.txt", "foo bar; name=a.txt",
    };
    // Each malformed type value is tried as the message's own Content-Type, and as a base64 second
    // part after a text body.
    for (size_t i = 0; i < std::size(untyped); ++i) {
        t.Add("untyped_root_" + std::to_string(i), WithHead("Content-Type: " + QByteArray(untyped[i]) + "\n\nthe text\n"));
        t.Add("untyped_part_" + std::to_string(i),
              WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nbody\n--b\n"
                       "Content-Type: " + QByteArray(untyped[i]) + "\nContent-Transfer-Encoding: base64\n\nH4sI\n--b--\n"));
    }
    // A slashless type on a part that also carries an attachment disposition with a file name.
    t.Add("untyped_with_disposition",
          WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: application-x-gzip\n"
                   "Content-Disposition: attachment; filename=\"a.gz\"\n\nx\n--b--\n"));
    // Runs of padded base64 words: adjacent with and without a blank, across a fold, in mixed
    // charsets or encodings, split in the middle, with a blank inside the text, quoted, and used
    // as display names.
    const char* const words[] = {
        "=?UTF-8?B?TXlTdXJ2ZXk=?= =?UTF-8?B?LmNvbSAmIEM=?=",
        "=?UTF-8?B?TXlTdXJ2ZXk=?==?utf-8?b?LmNvbSAmIEM=?=",
        "=?UTF-8*en?B?TXk=?=\n =?UTF-8?B?LmNvbSAmIEM=?= =?UTF-8?B?TXk=?=",
        "=?UTF-8?B?TXk=?= =?ISO-8859-1?B?LmNvbSAmIEM=?=",
        "=?UTF-8?B?TXk=?= =?UTF-8?Q?=2Ecom?= =?UTF-8?B?TXk=?=",
        "pre=?UTF-8?B?TXk=?= =?UTF-8?B?TXk=?=post",
        "=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=",
        "=?UTF-8?B?TXlTd?= =?UTF-8?B?XJ2ZXk=?= =?UTF-8?B?TXk=?=",
        "=?UTF-8?B?TX k=?= =?UTF-8?B?TXk=?=",
        "\"=?UTF-8?B?TXk=?= =?UTF-8?B?TXk=?=\" <q@example.org>",
        "=?UTF-8?B?TXk=?= =?UTF-8?B?TXk=?= <s@example.org>, =?UTF-8?B?TXk=?= =?UTF-8?B?TXk=?= <t@example.org>",
    };
    // Each run is tried as a Subject and as a Cc, the latter with WithHeader's own To and From
    // around it.
    for (size_t i = 0; i < std::size(words); ++i) {
        t.Add("padded_words_subject_" + std::to_string(i), WithHeader("Subject: " + QByteArray(words[i])));
        t.Add("padded_words_cc_" + std::to_string(i), WithHeader("Cc: " + QByteArray(words[i])));
    }
    // Padded base64 runs inside a Content-Type name and inside a Content-Disposition filename,
    // both followed by a literal suffix.
    t.Add("padded_words_in_names",
          WithHead("Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nbody\n--b\n"
                   "Content-Type: application/pdf; name=\"=?UTF-8?B?TXk=?= =?UTF-8?B?LmNvbSAmIEM=?=.pdf\"\n"
                   "Content-Disposition: attachment; filename=\"=?UTF-8?B?TXk=?= =?UTF-8?B?LmNvbQ==?=.pdf\"\n\nx\n--b--\n"));
    // Times with comments and blanks around the colons, a nested comment and an unclosed one,
    // comments before and after the time, and single-digit fields with no zone.
    const char* const times[] = {
        "Tue, 1 Mar 2022 09(comment):   55  :  06 -0600", "Tue, 1 Mar 2022 09 : 55 : 06 -0600",
        "Tue, 1 Mar 2022 09:55: 06 -0600 (CST)", "Tue, 1 Mar 2022 09 (a (nested) one) : 55 -0600",
        "Tue, 1 Mar 2022 09(unclosed: 55 -0600", "Tue, 1 Mar 2022 (c) 09:55:06 (EST)", "1 Mar 2022 9 :5: 6",
    };
    // Each time goes into a Date field and into a lone Received field.
    for (size_t i = 0; i < std::size(times); ++i) {
        t.Add("obsolete_time_" + std::to_string(i), "From: a@example.org\nDate: " + QByteArray(times[i]) + "\n\nbody\n");
        t.Add("obsolete_received_time_" + std::to_string(i),
              "Received: from a by b; " + QByteArray(times[i]) + "\nFrom: a@example.org\n\nbody\n");
    }
    // Type parameter values, quoted, upper case and otherwise, tried against one related set. Its
    // first part is a picture, its second an alternative holding HTML, and its third a separate
    // HTML part.
    const char* const relatedTypes[] = {"text/html", "\"TEXT/HTML\"", "multipart/alternative", "image/gif", "text/plain"};
    for (size_t i = 0; i < std::size(relatedTypes); ++i)
        t.Add("related_type_" + std::to_string(i),
              WithHead("Content-Type: multipart/related; boundary=\"r\"; type=" + QByteArray(relatedTypes[i]) + R"(

--r
Content-Type: image/png
Content-ID: <pic@example.org>

png
--r
Content-Type: multipart/alternative; boundary="a"

--a
Content-Type: text/plain

alt plain
--a
Content-Type: text/html

<p>alt html <img src="cid:pic@example.org"></p>
--a--
--r
Content-Type: text/html

<p>second html</p>
--r--
)"));
    // Plain text before HTML in a mixed message, not an alternative. It is marked kMustAccept.
    t.Add("mixed_plain_then_html", WithHead("Content-Type: multipart/mixed; boundary=\"m\"\n\n--m\nContent-Type: text/plain\n\n"
                                            "plain first\n--m\nContent-Type: text/html\n\n<p>html second</p>\n--m--\n"),
          kMustAccept);
}

// Builds the whole table fresh on each call. The order of the Add calls fixes the order in which
// shapes are tested, which the reuse test relies on, since each scan there follows the one before
// it.
std::vector<Shape> GeneratedShapes()
{
    ShapeTable t;
    AddOrdinaryShapes(t);
    AddHeaderShapes(t);
    AddStructureShapes(t);
    AddEncodingShapes(t);
    AddCharsetShapes(t);
    AddOddFiles(t);
    AddCarelessSenderShapes(t);
    return t.Take();
}

// Truncate means a shorter shape fully replaces a longer one written earlier to the same path.
// Success requires that every byte was written.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// One test over the whole table: each shape is written to a file and read both ways.
TEST(MessageScan, ReadsEveryGeneratedShapeAsTheFullPathDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Every shape uses the same file name in one temporary folder, each one overwriting the last.
    const QString path = dir.filePath(QStringLiteral("message.eml"));
    int accepted = 0;
    for (const Shape& shape : GeneratedShapes()) {
        SCOPED_TRACE(shape.name);
        // ASSERT ends the whole test if a write fails, because later scans would otherwise read
        // the bytes of an earlier shape.
        ASSERT_TRUE(WriteFile(path, shape.bytes));
        bool taken = false;
        // On disagreement, the failure includes the shape's bytes spelled out by SpelledBytes, up
        // to its limit.
        EXPECT_TRUE(ScanAgreesWithFullPath(path, &taken)) << "message bytes:\n" << SpelledBytes(shape.bytes);
        if (shape.mustAccept) {
            EXPECT_TRUE(taken) << "an ordinary message was left to the full path";
        }
        // A bool adds as 0 or 1, so this counts the shapes that ScanFile took.
        accepted += taken;
    }
    // The count is stored as a property in the test results. It is not checked against any value.
    RecordProperty("scan_accepted", accepted);
}

// The full path reads a file that names multipart types more often than a real message nests parts,
// even in its text, only up to the line that names one too many, since the parser's time grows with
// the square of the nesting. The scan's time does not, so it reads such a message whole.
TEST(MessageScan, ReadsAMessageTheFullParsersGuardCuts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("message.eml"));
    // 2001 copies of a 12-byte phrase make 24012 bytes of plain ASCII text. That gives two more
    // copies than the 1999 of the under-limit shape.
    const QByteArray text = QByteArray("multipart/x ").repeated(2001);
    ASSERT_TRUE(WriteFile(path, WithHead("Content-Type: text/plain\n\n" + text)));
    const IMessage full = LoadMessageFromFile(path);
    ASSERT_TRUE(full);
    // The full path loads the file but reports its parts as cut, and its text body comes back
    // empty.
    EXPECT_TRUE(full.PartsCut());
    EXPECT_EQ(full.GetFrom(), QStringLiteral("Alice Example <alice@example.org>"));
    EXPECT_EQ(full.GetSubject(), QStringLiteral("Shape test"));
    EXPECT_TRUE(full.GetTextBody().isEmpty());
    mime::MessageScan scan;
    // The scan must take the same file, with the same From and Subject the full path gives.
    ASSERT_TRUE(scan.ScanFile(path));
    EXPECT_EQ(scan.AddressText(GMIME_ADDRESS_TYPE_FROM), QStringLiteral("Alice Example <alice@example.org>"));
    EXPECT_EQ(scan.Subject(), QStringLiteral("Shape test"));
    // The scan keeps the whole text. Since the text is ASCII, fromLatin1 rebuilds it byte for byte
    // for the comparison.
    EXPECT_EQ(scan.BodyText(false), QString::fromLatin1(text));
    EXPECT_TRUE(scan.ListedAttachmentNames().isEmpty());
}

// A scanner reused from message to message reads each one as a fresh scanner does: nothing of
// an earlier message (its attachments, bodies, addresses) stays behind, taken or refused.
TEST(MessageScan, ReusedScannerKeepsNothingOfEarlierMessages)
{
    // One scanner lives across the loop while a fresh one is made for each shape. Because the
    // shapes come in table order, each reused scan follows the previous shape's scan, whether that
    // was taken or refused.
    mime::MessageScan reused;
    for (const Shape& shape : GeneratedShapes()) {
        SCOPED_TRACE(shape.name);
        mime::MessageScan fresh;
        const bool freshTaken = fresh.Scan(shape.bytes);
        const bool reusedTaken = reused.Scan(shape.bytes);
        // ASSERT stops the test at the first shape where the reused scanner decides differently
        // from a fresh one.
        ASSERT_EQ(reusedTaken, freshTaken);
        ASSERT_EQ(bool(reused), reusedTaken);
        if (freshTaken) {
            // Compares the two scanned readings with each other; the full path plays no part here.
            // Only the first difference is printed.
            const std::vector<std::string> diffs = Differences(ScannedReading(fresh), ScannedReading(reused));
            EXPECT_TRUE(diffs.empty()) << (diffs.empty() ? std::string() : diffs.front());
        }
    }
}

// Names that are not regular, readable files of a sane size.
TEST(MessageScan, RefusesFilesTheFullPathCannotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo.eml"));
    // A named pipe is a path that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge.eml"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("From: a@example.org\r\nSubject: huge\r\n\r\n");
        // The file is resized to 629145600 bytes (600 MiB). Only its first line holds data.
        ASSERT_TRUE(f.resize(qint64(600) * 1024 * 1024));   // sparse: costs no disk
    }
    const QString unreadable = dir.filePath(QStringLiteral("unreadable.eml"));
    ASSERT_TRUE(WriteFile(unreadable, WithHead("Content-Type: text/plain\n\nsecret\n")));
    // Only the owner's write bit is left, so opening the file for reading fails unless the user
    // bypasses permissions.
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    const bool canStillRead = QFile(unreadable).open(QIODevice::ReadOnly);   // true when run as root

    // Five paths: one that does not exist, the temporary folder itself, the pipe, the oversized
    // file and the unreadable one.
    for (const QString& path : {dir.filePath(QStringLiteral("missing.eml")), dir.path(), fifo, huge, unreadable}) {
        // When reading still works, the unreadable file is skipped, since it would then be an
        // ordinary readable message.
        if (path == unreadable && canStillRead)
            continue;
        SCOPED_TRACE(path.toStdString());
        // An empty result from the full path is the same not-loadable case that
        // ScanAgreesWithFullPath tests with !full.
        ASSERT_FALSE(LoadMessageFromFile(path));
        mime::MessageScan scan;
        // Both the return value and the scanner's own state must show a refusal.
        EXPECT_FALSE(scan.ScanFile(path));
        EXPECT_FALSE(scan);
    }
}

// ---- Files from outside: the shared public messages and the project's own

QStringList FilesUnder(const QString& folder)
{
    // Lists every file, hidden ones included, in the folder and all its subfolders. The list is
    // sorted so files are read, and failures reported, in the same order on each run.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// EXPECT rather than ASSERT, so one file's disagreement does not hide the rest. The counts go
// through the static RecordProperty, because this is a free function and not a test body.
void ExpectEveryFileAgrees(const QStringList& files)
{
    int accepted = 0;
    for (const QString& path : files) {
        bool taken = false;
        // The path is printed, not a byte dump, since these files exist on disk to be opened.
        EXPECT_TRUE(ScanAgreesWithFullPath(path, &taken)) << "file: " << path.toStdString();
        accepted += taken;
    }
    ::testing::Test::RecordProperty("files", int(files.size()));
    ::testing::Test::RecordProperty("scan_accepted", accepted);
}

TEST(MessageScan, ReadsEverySharedFixtureAsTheFullPathDoes)
{
    REQUIRE_SHARED_FIXTURES();
    const QStringList files = FilesUnder(testsupport::FixturesDir() + QStringLiteral("/eml"));
    // An empty list fails the test instead of letting it pass with nothing read.
    ASSERT_FALSE(files.isEmpty());
    ExpectEveryFileAgrees(files);
}

TEST(MessageScan, ReadsTheProjectsOwnMessagesAsTheFullPathDoes)
{
    // The project's sample messages must be present. The three corpora below are added to them,
    // and empty corpus folders add nothing.
    QStringList files = FilesUnder(testsupport::SourceDir() + QStringLiteral("/tests/mail/data"));
    ASSERT_FALSE(files.isEmpty());
    for (const char* corpus : {"message_reading", "message_renderer", "message_scan"})
        files += FilesUnder(testsupport::SourceDir() + QStringLiteral("/fuzz/corpus/") + QLatin1String(corpus));
    ExpectEveryFileAgrees(files);
}

} // namespace
