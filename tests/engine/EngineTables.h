#pragma once
// The engine's data set (EngineFixture.h) held in memory: each query of the
// test templates answered with the rows the database gives for it, so the
// tests of layout and outputs run with no database.

#include "TableRows.h"
#include "platform/Error.h"
#include "reporting/ReportRoutines.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <memory>
#include <tuple>

namespace pelmar::test {

struct EngineCharge {
    QString dept;
    QString patient;
    QDate date;
    int qty;
    double amount;
};

// reports.eng_charges and reports.eng_departments.
inline const QList<EngineCharge>& engineCharges() {
    static const QList<EngineCharge> charges = {
        {"LB", "Ann Lee", {2012, 3, 1}, 2, 150.00},  {"LB", "Bob Roy", {2012, 3, 5}, 1, 75.50},
        {"LB", "Cy Dale", {2012, 3, 9}, 3, 30.25},   {"XR", "Dee Fox", {2012, 3, 2}, 1, 400.00},
        {"XR", "Eve Gil", {2012, 3, 15}, 2, 120.00}, {"XR", "O'Neil Pat", {2012, 3, 20}, 1, 99.99},
        {"US", "Fay Hu", {2012, 4, 1}, 1, 55.00},
    };
    return charges;
}

inline QString engineDepartment(const QString& dept) {
    return dept == "LB"   ? QStringLiteral("Laboratory")
           : dept == "XR" ? QStringLiteral("X-Ray")
           : dept == "US" ? QStringLiteral("Ultrasound")
                          : QString();
}

// SELECT c.dept, d.dept_name, c.patient, c.service_date, c.qty, c.amount
// FROM c JOIN d WHERE service_date BETWEEN $1 AND $2 ORDER BY dept, date, patient
inline Table chargesInPeriod(const QDate& from, const QDate& to) {
    QList<EngineCharge> in;
    for (const EngineCharge& c : engineCharges())
        if (c.date >= from && c.date <= to)
            in << c;
    std::sort(in.begin(), in.end(), [](const EngineCharge& a, const EngineCharge& b) {
        return std::tie(a.dept, a.date, a.patient) < std::tie(b.dept, b.date, b.patient);
    });
    Table t{{"dept", "dept_name", "patient", "service_date", "qty", "amount"},
            {RowBatch::Text, RowBatch::Text, RowBatch::Text, RowBatch::Date, RowBatch::Int,
             RowBatch::Double},
            {}};
    for (const EngineCharge& c : in)
        t.rows << QVariantList{c.dept,  engineDepartment(c.dept), c.patient, c.date, c.qty,
                               c.amount};
    return t;
}

// SELECT count(*) AS n FROM s WHERE dept = $1
inline Table chargesCount(const QString& dept) {
    qint64 n = 0;
    for (const EngineCharge& c : engineCharges())
        n += dept == c.dept;
    return {{"n"}, {RowBatch::LongLong}, {{n}}};
}

// SELECT patient, amount FROM c WHERE dept = $1 ORDER BY patient
inline Table chargesOf(const QString& dept) {
    Table t{{"patient", "amount"}, {RowBatch::Text, RowBatch::Double}, {}};
    for (const EngineCharge& c : engineCharges())
        if (dept == c.dept)
            t.rows << QVariantList{c.patient, c.amount};
    std::sort(t.rows.begin(), t.rows.end(), [](const QVariantList& a, const QVariantList& b) {
        return a[0].toString() < b[0].toString();
    });
    return t;
}

// SELECT hospital_no, name, balance FROM p ORDER BY hospital_no
inline Table patientNames() {
    return {{"hospital_no", "name", "balance"},
            {RowBatch::Text, RowBatch::Text, RowBatch::Double},
            {{"HN-0101", QStringLiteral("Nguyễn Thị Ánh"), 1520.75},
             {"HN-0102", QStringLiteral("Παπαδοπούλου Ελένη"), 88.00},
             {"HN-0103", QStringLiteral("ნინო ბერიძე"), 7.10},
             {"HN-0104", QStringLiteral("Łukasz Żółć"), 0.50}}};
}

// SELECT (g - 1) / $1::int + 1 AS block, g AS n, g * 0.5 AS half,
//        DATE '2012-01-01' + (g % 365) AS day, 'Row ' || g AS label
// FROM generate_series(1, $2::int) AS g ORDER BY g
inline Table series(int size, int rows) {
    Table t{{"block", "n", "half", "day", "label"},
            {RowBatch::Int, RowBatch::Int, RowBatch::Double, RowBatch::Date, RowBatch::Text},
            {}};
    t.rows.reserve(rows);
    for (int g = 1; g <= rows; ++g)
        t.rows << QVariantList{(g - 1) / size + 1, g, g * 0.5, QDate(2012, 1, 1).addDays(g % 365),
                               QStringLiteral("Row %1").arg(g)};
    return t;
}

// The table for a query of one of the test templates bound to Reports,
// told by what it reads.
inline Table engineRows(const engine::RowQuery& q) {
    const QVariantList& v = q.boundValues;
    auto reads = [&](const char* relation, const char* clause) {
        return q.sql.contains(QLatin1String(relation)) && q.sql.contains(QLatin1String(clause));
    };
    if (reads(R"("reports"."eng_charges")", "BETWEEN $1 AND $2") &&
        q.sql.contains(QLatin1String(R"("reports"."eng_departments")")))
        return chargesInPeriod(v.value(0).toDate(), v.value(1).toDate());
    if (reads(R"("reports"."eng_charges")", "SELECT count(*) AS n FROM s WHERE dept = $1"))
        return chargesCount(v.value(0).toString());
    if (reads(R"("reports"."eng_charges")", "SELECT patient, amount FROM c WHERE dept = $1"))
        return chargesOf(v.value(0).toString());
    if (reads(R"("reports"."eng_patients")", "SELECT hospital_no, name, balance FROM p"))
        return patientNames();
    if (reads("", "FROM generate_series(1, $2::int) AS g"))
        return series(qRound(v.value(0).toDouble()), qRound(v.value(1).toDouble()));
    throw Error(QStringLiteral("The engine's tables in memory answer no query of %1:\n%2")
                    .arg(q.templatePath, q.sql));
}

// What a test of layout and outputs does first: the C locale the expected
// texts are written in, the data set in memory, a log-on that reaches no server.
inline std::unique_ptr<TableRowsInUse> startOnEngineTables() {
    QLocale::setDefault(QLocale::c());
    setLogOnSource([] { return LogOnValues{"in-memory", 5432, "none", "tester", "unused"}; });
    return std::make_unique<TableRowsInUse>(engineRows);
}

} // namespace pelmar::test
