#pragma once
// Fits a section's texts for one row into their boxes: a figure shrinks,
// then shows a mark; a one-line text is cut with an ellipsis; any other
// wraps, growing the section.  What did not fit is returned with it, told
// when the section is placed.

#include "engine/Document.h"

#include <QHash>
#include <QList>
#include <QVarLengthArray>
#include <utility>
#include <vector>

namespace pelmar::engine {

class FieldText;
class TextMetrics;
class Totals;

// One element's text as it will print: its lines, its font (smaller when a
// figure was shrunk to fit).
struct FittedText {
    QString text;
    QVarLengthArray<int, 4> breaks; // where each further line starts
    int baseFont = 0;               // the element's font in the document
    int font = 0;                   // the font it prints in
    double lineHeight = 0;
    bool pageTokens = false;
    bool skip = false; // nothing to print
};

struct FitIssue {
    LayoutIssue::Kind kind;
    const Element* element;
    QString text;
};

struct FittedSection {
    double height = 0;             // grown by the extra lines of wrapped texts
    std::vector<FittedText> texts; // one for each element
    std::vector<FitIssue> issues;
    std::vector<std::pair<double, double>> growth; // below y, moved down by extra
    // How far an element moves down: below a wrapped text, by its extra lines.
    double shiftOf(const Element& e) const;
};

class SectionFitter {
public:
    // The smallest size a figure is shrunk to before it shows as an overflow mark.
    static constexpr double kFloorSize = 6.0;

    // fontMap: the document's font of each of the template's fonts.
    SectionFitter(Document& doc, FieldText& text, const Totals& totals, const QList<int>& fontMap);

    // Which fonts a section's elements name.
    enum class Fonts {
        Template, // the template's, through fontMap
        // The document's; every text then shrinks like a figure, to stay one line
        Document,
    };
    FittedSection fit(const Section& s, const QVariantList* row, bool canGrow,
                      Fonts fonts = Fonts::Template);

    const TextMetrics& metrics(int docFont);

private:
    bool shrink(FittedText& p, const Element& e);
    int sizedFont(int docFont, double size);

    Document& doc_;
    FieldText& text_;
    const Totals& totals_;
    const QList<int>& fontMap_;
    QHash<quint32, int> sized_;
    std::vector<const TextMetrics*> metrics_; // by document font
};

} // namespace pelmar::engine
