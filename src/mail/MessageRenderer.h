#pragma once
// @short Turns an internet message (EML, MHT) into one self-contained, inert HTML page.

#include <QByteArray>
#include <QString>

#include <functional>

/// The largest message the renderer reads; a longer file is rendered from its beginning.
constexpr qint64 kMaxRenderedMessageBytes = 64LL * 1024 * 1024;

/// The most decoded body bytes the page shows; the page of a longer body shows its beginning and
/// then says how much was left out, so that a huge message still shows at once.
constexpr qint64 kMaxShownBodyBytes = 4LL * 1024 * 1024;

/// Renders a message's bytes into one UTF-8 page that shows what a mail reader shows, in order: every
/// inline text part (HTML with its related parts inlined as data: URLs, cid: and Content-Location
/// references resolved from the message itself; plain text wrapped, escaped and preformatted), a thin
/// rule between parts, the pictures where they stand (all but named attachments, which the attachment
/// list shows), and each attached message without a name as a small header block followed by its own
/// body; a note says where a limit stopped the page short. A body whose parts cannot be told apart (a
/// multipart without a boundary the body holds; of two types, the taken one showing nothing) is shown
/// as plain text under a note. A message with nothing to show gives the empty page. The page carries no script, no event
/// handler and no reference that would make the browser fetch anything.
QByteArray RenderMessageHtml(const QByteArray& message);

/// Reads a message file (regular files only, at most kMaxRenderedMessageBytes, held once) and
/// renders it; a file that cannot be read gives the empty page. Safe on any thread. `abandoned`, when
/// given, is asked now and then whether the page is still wanted: once it answers true, the rendering
/// ends there and gives an empty byte array.
QByteArray RenderMessageFile(const QString& path, const std::function<bool()>& abandoned = {});

/// The page shown for a message without a body.
QByteArray EmptyMessagePage();

/// Decodes text in the named charset as the message layer reads it (mime::DecodeText), so that the
/// page shows what the list and the card show.
QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset);
