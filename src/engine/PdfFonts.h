#pragma once
// The PDF writer's fonts: the Liberation TrueType fonts (DejaVu for letters
// they lack) embedded as subsets, as CID fonts with a ToUnicode map, so every
// name prints and the text stays selectable and searchable.

#include "engine/Template.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace pelmar::engine {

class TextMetrics;

// A page's content stream as it is written: plain copies into room kept
// from page to page.  QByteArray's append goes through its general insert,
// which at several appends for every figure cost more than the figures.
class ContentBytes {
public:
    void clear() { size_ = 0; }
    void append(const char* s, qsizetype n) {
        if (qsizetype(bytes_.size()) - size_ < n)
            grow(n);
        std::memcpy(bytes_.data() + size_, s, size_t(n));
        size_ += n;
    }
    // Room for n bytes more, to write into from the pointer returned; then
    // setEnd with where the writing ended.
    char* room(qsizetype n) {
        if (qsizetype(bytes_.size()) - size_ < n)
            grow(n);
        return bytes_.data() + size_;
    }
    void setEnd(const char* end) { size_ = end - bytes_.data(); }
    ContentBytes& operator+=(char c) {
        append(&c, 1);
        return *this;
    }
    ContentBytes& operator+=(const char* s) {
        append(s, qsizetype(std::strlen(s)));
        return *this;
    }
    ContentBytes& operator+=(const QByteArray& s) {
        append(s.constData(), s.size());
        return *this;
    }
    ContentBytes& operator+=(QByteArrayView s) {
        append(s.data(), s.size());
        return *this;
    }
    QByteArrayView view() const { return {bytes_.data(), size_}; }

private:
    void grow(qsizetype n) { bytes_.resize(std::max(bytes_.size() * 2, size_t(size_ + n) + 4096)); }
    std::vector<char> bytes_;
    qsizetype size_ = 0;
};

// A TrueType font holding only the outlines of the given glyphs and of the
// parts they are built from; glyph numbers stay as they are.  Empty when the
// font has no TrueType outlines.
QByteArray subsetTrueType(const QRawFont& font, const std::vector<quint16>& glyphs);

class PdfFontSet {
public:
    explicit PdfFontSet(const QList<FontSpec>& specs);
    ~PdfFontSet();
    // A report still being laid out may add sizes; specs extends the list.
    void updateSpecs(const QList<FontSpec>& specs);

    // Forget the font chosen in the content stream (a new page).
    void resetState() {
        currentFace_ = -1;
        currentSize_ = -1;
    }
    // Appends the operators that show text in a template font, switching to
    // the fallback font and back as the letters need.
    void show(ContentBytes& out, int spec, QStringView text);

    // Writes the fonts used so far as objects numbered from next on (each
    // object given to put as number, dictionary and stream, an empty stream
    // for a plain object) and returns the /Font resource dictionary's body.
    using Put = std::function<void(int, const QByteArray&, const QByteArray*)>;
    QByteArray write(int& next, const Put& put);

private:
    struct Face;
    struct Style;
    Style& style(int spec);
    int faceFor(const QString& family, bool bold, bool italic);

    QList<FontSpec> specs_;
    std::vector<std::unique_ptr<Style>> styles_; // by spec
    std::vector<std::unique_ptr<Face>> faces_;
    int currentFace_ = -1;
    double currentSize_ = -1;
};

} // namespace pelmar::engine
