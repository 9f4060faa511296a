/*
 * Decides, for one section and one row, what each element prints and how tall the section becomes.
 * fit takes each text, field or total's text, measures it in its font, and settles an overflow in
 * one of three ways. A figure, or any text when the section names document fonts, is shrunk
 * through shrink and sizedFont, which add smaller copies of the font to the document. A text that
 * may not grow is cut with an ellipsis, and any other is wrapped by wrap. Wrapping records break
 * offsets and a growth entry that shiftOf later uses to move lower elements down; fonts and their
 * metrics are cached in the fitter, keyed by document font index.
 */
#include "engine/SectionFitter.h"

#include "engine/FieldText.h"
#include "engine/Format.h"
#include "engine/TextMetrics.h"
#include "engine/Totals.h"

namespace pelmar::engine {

namespace {

// Printed in place of a figure that does not fit even at the floor size.
const QString kOverflowMark = QStringLiteral("###");
// Appended to a cut text; its own width is taken off the room before cutting.
const QString kEllipsis = QStringLiteral("...");

// A figure (number or date) must never be cut: it shrinks, then shows a mark.
bool isFigure(const Element& e, const QVariant& value) {
    // Totals are always figures. A text is one only with a number format. A field is one with a
    // number or date format, or else when its value is numeric or a date.
    if (e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal)
        return true;
    if (e.kind == ElementKind::Text)
        return !e.format.isEmpty() && isNumberFormat(e.format);
    if (e.kind != ElementKind::Field)
        return false;
    if (!e.format.isEmpty() && (isNumberFormat(e.format) || isDateFormat(e.format)))
        return true;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

// Whether a line may end after text[i]: at a blank, or at a hyphen or
// slash of a word that holds no digit.  A code ("HN-0002363",
// "B-O0023768") or a date stays whole.
bool breaksAfter(const QString& text, int i) {
    if (text[i].isSpace())
        return true;
    if (text[i] != '-' && text[i] != '/')
        return false;
    // Both scans stop at a blank, so they look only at the word holding text[i]: in "well-known"
    // the hyphen breaks, in "HN-0002363" it does not.
    for (int k = i; k >= 0 && !text[k].isSpace(); --k)
        if (text[k].isDigit())
            return false;
    for (int k = i; k < text.size() && !text[k].isSpace(); ++k)
        if (text[k].isDigit())
            return false;
    return true;
}

// Lines of at most width points, broken after blanks where it can.
// Returns false when a word had to be broken.
bool wrap(const TextMetrics& m, const QString& text, double width,
          QVarLengthArray<int, 4>& breaks) {
    bool whole = true;
    int start = 0;
    const int n = int(text.size());
    while (start < n) {
        // fits counts the characters of the rest that fit the width; when the rest fits whole, no
        // further break is needed.
        const int fits = int(m.fit(text.mid(start), width).size());
        if (start + fits >= n)
            break;
        // At least one character per line, so a box narrower than one character still moves on
        // instead of looping.
        int cut = start + std::max(1, fits);
        bool atBlank = text[cut].isSpace();
        // Walks back from the first character that does not fit to the rightmost place breaksAfter
        // allows; when there is none, the word is cut at the width and the result turns false.
        for (int i = start + fits; i > start && !atBlank; --i)
            if (breaksAfter(text, i - 1)) {
                cut = i;
                atBlank = true;
            }
        whole = whole && atBlank;
        // Blanks after the break are skipped so no line starts with one; when only blanks remain,
        // no further line is made.
        while (cut < n && text[cut].isSpace())
            ++cut;
        if (cut >= n)
            break;
        breaks << cut;
        start = cut;
    }
    return whole;
}

} // namespace

double FittedSection::shiftOf(const Element& e) const {
    double shift = 0;
    // The largest extra of any wrapped text whose second line starts at or above the element; an
    // element above that line, such as one beside a wrapped text's first line, keeps its place.
    for (const auto& [below, extra] : growth)
        if (e.y >= below - 0.01)
            shift = std::max(shift, extra);
    return shift;
}

SectionFitter::SectionFitter(Document& doc, FieldText& text, const Totals& totals,
                             const QList<int>& fontMap)
    : doc_(doc)
    , text_(text)
    , totals_(totals)
    , fontMap_(fontMap) {}

FittedSection SectionFitter::fit(const Section& s, const QVariantList* row, bool canGrow,
                                 Fonts fonts) {
    FittedSection out;
    out.texts.resize(size_t(s.elements.size()));
    double grow = 0;
    for (qsizetype i = 0; i < s.elements.size(); ++i) {
        const Element& e = s.elements[i];
        FittedText& p = out.texts[size_t(i)];
        // QList::value gives font 0 for a template font index the map lacks.
        p.baseFont = fonts == Fonts::Document ? e.font : fontMap_.value(e.font);
        p.font = p.baseFont;
        if (e.kind == ElementKind::Line || e.kind == ElementKind::Box ||
            e.kind == ElementKind::Picture)
            continue;
        QVariant value;
        if (e.kind == ElementKind::Text) {
            p.text = text_.expand(e, row, &p.pageTokens);
        } else if (e.kind == ElementKind::Field) {
            if (row)
                value = text_.value(e, *row);
            // Without a row a field prints nothing and is skipped below.
            p.text = row ? formatValue(value, e.format) : QString();
        } else if (e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal) {
            value = totals_.value(e);
            p.text = formatValue(value, e.format);
        }
        if (p.text.isEmpty()) {
            p.skip = true;
            continue;
        }
        const TextMetrics& m = metrics(p.font);
        // Lines are spaced at 1.25 times the point size: an 8-point font gives 10-point lines.
        p.lineHeight = doc_.fonts[p.font].size * 1.25;
        // Texts with page tokens are not fitted here; the 0.01 allows for rounding in the measured
        // width.
        if (p.pageTokens || m.width(p.text) <= e.w + 0.01)
            continue;
        // With document fonts every text shrinks rather than wraps or is cut, so the section keeps
        // its height.
        if (isFigure(e, value) || fonts == Fonts::Document) {
            if (!shrink(p, e)) {
                out.issues.push_back({LayoutIssue::Overflow, &e, p.text});
                p.text = kOverflowMark;
            }
            continue;
        }
        // A text is cut when it must stay one line, when the section cannot grow, when its box is
        // already taller than one and a half lines, or when it is under a point wide.
        if (e.oneLine || !canGrow || e.h > p.lineHeight * 1.5 || e.w < 1) {
            out.issues.push_back({LayoutIssue::Cut, &e, p.text});
            const QString start = m.fit(p.text, std::max(0.0, e.w - m.width(kEllipsis)));
            p.text = start.trimmed() + kEllipsis;
            continue;
        }
        if (!wrap(m, p.text, e.w, p.breaks))
            out.issues.push_back({LayoutIssue::Broken, &e, p.text});
        if (!p.breaks.isEmpty()) {
            // Each break adds one line: an 8-point text wrapped to three lines has two breaks and
            // grows by 20 points, and elements from y + 10 down move by 20.
            const double extra = p.breaks.size() * p.lineHeight;
            out.growth.push_back({e.y + p.lineHeight, extra});
            grow = std::max(grow, extra);
        }
    }
    // The section grows by the largest extra of its wrapped texts, not their sum.
    out.height = s.height + grow;
    return out;
}

// Shrinks a text in half-point steps until it fits; false when even the
// smallest size does not.
bool SectionFitter::shrink(FittedText& p, const Element& e) {
    // A 9-point figure is tried at 8.5, 8, 7.5 and so on down to 6 points, the floor; the first
    // size that fits is kept.
    const double size = doc_.fonts[p.font].size;
    // Half-point steps counted in whole numbers, so no rounding drifts.
    for (int halves = 1; size - 0.5 * halves >= kFloorSize - 0.01; ++halves) {
        const int f = sizedFont(p.font, size - 0.5 * halves);
        // A negative index means the document took no further font; the text then overflows.
        if (f < 0)
            break;
        if (metrics(f).width(p.text) <= e.w + 0.01) {
            p.font = f;
            return true;
        }
    }
    return false;
}

int SectionFitter::sizedFont(int docFont, double size) {
    // The key packs the font index above the size in quarter points: font 3 at 7.5 points is 3 <<
    // 16 | 30.
    const quint32 key = quint32(docFont) << 16 | quint32(size * 4);
    const auto it = sized_.constFind(key);
    if (it != sized_.constEnd())
        return *it;
    FontSpec f = doc_.fonts[docFont];
    f.size = size;
    int i = int(doc_.fonts.indexOf(f));
    // An equal font already in the document is reused. New ones stop at 255 fonts, keeping each
    // index within the byte a primitive stores, and a refusal (-1) is cached too.
    if (i < 0 && doc_.fonts.size() < 255) {
        doc_.fonts << f;
        i = int(doc_.fonts.size()) - 1;
    }
    sized_.insert(key, i);
    return i;
}

const TextMetrics& SectionFitter::metrics(int docFont) {
    // Grown on demand as shrink adds fonts; each entry is filled at first use.
    if (metrics_.size() <= size_t(docFont))
        metrics_.resize(size_t(docFont) + 1, nullptr);
    const TextMetrics*& m = metrics_[size_t(docFont)];
    if (!m)
        m = &TextMetrics::of(doc_.fonts[docFont]);
    return *m;
}

} // namespace pelmar::engine
