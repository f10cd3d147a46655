// Which pictures the preview's browser draws, asked of the real web engine: a picture comes out with
// its size exactly when the part rules call its type drawn, so the page never holds a broken one.
#include "mail/GObjectRef.h"
#include "mail/MimeSupport.h"
#include "mail/PartRules.h"
#include "support/Fixtures.h"
#include "support/WebWait.h"

#include <QFile>
#include <QWebEnginePage>
#include <gtest/gtest.h>

namespace {

struct Probe
{
    const char* file; // in tests/controls/data/pictures: a 5 x 3 picture of each format
    const char* type; // the type the part gives it
};

// Every format a sender may attach, under its registered type and the names senders give it.
const Probe kProbes[] = {
    {"picture.png", "image/png"},          {"picture.png", "image/x-png"},
    {"picture.png", "image/apng"},         {"picture.jpg", "image/jpeg"},
    {"picture.jpg", "image/jpg"},          {"picture.jpg", "image/pjpeg"},
    {"picture.gif", "image/gif"},          {"picture.webp", "image/webp"},
    {"picture.bmp", "image/bmp"},          {"picture.bmp", "image/x-bmp"},
    {"picture.bmp", "image/x-ms-bmp"},     {"picture.ico", "image/x-icon"},
    {"picture.ico", "image/vnd.microsoft.icon"}, {"picture.ico", "image/ico"},
    {"picture.svg", "image/svg+xml"},      {"picture.svg", "image/svg"},
    {"picture.avif", "image/avif"},        {"picture.tif", "image/tiff"},
    {"picture.pbm", "image/x-portable-bitmap"}, {"picture.pgm", "image/x-portable-graymap"},
    {"picture.ppm", "image/x-portable-pixmap"}, {"picture.xbm", "image/x-xbitmap"},
    {"picture.jxl", "image/jxl"},
    // The generic type: what the rules read from the name must match what the browser makes of the bytes.
    {"picture.png", "application/octet-stream"}, {"picture.jpg", "application/octet-stream"},
    {"picture.gif", "application/octet-stream"}, {"picture.webp", "application/octet-stream"},
    {"picture.bmp", "application/octet-stream"}, {"picture.ico", "application/octet-stream"},
    {"picture.avif", "application/octet-stream"}, {"picture.svg", "application/octet-stream"},
    {"picture.tif", "application/octet-stream"}, {"picture.pbm", "application/octet-stream"},
    {"picture.xbm", "application/octet-stream"}, {"picture.jxl", "application/octet-stream"},
};

QByteArray PictureBytes(const char* name)
{
    QFile file(testsupport::SourceDir() + QStringLiteral("/tests/controls/data/pictures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// What the rules say of a part of this type and file name: drawn where it stands, or listed.
bool RulesDraw(const Probe& probe)
{
    mime::EnsureReady();
    const auto type = GObjectRef<GMimeContentType>::Adopt(g_mime_content_type_parse(mime::ParserOptions(), probe.type));
    if (g_mime_content_type_is_type(type.get(), "image", "*"))
        return mime::IsDrawnPictureType(type.get());
    return !mime::NameSaysUndrawnPicture(QLatin1String(probe.file));
}

} // namespace

TEST(PictureFormats, TheBrowserDrawsExactlyThePicturesTheRulesCallDrawn)
{
    QByteArray html = "<!DOCTYPE html><html><body>";
    for (const Probe& probe : kProbes)
        html += "<img src=\"data:" + QByteArray(probe.type) + ";base64," + PictureBytes(probe.file).toBase64() + "\">";
    html += "</body></html>";

    QWebEnginePage page;
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page.setHtml(QString::fromLatin1(html));
    ASSERT_TRUE(testsupport::WaitFor([&] { return loaded; }, 60000));

    // Each picture's decoded width, once every one has been decoded or given up.
    QVariantList widths;
    const auto ask = [&] {
        bool answered = false;
        page.runJavaScript(QStringLiteral("Array.from(document.images).every(i => i.complete)"
                                          " ? Array.from(document.images).map(i => i.naturalWidth) : null"),
                           [&](const QVariant& v) {
                               widths = v.toList();
                               answered = true;
                           });
        testsupport::WaitFor([&] { return answered; }, 20000);
        return !widths.isEmpty();
    };
    ASSERT_TRUE(testsupport::WaitFor(ask, 30000));
    ASSERT_EQ(widths.size(), qsizetype(std::size(kProbes)));

    for (size_t i = 0; i < std::size(kProbes); ++i) {
        const Probe& probe = kProbes[i];
        const int width = widths[qsizetype(i)].toInt();
        EXPECT_TRUE(width == 0 || width == 5) << probe.file;
        EXPECT_EQ(width == 5, RulesDraw(probe)) << probe.file << " as " << probe.type;
    }
}
