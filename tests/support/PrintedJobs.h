#pragma once

// What came out of the private CUPS server's PDF queue (scripts/lib/cups.sh):
// CUPS-PDF writes each job as a PDF into PELMAR_TEST_PRINTED.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cups/cups.h>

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

// The newest job the print server knows of, done or not, of one queue or
// (empty) of all; 0 when there is none.
inline int newestJob(const QString& queue = {}) {
    cups_job_t* jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    const int count =
        cupsGetJobs(&jobs, queue.isEmpty() ? nullptr : name.constData(), 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < count; ++i)
        id = std::max(id, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return id;
}

// One attribute of a job, as the print server keeps it.  Asked as the
// job's owner, who sees its private values (its name among them).
inline QString jobAttribute(int id, const char* name) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString value;
    if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
        char text[256];
        ippAttributeString(a, text, sizeof text);
        value = QString::fromUtf8(text);
    }
    ippDelete(response);
    return value;
}

} // namespace pelmar::test
