#include "platform/ReplacingFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmar {
namespace {

QString systemCause(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes that are interrupted or partial continue; anything else is the cause.
bool writeAll(int fd, const char* data, qint64 size, int* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

mode_t newFileMode(const QByteArray& target) {
    struct stat st {};
    if (::stat(target.constData(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacingFile::ReplacingFile(QString target)
    : target_(std::move(target)) {
    const QFileInfo info(target_);
    QByteArray pattern = QFile::encodeName(
        QDir(info.absolutePath())
            .filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".XXXXXX")));
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
        throw Error(QStringLiteral("The file \"%1\" could not be created: %2.")
                        .arg(target_, systemCause(errno)));
    temp_ = QFile::decodeName(pattern);
    ::fchmod(fd_, newFileMode(QFile::encodeName(target_)));
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(QFile::encodeName(temp_).constData());
}

void ReplacingFile::failWithErrno(int error) {
    fail(systemCause(error));
}

void ReplacingFile::fail(const QString& cause) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ::unlink(QFile::encodeName(temp_).constData());
    committed_ = true; // nothing left to remove
    throw Error(QStringLiteral("The file \"%1\" could not be written: %2. An earlier file of that "
                               "name is unchanged.")
                    .arg(target_, cause));
}

void ReplacingFile::write(const char* data, qint64 size) {
    if (fd_ < 0)
        fail(QStringLiteral("it is already closed"));
    int error = 0;
    if (!writeAll(fd_, data, size, &error))
        failWithErrno(error);
}

void ReplacingFile::commit() {
    const QByteArray temp = QFile::encodeName(temp_);
    if (fd_ < 0)
        fail(QStringLiteral("it is already closed"));
    // A library may have replaced the file under our name: flush what is
    // there now, not only the descriptor we opened.
    int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failWithErrno(errno);
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int e = errno;
        ::close(fd);
        failWithErrno(e);
    }
    ::close(fd);
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        failWithErrno(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        failWithErrno(errno);
    if (::rename(temp.constData(), QFile::encodeName(target_).constData()) != 0)
        failWithErrno(errno);
    committed_ = true;
}

} // namespace pelmar
