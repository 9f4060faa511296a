#pragma once

// What came out of the private CUPS server's PDF queue (scripts/lib/cups.sh):
// CUPS-PDF writes each job as a PDF into PELMAR_TEST_PRINTED.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

namespace pelmar::test {

inline QStringList printedJobs() {
    return QDir(qEnvironmentVariable("PELMAR_TEST_PRINTED")).entryList({"*.pdf"}, QDir::Files);
}

inline void clearPrintedJobs() {
    QDir dir(qEnvironmentVariable("PELMAR_TEST_PRINTED"));
    for (const QString& name : dir.entryList({"*.pdf"}, QDir::Files))
        dir.remove(name);
}

// The next PDF out of the queue, once whole (CUPS-PDF writes it, then the
// job ends; the size stops changing); empty when none came in 90 seconds.
inline QString nextPrintedJob(const QStringList& before) {
    QString file;
    QElapsedTimer clock;
    clock.start();
    qint64 lastSize = -1;
    while (clock.elapsed() < 90000) {
        for (const QString& name : printedJobs())
            if (!before.contains(name))
                file = qEnvironmentVariable("PELMAR_TEST_PRINTED") + '/' + name;
        if (!file.isEmpty()) {
            const qint64 size = QFileInfo(file).size();
            if (size > 0 && size == lastSize)
                return file;
            lastSize = size;
        }
        QTest::qWait(500);
    }
    return {};
}

} // namespace pelmar::test
