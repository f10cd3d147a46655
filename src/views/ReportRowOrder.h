#pragma once
// @short The order the message list sorts its rows in by one column, as a list control sorts by default.

#include "views/ReportRow.h"

/// True when `a` goes before `b` in ascending order of `column`: dates by their moment (a row
/// without one first), image cells by their image, text without regard to case.
bool ReportRowLess(const CReportRow& a, const CReportRow& b, int column);
