/*
 * Turns a report template's XML into a Template: Loader reads the <report> element's page and
 * units, then its styles and the elements it holds, converting every measure into points with
 * scale_. Subreports are read recursively with the parent's page and units, and the parent's named
 * styles are restored afterwards. Once the elements are read, finish() checks the query and text
 * tokens. It then either lays out a <columns> list into page-header headings, a detail row and
 * total rows, or takes spreadsheet columns from the detail's fields. Last, it maps each field and
 * total to its spreadsheet column. Any fault throws Error naming the file and a line.
 */
#include "engine/Template.h"

#include "platform/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

namespace pelmar::engine {

// Fonts are shared by index: an equal FontSpec returns its existing index and a new one is
// appended. The base font stays at index 0 because readBaseStyles puts it there first.
int Template::fontIndex(const FontSpec& f) {
    const int i = int(fonts.indexOf(f));
    if (i >= 0)
        return i;
    fonts << f;
    return int(fonts.size()) - 1;
}

namespace {

// The smallest size of the "small" style: a note or page line is read at it.
constexpr double kSmallest = 6.5;

// The aggregate names accepted both for a total element's func and for a column's total.
const QStringList kFuncs = {"sum", "count", "avg", "min", "max"};

class Loader {
public:
    Loader(const QByteArray& xml, QString path)
        : r_(xml)
        , path_(std::move(path)) {}

    // Skips to the first start element, which must be <report>. fonts is filled by readBaseStyles,
    // so if it is still empty, no <report> was read.
    std::shared_ptr<Template> run() {
        auto t = std::make_shared<Template>();
        t->path = path_;
        while (!r_.atEnd()) {
            r_.readNext();
            if (r_.isStartElement()) {
                if (r_.name() != QLatin1String("report"))
                    fail(QStringLiteral("the root element must be <report>, not <%1>")
                             .arg(r_.name()));
                readReport(*t, nullptr);
                break;
            }
        }
        if (r_.hasError())
            fail(r_.errorString());
        if (t->fonts.isEmpty())
            fail(QStringLiteral("the file holds no <report> element"));
        return t;
    }

private:
    // The message carries the reader's current line unless a line is given, such as the line an
    // element or query started on.
    [[noreturn]] void fail(const QString& fault, qint64 line = -1) {
        if (line < 0)
            line = r_.lineNumber();
        throw Error(QStringLiteral("The report template \"%1\" is not valid: line %2: %3.")
                        .arg(path_)
                        .arg(line)
                        .arg(fault));
    }

    QString attr(const char* name) const {
        return r_.attributes().value(QLatin1String(name)).toString();
    }
    bool has(const char* name) const { return r_.attributes().hasAttribute(QLatin1String(name)); }

    // A value made only of blanks counts as missing.
    QString required(const char* name) {
        const QString v = attr(name).trimmed();
        if (v.isEmpty())
            fail(QStringLiteral("<%1> needs the attribute %2").arg(r_.name(), QLatin1String(name)));
        return v;
    }

    // The fallback is in template units and is scaled like a given value. For example, with mm
    // units a column width of 25 becomes 25 × 72 / 25.4 ≈ 70.9 pt. Callers pass point fallbacks
    // divided by scale_ so they come back unchanged.
    double number(const char* name, double fallback, double scale) {
        if (!has(name))
            return fallback * scale;
        bool ok = false;
        const double v = attr(name).trimmed().toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("the attribute %1=\"%2\" of <%3> is not a number")
                     .arg(QLatin1String(name), attr(name), r_.name()));
        return v * scale;
    }

    // Accepts true/yes/1 and false/no/0, in any case and with blanks trimmed.
    bool flag(const char* name, bool fallback) {
        if (!has(name))
            return fallback;
        const QString v = attr(name).trimmed().toLower();
        if (v == "true" || v == "yes" || v == "1")
            return true;
        if (v == "false" || v == "no" || v == "0")
            return false;
        fail(QStringLiteral("the attribute %1=\"%2\" must be true or false")
                 .arg(QLatin1String(name), attr(name)));
    }

    int alignment(int fallback) {
        if (!has("align"))
            return fallback;
        const QString a = attr("align").trimmed().toLower();
        if (a == "left")
            return AlignLeft;
        if (a == "center" || a == "centre")
            return AlignCenter;
        if (a == "right")
            return AlignRight;
        fail(QStringLiteral("align=\"%1\" must be left, center or right").arg(attr("align")));
    }

