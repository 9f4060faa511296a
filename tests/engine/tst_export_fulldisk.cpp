// Exports onto a real, nearly full file system (a small tmpfs mounted here):
// every format must refuse with the cause, keep the earlier file as it was
// and leave nothing half-written beside it.

#include "SkipOrFail.h"
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/sql/RowBatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

// Fills the rows in memory as a plain list and lays all pages out at once. The block is (g - 1) /
// 50 + 1, so rows 1 to 50 are block 1 and row 51 starts block 2; 20000 rows give 400 blocks.
std::shared_ptr<Document> seriesDocument(int rows) {
    FilledReport f;
    f.tmpl = loadTemplate(qEnvironmentVariable("PELMAR_SOURCE_DIR") +
                          "/tests/engine/templates/series.rpt");
    f.companyName = "St. Brigid's Test Hospital";
    f.columns = {"block", "n", "half", "day", "label"};
    auto data = std::make_shared<QList<QVariantList>>();
    for (int g = 1; g <= rows; ++g)
        *data << QVariantList{(g - 1) / 50 + 1, g, g * 0.5, QDate(2012, 1, 1).addDays(g % 365),
                              QStringLiteral("Row %1 of a long listing").arg(g)};
    f.rows = data;
    return layoutAll(f);
}

// Gives an empty array when the file cannot be opened, so a missing target compares as empty.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Writer = void (*)(const Document&, const QString&);
// Adds the "Series" title so the PDF writer matches the Writer signature that the other writers
// share.
void pdf(const Document& d, const QString& f) {
    writePdf(d, f, "Series");
}

} // namespace

// Each case writes onto a 4 MiB tmpfs mounted under the temporary folder; mount_ and mounted_ are
// shared by setup, the cases and cleanup.
class FullDiskTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString mount_;
    bool mounted_ = false;

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale::c());
        mount_ = dir_.filePath("small");
        QDir().mkpath(mount_);
        if (::geteuid() != 0)
            skipOrFail("mounting a small file system needs root");
        QProcess p;
        p.start("mount", {"-t", "tmpfs", "-o", "size=4m,mode=0755", "tmpfs", mount_});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            skipOrFail("cannot mount a small tmpfs: " +
                       QString::fromLocal8Bit(p.readAllStandardError()));
        // Set only after mount exits with 0, so cleanup never unmounts a folder that was not
        // mounted.
        mounted_ = true;
    }

    void cleanupTestCase() {
        if (mounted_)
            QProcess::execute("umount", {mount_});
    }

    void fullDiskKeepsTheEarlierFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<void*>("writer");
        // Test data cannot hold a function pointer column directly, so each writer is stored as
        // void* and cast back to Writer in the case.
        QTest::newRow("pdf") << "out.pdf" << reinterpret_cast<void*>(&pdf);
        QTest::newRow("xls") << "out.xls" << reinterpret_cast<void*>(&writeXls);
        QTest::newRow("xlsx") << "out.xlsx" << reinterpret_cast<void*>(&writeXlsx);
        QTest::newRow("csv") << "out.csv" << reinterpret_cast<void*>(&writeCsv);
    }

    void fullDiskKeepsTheEarlierFile() {
        QFETCH(QString, name);
        QFETCH(void*, writer);
        const auto write = reinterpret_cast<Writer>(writer);
        const QString target = QDir(mount_).filePath(name);

        // A good earlier export, then a disk that has little room left.
        const auto written = [&](int rows) {
            try {
                write(*seriesDocument(rows), target);
                return QString();
            } catch (const Error& e) {
                return e.description();
            }
        };
        // A 20-row export on the empty tmpfs must succeed; its bytes are the earlier file that the
        // failing export must leave alone.
        QCOMPARE(written(20), QString());
        const QByteArray earlier = contents(target);
        QVERIFY(!earlier.isEmpty());
        struct statvfs vfs {};
        QVERIFY(::statvfs(QFile::encodeName(mount_).constData(), &vfs) == 0);
        // Space left to an unprivileged writer: available blocks times fragment size, e.g. 1000 ×
        // 4096 = 4096000 bytes.
        const qint64 free = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
        const qint64 room = 48 * 1024;
        QFile filler(QDir(mount_).filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QVERIFY(filler.resize(0));
        const QByteArray block(4096, 'x');
        // Stops at the last whole block that keeps room free, e.g. free 4000000 and room 49152
        // give 964 blocks, leaving about 51456 bytes, too little for 20000 rows.
        for (qint64 n = 0; n + block.size() <= free - room; n += block.size())
            QVERIFY(filler.write(block) == block.size());
        // Flushed so the filler really holds the space before the large export starts.
        QVERIFY(filler.flush());

        const QString message = written(20000);
        filler.close();
        filler.remove();
        QVERIFY2(message.contains("No space left on device"), qPrintable(message));
        QVERIFY2(message.contains(target), qPrintable(message));
        QCOMPARE(contents(target), earlier);
        // Hidden is included so a dot-named partial file would show up; only the target may
        // remain.
        QCOMPARE(QDir(mount_).entryList(QDir::Files | QDir::Hidden), QStringList{name});

        // With room again the same export replaces the earlier one.
        QCOMPARE(written(20000), QString());
        // Room is back once the filler is gone, and the 20000-row file replaces the 20-row one.
        QVERIFY(contents(target).size() > 2 * earlier.size());
        QCOMPARE(QDir(mount_).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QFile::remove(target);
    }

    // The rows a viewer keeps to lay pages out again go to a temporary file
    // past the first thousands: a full disk stops them with the cause, and
    // the file goes with the rows.
    void rowsKeptOnAFullDiskFailWithTheCause() {
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // Points the row table's temporary file at the tmpfs; restored below even though the check
        // fails later.
        qputenv("TMPDIR", QFile::encodeName(mount_));
        QFile filler(QDir(mount_).filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Writes until a write or flush fails, leaving the tmpfs completely full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QString message;
        {
            RowTable table({"label", "n"});
            try {
                // 100 batches of 1000 rows, 100000 rows in all, far past the rows kept in memory.
                for (int b = 0; b < 100; ++b) {
                    auto batch = std::make_shared<RowBatch>(QList{RowBatch::Text, RowBatch::Int});
                    for (int r = 0; r < 1000; ++r) {
                        batch->addText(QStringLiteral("Row %1 of a long listing").arg(r));
                        batch->addNumber(r);
                        batch->endRow();
                    }
                    table.append(batch);
                }
            } catch (const Error& e) {
                message = e.description();
            }
            // More than kKeptRows rows must have gone in, so the failure came from the temporary
            // file and not sooner.
            QVERIFY2(table.rowCount() > RowTable::kKeptRows, qPrintable(message));
        }
        // The table is already destroyed at the closing brace, so its temporary file should be
        // gone before the folder is listed.
        filler.remove();
        qputenv("TMPDIR", oldTmp);
        QVERIFY2(message.contains("No space left on device"), qPrintable(message));
        QVERIFY2(message.contains(mount_), qPrintable(message));
        // An empty listing proves both the filler and the table's temporary file were removed.
        QCOMPARE(QDir(mount_).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(FullDiskTest)
#include "tst_export_fulldisk.moc"
