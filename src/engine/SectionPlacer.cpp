/*
 * Turns a fitted section into drawing primitives on the document's last page and records its fit
 * issues as layout issues. place walks the section's elements together with the FittedText fit
 * made for each. It places rules, boxes and pictures directly, and each text line by line, its
 * characters appended to the page's text. Elements below a wrapped text are moved down by
 * FittedSection::shiftOf. Pictures are loaded once per placer into the document's image list, and
 * primitives point to them by index.
 */
#include "engine/SectionPlacer.h"

#include "engine/TextMetrics.h"
#include "platform/Paths.h"

#include <QColor>
#include <QFileInfo>

namespace pelmar::engine {

namespace {

QString sectionName(const Section& s) {
    switch (s.kind) {
    case SectionKind::ReportHeader:
        return QStringLiteral("report header");
    case SectionKind::PageHeader:
        return QStringLiteral("page header");
    case SectionKind::GroupHeader:
        return QStringLiteral("group header");
    case SectionKind::Detail:
        return QStringLiteral("detail");
    case SectionKind::GroupFooter:
        return QStringLiteral("group footer");
    case SectionKind::ReportFooter:
        return QStringLiteral("report footer");
    case SectionKind::PageFooter:
        return QStringLiteral("page footer");
    }
    return {};
}

// Names an element for a layout issue: a field by its field, a total by its function and field,
// anything else by up to 40 characters of its text, with the template line when it is above 0.
QString elementName(const Element& e) {
    QString what;
    switch (e.kind) {
    case ElementKind::Field:
        what = QStringLiteral("field %1").arg(e.field);
        break;
    case ElementKind::Total:
    case ElementKind::RunningTotal:
        what = QStringLiteral("%1 of %2").arg(e.func, e.field);
        break;
    default:
        what = QStringLiteral("text \"%1\"").arg(e.text.left(40));
        break;
    }
    return e.line > 0 ? QStringLiteral("%1 (line %2)").arg(what).arg(e.line) : what;
}

} // namespace

SectionPlacer::SectionPlacer(Document& doc, const Template& t, const QString& name, int part,
                             SectionFitter& fitter)
    : doc_(doc)
    , t_(t)
    , name_(name)
    , part_(part)
    , fitter_(fitter) {}

void SectionPlacer::tell(const Section& s, const FittedSection& fitted) {
    for (const FitIssue& p : fitted.issues) {
        LayoutIssue issue;
        issue.kind = p.kind;
        issue.templateName = name_;
        issue.section = sectionName(s);
        issue.element = elementName(*p.element);
        // Stamped with the document's page count at the moment the section is placed.
        issue.page = doc_.pageCount();
        issue.text = p.text;
        doc_.issues << issue;
    }
}

void SectionPlacer::place(const Section& s, const FittedSection& fitted, double top, bool body) {
    Page& page = doc_.pages.back();
    // Records which part first put body content on this page; repeated titles and headings (body
    // false) and empty sections leave it unset.
    if (body && page.firstPart < 0 && !s.elements.isEmpty())
        page.firstPart = qint16(part_);
    tell(s, fitted);
    const double left = t_.marginLeft;
    // How much taller the section came out than its template.
    const double grown = fitted.height - s.height;
    const bool grew = !fitted.growth.empty();
    for (qsizetype i = 0; i < s.elements.size(); ++i) {
        const Element& e = s.elements[i];
        const FittedText& t = fitted.texts[size_t(i)];
        const double y0 = top + e.y + (grew ? fitted.shiftOf(e) : 0);
        Prim p;
        p.x = float(left + e.x);
        p.w = float(e.w);
        p.align = quint8(e.align);
        p.font = quint8(t.baseFont);
        switch (e.kind) {
        case ElementKind::Line:
            p.type = Prim::Line;
            p.y = float(y0);
            p.h = float(e.h);
            // A rule under the whole band stays under it when the band grows.
            if (grown > 0 && e.y >= s.height - 0.01 - 3 && grew)
                p.y = float(top + e.y + grown);
            p.lineWidth = float(e.lineWidth);
            break;
        case ElementKind::Box:
            p.type = Prim::Box;
            p.y = float(top + e.y);
            // A box is never shifted; one reaching the band's bottom stretches by the growth so it
            // still frames the grown band.
            p.h = float(e.h + (e.y + e.h >= s.height - 0.01 ? grown : 0));
            p.lineWidth = float(e.lineWidth);
            if (!e.fill.isEmpty()) {
                const QColor c(e.fill);
                if (c.isValid())
                    p.color = (quint32(c.rgb()) & 0xFFFFFF) + 1;
            }
            break;
        case ElementKind::Picture:
            p.type = Prim::Image;
            p.y = float(y0);
            p.h = float(e.h);
            // For a picture the color field holds its index in the document's images; a picture
            // that could not be loaded places nothing.
            p.color = quint32(image(e));
            if (p.color == quint32(-1))
                continue;
            break;
        default: {
            if (t.skip)
                continue;
            p.type = Prim::Text;
            p.font = quint8(t.font);
            p.pageTokens = t.pageTokens;
            // A shrunk figure keeps the baseline of its line.
            const double ascent = fitter_.metrics(t.baseFont).ascent();
            const int lines = int(t.breaks.size()) + 1;
            for (int l = 0; l < lines; ++l) {
                const int from = l == 0 ? 0 : t.breaks[l - 1];
                // Each line runs from its break to the next; for "ab cd" broken at 3, the lines
                // span 0–3 and 3–5.
                const int to = l + 1 < lines ? t.breaks[l] : int(t.text.size());
                QStringView line = QStringView(t.text).mid(from, to - from);
                // Blanks before a break are dropped from wrapped lines; a single line keeps them.
                while (!line.isEmpty() && line.back().isSpace() && lines > 1)
                    line.chop(1);
                Prim q = p;
                q.y = float(y0 + ascent + l * t.lineHeight);
                q.textStart = quint32(page.text.size());
                q.textLength = quint32(line.size());
                // The primitive points into the page's text by start and length rather than
                // holding its own string.
                page.text += line;
                page.prims.push_back(q);
            }
            continue;
        }
        }
        page.prims.push_back(std::move(p));
    }
}

int SectionPlacer::image(const Element& e) {
    const QString key = e.field;
    if (images_.contains(key))
        return images_.value(key);
    QString path = e.field;
    // A path starting with a slash or backslash is taken from the template's folder.
    if (path.startsWith('\\') || path.startsWith('/'))
        path = QFileInfo(t_.path).absolutePath() + '/' + path.mid(1);
    QImage img(nativePath(path));
    int index = -1;
    if (!img.isNull()) {
        doc_.images << img.convertToFormat(QImage::Format_RGB888);
        index = int(doc_.images.size()) - 1;
    }
    // Failures are cached as -1 too, so a missing file is tried once.
    images_.insert(key, index);
    return index;
}

} // namespace pelmar::engine