    // A style replaces the base font as a whole; font, size, bold and italic then override single
    // fields. Size is in points (scale 1.0) and must lie in (0, 200].
    FontSpec fontFrom(const FontSpec& base) {
        FontSpec f = base;
        if (has("style")) {
            const QString s = attr("style").trimmed();
            if (!styles_.contains(s))
                fail(QStringLiteral("unknown style \"%1\"").arg(s));
            f = styles_.value(s);
        }
        if (has("font"))
            f.family = attr("font").trimmed();
        f.size = number("size", f.size, 1.0);
        if (f.size <= 0 || f.size > 200)
            fail(QStringLiteral("the font size %1 is out of range").arg(f.size));
        f.bold = flag("bold", f.bold);
        f.italic = flag("italic", f.italic);
        return f;
    }

    QString text() {
        // Takes the text of child elements too, with runs of whitespace collapsed to single
        // spaces.
        return r_.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    }

    // The page must be read before any measure because it sets scale_. The base styles come next
    // because every section's font builds on them. Both read attributes of the <report> (or
    // <subreport>) start tag before readNextStartElement moves past it.
    void readReport(Template& t, Template* parent) {
        if (parent)
            inheritPage(t, *parent);
        else
            readPage(t);
        const FontSpec base = readBaseStyles(t);
        QSet<QString> aliases, params;
        while (r_.readNextStartElement()) {
            const QString tag = r_.name().toString();
            // The line is taken at the start tag, before the child is consumed, so tables,
            // parameters and queries keep the line they were declared on.
            const int line = int(r_.lineNumber());
            if (tag == "style") {
                const QString name = required("name");
                styles_.insert(name, fontFrom(base));
                r_.skipCurrentElement();
            } else if (tag == "table") {
                readTable(t, aliases, line);
            } else if (tag == "parameter") {
                readParameter(t, params, line);
            } else if (tag == "query") {
                readQuery(t, line);
            } else if (tag == "header") {
                readSection(t, t.reportHeader, SectionKind::ReportHeader);
            } else if (tag == "pageheader") {
                readSection(t, t.pageHeader, SectionKind::PageHeader);
            } else if (tag == "detail") {
                readSection(t, t.detail, SectionKind::Detail);
            } else if (tag == "footer") {
                readSection(t, t.reportFooter, SectionKind::ReportFooter);
            } else if (tag == "pagefooter") {
                readSection(t, t.pageFooter, SectionKind::PageFooter);
            } else if (tag == "group") {
                readGroup(t);
            } else if (tag == "columns") {
                readColumns(t);
            } else if (tag == "subreport") {
                if (parent)
                    fail(QStringLiteral("a subreport cannot hold another subreport"));
                readSubreport(t);
            } else {
                fail(QStringLiteral("unknown element <%1> in <report>").arg(tag));
            }
        }
        if (r_.hasError())
            fail(r_.errorString());
        finish(t);
    }

    // A subreport prints on its report's page, in its report's units.
    void inheritPage(Template& t, const Template& parent) {
        t.pageWidth = parent.pageWidth;
        t.pageHeight = parent.pageHeight;
        t.marginLeft = parent.marginLeft;
        t.marginRight = parent.marginRight;
        t.marginTop = parent.marginTop;
        t.marginBottom = parent.marginBottom;
        t.path = parent.path;
        scale_ = parentScale_;
    }

