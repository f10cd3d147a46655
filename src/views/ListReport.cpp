/*
 * Turns report rows into an HTML table and saves it as a new file in a folder. BuildListReport
 * writes a header row, then one row per input with a serial number and six cells filled by
 * AppendReportCell. EncodeReportText turns the result into one byte per character with CRLF line
 * ends. WriteListReport picks an unused name through ChooseReportFileName, creates the file only
 * if it is new, and tries another name when that name was taken in the meantime. It returns the
 * path, or an empty string with a failure text.
 */
#include "views/ListReport.h"

#include "platform/WholeFiles.h"

#include <QFileInfo>

#include <cerrno>

namespace {
// Image numbers 6, 7, 8, 9 and 11 name a kind. Any other number, including -1, counts as Email.
QString KindWord(int image)
{
    switch (image) {
    case 6:
        return QStringLiteral("Journal");
    case 7:
        return QStringLiteral("Task");
    case 8:
        return QStringLiteral("Calendar");
    case 9:
    case 11:
        return QStringLiteral("Contact");
    default:
        return QStringLiteral("Email");
    }
}

// The five HTML-special characters become entities. Characters up to 0xFF are kept as they are.
// Anything above that becomes a decimal reference, with surrogate pairs joined first, so U+1F600
// becomes "&#128512;". A lone surrogate is written as its own code-unit number.
QString EscapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            continue;
        case '<':
            out += QLatin1String("&lt;");
            continue;
        case '>':
            out += QLatin1String("&gt;");
            continue;
        case '"':
            out += QLatin1String("&quot;");
            continue;
        case '\'':
            out += QLatin1String("&#39;");
            continue;
        default:
            break;
        }
        // These stay literal because EncodeReportText stores each of them as one byte.
        if (c.unicode() <= 0xFF) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        out += QLatin1String("&#") + QString::number(static_cast<uint>(code)) + QLatin1Char(';');
    }
    return out;
}
}

QString ChooseReportFileName(const QString& folder,
                             const std::function<bool(const QString& path)>& exists)
{
    QString name = QStringLiteral("VantrelTabrixReport.html");
    // The first taken name moves on to "(0)", then "(1)", and so on. For example, if the base name
    // and "(0)" both exist, the result is "VantrelTabrixReport(1).html".
    for (int n = 0; exists(folder + name); ++n)
        name = QStringLiteral("VantrelTabrixReport(%1).html").arg(n);
    return name;
}

void AppendReportCell(QString& output, const CReportCell* cell, const QString& columnName)
{
    if (!cell) {
        output += QLatin1String("<TD>&nbsp;</TD>\n");
        return;
    }
    QString text = cell->text;
    // An attachment cell reads "Yes" only when its image is kImageAttachment. Otherwise it keeps
    // its own text.
    if (columnName == QLatin1String("Attachment") && cell->image == kImageAttachment)
        text = QStringLiteral("Yes");
    if (columnName == QLatin1String("Item Type"))
        text = KindWord(cell->image);
    if (text.isEmpty())
        output += QLatin1String("<TD>&nbsp;</TD>\n");
    else
        output += QLatin1String("<TD>") + EscapeHtml(text) + QLatin1String("</TD>\n");
}

QString BuildListReport(const QList<const CReportRow*>& rows)
{
    QString out = QStringLiteral(
        "<TABLE BORDER=1>\n<TR>\n<TH>S.No</TH>\n<TH>Item Type</TH>\n<TH>Attachment</TH>\n"
        "<TH>From</TH>\n<TH>Subject</TH>\n<TH>Date/Time</TH>\n<TH>Stat</TH>\n</TR>\n");
    // These are the six cells after the serial number, in header order. The Date/Time header takes
    // the kColDate cell and Stat takes the kColTo cell. The names "Date" and "STAT" match no
    // special case, so their text is used unchanged.
    static const struct {
        int column;
        const char* name;
    } kCells[] = {{kColIcon, "Item Type"}, {kColAttachment, "Attachment"}, {kColFrom, "From"},
                  {kColSubject, "Subject"}, {kColDate, "Date"},          {kColTo, "STAT"}};
    int number = 0;
    for (const CReportRow* row : rows) {
        // Serial numbers start at 1 and also count null rows.
        out += QLatin1String("<TR><TD>") + QString::number(++number) + QLatin1String("</TD>\n");
        for (const auto& c : kCells)
            AppendReportCell(out, row ? &row->Cell(c.column) : nullptr, QLatin1String(c.name));
        out += QLatin1String("</TR>\n");
    }
    out += QLatin1String("</TABLE BORDER=1>\n");
    return out;
}

QByteArray EncodeReportText(const QString& text)
{
    QByteArray bytes;
    // The extra sixteenth leaves room for each "\n" to grow into two bytes.
    bytes.reserve(text.size() + text.size() / 16);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            bytes += "\r\n";
        else
            bytes += static_cast<char>(c.unicode() <= 0xFF ? c.unicode() : '?');
    }
    return bytes;
}

QString WriteListReport(const QString& folder, const QList<const CReportRow*>& rows, QString* failure)
{
    const QByteArray bytes = EncodeReportText(BuildListReport(rows));
    CFileWriter file;
    // A name taken between the look and the creation is passed over, as a taken one is.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = ChooseReportFileName(folder, [](const QString& path) {
            // A dangling link counts as taken: writing through it would create a file elsewhere.
            const QFileInfo info(path);
            return info.exists() || info.isSymLink();
        });
        // The loop stops on success or on any error other than "already exists". Only a name lost
        // between the check and the creation leads to another round.
        if (file.Open(folder + name, CFileWriter::Mode::New, CFileWriter::kDocumentPermissions)
            || file.Error() != EEXIST)
            break;
    }
    // Success means the file was opened, written in full and closed. Anything short of that
    // discards the file and reports its failure text.
    if (file.IsOpen() && file.Write(bytes) && file.Close())
        return file.Path();
    file.Discard();
    if (failure)
        *failure = file.Failure();
    // An empty path tells the caller that nothing was saved.
    return QString();
}

// The failure text goes on its own line after the sentence.
QString ReportNotWrittenText(const QString& failure)
{
    return QStringLiteral("The report could not be saved:\n%1").arg(failure);
}

// The saved path is named so the user can open the file by hand.
QString ReportNotOpenedText(const QString& path)
{
    return QStringLiteral("The report was saved, but no program could open it:\n%1\nOpen this file in a web browser to see it.")
        .arg(path);
}
