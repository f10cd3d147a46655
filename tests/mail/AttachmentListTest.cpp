// The names the attachment list shows: the named attachments as always, then every part a reader
// would otherwise never find, under a name made from what it says; every reading gives the same.
#include "mail/BoundedReading.h"
#include "mail/MessageReading.h"
#include "mail/MessageRenderer.h"
#include "mail/MessageScan.h"

#include "MailTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The header lines every case shares. Each case's message text is appended right after them, so a
// case's own Content-Type line, or a Content-Type plus blank line for a bare file, finishes this
// top header block.
const QByteArray kHead = "From: a@example.org\nTo: b@example.org\nSubject: Attachments\nMIME-Version: 1.0\n";

// A multipart/mixed message of a text body and the given parts (each its header lines and content).
QByteArray Mixed(const QList<QByteArray>& parts, const QByteArray& boundary = "m")
{
    // The first part is always a plain text body, so the given parts all come after it, and only
    // they can be listed.
    QByteArray m = "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n--" + boundary
                   + "\nContent-Type: text/plain\n\nThe body\n";
    // Each given part follows its own delimiter line. The "\n" after it keeps the part's content
    // off the next delimiter line.
    for (const QByteArray& part : parts)
        m += "--" + boundary + "\n" + part + "\n";
    // The closing delimiter, with its trailing "--", ends the multipart so that no reading treats
    // the last part as cut short.
    return m + "--" + boundary + "--\n";
}

// An attached message of a text body and the given parts.
QByteArray Forwarded(const QByteArray& disposition, const QList<QByteArray>& parts, const QByteArray& boundary = "inner")
{
    // The message/rfc822 part header, an optional disposition line, then the blank line. The inner
    // message follows with its own header and a Mixed body under a different boundary, so inner
    // and outer delimiters never match each other. Nested forwards pass a third boundary
    // ("deeper") for the same reason.
    return "Content-Type: message/rfc822\n" + (disposition.isEmpty() ? QByteArray() : disposition + "\n")
           + "\nFrom: c@example.org\nSubject: Inner\nMIME-Version: 1.0\n" + Mixed(parts, boundary);
}

// Two named attachments used inside forwarded messages. Their filename parameters are the names
// they must be listed under.
const QByteArray kReport = "Content-Type: application/pdf\nContent-Disposition: attachment; filename=report.pdf\n\n%PDF";
const QByteArray kChart = "Content-Type: image/png\nContent-Disposition: attachment; filename=chart.png\n\npng";

// One attachment-list case: what the case shows (handed to SCOPED_TRACE), the message text that
// follows kHead, and the names every reading must list, in order.
struct Case
{
    const char* what;
    QByteArray message;
    QStringList listed;
};

// True only if the file opened for writing, was truncated, and took every byte. A short write
// counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every reading of the message, written to `path`, lists the same names.
void ExpectListed(const QString& path, const QByteArray& message, const QStringList& listed)
{
    // Every case rewrites the same path; Truncate keeps a shorter message from leaving the tail of
    // the one before.
    ASSERT_TRUE(WriteFile(path, message));
    const IMessage full = LoadMessageFromFile(path);
    ASSERT_TRUE(full);
    EXPECT_EQ(full.GetListedAttachmentNames(), listed);
    mime::MessageScan scan;
    // A false result here means the quick scan declined the message. The test requires the scan to
    // take each shape, so that its list is compared as well and not skipped.
    ASSERT_TRUE(scan.ScanFile(path)) << "the quick reading takes every one of these shapes";
    EXPECT_EQ(scan.ListedAttachmentNames(), listed);
    EXPECT_EQ(BoundedMessage(path).AttachmentNames(), listed);
    // GetAttachmentNames appends to the list it is given rather than replacing it, so the name
    // placed first must still lead, followed by exactly the listed names.
    QStringList names{QStringLiteral("earlier")};
    GetAttachmentNames(path, names);
    EXPECT_EQ(names, QStringList{QStringLiteral("earlier")} + listed);
}