    // The units, title, paper, orientation and margins of <report>.
    void readPage(Template& t) {
        // scale_ is points per template unit: mm gives 72 / 25.4 ≈ 2.835, pt gives 1, in gives 72.
        const QString units = attr("units").trimmed().toLower();
        if (units.isEmpty() || units == "mm")
            scale_ = 72.0 / 25.4;
        else if (units == "pt")
            scale_ = 1.0;
        else if (units == "in")
            scale_ = 72.0;
        else
            fail(QStringLiteral("units=\"%1\" must be mm, pt or in").arg(units));
        // Kept so readSubreport and inheritPage can return to the report's units.
        parentScale_ = scale_;
        t.title = attr("title");
        t.continued = attr("continued");
        const QString page = attr("page").trimmed().toLower();
        if (page.isEmpty() || page == "letter") {
            t.pageWidth = 612;
            t.pageHeight = 792;
        } else if (page == "a4") {
            t.pageWidth = 595.28;
            t.pageHeight = 841.89;
        } else if (page == "legal") {
            t.pageWidth = 612;
            t.pageHeight = 1008;
        } else
            fail(QStringLiteral("page=\"%1\" must be Letter, A4 or Legal").arg(attr("page")));
        const QString orient = attr("orientation").trimmed().toLower();
        if (orient == "landscape")
            std::swap(t.pageWidth, t.pageHeight);
        else if (!orient.isEmpty() && orient != "portrait")
            fail(QStringLiteral("orientation=\"%1\" must be portrait or landscape").arg(orient));
        // The default margin is 12.7 mm, expressed in template units so that number() turns it
        // back into 36 pt whatever the units. Each side defaults to m. For example, with units in
        // and no margin, the fallback is 36 / 72 = 0.5 in, which gives 36 pt.
        const double m = number("margin", 12.7 * 72.0 / 25.4 / scale_, scale_);
        t.marginLeft = number("marginleft", m / scale_, scale_);
        t.marginRight = number("marginright", m / scale_, scale_);
        t.marginTop = number("margintop", m / scale_, scale_);
        t.marginBottom = number("marginbottom", m / scale_, scale_);
        // At least 72 pt must be left across and down the page.
        if (t.contentWidth() < 72 || t.pageHeight - t.marginTop - t.marginBottom < 72)
            fail(QStringLiteral("the margins leave no room on the page"));
    }

    // The report's own font and the styles every report knows; returns the font.
    FontSpec readBaseStyles(Template& t) {
        // The base font comes from the report element's own font attributes over a default
        // FontSpec. fonts is cleared so that this font is index 0, and the empty style name maps
        // to it.
        FontSpec base;
        base = fontFrom(base);
        t.fonts.clear();
        t.fonts << base;
        styles_.clear();
        styles_.insert(QString(), base);
        FontSpec title = base;
        title.size = base.size + 5;
        title.bold = true;
        FontSpec subtitle = base;
        subtitle.size = base.size + 2;
        subtitle.bold = true;
        FontSpec heading = base;
        heading.bold = true;
        styles_.insert("title", title);
        styles_.insert("subtitle", subtitle);
        styles_.insert("heading", heading);
        // Notes and page lines stay readable however small the report's font.
        styles_.insert("small", FontSpec{base.family,
                                         std::max(std::min(kSmallest, base.size), base.size - 2),
                                         false, false});
        return base;
    }

    // Aliases must be identifiers and are compared case-insensitively, so "Orders" and "orders"
    // clash.
    void readTable(Template& t, QSet<QString>& aliases, int line) {
        TableDef d{required("alias"), required("location"), line};
        if (aliases.contains(d.alias.toLower()))
            fail(QStringLiteral("the table alias \"%1\" is given twice").arg(d.alias));
        if (!QRegularExpression("^[A-Za-z_][A-Za-z0-9_]*$").match(d.alias).hasMatch())
            fail(QStringLiteral("the table alias \"%1\" must be a plain name").arg(d.alias));
        aliases.insert(d.alias.toLower());
        t.tables << d;
        r_.skipCurrentElement();
    }

    void readParameter(Template& t, QSet<QString>& params, int line) {
        ParameterDef p;
        p.name = required("name");
        p.line = line;
        if (has("type")) {
            p.type = attr("type").trimmed().toLower();
            if (p.type != "text" && p.type != "date" && p.type != "number")
                fail(QStringLiteral("the parameter type \"%1\" must be text, date or number")
                         .arg(p.type));
        }
        if (params.contains(p.name.toLower()))
            fail(QStringLiteral("the parameter \"%1\" is given twice").arg(p.name));
        params.insert(p.name.toLower());
        t.parameters << p;
        r_.skipCurrentElement();
    }

    void readQuery(Template& t, int line) {
        // The raw text is kept so the newlines before the query's first character can be counted.
        const QString raw = r_.readElementText();
        t.query = raw.trimmed();
        // The line the query's text starts on, for a fault in it.
        t.queryLine = int(line + raw.left(raw.indexOf(t.query.left(1))).count('\n'));
    }

