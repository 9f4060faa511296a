#pragma once
// Puts a fitted section on the open page as drawing primitives: texts line
// by line, rules, boxes and pictures, each moved down below a wrapped text;
// tells what did not fit.

#include "engine/SectionFitter.h"

namespace pelmar::engine {

class SectionPlacer {
public:
    // name: the template's, for the issues; part: 0 for the main report,
    // a subreport's number otherwise.
    SectionPlacer(Document& doc, const Template& t, const QString& name, int part,
                  SectionFitter& fitter);

    // body: the report's own rows, not the titles and headings every page repeats.
    void place(const Section& s, const FittedSection& fitted, double top, bool body = true);

private:
    void tell(const Section& s, const FittedSection& fitted);
    int image(const Element& e);

    Document& doc_;
    const Template& t_;
    QString name_;
    int part_;
    SectionFitter& fitter_;
    QHash<QString, int> images_;
};

} // namespace pelmar::engine