// The pictures of the preview's page, in its order: each one's type, or "nothing" for a picture
// element that shows none (the browser draws it as a broken picture).
QStringList PictureTypesOnThePage(const QByteArray& message)
{
    // Both expressions are static so they are compiled once. The second captures the media type of
    // a data: URL, up to the first ';' or quote. An img whose src is anything else, such as an
    // unresolved cid:, or has no src at all, counts as "nothing".
    static const QRegularExpression picture(QStringLiteral("<img[^>]*>"));
    static const QRegularExpression source(QStringLiteral(" src=\"data:([^;\"]*);"));
    QStringList types;
    const QString page = QString::fromUtf8(RenderMessageHtml(message));
    // globalMatch yields the tags in page order, so the list follows the document's order of
    // pictures.
    for (const QRegularExpressionMatch& m : picture.globalMatch(page)) {
        const QRegularExpressionMatch type = source.match(m.captured());
        types << (type.hasMatch() ? type.captured(1) : QStringLiteral("nothing"));
    }
    return types;
}

} // namespace

TEST(AttachmentList, EveryPartAReaderCannotOtherwiseFindIsListedUnderAMadeName)
{
    // Names the message gives come before made names and before the files of forwarded messages. A
    // name that clashes with one already listed, ignoring case, gets " (2)", " (3)" before its
    // extension. Example: "PART 1.pdf" is taken, so the unnamed PDF becomes "Part 1 (2).pdf".
    // "Report.PDF" is taken, so the two report.pdf files inside the forward become "report
    // (2).pdf" and "report (3).pdf". A description loses '/' and '\' to '_', and keeps "scan.PDF"
    // because it already ends in the type's extension.
    const Case cases[] = {
        {"an attachment without a file name",
         Mixed({"Content-Type: application/pdf\nContent-Disposition: attachment\n\n%PDF"}), {"Part 1.pdf"}},
        {"a text marked as an attachment without a name",
         Mixed({"Content-Type: text/plain\nContent-Disposition: attachment\n\nnotes"}), {"Part 1.txt"}},
        {"a picture marked as an attachment is listed as well as drawn",
         Mixed({"Content-Type: image/png\nContent-Disposition: attachment\n\npng"}), {"Part 1.png"}},
        {"a picture without name or disposition is only drawn", Mixed({"Content-Type: image/png\n\npng"}), {}},
        {"audio, PostScript and application parts without name or disposition",
         Mixed({"Content-Type: audio/mpeg\n\nID3", "Content-Type: application/postscript\n\n%!PS",
                "Content-Type: application/x-unheard-of\n\n?"}),
         {"Part 1.mp3", "Part 2.ps", "Part 3.bin"}},
        {"a message that is one file without a name", "Content-Type: application/pdf\n\n%PDF", {"Part 1.pdf"}},
        {"a signed message whose content is no text: named ones first",
         "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; boundary=s\n\n"
         "--s\nContent-Type: application/pdf\n\n%PDF\n"
         "--s\nContent-Type: application/pgp-signature; name=signature.asc\n\nsig\n--s--\n",
         {"signature.asc", "Part 1.pdf"}},
        {"a description names the part, made one file name with the type's extension",
         Mixed({"Content-Type: application/pdf\nContent-Description: Quarterly =?utf-8?q?r=C3=A9sum=C3=A9?=\n\n%PDF",
                "Content-Type: application/zip\nContent-Description: Q1/Q2 figures\\old\n\nPK",
                "Content-Type: application/pdf\nContent-Description: scan.PDF\n\n%PDF"}),
         {QString::fromUtf8("Quarterly résumé.pdf"), "Q1_Q2 figures_old.zip", "scan.PDF"}},
        {"the files of a forwarded message without a name, after the named ones",
         Mixed({Forwarded("Content-Disposition: inline", {kReport, kChart}),
                "Content-Type: text/plain; name=notes.txt\n\nnotes"}),
         {"notes.txt", "report.pdf", "chart.png"}},
        {"a forwarded message within a forwarded message, each without a name",
         Mixed({Forwarded("", {Forwarded("", {kReport, "Content-Type: application/octet-stream\n\nbytes"}, "deeper")})}),
         {"report.pdf", "Part 1.bin"}},
        {"a named forwarded message is one attachment, its files its own",
         Mixed({Forwarded("Content-Disposition: attachment; filename=fwd.eml", {kReport})}), {"fwd.eml"}},
        {"a picture shown inside a forwarded message is not listed",
         Mixed({Forwarded("", {"Content-Type: image/png\n\npng"})}), {}},
        {"made names never take one the message gives, whatever its case",
         Mixed({"Content-Type: application/pdf; name=\"PART 1.pdf\"\n\n%PDF",
                "Content-Type: application/pdf\nContent-Disposition: attachment\n\n%PDF",
                "Content-Type: application/pdf; name=Report.PDF\n\n%PDF", Forwarded("", {kReport, kReport})}),
         {"PART 1.pdf", "Report.PDF", "Part 1 (2).pdf", "report (2).pdf", "report (3).pdf"}},
        {"a name from a forwarded message is made one file name",
         Mixed({Forwarded("", {"Content-Type: text/plain\nContent-Disposition: attachment; filename=\"..\\\\..\\\\evil.txt\"\n\nx",
                               "Content-Type: text/plain\nContent-Disposition: attachment; filename=\"..\"\n\ny"})}),
         {"evil.txt", "Part 1.txt"}},
    };
    // One temporary directory holds the single file every case rewrites. It is removed when dir
    // goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("message.eml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // kHead followed by the case's text is the whole file the readers see.
        ExpectListed(path, kHead + c.message, c.listed);
    }
}