    // With no heading, the group's heading is the token of its field. The footer shows totals
    // unless footer="none", and groups keep together by default.
    void readGroup(Template& t) {
        Group g;
        g.field = required("field");
        g.heading = has("heading") ? attr("heading") : QStringLiteral("{%1}").arg(g.field);
        const QString footer = attr("footer").trimmed().toLower();
        if (!footer.isEmpty() && footer != "totals" && footer != "none")
            fail(QStringLiteral("footer=\"%1\" of <group> must be totals or none").arg(footer));
        g.footerTotals = footer != "none";
        g.keepTogether = flag("keeptogether", true);
        g.newPage = flag("newpage", false);
        while (r_.readNextStartElement()) {
            if (r_.name() == QLatin1String("header"))
                readSection(t, g.header, SectionKind::GroupHeader);
            else if (r_.name() == QLatin1String("footer"))
                readSection(t, g.footer, SectionKind::GroupFooter);
            else
                fail(QStringLiteral("unknown element <%1> in <group>").arg(r_.name()));
        }
        t.groups << g;
    }

    // A subreport is a report of its own, read with its report's styles kept aside.
    void readSubreport(Template& t) {
        SubreportDef s;
        s.name = required("name");
        for (const auto& other : t.subreports)
            if (other.name.compare(s.name, Qt::CaseInsensitive) == 0)
                fail(QStringLiteral("the subreport \"%1\" is given twice").arg(s.name));
        if (has("in")) {
            s.placement = attr("in").trimmed().toLower();
            if (s.placement != "header" && s.placement != "footer")
                fail(QStringLiteral("in=\"%1\" of <subreport> must be header or footer")
                         .arg(s.placement));
        }
        s.body = std::make_shared<Template>();
        const auto savedStyles = styles_;
        readReport(*s.body, &t);
        styles_ = savedStyles;
        scale_ = parentScale_;
        t.subreports << s;
    }

    // The start line is kept so a too-wide column list is reported at <columns>. Each column's
    // width defaults to 25 template units. alignGiven lets placeColumns choose the alignment when
    // none is written.
    void readColumns(Template& t) {
        columnsLine_ = int(r_.lineNumber());
        while (r_.readNextStartElement()) {
            if (r_.name() != QLatin1String("column"))
                fail(QStringLiteral("unknown element <%1> in <columns>").arg(r_.name()));
            Column c;
            c.field = required("field");
            c.heading = has("heading") ? attr("heading") : c.field;
            c.format = attr("format");
            c.total = attr("total").trimmed().toLower();
            if (!c.total.isEmpty() && !kFuncs.contains(c.total))
                fail(QStringLiteral("total=\"%1\" must be one of %2")
                         .arg(c.total, kFuncs.join(", ")));
            c.width = number("width", 25, scale_);
            if (c.width <= 0)
                fail(QStringLiteral("the column \"%1\" needs a width above 0").arg(c.field));
            c.alignGiven = has("align");
            c.align = alignment(AlignLeft);
            c.oneLine = flag("oneline", false);
            t.columns << c;
            r_.skipCurrentElement();
        }
        if (t.columns.isEmpty())
            fail(QStringLiteral("<columns> holds no <column>"));
    }

