#pragma once
// @short Rewrites a message's HTML into inert markup: no script, no handlers, no remote loads.

#include <QString>

#include <functional>

/// Answers the references a message's HTML makes to its own parts.
class IRenderResourceResolver
{
public:
    virtual ~IRenderResourceResolver() = default;
    /// A data: URL for the part the reference names (cid: or Content-Location), else empty.
    virtual QString DataUrl(const QString& reference) = 0;
    /// The decoded text of a style sheet part the reference names, else a null string.
    virtual QString StyleSheet(const QString& reference) = 0;
    /// Whether the reference names a part that the page leaves out (a picture the browser cannot
    /// draw): a picture element showing it is left out too.
    virtual bool Withholds(const QString&) { return false; }
};

struct SanitizedHtml
{
    QString doctype; ///< the document's leading <!DOCTYPE ...>, kept so quirks mode stays as sent
    QString html;    ///< everything else, rewritten
};

/// Tokenises the HTML once and writes back only what is safe to show: scripts, frames, plug-ins,
/// <base>, <meta> and event handlers are dropped; URLs that would load something are replaced by
/// the message's own parts (through the resolver) or removed; links keep only harmless schemes.
/// `abandoned`, when given, is asked every so many tags whether the result is still wanted; once it
/// answers true the rewriting ends there, and what it gives back is only a beginning.
SanitizedHtml SanitizeMessageHtml(const QString& html, IRenderResourceResolver* resolver,
                                  const std::function<bool()>& abandoned = {});

/// Makes CSS text (a style sheet or a style attribute) unable to fetch anything.
QString SanitizeCss(const QString& css, IRenderResourceResolver* resolver);

/// Decodes character references in an attribute value as a browser reads them there (numeric and
/// the common named ones; a name without its ";" only where browsers take it so).
QString DecodeHtmlEntities(const QString& text);

/// Escapes text for HTML content and double-quoted attribute values.
QString EscapeHtml(const QString& text);
