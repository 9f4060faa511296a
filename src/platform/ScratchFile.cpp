/*
 * Keeps a report's working bytes in a temporary file that has no name in its folder, so the system
 * frees it when the descriptor closes. Bytes are only appended at size_, which tracks the file's
 * length, and read back by offset, and pwrite and pread leave the shared file position alone.
 */
#include "platform/ScratchFile.h"

#include "platform/Error.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pelmar {

QString ScratchFile::folder() {
    // Not made canonical: a missing folder is named as given, never
    // replaced by an empty path (which would mean the root folder).
    const QString tmp = qEnvironmentVariable("TMPDIR");
    return tmp.isEmpty() ? QStringLiteral("/tmp") : tmp;
}

ScratchFile::ScratchFile(QString whose)
    : whose_(std::move(whose))
    , folder_(folder()) {
    const QByteArray dir = QFile::encodeName(folder_);
    // O_EXCL with O_TMPFILE keeps the file from ever being linked into the folder, and mode 0600
    // keeps it to the user.
    fd_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // These errors mean the file system or kernel cannot make nameless files; any other failure is
    // reported as it is.
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No nameless files here: the name goes at once.
        QByteArray pattern = dir + "/pelmar-scratch-XXXXXX";
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(pattern.constData());
    }
    if (fd_ < 0)
        fail(QStringLiteral("need a temporary file, which could not be made"), errno);
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ScratchFile::fail(const QString& what, int error) const {
    throw Error(QStringLiteral("%1 %2 in the temporary folder %3 (TMPDIR): %4.")
                    .arg(whose_, what, folder_, QString::fromLocal8Bit(std::strerror(error))));
}

qint64 ScratchFile::append(const QByteArray& bytes) {
    const qint64 start = size_;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, data, size_t(left), size_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that makes no progress is reported as EIO; size_ goes back to start only if
            // the truncation worked.
            const int error = n < 0 ? errno : EIO;
            // What was half added is not part of the file.
            if (::ftruncate(fd_, start) == 0)
                size_ = start;
            fail(QStringLiteral("could not be written to a temporary file"), error);
        }
        data += n;
        left -= n;
        size_ += n;
    }
    return start;
}

QByteArray ScratchFile::readAt(qint64 offset, qint64 size) const {
    // The length is clamped to what lies past offset: with 100 bytes stored, offset 90 and size 20
    // read 10, and offset 120 reads none.
    QByteArray out(qsizetype(std::max<qint64>(0, std::min(size, size_ - offset))),
                   Qt::Uninitialized);
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + got, size_t(out.size() - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("could not be read back from a temporary file"),
                 n < 0 ? errno : EIO);
        got += n;
    }
    return out;
}

} // namespace pelmar
