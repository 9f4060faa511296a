#pragma once
// The outputs of a laid-out report.  Each throws pelmar::Error naming the
// file when it cannot be written.

#include <QString>

class QPainter;
class QPrinter;

namespace pelmar::engine {

class Document;

// Draws one page in points onto a painter whose unit is one point.
void paintPage(QPainter& painter, const Document& doc, int pageIndex);
// Prints pages fromPage up to (not including) toPage as the engine's own PDF:
// into the printer's output file when it has one, else as a job on its CUPS
// queue titled `title`, with its copies, collation, paper and sides.
void printDocument(const Document& doc, QPrinter& printer, int fromPage, int toPage,
                   const QString& title);

void writePdf(const Document& doc, const QString& file, const QString& title);
// Pages fromPage up to (not including) toPage; their numbers stay those of the report.
void writePdf(const Document& doc, const QString& file, const QString& title, int fromPage,
              int toPage);
// Excel 97-2003: BIFF8 records in a compound file.
void writeXls(const Document& doc, const QString& file);
void writeXlsx(const Document& doc, const QString& file);
void writeCsv(const Document& doc, const QString& file);

// How many rows one .xls sheet takes, heading row included.
constexpr int kXlsRowsPerSheet = 65536;

} // namespace pelmar::engine
