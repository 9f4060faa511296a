#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar {

// Writes a file under a temporary name beside its target and puts it in
// place only once every write, the flush to disk and the close succeeded, so
// a failed export (a full disk, a removed stick) leaves the earlier file as
// it was and no partial file behind.  Every failure throws pelmar::Error
// naming the target and the system's cause ("No space left on device").
class ReplacingFile {
public:
    explicit ReplacingFile(QString target);
    ~ReplacingFile(); // removes the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const QString& target() const { return target_; }
    // For libraries that write a file by its name: they write here, the
    // caller checks their result, then commits.
    const QString& temporaryPath() const { return temp_; }

    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

    // Flushes, closes and renames over the target.
    void commit();

    // Gives up: the temporary file goes, the target stays; throws.
    [[noreturn]] void fail(const QString& cause);

private:
    [[noreturn]] void failWithErrno(int error);

    QString target_;
    QString temp_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace pelmar
