#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar {

// Throws pelmar::Error when the target exists and is not a regular file (a
// device, a FIFO, a folder): a report replaces files, never those.
void requireRegularTarget(const QString& target);

// Writes a file that has no name until it is whole, and puts it in place
// only once every write and the flush to disk succeeded, so a failed export
// (a full disk, a removed stick) leaves the earlier file as it was, and a
// killed program leaves nothing behind.  A new file gets the mode the umask
// gives; a replaced one keeps its mode, group and access list where the
// system lets it.  Every failure throws pelmar::Error naming the target and
// the system's cause ("No space left on device").
class ReplacingFile {
public:
    explicit ReplacingFile(QString target);
    ~ReplacingFile(); // drops what was written unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const QString& target() const { return target_; }
    // For libraries that write to a descriptor of their own (a dup of this);
    // the caller checks their result, then commits.
    int descriptor() const { return fd_; }

    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

    // Flushes, and puts the file in place of the target.
    void commit();

    // Gives up: what was written goes, the target stays; throws.
    [[noreturn]] void fail(const QString& cause);

private:
    [[noreturn]] void failWithErrno(int error);
    void takeOverAttributes();
    void linkInPlace();

    QString target_;
    QString folder_;
    QString named_; // the hidden name where the folder cannot hold a nameless file
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace pelmar
