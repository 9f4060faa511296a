/*
 * Table-driven tests of translateStatement, which turns a dialog's statement text into a
 * TranslatedStatement holding SQL, bound values and a rerunnable flag, or throws Error. Each _data
 * slot adds rows of input and expected output, and its partner slot fetches one row with QFETCH
 * and compares. Accepted shapes are checked for exact SQL, with one ? per argument, and for values
 * in order. Refusals are checked only for an Error whose description quotes the statement and
 * holds a reason fragment. The last slot feeds the output of the quoted helper back through the
 * translator.
 */
#include "platform/Error.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementTranslator.h"

#include <QTest>

using namespace pelmar;

// QtTest runs the private slots in declaration order, and each slot with a _data partner runs once
// per row that partner adds.
class StatementTranslatorTest : public QObject {
    Q_OBJECT

private slots:
    void acceptsTheShapesDialogsBuild_data();
    void acceptsTheShapesDialogsBuild();
    void refusesEverythingElse_data();
    void refusesEverythingElse();
    void quotedValuesRoundTrip();
    void runsAgainOnlyWhatCannotCountTwice_data();
    void runsAgainOnlyWhatCannotCountTwice();
};

// Names and database parts come back lower-cased and the double dot becomes one. Each argument
// becomes a ? placeholder, and values lists the arguments in the same order.
void StatementTranslatorTest::acceptsTheShapesDialogsBuild_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");

    // The one select accepted gets getdate qualified into reports, its alias quoted and an ORDER
    // BY added, with nothing to bind.
    QTest::newRow("hospital record")
        << "Select *, GetDate() as CurDate From Patient_data..tbHospitalInfo"
        << "SELECT *, reports.getdate() AS \"CurDate\" FROM patient_data.tbhospitalinfo "
           "ORDER BY \"HospitalID\""
        << QVariantList{};
    QTest::newRow("blank before the first argument")
        << "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'LB', 'N'"
        << "SELECT * FROM reports.sp_rep_monthlyrecompute(?, ?, ?, ?)"
        << QVariantList{"03/01/2012", "03/31/2012", "LB", "N"};
    QTest::newRow("no blank, upper-case database")
        << "REPORTS..sp_BILLING_RepAgingRecompute'03/01/2013', '03/31/2013', 'P'"
        << "SELECT * FROM reports.sp_billing_repagingrecompute(?, ?, ?)"
        << QVariantList{"03/01/2013", "03/31/2013", "P"};
    QTest::newRow("two blanks") << "Reports..sp_Rep_DumpDailySummaryOfServices  '03/15/2012'"
                                << "SELECT * FROM reports.sp_rep_dumpdailysummaryofservices(?)"
                                << QVariantList{"03/15/2012"};
    // Inside quotes a doubled apostrophe yields one, so '''' at the end adds a literal apostrophe
    // after the blank and then closes the text, giving O'BRIEN'S '.
    QTest::newRow("doubled apostrophes and an empty text")
        << "Reports..sp_Rep_SearchMiscellaneousRevenue '0','O''BRIEN''S '''"
        << "SELECT * FROM reports.sp_rep_searchmiscellaneousrevenue(?, ?)"
        << QVariantList{"0", "O'BRIEN'S '"};
    QTest::newRow("empty text") << "Reports..sp_Rep_SearchCompany ''"
                                << "SELECT * FROM reports.sp_rep_searchcompany(?)"
                                << QVariantList{""};
    // An unquoted number binds as qlonglong, not text, so the list comparison also checks that
    // type.
    QTest::newRow("unquoted period number")
        << "Billing..sp_BILLING_RepAgingRecomputeClassPeriod'03/01/2013', '03/31/2013', 'HMO', 5"
        << "SELECT * FROM billing.sp_billing_repagingrecomputeclassperiod(?, ?, ?, ?)"
        << QVariantList{"03/01/2013", "03/31/2013", "HMO", qlonglong(5)};
    QTest::newRow("patient data, no blank after the comma")
        << "Patient_Data..sp_Adm_Statistics '03/01/2013','03/31/2013 23:59:59.99'"
        << "SELECT * FROM patient_data.sp_adm_statistics(?, ?)"
        << QVariantList{"03/01/2013", "03/31/2013 23:59:59.99"};
    // Trailing blanks are dropped, and a call with no arguments still gets empty parentheses.
    QTest::newRow("no arguments, trailing blanks")
        << "billing..SP_BILLING_REPAGINGRECOMPUTE   "
        << "SELECT * FROM billing.sp_billing_repagingrecompute()" << QVariantList{};
}

// QCOMPARE on QVariantList compares element by element, so both the order and each QVariant's type
// must match.
void StatementTranslatorTest::acceptsTheShapesDialogsBuild() {
    QFETCH(QString, statement);
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    const TranslatedStatement translated = translateStatement(statement);
    QCOMPARE(translated.sql, sql);
    QCOMPARE(translated.values, values);
}

