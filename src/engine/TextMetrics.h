#pragma once
// Text widths shared by the layout, the painter and the PDF writer, so that
// every output places text the same way.  Liberation Sans, Serif and Mono
// carry the metrics of the PDF standard fonts Helvetica, Times and Courier;
// letters they lack take the width of the font the screen falls back to.

#include "engine/Template.h"

#include <QFont>
#include <QMutex>
#include <QString>
#include <array>
#include <atomic>
#include <memory>

namespace pelmar::engine {

enum class FontFace { Sans, Serif, Mono };

FontFace faceOf(const QString& family);
// The installed family that draws a face: Liberation, or DejaVu as its fallback.
QString concreteFamily(FontFace face, bool fallback = false);

// The code point at i in UTF-16 text, and how many units it takes.
inline char32_t codePointAt(QStringView s, qsizetype i, int* units) {
    const char16_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() &&
        QChar::isLowSurrogate(s[i + 1].unicode())) {
        *units = 2;
        return QChar::surrogateToUcs4(c, s[i + 1].unicode());
    }
    *units = 1;
    return c;
}

class TextMetrics {
public:
    static TextMetrics& of(const FontSpec& font);
    double width(QStringView text) const; // in points
    double ascent() const { return ascent_ * size_; }
    // The longest start of text that fits in width points.
    QString fit(const QString& text, double width) const;
    // The advance of one code point, in ems.
    float advance(char32_t c) const {
        if (c < 256)
            return latin_[c];
        return slowAdvance(c);
    }

private:
    TextMetrics(const FontSpec& font);
    float slowAdvance(char32_t c) const;

    double size_;
    double ascent_;
    float latin_[256];
    QFont font_;
    // Widths beyond Latin-1 are measured a block of 256 at a time, when first met.
    static constexpr int kBlocks = 0x110000 / 256;
    mutable std::array<std::atomic<const float*>, kBlocks> blocks_{};
    mutable std::vector<std::unique_ptr<float[]>> owned_;
    mutable QMutex mutex_;
};

} // namespace pelmar::engine
