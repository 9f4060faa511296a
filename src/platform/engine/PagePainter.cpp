/*
 * Paints a laid-out document's pages and prints them. paintPage draws a page's primitives in
 * points, with fonts sized for the painter's device; given a GlyphRunCache, it shapes each string
 * once per font. printDocument hands a print to a PDF file to writePdf, or else paints each page
 * onto the printer at device scale and then puts the printer's page layout back.
 */
#include "platform/Error.h"
#include "platform/engine/Document.h"
#include "platform/engine/Exporters.h"
#include "platform/engine/TextMetrics.h"

#include <QFileInfo>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

namespace pelmar::engine {

static QFont painterFont(const FontSpec& f, const QPaintDevice* device) {
    static const char* families[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
    QFont font(QString::fromLatin1(families[int(faceOf(f.family))]));
    // The painter's unit is one point; the font's size is then in those units.
    const double dpi = device ? device->logicalDpiY() : 72.0;
    // Qt draws a font at pointSize*dpi/72 device units, so this makes it f.size painter units:
    // size 10 on a 300 dpi device is set as 2.4.
    font.setPointSizeF(f.size * 72.0 / dpi);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setKerning(false);
    return font;
}

// Shapes a text once; its runs are placed with the baseline at the origin.
const QList<QGlyphRun>& GlyphRunCache::runs(const QFont& font, int fontIndex, const QString& text,
                                            QPaintDevice* device) {
    // Figures, dates and codes repeat within a report; names mostly do not.
    // A small bound keeps the repeating ones without growing with the report.
    if (runs_.size() > 4096)
        runs_.clear();
    // The key is the font's index in doc.fonts, not the font itself, so a cache belongs with one
    // document's fonts; past 4096 entries the whole cache is emptied at once, not its oldest
    // entries.
    const Key key{fontIndex, text};
    auto it = runs_.constFind(key);
    if (it != runs_.cend())
        return *it;
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs;
    if (line.isValid()) {
        line.setPosition(QPointF(0, 0));
        // With the line at the origin its baseline lies one ascent down; shifting the glyphs up by
        // it puts the baseline at zero, where drawText's point puts it.
        const double ascent = line.ascent();
        runs = layout.glyphRuns();
        for (QGlyphRun& r : runs) {
            QList<QPointF> pos = r.positions();
            for (QPointF& p : pos)
                p.ry() -= ascent;
            r.setPositions(pos);
        }
    }
    return *runs_.insert(key, runs);
}

void paintPage(QPainter& painter, const Document& doc, int pageIndex, GlyphRunCache* cache) {
    if (pageIndex < 0 || pageIndex >= doc.pageCount())
        return;
    const Page& page = doc.pages[size_t(pageIndex)];
    QList<QFont> fonts;
    QList<const TextMetrics*> metrics;
    for (const FontSpec& f : doc.fonts) {
        fonts << painterFont(f, painter.device());
        metrics << &TextMetrics::of(f);
    }
    int currentFont = -1;
    painter.setPen(QPen(Qt::black, 0.5));
    painter.setBrush(Qt::NoBrush);
    for (const Prim& p : page.prims) {
        switch (p.type) {
        case Prim::Text: {
            if (p.font != currentFont) {
                painter.setFont(fonts.value(p.font));
                currentFont = p.font;
            }
            const QString text = doc.resolvedText(p, pageIndex);
            double x = p.x;
            if (p.align != AlignLeft) {
                const double w = metrics[p.font]->width(text);
                // Widths come from TextMetrics, not the painter's font; in a box 100 wide, text 40
                // wide starts 60 in when right-aligned and 30 in when centred.
                x += p.align == AlignRight ? p.w - w : (p.w - w) / 2;
            }
            if (cache) {
                for (const QGlyphRun& r :
                     cache->runs(fonts.value(p.font), p.font, text, painter.device()))
                    painter.drawGlyphRun(QPointF(x, p.y), r);
            } else {
                painter.drawText(QPointF(x, p.y), text);
            }
            break;
        }
        case Prim::Line:
            painter.setPen(QPen(Qt::black, p.lineWidth));
            painter.drawLine(QPointF(p.x, p.y), QPointF(p.x + p.w, p.y + p.h));
            break;
        case Prim::Box:
            painter.setPen(p.lineWidth > 0 ? QPen(Qt::black, p.lineWidth) : QPen(Qt::NoPen));
            // p.color holds the RGB value plus one, so zero leaves the box unfilled and 1 fills it
            // black.
            painter.setBrush(p.color ? QBrush(QColor::fromRgb(QRgb(p.color - 1)))
                                     : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(p.x, p.y, p.w, p.h));
            painter.setBrush(Qt::NoBrush);
            break;
        case Prim::Image:
            // For images p.color is the index into doc.images; one at or past their count draws
            // nothing.
            if (int(p.color) < doc.images.size())
                painter.drawImage(QRectF(p.x, p.y, p.w, p.h), doc.images[int(p.color)]);
            break;
        }
    }
}

void printDocument(const Document& doc, QPrinter& printer, int fromPage, int toPage) {
    // A print to a PDF file is the engine's own PDF: the same file as an
    // export, fonts embedded, and many times faster than painting it.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Example: output to Aging.pdf with no document name gets the title Aging.
        const QString title = printer.docName().isEmpty()
                                  ? QFileInfo(printer.outputFileName()).completeBaseName()
                                  : printer.docName();
        writePdf(doc, printer.outputFileName(), title, fromPage, toPage);
        return;
    }
    const QPageLayout saved = printer.pageLayout();
    // A sheet wider than tall prints landscape; the saved layout is put back if painting cannot
    // start, and after the last page.
    printer.setPageOrientation(doc.pageWidth > doc.pageHeight ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&printer)) {
        printer.setPageLayout(saved);
        throw Error(
            QStringLiteral(
                "The printer \"%1\" could not start printing. Check the printer and try again.")
                .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                        : printer.outputFileName()));
    }
    // Pages are laid out on the whole sheet; the device's origin is its printable area.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // The device origin is the printable area's corner, so translating by the paper's offset from
    // it, say -50,-50 for 50-pixel margins, puts the origin at the sheet's corner.
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    // Applied after the translation, so the offset stays in device pixels: at 600 dpi one point is
    // about 8.33 pixels.
    const double scale = printer.resolution() / 72.0;
    GlyphRunCache cache;
    bool first = true;
    for (int i = fromPage; i < toPage; ++i) {
        // begin() opened the first page, so a new page starts only between pages, and an empty
        // range prints none.
        if (!first)
            printer.newPage();
        first = false;
        painter.save();
        painter.translate(paper.left() - printable.left(), paper.top() - printable.top());
        painter.scale(scale, scale);
        paintPage(painter, doc, i, &cache);
        painter.restore();
    }
    painter.end();
    printer.setPageLayout(saved);
}

} // namespace pelmar::engine
