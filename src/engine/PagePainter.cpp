/*
 * Draws one laid-out page of a document onto a QPainter whose unit is one point. A font and its
 * text metrics are built once per call for every font the document lists. Then each primitive is
 * drawn in page order, and the painter's font changes only when a text primitive's font index
 * differs from the last.
 */
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/TextMetrics.h"

#include <QPainter>

namespace pelmar::engine {

// Scaling by 72 over the device's vertical DPI cancels the device's point-to-pixel conversion: at
// 96 DPI a 10-point spec becomes a 7.5-point font, which the device draws 10 units tall, one unit
// per point.
static QFont painterFont(const FontSpec& f, const QPaintDevice* device) {
    static const char* families[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
    QFont font(QString::fromLatin1(families[int(faceOf(f.family))]));
    // The painter's unit is one point; the font's size is then in those units.
    const double dpi = device ? device->logicalDpiY() : 72.0;
    font.setPointSizeF(f.size * 72.0 / dpi);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setKerning(false);
    return font;
}

void paintPage(QPainter& painter, const Document& doc, int pageIndex) {
    if (pageIndex < 0 || pageIndex >= doc.pageCount())
        return;
    const Page& page = doc.page(pageIndex);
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
            // Right alignment ends the text at x plus w, and centring splits the slack, so a
            // 40-wide text in a 100-wide box starts 30 in; widths come from the engine's own
            // metrics.
            if (p.align != AlignLeft) {
                const double w = metrics[p.font]->width(text);
                x += p.align == AlignRight ? p.w - w : (p.w - w) / 2;
            }
            painter.drawText(QPointF(x, p.y), text);
            break;
        }
        case Prim::Line:
            painter.setPen(QPen(Qt::black, p.lineWidth));
            painter.drawLine(QPointF(p.x, p.y), QPointF(p.x + p.w, p.y + p.h));
            break;
        case Prim::Box:
            painter.setPen(p.lineWidth > 0 ? QPen(Qt::black, p.lineWidth) : QPen(Qt::NoPen));
            // A color of zero means no fill; otherwise the RGB value is stored plus one.
            painter.setBrush(p.color ? QBrush(QColor::fromRgb(QRgb(p.color - 1)))
                                     : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(p.x, p.y, p.w, p.h));
            painter.setBrush(Qt::NoBrush);
            break;
        case Prim::Image:
            // For images, color holds an index into the document's images; an out-of-range index
            // draws nothing.
            if (int(p.color) < doc.images.size())
                painter.drawImage(QRectF(p.x, p.y, p.w, p.h), doc.images[int(p.color)]);
            break;
        }
    }
}

} // namespace pelmar::engine
