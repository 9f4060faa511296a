#pragma once
// The outputs of a laid-out report.  Each throws pelmar::Error naming the
// file when it cannot be written.

#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>

class QFont;
class QPaintDevice;
class QPainter;
class QPrinter;

namespace pelmar::engine {

class Document;

// Texts shaped once per font and text, for painting many pages on one device.
class GlyphRunCache {
public:
    const QList<QGlyphRun>& runs(const QFont& font, int fontIndex, const QString& text,
                                 QPaintDevice* device);

private:
    struct Key {
        int font;
        QString text;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.font, k.text); }
    QHash<Key, QList<QGlyphRun>> runs_;
};

// Draws one page in points onto a painter whose unit is one point; with a
// cache, each text is shaped once.
void paintPage(QPainter& painter, const Document& doc, int pageIndex,
               GlyphRunCache* cache = nullptr);
void printDocument(const Document& doc, QPrinter& printer, int fromPage, int toPage);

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
