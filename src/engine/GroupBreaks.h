#pragma once
// A report's groups as its rows go by: where a row starts new groups, which
// groups are open, and what a page that goes on with them repeats.

#include "engine/Template.h"

#include <QList>
#include <QVariant>
#include <vector>

namespace pelmar::engine {

class FieldText;

class GroupBreaks {
public:
    GroupBreaks(const Template& t, const FieldText& text);

    int count() const { return int(columns_.size()); }
    // The outermost group whose key differs between two rows; count() when none.
    int firstChange(const QVariantList& prev, const QVariantList& row) const;
    void opened(int group, const QVariantList* row);
    void closed(int group) { state_.open = group; }

    // The groups a new page goes on with: their headings marked as continued,
    // over the first row of each.
    int open() const { return state_.open; }
    const Section& continuedHeader(int group) const { return continuedHeaders_[size_t(group)]; }
    const std::vector<Section>& continuedHeaders() const { return continuedHeaders_; }
    const QVariantList& firstRow(int group) const { return state_.rows[size_t(group)]; }

    struct State {
        int open = 0;                   // groups whose rows go on
        std::vector<QVariantList> rows; // the first row of each
    };
    const State& state() const { return state_; }
    void restore(const State& state) { state_ = state; }

private:
    QList<int> columns_; // the query's column of each group's key
    std::vector<Section> continuedHeaders_;
    State state_;
};

} // namespace pelmar::engine
