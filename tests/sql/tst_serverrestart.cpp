// A signed-in session lives through a real restart of its server (a cluster
// of this test's own): the next statement and the next report work without
// a word to the user, and while the server is down the message says so in
// plain words.

#include "../engine/EngineFixture.h"
#include "ExternalTools.h"
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "engine/Document.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/UserSession.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportRows.h"

#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

QString clusterScript() {
    return qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/tests/support/private-cluster";
}

bool cluster(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(clusterScript(), args);
    const bool ok =
        p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = p.readAllStandardOutput();
    return ok;
}

} // namespace

class ServerRestartTest : public QObject {
    Q_OBJECT
    QString work_;
    QString port_;
    UserSession user_;
    std::unique_ptr<ConnectionStatementRunner> runner_;

    void restart() {
        QVERIFY(cluster({"stop", work_}));
        QVERIFY(cluster({"start", work_, port_}));
    }

    // The fixture's March charges, read by a report through the engine's own
    // connection: the grand total is a figure only a working read can give.
    QString chargesGrandTotal() {
        OpenReport(engineTemplates() + "/charges.rpt", "Reports",
                   {"03/01/2012", "03/31/2012", "Address", "Charges", "Note"});
        OpenSubreport("Summary", "Reports", {"LB"});
        auto doc = session().CurrentReport->document();
        for (int i = 0; i < doc->pageCount(); ++i)
            for (const auto& prim : doc->page(i).prims)
                if (prim.type == engine::Prim::Text && doc->textOf(prim, i) == u"875.74")
                    return "875.74";
        return "no grand total";
    }

private slots:
    void initTestCase() {
        QByteArray out;
        if (!cluster({"create"}, &out))
            skipOrFail("cannot create a private PostgreSQL cluster");
        for (const QByteArray& line : out.split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                qputenv(line.left(eq).constData(), line.mid(eq + 1));
        }
        work_ = qEnvironmentVariable("TEST_WORK");
        port_ = qEnvironmentVariable("PELMAR_TEST_PORT");
        QVERIFY(!work_.isEmpty());
        QLocale::setDefault(QLocale::c());
        loadEngineFixture();
        useTestLogOn();
        session().CompanyName = "St. Brigid's Test Hospital";

        const TestDatabase m = TestDatabase::member();
        user_.setPasswordDeptCode("RP");
        user_.signIn({m.host, m.port, m.database, m.user, m.password});
        runner_ = std::make_unique<ConnectionStatementRunner>(user_.sqlConnection());
        setStatementRunner(runner_.get());
    }

    void cleanupTestCase() {
        setStatementRunner(nullptr);
        session().CurrentReport.reset();
        closeReportConnections();
        if (!work_.isEmpty())
            cluster({"destroy", work_});
    }

    void sessionAndReportWorkAfterARestart() {
        QVERIFY(!ExecuteSqlForRows("Reports..sp_Rep_SearchClass ''").atEnd());
        QCOMPARE(chargesGrandTotal(), QString("875.74"));

        restart();
        // Neither the session's statement nor the report's read sees the restart.
        try {
            QVERIFY(!ExecuteSqlForRows("Reports..sp_Rep_SearchClass ''").atEnd());
            ExecuteSql("Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'LB', 'N'");
            QCOMPARE(chargesGrandTotal(), QString("875.74"));
        } catch (const Error& e) {
            QFAIL(qPrintable("after the restart: " + e.description()));
        }
    }

    // What the viewer shows is what goes out: an export or a print from it
    // is laid out from the rows it read, so the server need not be there.
    void whatTheViewerShowsGoesOutWhileTheServerIsDown() {
        OpenReport(engineTemplates() + "/charges.rpt", "Reports",
                   {"03/01/2012", "03/31/2012", "Address", "Charges", "Note"});
        OpenSubreport("Summary", "Reports", {"LB"});
        auto report = session().CurrentReport;
        engine::ReportViewer viewer;
        viewer.SetReportSource(report);
        viewer.ViewReport();
        viewer.finishLayout();
        QVERIFY(viewer.isLayoutComplete());

        QVERIFY(cluster({"stop", work_}));
        // Only the report's own reads are watched here: the audit log the
        // session writes each export to needs the server, as it should.
        StatementRunner* const runner = setStatementRunner(nullptr);
        QTemporaryDir dir;
        QString failure;
        try {
            report->exportTo(dir.filePath("shown.pdf"), engine::FormatPdf);
            report->exportTo(dir.filePath("shown.xls"), engine::FormatExcel);
            QPrinter printer;
            printer.setOutputFileName(dir.filePath("printed.pdf"));
            report->setPrinter(&printer);
            report->PrintReport(false);
            report->setPrinter(nullptr);
        } catch (const Error& e) {
            failure = e.description();
        }
        setStatementRunner(runner);
        QVERIFY(cluster({"start", work_, port_}));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(pdfText(dir.filePath("shown.pdf")).contains("875.74"));
        QVERIFY(pdfText(dir.filePath("printed.pdf")).contains("875.74"));
        QVERIFY(QFileInfo(dir.filePath("shown.xls")).size() > 0);
    }

    void serverDownIsSaidPlainlyAndTheSessionComesBack() {
        QVERIFY(cluster({"stop", work_}));
        QString message;
        try {
            ExecuteSql("Reports..sp_Rep_SearchClass ''");
        } catch (const Error& e) {
            message = e.description();
        }
        QVERIFY(cluster({"start", work_, port_}));
        QVERIFY2(message.contains("cannot be reached") &&
                     message.contains("Check that it is running"),
                 qPrintable(message));
        QVERIFY2(message.contains(TestDatabase::member().host), qPrintable(message));
        QVERIFY(!ExecuteSqlForRows("Reports..sp_Rep_SearchClass ''").atEnd());
    }
};

QTEST_MAIN(ServerRestartTest)
#include "tst_serverrestart.moc"
