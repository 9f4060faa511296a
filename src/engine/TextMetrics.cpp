/*
 * Maps template font families onto three faces and measures text in points from Qt font metrics.
 * Each TextMetrics measures its font at 1000 pixels, so advances divided by 1000 are ems. Latin-1
 * widths are filled at construction and all others one 256-code-point block at a time, on first
 * use. of() caches one instance per face, size, bold and italic, and width and fit add advances
 * per code point and scale by the size.
 */
#include "engine/TextMetrics.h"

#include <QFontMetricsF>
#include <QHash>
#include <memory>

namespace pelmar::engine {

FontFace faceOf(const QString& family) {
    const QString f = family.toLower();
    // Mono is tested first, so "DejaVu Sans Mono" is Mono; "Sans Serif" stays Sans, and "Times New
    // Roman" is Serif.
    if (f.contains("mono") || f.contains("courier"))
        return FontFace::Mono;
    if ((f.contains("serif") && !f.contains("sans")) || f.contains("times") || f.contains("roman"))
        return FontFace::Serif;
    return FontFace::Sans;
}

QString concreteFamily(FontFace face, bool fallback) {
    switch (face) {
    case FontFace::Mono:
        return fallback ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("Liberation Mono");
    case FontFace::Serif:
        return fallback ? QStringLiteral("DejaVu Serif") : QStringLiteral("Liberation Serif");
    default:
        return fallback ? QStringLiteral("DejaVu Sans") : QStringLiteral("Liberation Sans");
    }
}

TextMetrics::TextMetrics(const FontSpec& font)
    : size_(font.size)
    , font_(concreteFamily(faceOf(font.family))) {
    font_.setPixelSize(1000);
    font_.setBold(font.bold);
    font_.setItalic(font.italic);
    // Kerning is off so each character's advance stands alone and a sum of advances matches the
    // drawn width.
    font_.setKerning(false);
    const QFontMetricsF m(font_);
    ascent_ = m.ascent() / 1000.0;
    for (int c = 0; c < 256; ++c)
        latin_[c] = float(m.horizontalAdvance(QChar(c < 32 ? 32 : c)) / 1000.0);
}

float TextMetrics::slowAdvance(char32_t c) const {
    if (c >= 0x110000)
        c = 0xFFFD;
    const size_t b = c >> 8;
    // The lock-free acquire read pairs with the release store below, so a reader that sees a block
    // pointer also sees its filled widths; the recheck under the mutex stops two threads from
    // measuring the same block.
    const float* block = blocks_[b].load(std::memory_order_acquire);
    if (!block) {
        QMutexLocker lock(&mutex_);
        block = blocks_[b].load(std::memory_order_relaxed);
        if (!block) {
            auto widths = std::make_unique<float[]>(256);
            const QFontMetricsF m(font_);
            for (char32_t i = 0; i < 256; ++i) {
                const char32_t u = (char32_t(b) << 8) | i;
                // Lone surrogates are no letters; they draw as the replacement mark.
                const char32_t shown = (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u;
                widths[i] = float(m.horizontalAdvance(QString::fromUcs4(&shown, 1)) / 1000.0);
            }
            block = widths.get();
            // owned_ keeps every block alive for the object's lifetime and is only touched under
            // the mutex.
            owned_.push_back(std::move(widths));
            blocks_[b].store(block, std::memory_order_release);
        }
    }
    // U+20AC, for example, is found in block 0x20 at index 0xAC.
    return block[c & 0xFF];
}

TextMetrics& TextMetrics::of(const FontSpec& font) {
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<TextMetrics>> cache;
    // The key uses the face, not the family, so any two families of one face share metrics.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(int(faceOf(font.family)))
                            .arg(font.size)
                            .arg(font.bold)
                            .arg(font.italic);
    QMutexLocker lock(&mutex);
    auto& slot = cache[key];
    if (!slot)
        slot.reset(new TextMetrics(font));
    return *slot;
}

double TextMetrics::width(QStringView text) const {
    double w = 0;
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units)
        w += advance(codePointAt(text, i, &units));
    // Advances summing to 2.0 ems at size 9 give 18 points.
    return w * size_;
}

QString TextMetrics::fit(const QString& text, double width) const {
    double w = 0;
    const double limit = width / size_;
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        w += advance(codePointAt(text, i, &units));
        // The small tolerance keeps text that exactly fills the width from being cut by rounding;
        // i is always the start of a code point, so a surrogate pair is never split.
        if (w > limit + 1e-6)
            return text.left(i);
    }
    return text;
}

} // namespace pelmar::engine
