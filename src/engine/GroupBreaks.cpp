/*
 * Tracks a report's groups across its rows: the constructor resolves each group key's column,
 * failing on an unknown name, and firstChange finds the outermost key that changed between two
 * rows.
 */
#include "engine/GroupBreaks.h"

#include "engine/FieldText.h"
#include "engine/PageFlow.h"

namespace pelmar::engine {

namespace {

// Two nulls count as the same key; a null against any value is a change.
bool sameKey(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

} // namespace

GroupBreaks::GroupBreaks(const Template& t, const FieldText& text) {
    for (const Group& g : t.groups)
        columns_ << text.column(g.field, 0, QStringLiteral("group"));
    for (const Group& g : t.groups)
        continuedHeaders_.push_back(continuedCopy(g.header));
    state_.rows.resize(t.groups.size());
}

int GroupBreaks::firstChange(const QVariantList& prev, const QVariantList& row) const {
    for (int k = 0; k < columns_.size(); ++k)
        if (!sameKey(prev.value(columns_[k]), row.value(columns_[k])))
            return k;
    return count();
}

void GroupBreaks::opened(int group, const QVariantList* row) {
    if (row)
        state_.rows[size_t(group)] = *row;
    // Opening group k leaves groups 0 to k open; closed(k) leaves 0 to k-1.
    state_.open = group + 1;
}

} // namespace pelmar::engine
