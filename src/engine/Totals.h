#pragma once
// A report's totals as its rows go by: one set for the whole report and one
// for each group level, each over every field that a total reads.

#include "engine/Template.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <limits>
#include <vector>

namespace pelmar::engine {

class FieldText;

class Totals {
public:
    Totals(const Template& t, const FieldText& text);

    void add(const QVariantList& row);
    // A group starts: its level's totals start again.
    void startGroup(int group);
    // What a total element shows now.
    QVariant value(const Element& e) const;

    // One field's figures at one level.
    struct Sum {
        double sum = 0, min = std::numeric_limits<double>::max(),
               max = std::numeric_limits<double>::lowest();
        qint64 count = 0;
        void add(const QVariant& v);
        QVariant value(const QString& func) const;
    };
    // Level 0 is the whole report, level k + 1 group k.
    using State = std::vector<std::vector<Sum>>;
    const State& state() const { return sums_; }
    void restore(const State& state) { sums_ = state; }

private:
    const Template& t_;
    QHash<QString, int> index_; // a field's place in columns_
    QList<int> columns_;        // the query's column of each field
    State sums_;
};

} // namespace pelmar::engine
