/*
 * Builds the shared PostgreSQL data set for the engine's tests, and the helpers that read written
 * spreadsheets back as text. loadEngineFixture opens its own admin connection and runs one
 * transaction that creates the tables if they are absent, empties them, refills them, grants read
 * access to pelmar_reports and hands ownership to pelmar_reports_owner. useTestLogOn then points
 * the program's log-on at the member account. startOnEngineFixture calls these in a fixed order.
 * python, xlsRows and xlsxRows run an external interpreter on a file and flatten every cell into
 * comparable lines.
 */
#pragma once
// The small data set of the engine's tests, with totals known by hand:
// March 2012 in Reports: LB 3 visits, qty 6, 255.75; XR 3 visits, qty 4,
// 619.99; together qty 10, 875.74.  April's row is outside the period.
// Billing holds rows of its own so a test can tell which schema was read.

#include "ExternalTools.h"
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "reporting/ReportRoutines.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace pelmar::test {

// When PELMAR_SOURCE_DIR is unset, qEnvironmentVariable gives an empty string and the result is
// the absolute path "/tests/engine/templates".
inline QString engineTemplates() {
    return qEnvironmentVariable("PELMAR_SOURCE_DIR") + QStringLiteral("/tests/engine/templates");
}

inline void loadEngineFixture() {
    const TestDatabase admin = TestDatabase::admin();
    {
        // A named connection leaves the application's default connection untouched; the enclosing
        // braces destroy db and q before removeDatabase below, which Qt expects of a connection it
        // removes.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "engine-fixture");
        db.setHostName(admin.host);
        db.setPort(admin.port);
        db.setDatabaseName(admin.database);
        db.setUserName(admin.user);
        db.setPassword(admin.password);
        // On failure QVERIFY2 records it and returns from this helper, so the script is never
        // sent.
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // The advisory transaction lock is held until COMMIT, so two test processes loading at
        // once run their DELETE and INSERT one after the other. CREATE IF NOT EXISTS followed by
        // DELETE makes reruns start from the same rows. 'O''Neil Pat' is SQL quoting for O'Neil
        // Pat. The US row dated April falls outside the March period. Billing's rows sit apart
        // from Reports' rows so that a wrong schema shows in the totals.
        const char* sql = R"SQL(
BEGIN;
SELECT pg_advisory_xact_lock(4242);
CREATE TABLE IF NOT EXISTS reports.eng_charges (dept text, patient text, service_date date, qty int, amount numeric(12,2));
CREATE TABLE IF NOT EXISTS billing.eng_charges (dept text, patient text, service_date date, qty int, amount numeric(12,2));
CREATE TABLE IF NOT EXISTS reports.eng_departments (dept text PRIMARY KEY, dept_name text);
CREATE TABLE IF NOT EXISTS reports.eng_patients (hospital_no text PRIMARY KEY, name text, balance numeric(12,2));
CREATE TABLE IF NOT EXISTS billing.eng_departments (dept text PRIMARY KEY, dept_name text);
CREATE TABLE IF NOT EXISTS patient_data.eng_departments (dept text PRIMARY KEY, dept_name text);
DELETE FROM reports.eng_charges; DELETE FROM billing.eng_charges;
DELETE FROM reports.eng_patients; DELETE FROM reports.eng_departments; DELETE FROM billing.eng_departments; DELETE FROM patient_data.eng_departments;
INSERT INTO reports.eng_charges VALUES
  ('LB', 'Ann Lee', '2012-03-01', 2, 150.00), ('LB', 'Bob Roy', '2012-03-05', 1, 75.50),
  ('LB', 'Cy Dale', '2012-03-09', 3, 30.25), ('XR', 'Dee Fox', '2012-03-02', 1, 400.00),
  ('XR', 'Eve Gil', '2012-03-15', 2, 120.00), ('XR', 'O''Neil Pat', '2012-03-20', 1, 99.99),
  ('US', 'Fay Hu', '2012-04-01', 1, 55.00);
INSERT INTO billing.eng_charges VALUES
  ('BL', 'Bill Only', '2012-03-10', 4, 44.44), ('BL', 'Bea Ledger', '2012-03-11', 1, 1.01);
-- Names beyond Windows-1252: Vietnamese, Greek, and Georgian, which only DejaVu draws.
INSERT INTO reports.eng_patients VALUES
  ('HN-0101', 'Nguyễn Thị Ánh', 1520.75), ('HN-0102', 'Παπαδοπούλου Ελένη', 88.00),
  ('HN-0103', 'ნინო ბერიძე', 7.10), ('HN-0104', 'Łukasz Żółć', 0.50);
INSERT INTO reports.eng_departments VALUES ('LB', 'Laboratory'), ('XR', 'X-Ray'), ('US', 'Ultrasound');
INSERT INTO billing.eng_departments VALUES ('BL', 'Billing Office');
INSERT INTO patient_data.eng_departments VALUES ('LB', 'Lab (patient data)'), ('XR', 'X-Ray (patient data)');
GRANT SELECT ON reports.eng_charges, billing.eng_charges, reports.eng_patients, reports.eng_departments,
  billing.eng_departments, patient_data.eng_departments TO pelmar_reports;
-- Everything in the module's schemas belongs to its owner role, as the set-up
-- leaves it (the attack tests check that nothing else is there).
ALTER TABLE reports.eng_charges OWNER TO pelmar_reports_owner;
ALTER TABLE billing.eng_charges OWNER TO pelmar_reports_owner;
ALTER TABLE reports.eng_patients OWNER TO pelmar_reports_owner;
ALTER TABLE reports.eng_departments OWNER TO pelmar_reports_owner;
ALTER TABLE billing.eng_departments OWNER TO pelmar_reports_owner;
ALTER TABLE patient_data.eng_departments OWNER TO pelmar_reports_owner;
COMMIT;
)SQL";
        // The script goes to the server as one text with no bound values; fromUtf8 keeps the
        // Vietnamese, Greek, Georgian and Polish names intact.
        QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("engine-fixture");
}