// After a lost connection, perhaps on the next server of a list: reads of
// the live server's rows and whole recomputes run again; a read of rows an
// earlier statement computed (the other server has none) or a user's change
// does not.
void StatementTranslatorTest::runsAgainOnlyWhatCannotCountTwice_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("rerunnable");
    // Rows expecting true are plain reads or whole recomputes; the two false rows read rows
    // computed earlier or change data.
    QTest::newRow("hospital record")
        << "Select *, GetDate() as CurDate From Patient_data..tbHospitalInfo" << true;
    QTest::newRow("search") << "Reports..sp_Rep_SearchCompany 'A'" << true;
    QTest::newRow("recompute") << "Reports..sp_RepRecomputeExtensionInPatient '03/15/2012'" << true;
    QTest::newRow("aging") << "billing..SP_BILLING_REPAGINGRECOMPUTE '03/01/2013', '03/31/2013'"
                           << true;
    QTest::newRow("totals of computed rows")
        << "Reports..sp_Rep_GetComputedInPatients '03/15/2012'" << false;
    QTest::newRow("a user's change") << "Reports..sp_Rep_UpdateMiscellaneous 'X1', 'Rent'" << false;
}

void StatementTranslatorTest::runsAgainOnlyWhatCannotCountTwice() {
    QFETCH(QString, statement);
    QFETCH(bool, rerunnable);
    // Only the flag is compared, but each statement must still translate without throwing.
    QCOMPARE(translateStatement(statement).rerunnable, rerunnable);
}

// Each reason is a fragment of the error text, naming what the parser expected where it stopped.
// For example, after 'A' a semicolon or a comment fails where a comma is expected. In 'O'BRIEN'
// the text closes after O, so BRIEN also fails at the comma. An empty statement fails at the
// database name.
void StatementTranslatorTest::refusesEverythingElse_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("reason");

    QTest::newRow("second statement")
        << "Reports..sp_Rep_SearchCompany 'A'; DROP TABLE reports.run_log"
        << "comma";
    QTest::newRow("comment") << "Reports..sp_Rep_SearchCompany 'A' -- x"
                             << "comma";
    QTest::newRow("block comment") << "Reports..sp_Rep_SearchCompany /* x */ 'A'"
                                   << "quoted text or a number";
    QTest::newRow("unknown procedure") << "Reports..sp_DropEverything 'A'"
                                       << "unknown procedure";
    QTest::newRow("unknown database") << "master..sp_Rep_SearchCompany 'A'"
                                      << "unknown database";
    QTest::newRow("stray quote") << "Reports..sp_Rep_SearchCompany 'O'BRIEN'"
                                 << "comma";
    QTest::newRow("unclosed text") << "Reports..sp_Rep_SearchCompany 'OBRIEN"
                                   << "not closed";
    QTest::newRow("bare word argument") << "Reports..sp_Rep_SearchCompany OBRIEN"
                                        << "quoted text or a number";
    QTest::newRow("trailing comma") << "Reports..sp_Rep_SearchCompany 'A',"
                                    << "quoted text or a number";
    // A select other than the hospital-record shape is refused where the double dot is expected.
    QTest::newRow("other select") << "Select * From Patient_data..tbHospitalInfo"
                                  << "\"..\"";
    QTest::newRow("single dot") << "Reports.sp_Rep_SearchCompany 'A'"
                                << "\"..\"";
    QTest::newRow("empty") << ""
                           << "database name";
}

void StatementTranslatorTest::refusesEverythingElse() {
    QFETCH(QString, statement);
    QFETCH(QString, reason);
    // translateStatement must throw; QFAIL ends the slot if it returns instead. Both checks print
    // the whole description when they fail.
    try {
        translateStatement(statement);
        QFAIL("the statement was accepted");
    } catch (const Error& error) {
        QVERIFY2(error.description().contains(statement), qPrintable(error.description()));
        QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
    }
}

// Whatever a user types, quoting it and translating gives it back unchanged.
void StatementTranslatorTest::quotedValuesRoundTrip() {
    // The values cover a lone apostrophe, two apostrophes, text that would close a quote and start
    // an argument, a second statement with a comment, non-ASCII letters with a backslash and
    // double quotes, and a null string.
    for (const QString& value :
         {QStringLiteral("O'BRIEN"), QStringLiteral("''"), QStringLiteral("a', 'b"),
          QStringLiteral("x'; DROP TABLE t; --"), QStringLiteral("ÑOÑO \\ \"q\""), QString()}) {
        const auto translated =
            translateStatement("Reports..sp_Rep_SearchCompany " + quoted(value));
        // A null QString comes back as an empty string, so the expected value is built empty
        // rather than null.
        QCOMPARE(translated.values, QVariantList{value.isNull() ? QString("") : value});
    }
}

// QTEST_GUILESS_MAIN builds a main with a QCoreApplication and runs every slot.
QTEST_GUILESS_MAIN(StatementTranslatorTest)
#include "tst_statementtranslator.moc"
