// What an export leaves on disk: a program killed in the middle of one
// leaves no partial report and no temporary rows behind; a target that is a
// device, a pipe or a folder is refused and left as it was; a partial file
// whose writer died is swept by the next export into its folder; a missing
// temporary folder and long file names are told with the real file and the
// real cause.

#include "SkipOrFail.h"
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/sql/RowBatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace pelmar;
using namespace pelmar::engine;

namespace {

// A long listing held as a viewer holds it: compactly, on disk past the
// first thousands of rows.
FilledReport seriesReport(int rows) {
    FilledReport f;
    f.tmpl = loadTemplate(qEnvironmentVariable("PELMAR_SOURCE_DIR") +
                          "/tests/engine/templates/series.rpt");
    f.companyName = "St. Brigid's Test Hospital";
    f.columns = {"block", "n", "half", "day", "label"};
    auto table = std::make_shared<RowTable>(f.columns);
    const QList kinds{RowBatch::Int, RowBatch::Int, RowBatch::Double, RowBatch::Date,
                      RowBatch::Text};
    for (int start = 1; start <= rows; start += 1000) {
        auto batch = std::make_shared<RowBatch>(kinds);
        for (int g = start; g < start + 1000 && g <= rows; ++g) {
            batch->addNumber((g - 1) / 50 + 1);
            batch->addNumber(g);
            batch->addDouble(g * 0.5);
            batch->addNumber(QDate(2012, 1, 1).addDays(g % 365).toJulianDay());
            batch->addText(QStringLiteral("Row %1 of a long listing").arg(g));
            batch->endRow();
        }
        table->append(batch);
    }
    f.table = table;
    return f;
}

// The child: exports the listing again and again, by turns a spreadsheet
// (whose rows go to a temporary file too) and a PDF, until it is killed.
int exportForever(const QString& folder) {
    const FilledReport report = seriesReport(40000);
    for (int round = 0;; ++round) {
        writeXlsx(*layoutSheet(report), folder + "/out.xlsx");
        streamPdf(report, folder + "/out.pdf", "Series");
        if (round == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

// The files a process has open under a folder, as /proc shows them.
QStringList openUnder(qint64 pid, const QString& folder) {
    QStringList found;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(folder + '/'))
            found << target;
    }
    return found;
}

bool stopped(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true; // gone
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
}

QStringList everything(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

using Writer = void (*)(const Document&, const QString&);
void pdf(const Document& d, const QString& f) {
    writePdf(d, f, "Series");
}

} // namespace

class ExportFilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void killedMidExportLeavesNothing() {
        const QString out = dir_.filePath("out"), tmp = dir_.filePath("tmp");
        QVERIFY(QDir().mkpath(out) && QDir().mkpath(tmp));
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PELMAR_EXPORT_FOREVER", out);
        env.insert("TMPDIR", tmp);
        env.insert("XDG_RUNTIME_DIR", dir_.path()); // not Qt's fallback in TMPDIR
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(120000), qPrintable(child.readAllStandardError()));
        const qint64 pid = child.processId();

        // Stopped, looked at, and killed only while a report is half written
        // and its rows are in a temporary file.
        bool caught = false;
        for (int tries = 0; tries < 2000 && !caught; ++tries) {
            ::kill(pid_t(pid), SIGSTOP);
            while (!stopped(pid))
                QThread::usleep(200);
            caught = !openUnder(pid, out).isEmpty() && !openUnder(pid, tmp).isEmpty();
            if (caught)
                ::kill(pid_t(pid), SIGKILL);
            else {
                ::kill(pid_t(pid), SIGCONT);
                QThread::msleep(3);
            }
        }
        QVERIFY2(caught, "the child was never seen in the middle of an export");
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QStringList left = everything(out);
        left.removeOne("out.xlsx");
        left.removeOne("out.pdf");
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        QVERIFY2(everything(tmp).isEmpty(), qPrintable(everything(tmp).join(", ")));
    }