    // Each section may appear once. Elements without y stack down from cursor, and the height is
    // the given one or else the lowest bottom among the elements.
    void readSection(Template& t, Section& s, SectionKind kind) {
        if (s.present)
            fail(QStringLiteral("the section <%1> is given twice").arg(r_.name()));
        s.kind = kind;
        s.present = true;
        const double givenHeight = number("height", -1, scale_);
        // The section's own attributes adjust the base font, and each element's attributes then
        // adjust the section font.
        const FontSpec sectionFont = fontFrom(t.fonts.value(0));
        double cursor = 0;
        double bottom = 0;
        while (r_.readNextStartElement()) {
            Element e;
            e.line = int(r_.lineNumber());
            const QString tag = r_.name().toString();
            const FontSpec f = fontFrom(sectionFont);
            e.font = t.fontIndex(f);
            // One line is 1.25 × the font size, for example 12.5 pt for a 10 pt font; it is the
            // default height.
            const double lineHeight = f.size * 1.25;
            e.align = alignment(AlignLeft);
            // Decided before any attribute is read: only elements with neither y nor y1 move the
            // cursor.
            const bool autoY = !has("y") && !has("y1");
            if (tag == "line") {
                e.kind = ElementKind::Line;
                // A rule takes x1 or x and y1 or y. When neither y attribute is present, it lands
                // at the cursor.
                e.x = number("x1", number("x", 0, scale_) / scale_, scale_);
                e.y =
                    number("y1", number("y", autoY ? cursor / scale_ : 0, scale_) / scale_, scale_);
                // A rule without an end runs to the right margin.
                const double x2 = number(
                    "x2", (e.x + number("w", (t.contentWidth() - e.x) / scale_, scale_)) / scale_,
                    scale_);
                const double y2 = number("y2", e.y / scale_, scale_);
                e.w = x2 - e.x;
                e.h = y2 - e.y;
                // A rule's or box's stroke width is in points, not template units.
                e.lineWidth = number("width", 0.5, 1.0);
                r_.skipCurrentElement();
            } else {
                // Other elements default to the cursor, the width left to the right of the content
                // area, and one line of height.
                e.x = number("x", 0, scale_);
                e.y = number("y", cursor / scale_, scale_);
                e.w = number("w", (t.contentWidth() - e.x) / scale_, scale_);
                e.h = number("h", lineHeight / scale_, scale_);
                e.format = attr("format");
                e.oneLine = flag("oneline", false);
                if (tag == "text") {
                    e.kind = ElementKind::Text;
                    e.text = text();
                } else if (tag == "field") {
                    e.kind = ElementKind::Field;
                    e.field = required("name");
                    r_.skipCurrentElement();
                } else if (tag == "total" || tag == "runningtotal") {
                    e.kind = tag == "total" ? ElementKind::Total : ElementKind::RunningTotal;
                    e.field = required("field");
                    e.func = has("func") ? attr("func").trimmed().toLower() : QStringLiteral("sum");
                    if (!kFuncs.contains(e.func))
                        fail(QStringLiteral("func=\"%1\" must be one of %2")
                                 .arg(e.func, kFuncs.join(", ")));
                    // scope is preferred over reset. A scope of "report" means the whole report
                    // and is stored empty.
                    e.scope = has("scope")   ? attr("scope").trimmed()
                              : has("reset") ? attr("reset").trimmed()
                                             : QString();
                    if (e.scope.compare("report", Qt::CaseInsensitive) == 0)
                        e.scope.clear();
                    // A total in a group footer without a scope attribute gets a marker, which
                    // place() replaces with that group's field.
                    if (!has("scope") && kind == SectionKind::GroupFooter &&
                        e.kind == ElementKind::Total)
                        e.scope = QStringLiteral("\x01"); // the enclosing group, fixed in finish()
                    r_.skipCurrentElement();
                } else if (tag == "box") {
                    e.kind = ElementKind::Box;
                    e.fill = attr("fill");
                    e.lineWidth = number("width", 0.5, 1.0);
                    r_.skipCurrentElement();
                } else if (tag == "picture") {
                    e.kind = ElementKind::Picture;
                    e.field = required("src");
                    r_.skipCurrentElement();
                } else if (tag == "pagenumber") {
                    e.kind = ElementKind::Text;
                    e.text = QStringLiteral("{PageNumber}");
                    r_.skipCurrentElement();
                } else if (tag == "pagecount") {
                    e.kind = ElementKind::Text;
                    e.text = QStringLiteral("{PageCount}");
                    r_.skipCurrentElement();
                } else if (tag == "companyname") {
                    e.kind = ElementKind::Text;
                    e.text = QStringLiteral("{CompanyName}");
                    r_.skipCurrentElement();
                } else if (tag == "parameter") {
                    e.kind = ElementKind::Text;
                    e.text = QStringLiteral("{?%1}").arg(required("name"));
                    r_.skipCurrentElement();
                } else {
                    fail(QStringLiteral("unknown element <%1> in a section").arg(tag));
                }
            }
            // Negative heights, such as rules drawn upward, count as zero for the cursor and the
            // bottom.
            if (autoY)
                cursor = std::max(cursor, e.y + std::max(0.0, e.h));
            bottom = std::max(bottom, e.y + std::max(0.0, e.h));
            s.elements << e;
        }
        s.height = givenHeight >= 0 ? givenHeight : bottom;
    }

