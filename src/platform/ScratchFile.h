#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar {

// A temporary file for what a report keeps on disk while it runs, in TMPDIR
// (else /tmp).  It has no name from the moment it is opened, so nothing of it
// outlives the program, however the program ends.  Failures throw
// pelmar::Error saying whose file it was ("The rows of the report"), the
// folder and the system's cause.
class ScratchFile {
public:
    explicit ScratchFile(QString whose);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Adds at the end; returns where the bytes start.
    qint64 append(const QByteArray& bytes);
    // Reads size bytes from offset (fewer at the end).
    QByteArray readAt(qint64 offset, qint64 size) const;
    qint64 size() const { return size_; }

    // The folder temporary files go to: TMPDIR as given, else /tmp.
    static QString folder();

private:
    [[noreturn]] void fail(const QString& what, int error) const;

    QString whose_;
    QString folder_;
    int fd_ = -1;
    qint64 size_ = 0;
};

} // namespace pelmar