    void aTargetThatIsNotAFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<void*>("writer");
        for (const char* kind : {"device", "fifo", "folder"}) {
            QTest::addRow("%s, pdf", kind) << kind << reinterpret_cast<void*>(&pdf);
            QTest::addRow("%s, xls", kind) << kind << reinterpret_cast<void*>(&writeXls);
            QTest::addRow("%s, xlsx", kind) << kind << reinterpret_cast<void*>(&writeXlsx);
            QTest::addRow("%s, csv", kind) << kind << reinterpret_cast<void*>(&writeCsv);
        }
    }

    void aTargetThatIsNotAFileIsRefused() {
        QFETCH(QString, kind);
        QFETCH(void*, writer);
        const QString target = dir_.filePath("target-" + kind);
        const QByteArray path = QFile::encodeName(target);
        ::unlink(path.constData());
        ::rmdir(path.constData());
        int made = -1;
        if (kind == "device") {
            if (::geteuid() != 0)
                PELMAR_SKIP_CASE_OR_FAIL("making a device node needs root");
            made = ::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 7)); // as /dev/full
        } else if (kind == "fifo") {
            made = ::mkfifo(path.constData(), 0666);
        } else {
            made = ::mkdir(path.constData(), 0755);
        }
        QCOMPARE(made, 0);
        struct stat before {};
        QCOMPARE(::stat(path.constData(), &before), 0);

        QString message;
        try {
            reinterpret_cast<Writer>(writer)(*layoutAll(seriesReport(10)), target);
        } catch (const Error& e) {
            message = e.description();
        }
        QVERIFY2(message.contains(target) && message.contains("not a regular file"),
                 qPrintable(message));
        struct stat after {};
        QCOMPARE(::stat(path.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(everything(dir_.path()).filter("pelmar"), QStringList());
    }

    // Where a folder cannot hold nameless files, a partial file has a hidden
    // name while it is written; one whose writer is gone is swept, one that
    // is still being written is not.
    void deadWritersPartialsAreSwept() {
        const QString folder = dir_.filePath("swept");
        QVERIFY(QDir().mkpath(folder));
        QFile dead(folder + "/.pelmar-partial-dead01");
        QVERIFY(dead.open(QIODevice::WriteOnly));
        dead.write("half a report");
        dead.close();
        QFile live(folder + "/.pelmar-partial-live01");
        QVERIFY(live.open(QIODevice::WriteOnly));
        QCOMPARE(::flock(live.handle(), LOCK_EX), 0);

        writeCsv(*layoutAll(seriesReport(10)), folder + "/out.csv");
        QStringList left = everything(folder);
        left.sort();
        QCOMPARE(left, (QStringList{".pelmar-partial-live01", "out.csv"}));
    }

    void temporaryFolderAndNamesAreTold_data() {
        QTest::addColumn<QString>("tmpdir");  // relative to the test folder
        QTest::addColumn<int>("nameLength");  // of the target, in bytes
        QTest::addColumn<QString>("message"); // empty: written
        QTest::newRow("missing TMPDIR") << "no such folder" << 10 << "No such file or directory";
        QTest::newRow("240 characters") << "" << 240 << "";
        QTest::newRow("250 characters") << "" << 250 << "";
        QTest::newRow("255 characters") << "" << 255 << "";
        QTest::newRow("256 characters") << "" << 256 << "File name too long";
    }

    void temporaryFolderAndNamesAreTold() {
        QFETCH(QString, tmpdir);
        QFETCH(int, nameLength);
        QFETCH(QString, message);
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const QString folder = dir_.filePath("names");
        QVERIFY(QDir().mkpath(folder));
        if (!tmpdir.isEmpty())
            qputenv("TMPDIR", QFile::encodeName(dir_.filePath(tmpdir)));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
        const QString target = folder + '/' + QString(nameLength - 5, 'r') + ".xlsx";
        QString said;
        try {
            // Past the rows a sheet keeps in memory.
            writeXlsx(*layoutSheet(seriesReport(6000)), target);
        } catch (const Error& e) {
            said = e.description();
        }
        if (message.isEmpty()) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            QVERIFY(QFileInfo(target).size() > 0);
            QFile::remove(target);
        } else {
            QVERIFY2(said.contains(message), qPrintable(said));
            if (!tmpdir.isEmpty())
                QVERIFY2(said.contains(dir_.filePath(tmpdir)), qPrintable(said));
            else
                QVERIFY2(said.contains(target), qPrintable(said));
        }
        QCOMPARE(everything(folder), QStringList());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PELMAR_EXPORT_FOREVER"))
        return exportForever(qEnvironmentVariable("PELMAR_EXPORT_FOREVER"));
    ExportFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_export_files.moc"