    // A free-form column's heading is the page's: the plain text above the
    // field that overlaps it most; failing that, its name made readable.
    static QString sheetHeadingOf(const Template& t, const Element& field) {
        const Element* best = nullptr;
        double bestOverlap = 0;
        // Failing the page and report headers, the first group's header: a
        // block titled there over its columns.
        const Section none;
        for (const Section* s :
             {&t.pageHeader, &t.reportHeader, t.groups.isEmpty() ? &none : &t.groups[0].header}) {
            for (const Element& e : s->elements) {
                if (e.kind != ElementKind::Text || e.text.contains('{') ||
                    e.text.trimmed().isEmpty())
                    continue;
                const double overlap =
                    std::min(e.x + e.w, field.x + field.w) - std::max(e.x, field.x);
                // A heading sits over its column, not across the page.
                if (overlap > bestOverlap && e.w < 3 * std::max(field.w, 1.0)) {
                    best = &e;
                    bestOverlap = overlap;
                }
            }
            if (best)
                break;
        }
        if (best)
            return best->text.trimmed();
        QString name = field.field;
        name.replace('_', ' ');
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        return name;
    }

    // Tokenizes a text or the query; refuses an unclosed token and a
    // parameter the template does not declare, with the line it is on.
    QList<TemplateToken> checkTokens(const Template& t, const QString& textValue, int line,
                                     bool query = false) {
        QList<TemplateToken> tokens;
        try {
            tokens = query ? tokenizeQuery(textValue) : tokenizeText(textValue);
        } catch (const TokenFault& f) {
            fail(f.fault, line > 0 ? line + textValue.left(f.offset).count('\n') : line);
        }
        for (const TemplateToken& token : tokens) {
            if (token.kind != TemplateToken::Parameter)
                continue;
            const bool known =
                std::any_of(t.parameters.begin(), t.parameters.end(), [&](const ParameterDef& p) {
                    return p.name.compare(token.text, Qt::CaseInsensitive) == 0;
                });
            if (!known)
                fail(QStringLiteral("{?%1} names no parameter of the template").arg(token.text),
                     line);
        }
        return tokens;
    }

    // What the elements read leave open: the query's tokens, the sections a
    // <columns> list implies, the spreadsheet's columns and each value's place.
    void finish(Template& t) {
        if (t.query.isEmpty() && (t.detail.present || !t.columns.isEmpty() || !t.groups.isEmpty()))
            fail(QStringLiteral("the report has rows to show but no <query>"));
        t.queryTokens = checkTokens(t, t.query, t.queryLine, true);
        // Every report carries its font in bold, for the headings and totals.
        FontSpec boldFont = t.fonts.value(0);
        boldFont.bold = true;
        const int bold = t.fontIndex(boldFont);
        if (!t.columns.isEmpty())
            layOutColumns(t, bold);
        else
            sheetColumnsFromDetail(t);
        placeValues(t);
    }

    // A <columns> list laid out across the page: its positions, and the
    // cells, headings and totals rows drawn from it.
    struct ColumnGrid {
        Template& t;
        QList<double> xs{}; // each column's left edge
        double width = 0;   // all columns together
        double lineHeight = 0;
        int bold = 0; // the font index of the report's font in bold

        // Leaves 2 pt between cells, one on each side; for example, a column at x 0 and 70 pt wide
        // gives a cell at x 1 that is 68 pt wide.
        Element cell(int i, ElementKind kind, double y, int font) const {
            const double pad = 2;
            const Column& c = t.columns[i];
            Element e;
            e.kind = kind;
            e.x = xs[i] + pad / 2;
            e.w = c.width - pad;
            e.y = y;
            e.h = lineHeight;
            e.align = c.align;
            e.font = font;
            e.format = c.format;
            e.field = c.field;
            e.func = c.total;
            e.oneLine = c.oneLine;
            return e;
        }

        // A label, the totals of the columns that have one, and a rule above them.
        void addTotalsRow(Section& s, const QString& label, const QString& scope, double y) const {
            int firstTotal = int(t.columns.size());
            for (int i = 0; i < t.columns.size(); ++i)
                if (!t.columns[i].total.isEmpty()) {
                    firstTotal = i;
                    break;
                }
            Element l;
            l.kind = ElementKind::Text;
            l.text = label;
            l.y = y;
            l.h = lineHeight;
            l.x = 1;
            l.w = firstTotal < t.columns.size() ? std::max(20.0, xs[firstTotal] - 2) : width - 2;
            l.font = bold;
            s.elements << l;
            for (int i = 0; i < t.columns.size(); ++i) {
                if (t.columns[i].total.isEmpty())
                    continue;
                Element e = cell(i, ElementKind::Total, y, bold);
                e.scope = scope;
                s.elements << e;
            }
            Element over;
            over.kind = ElementKind::Line;
            over.x = firstTotal < t.columns.size() ? xs[firstTotal] : 0;
            over.w = width - over.x;
            over.y = y;
            s.elements << over;
            s.height = std::max(s.height, y + lineHeight + 4);
            s.present = true;
        }
    };

