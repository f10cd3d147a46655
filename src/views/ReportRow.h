#pragma once
// @short One row of the message list's report control: ten cells, each a text and an image index.

#include <QString>
#include <array>
#include <limits>

/// Columns of the message list, by index.
enum ListColumn {
    kColImportance = 0,
    kColIcon = 1,
    kColAttachment = 2,
    kColFrom = 3,
    kColSubject = 4,
    kColMessageId = 5,
    kColRowPosition = 6,
    kColDate = 7,
    kColTo = 8,
    kColFolder = 9,
    kListColumnCount = 10
};

/// Images of the cell image list that rows use.
enum ListCellImage {
    kNoImage = -1,
    kImageMail = 0,
    kImageReadMail = 1,
    kImageAttachment = 5
};

struct CReportCell {
    QString text;
    int image = kNoImage;
};

struct CReportRow {
    std::array<CReportCell, kListColumnCount> cells;
    /// Identity of the row inside its control; 0 until the control adds it.
    quint64 id = 0;
    /// The moment the date cell shows (an OLE date), by which that column sorts; NaN for none.
    double date = std::numeric_limits<double>::quiet_NaN();

    const CReportCell& Cell(int column) const { return cells[static_cast<size_t>(column)]; }
    CReportCell& Cell(int column) { return cells[static_cast<size_t>(column)]; }
};