// A picture is drawn on the page only when the browser draws its type; every other picture, named or
// not, referenced by the HTML or not, is listed instead.
TEST(AttachmentList, PicturesThePageCannotDrawAreListedNotDrawn)
{
    // An HTML body that shows the parts with Content-ID a and b, in a related set with the given parts.
    const auto related = [](const QList<QByteArray>& parts) {
        // An HTML body that refers to cid:a and cid:b, followed by the given parts. A part
        // carrying a matching Content-ID is the picture the body shows; a part without one stands
        // alone in the related set.
        QByteArray m = "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                       "<p>Pictures <img src=\"cid:a\"> <img src=\"cid:b\"></p>\n";
        for (const QByteArray& part : parts)
            m += "--r\n" + part + "\n";
        return m + "--r--\n";
    };
    // Besides the listed names, each case gives the media types PictureTypesOnThePage must return,
    // in page order. An empty list means the page holds no img element at all, so a picture left
    // undrawn leaves no broken one behind.
    const struct
    {
        const char* what;
        QByteArray message;
        QStringList listed;
        QStringList drawn; // the types of the pictures on the page
    } cases[] = {
        {"portable bitmaps shown by the HTML and one standing alone",
         "Content-Type: multipart/mixed; boundary=m\n\n--m\n"
             + related({"Content-Type: image/x-portable-bitmap\nContent-ID: <a>\n\nP4",
                        "Content-Type: image/x-portable-graymap\nContent-ID: <b>\n\nP5"})
             + "--m\nContent-Type: image/x-portable-graymap\nContent-Disposition: inline\n\nP5\n--m--\n",
         {"Part 1.pbm", "Part 2.pgm", "Part 3.pgm"},
         {}},
        {"named pictures the HTML shows, by their names",
         related({"Content-Type: image/tiff; name=scan.tif\nContent-ID: <a>\n\nII*",
                  "Content-Type: image/jxl\nContent-Disposition: inline; filename=photo.jxl\nContent-ID: <b>\n\nJXL"}),
         {"scan.tif", "photo.jxl"},
         {}},
        {"drawn pictures, under any name senders give their types, are drawn and not listed",
         related({"Content-Type: image/pjpeg\nContent-ID: <a>\n\nJFIF", "Content-Type: IMAGE/SVG+XML\nContent-ID: <b>\n\n<svg/>",
                  "Content-Type: image/x-png\n\nPNG"}),
         {},
         {"image/pjpeg", "image/svg+xml", "image/x-png"}},
        {"a picture of the generic type is judged by its name",
         related({"Content-Type: application/octet-stream; name=scan.tiff\nContent-ID: <a>\n\nII*",
                  "Content-Type: application/octet-stream; name=photo.jpg\nContent-ID: <b>\n\nJFIF"}),
         {"scan.tiff"},
         {"application/octet-stream"}},
        {"a picture inside a forwarded message without a name",
         Mixed({Forwarded("", {"Content-Type: image/x-xbitmap\n\n#define", "Content-Type: image/gif\n\nGIF89a"})}),
         {"Part 1.xbm"},
         {"image/gif"}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("message.eml"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectListed(path, kHead + c.message, c.listed);
        // The page is rendered from the message bytes directly, not from the written file. The
        // drawn types come out lower-cased where the sender's were not, as with IMAGE/SVG+XML.
        EXPECT_EQ(PictureTypesOnThePage(kHead + c.message), c.drawn);
    }
}
