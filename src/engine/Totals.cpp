/*
 * Keeps the running figures behind total and running-total elements. The constructor finds each
 * distinct field, ignoring case, that such an element reads, resolves it to a query column and
 * gives it one Sum at every level. add feeds a row into every level, startGroup clears one group's
 * level, and value picks the level from the element's scope.
 */
#include "engine/Totals.h"

#include "engine/FieldText.h"
#include "engine/Format.h"

namespace pelmar::engine {

void Totals::Sum::add(const QVariant& v) {
    if (v.isNull())
        return;
    ++count;
    double x;
    if (toNumber(v, &x)) {
        sum += x;
        min = std::min(min, x);
        max = std::max(max, x);
    }
}

QVariant Totals::Sum::value(const QString& func) const {
    if (func == "count")
        return count;
    // With no values, sum is 0 and avg, min and max are null, so the sentinel limits are never
    // shown.
    if (count == 0)
        return func == "sum" ? QVariant(0.0) : QVariant();
    if (func == "avg")
        return sum / double(count);
    if (func == "min")
        return min;
    if (func == "max")
        return max;
    // Any other func name gives the sum.
    return sum;
}

Totals::Totals(const Template& t, const FieldText& text)
    : t_(t) {
    auto collect = [&](const Section& s) {
        for (const Element& e : s.elements)
            if ((e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal) &&
                !index_.contains(e.field.toLower())) {
                index_.insert(e.field.toLower(), int(columns_.size()));
                columns_ << text.column(e.field, e.line, QStringLiteral("total"));
            }
    };
    collect(t.reportHeader);
    collect(t.pageHeader);
    collect(t.detail);
    collect(t.reportFooter);
    collect(t.pageFooter);
    for (const Group& g : t.groups) {
        collect(g.header);
        collect(g.footer);
    }
    // There is one level per group plus level 0 for the whole report.
    sums_.assign(t.groups.size() + 1, std::vector<Sum>(columns_.size()));
}

void Totals::add(const QVariantList& row) {
    // Each row goes into every level, so the report and each open group add up the same values.
    for (auto& level : sums_)
        for (int a = 0; a < columns_.size(); ++a)
            level[size_t(a)].add(row.value(columns_[a]));
}

void Totals::startGroup(int group) {
    // Group k is level k + 1; level 0 is never reset.
    for (Sum& s : sums_[size_t(group) + 1])
        s = Sum();
}

QVariant Totals::value(const Element& e) const {
    int level = 0;
    // An unmatched scope leaves level 0, the whole report; if several groups match, the last one
    // is used.
    if (!e.scope.isEmpty())
        for (int k = 0; k < t_.groups.size(); ++k)
            if (t_.groups[k].field.compare(e.scope, Qt::CaseInsensitive) == 0)
                level = k + 1;
    return sums_[size_t(level)][size_t(index_.value(e.field.toLower()))].value(e.func);
}

} // namespace pelmar::engine
