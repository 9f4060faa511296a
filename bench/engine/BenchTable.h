// What both engine benchmarks share: the table they read, filled to the
// asked size (they must read the same rows), and the peak memory reading.
#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

inline QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// The process's peak resident memory so far, in KB; -1 if unknown.
inline long peakKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The benchmark table holds exactly `rows` rows, about 40 departments.
inline void prepare(int rows) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench-admin");
    db.setHostName(env("PELMAR_TEST_HOST"));
    db.setPort(env("PELMAR_TEST_PORT").toInt());
    db.setDatabaseName(env("PELMAR_TEST_DB"));
    db.setUserName(env("PELMAR_TEST_ADMIN"));
    db.setPassword(env("PELMAR_TEST_ADMIN_PASSWORD"));
    if (!db.open())
        qFatal("cannot reach the database: %s", qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.exec("CREATE TABLE IF NOT EXISTS reports.bench_charges (id int PRIMARY KEY, dept text, code "
           "text, patient text, service_date date, qty int, price numeric(12,2), amount "
           "numeric(12,2))");
    q.exec("GRANT SELECT ON reports.bench_charges TO pelmar_reports");
    // A large table has an index in the order its report reads it, as the
    // ledger has by account and date: a cursor's first rows need no sort.
    q.exec("CREATE INDEX IF NOT EXISTS bench_charges_order ON reports.bench_charges (dept, id)");
    q.exec("SELECT count(*) FROM reports.bench_charges");
    q.next();
    if (q.value(0).toInt() == rows)
        return;
    q.exec("TRUNCATE reports.bench_charges");
    if (!q.exec(QStringLiteral(
                    "INSERT INTO reports.bench_charges SELECT g, 'D' || lpad((g % 40)::text, 2, "
                    "'0'), 'C' || (1000 + g % 977), 'Patient ' || md5(g::text)::varchar(12), "
                    "DATE '2012-01-01' + (g % 366), 1 + g % 5, round((10 + (g % 997) * "
                    "1.37)::numeric, 2), round(((1 + g % 5) * (10 + (g % 997) * 1.37))::numeric, "
                    "2) FROM generate_series(1, %1) g")
                    .arg(rows)))
        qFatal("cannot fill the benchmark table: %s", qPrintable(q.lastError().text()));
    q.exec("ANALYZE reports.bench_charges");
}
