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
#include <functional>
#include <memory>
#include <vector>

namespace pelmar::engine {

class TextMetrics;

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
    void show(QByteArray& out, int spec, QStringView text);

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