    // The steps run in this order: positions, page-header headings, a detail only if the template
    // has none, group headers and footers, then the grand total. The spreadsheet columns follow
    // the list in its order.
    void layOutColumns(Template& t, int bold) {
        ColumnGrid grid{.t = t, .lineHeight = t.fonts.value(0).size * 1.25, .bold = bold};
        placeColumns(grid);
        addColumnHeadings(grid);
        if (!t.detail.present)
            addDetailOfColumns(grid);
        for (auto& g : t.groups)
            addGroupSections(grid, g);
        const bool anyTotal = std::any_of(t.columns.begin(), t.columns.end(),
                                          [](const Column& c) { return !c.total.isEmpty(); });
        if (anyTotal)
            addGrandTotal(grid);
        for (const Column& c : t.columns) {
            t.sheetHeadings << c.heading;
            t.sheetFormats << c.format;
            t.sheetFields << c.field;
            t.sheetWidths << c.width;
        }
    }

    // Columns side by side from the left margin; dates and text to the left,
    // numbers to the right unless the template says otherwise.
    void placeColumns(ColumnGrid& grid) {
        Template& t = grid.t;
        for (auto& c : t.columns) {
            grid.xs << grid.width;
            grid.width += c.width;
            if (!c.alignGiven)
                c.align = c.format.isEmpty() || c.format.contains('y') || c.format.contains('d')
                              ? AlignLeft
                              : AlignRight;
        }
        // Allows 0.5 pt over the content width for rounding and reports both widths in mm.
        if (grid.width > t.contentWidth() + 0.5)
            fail(QStringLiteral("the columns are %1 mm wide; the page holds %2 mm")
                     .arg(grid.width * 25.4 / 72, 0, 'f', 1)
                     .arg(t.contentWidth() * 25.4 / 72, 0, 'f', 1),
                 columnsLine_);
    }

    // Headings under whatever the page header already holds, and a rule.
    static void addColumnHeadings(const ColumnGrid& grid) {
        Template& t = grid.t;
        // Headings go below what the page header already holds. The rule sits one line plus 3 pt
        // under them, and the header ends 3 pt below the rule.
        const double y0 = t.pageHeader.height;
        for (int i = 0; i < t.columns.size(); ++i) {
            Element e = grid.cell(i, ElementKind::Text, y0 + 2, grid.bold);
            e.text = t.columns[i].heading;
            t.pageHeader.elements << e;
        }
        Element rule;
        rule.kind = ElementKind::Line;
        rule.y = y0 + 2 + grid.lineHeight + 1;
        rule.w = grid.width;
        t.pageHeader.elements << rule;
        t.pageHeader.height = rule.y + 3;
        t.pageHeader.present = true;
    }

    // One field cell per column, on a single line in font 0.
    static void addDetailOfColumns(const ColumnGrid& grid) {
        Template& t = grid.t;
        t.detail.present = true;
        t.detail.kind = SectionKind::Detail;
        for (int i = 0; i < t.columns.size(); ++i)
            t.detail.elements << grid.cell(i, ElementKind::Field, 0, 0);
        t.detail.height = grid.lineHeight;
    }

    // A group without its own header shows its heading; without its own
    // footer, its totals.
    static void addGroupSections(const ColumnGrid& grid, Group& g) {
        if (!g.header.present) {
            g.header.present = true;
            g.header.kind = SectionKind::GroupHeader;
            Element e;
            e.kind = ElementKind::Text;
            e.text = g.heading;
            e.y = 3;
            e.w = grid.width;
            e.h = grid.lineHeight;
            e.font = grid.bold;
            g.header.elements << e;
            g.header.height = grid.lineHeight + 4;
        }
        // Totals are added only when the group shows totals and has no footer of its own. They are
        // scoped to the group's field and labelled "Total " followed by the group's heading, whose
        // tokens are filled later.
        if (!g.footer.present && g.footerTotals) {
            g.footer.kind = SectionKind::GroupFooter;
            grid.addTotalsRow(g.footer, QStringLiteral("Total ") + g.heading, g.field, 1);
        }
    }