// The lambda copies password and reads the member's credentials afresh on each call. An empty
// password means the member's own; any other value replaces it.
inline void useTestLogOn(const QString& password = {}) {
    setLogOnSource([password] {
        const TestDatabase m = TestDatabase::member();
        return LogOnValues{m.host, m.port, m.database, m.user,
                           password.isEmpty() ? m.password : password};
    });
}

// Runs python3 (Debian's, with xlrd) on a script; returns its output.
inline QString python(const QString& script, const QStringList& args) {
    QProcess p;
    // With "-c", the script runs from the argument, and args become sys.argv[1:], so the file name
    // is sys.argv[1].
    p.start("/usr/bin/python3", QStringList{"-c", script} + args);
    // Waits at most 120000 ms. A timeout, a failed start or a non-zero exit yields a marker line
    // holding stderr instead of throwing, so the comparison that follows fails and shows why.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("<python failed: %1>")
            .arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every sheet of an .xls as lines "sheet|row|type:value|type:value...".
inline QStringList xlsRows(const QString& file) {
    // Dates become D:MM/DD/YYYY through the workbook's date mode, numbers N: with Python's repr,
    // text T:, and any other cell empty. Trailing empty cells are dropped, so a row of "Ann", 10
    // and a blank prints as "S|0|T:Ann|N:10.0" for a sheet named S.
    const QString script = QStringLiteral(R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
for s in book.sheets():
    for r in range(s.nrows):
        cells = []
        for c in s.row(r):
            if c.ctype == xlrd.XL_CELL_DATE:
                y, m, d, *_ = xlrd.xldate_as_tuple(c.value, book.datemode)
                cells.append('D:%02d/%02d/%04d' % (m, d, y))
            elif c.ctype == xlrd.XL_CELL_NUMBER:
                cells.append('N:%r' % c.value)
            elif c.ctype == xlrd.XL_CELL_TEXT:
                cells.append('T:' + c.value)
            else:
                cells.append('')
        while cells and cells[-1] == '':
            cells.pop()
        print(s.name + '|' + str(r) + '|' + '|'.join(cells))
)PY");
    // SkipEmptyParts drops the empty piece after the final newline.
    return python(script, {file}).split('\n', Qt::SkipEmptyParts);
}

// The same lines for an .xlsx, as openpyxl reads it.
inline QStringList xlsxRows(const QString& file) {
    // bool is tested before int because Python's bool is a subclass of int, so True becomes an
    // empty cell rather than N:1.0. Ints pass through float, so 10 prints N:10.0, as in the .xls
    // lines.
    const QString script = QStringLiteral(R"PY(
import sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for s in book.worksheets:
    for r, row in enumerate(s.iter_rows()):
        cells = []
        for c in row:
            v = c.value
            if isinstance(v, datetime.datetime):
                cells.append('D:%02d/%02d/%04d' % (v.month, v.day, v.year))
            elif isinstance(v, bool) or v is None:
                cells.append('')
            elif isinstance(v, (int, float)):
                cells.append('N:%r' % float(v))
            else:
                cells.append('T:' + v)
        while cells and cells[-1] == '':
            cells.pop()
        print(s.title + '|' + str(r) + '|' + '|'.join(cells))
)PY");
    return python(script, {file}).split('\n', Qt::SkipEmptyParts);
}

// What every test on the engine's data set does first: the database (or a
// skip), the C locale the expected texts are written in, the data, the log-on.
inline void startOnEngineFixture() {
    // The database comes first, so a skip or failure happens before any connection is made. The
    // locale is then set before any text is formatted, and the data before the log-on that reads
    // it.
    requireTestDatabase();
    QLocale::setDefault(QLocale::c());
    loadEngineFixture();
    useTestLogOn();
}

} // namespace pelmar::test
