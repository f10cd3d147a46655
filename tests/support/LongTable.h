#pragma once
// @short A long HTML table, as a long report mailed as HTML looks (header-only, so benchmarks can use it).

#include <QByteArray>

namespace testsupport {

/// A table of 30,000 rows, about 3 MB of HTML, black on white: its page keeps the web engine busy for
/// seconds.
inline QByteArray LongTableHtml()
{
    QByteArray html = "<html><body><table border=\"1\">";
    for (int i = 0; i < 30000; ++i)
        html += "<tr><td>" + QByteArray::number(i) + "</td><td>Item number " + QByteArray::number(i)
            + "</td><td>A short description of the item</td><td>" + QByteArray::number(i * 37 % 1000)
            + ".50</td></tr>\r\n";
    return html + "</table></body></html>\r\n";
}

} // namespace testsupport