    // The grand totals open the report footer, above what the template puts there.
    static void addGrandTotal(const ColumnGrid& grid) {
        Template& t = grid.t;
        Section grand;
        grand.kind = SectionKind::ReportFooter;
        grid.addTotalsRow(grand, QStringLiteral("Grand Total"), QString(), 3);
        for (auto& e : t.reportFooter.elements)
            e.y += grand.height;
        grand.elements << t.reportFooter.elements;
        grand.height += t.reportFooter.height;
        t.reportFooter = grand;
    }

    // Without <columns>, the spreadsheet takes the detail's fields from left to right.
    static void sheetColumnsFromDetail(Template& t) {
        QList<const Element*> fields;
        for (const auto& e : t.detail.elements)
            if (e.kind == ElementKind::Field)
                fields << &e;
        std::stable_sort(fields.begin(), fields.end(), [](auto a, auto b) { return a->x < b->x; });
        for (auto e : fields) {
            if (t.sheetFields.contains(e->field, Qt::CaseInsensitive))
                continue;
            t.sheetHeadings << sheetHeadingOf(t, *e);
            t.sheetFormats << e->format;
            t.sheetFields << e->field;
            t.sheetWidths << e->w;
        }
    }

    // Which spreadsheet column each value feeds; totals scoped to their group.
    void placeValues(Template& t) {
        place(t, t.reportHeader, {});
        place(t, t.pageHeader, {});
        place(t, t.detail, {});
        place(t, t.reportFooter, {});
        place(t, t.pageFooter, {});
        for (auto& g : t.groups) {
            place(t, g.header, g.field);
            place(t, g.footer, g.field);
            checkTokens(t, g.heading, 0);
        }
    }

    // The anchored, escaped pattern makes indexOf an exact, case-insensitive name match, giving -1
    // when the field has no spreadsheet column. Any scope left must name a group.
    void place(Template& t, Section& s, const QString& groupField) {
        for (auto& e : s.elements) {
            if (e.kind == ElementKind::Field || e.kind == ElementKind::Total ||
                e.kind == ElementKind::RunningTotal)
                e.sheetColumn = int(t.sheetFields.indexOf(QRegularExpression(
                    QStringLiteral("^%1$").arg(QRegularExpression::escape(e.field)),
                    QRegularExpression::CaseInsensitiveOption)));
            if (e.scope == QStringLiteral("\x01"))
                e.scope = groupField;
            if (!e.scope.isEmpty() &&
                (e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal)) {
                const bool known =
                    std::any_of(t.groups.begin(), t.groups.end(), [&](const Group& g) {
                        return g.field.compare(e.scope, Qt::CaseInsensitive) == 0;
                    });
                if (!known)
                    fail(QStringLiteral("the scope \"%1\" is not a group of the report")
                             .arg(e.scope),
                         e.line);
            }
            if (e.kind == ElementKind::Text)
                checkTokens(t, e.text, e.line);
        }
    }

    QXmlStreamReader r_;
    QString path_;
    // Points per template unit for the report being read; a subreport takes its outer report's
    // value.
    double scale_ = 72.0 / 25.4;
    int columnsLine_ = 0;
    double parentScale_ = 72.0 / 25.4;
    // The named fonts visible to the report being read, with its base font under the empty name.
    QMap<QString, FontSpec> styles_;
};

} // namespace

// displayPath is used only in messages and stored as the template's path.
std::shared_ptr<Template> parseTemplate(const QByteArray& xml, const QString& displayPath) {
    return Loader(xml, displayPath).run();
}

// A missing file and an unreadable file give different messages; parse faults come from
// parseTemplate.
std::shared_ptr<Template> loadTemplate(const QString& nativeFilePath) {
    QFile file(nativeFilePath);
    if (!file.exists())
        throw Error(QStringLiteral(
                        "The report template \"%1\" was not found. Check that the REPORTS folder "
                        "next to the program holds it.")
                        .arg(nativeFilePath));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The report template \"%1\" could not be read: %2.")
                        .arg(nativeFilePath, file.errorString()));
    return parseTemplate(file.readAll(), nativeFilePath);
}

} // namespace pelmar::engine
