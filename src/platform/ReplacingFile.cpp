#include "platform/ReplacingFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace pelmar {
namespace {

// A file being written under a name (where the folder cannot hold a nameless
// one, or for the moment between linking and renaming) is called this and is
// locked by its writer while it lives.
constexpr char kPartialPrefix[] = ".pelmar-partial-";

QString systemCause(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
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

// The process's umask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    }
    return 022;
}

// Partial files whose writer is gone (killed while it wrote): their lock is
// free.  Only the user's own are touched.
void sweepPartials(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kPartialPrefix, sizeof kPartialPrefix - 1) != 0)
            continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

QByteArray partialName(const QByteArray& folder) {
    return folder + '/' + kPartialPrefix +
           QByteArray::number(QRandomGenerator::system()->generate64(), 36);
}

} // namespace

void requireRegularTarget(const QString& target) {
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    throw Error(QStringLiteral("The file \"%1\" was not written: it is %2, not a regular file. "
                               "Choose a file name.")
                    .arg(target, kindOf(st.st_mode)));
}

ReplacingFile::ReplacingFile(QString target)
    : target_(std::move(target)) {
    if (target_.isEmpty())
        throw Error(QStringLiteral("No file name was given to write to."));
    requireRegularTarget(target_);
    const QFileInfo info(target_);
    folder_ = info.absolutePath();
    const QByteArray folder = QFile::encodeName(folder_);
    const auto refuse = [this](int error) {
        throw Error(QStringLiteral("The file \"%1\" could not be created: %2.")
                        .arg(target_, systemCause(error)));
    };
    // Found now rather than after the whole report was laid out.
    const long nameMax = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (nameMax < 0)
        refuse(errno);
    if (QFile::encodeName(info.fileName()).size() > nameMax)
        refuse(ENAMETOOLONG);

    sweepPartials(folder);
    // Nameless until whole: nothing of it outlives the program.  Created
    // as open(..., 0666) would create the target.
    fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        refuse(errno);
    // A file system without nameless files (NFS): a hidden, locked name
    // that the next export into this folder sweeps if the program dies.
    QByteArray pattern = folder + '/' + kPartialPrefix + "XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        refuse(errno);
    named_ = QFile::decodeName(pattern);
    ::flock(fd_, LOCK_EX);
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !named_.isEmpty())
        ::unlink(QFile::encodeName(named_).constData());
}

void ReplacingFile::failWithErrno(int error) {
    fail(systemCause(error));
}

void ReplacingFile::fail(const QString& cause) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!named_.isEmpty())
        ::unlink(QFile::encodeName(named_).constData());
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

// A replaced report stays readable by whoever could read the one it
// replaces: its group, its access list, then its mode (which the list's
// mask follows).  Owner and group only where the system allows.
void ReplacingFile::takeOverAttributes() {
    struct stat st {};
    const QByteArray target = QFile::encodeName(target_);
    if (::stat(target.constData(), &st) != 0) {
        // A hidden name was made private (0600) while partial.
        if (!named_.isEmpty())
            ::fchmod(fd_, 0666 & ~currentUmask());
        return;
    }
    // Refused for a group the writer is not in: the file keeps the writer's.
    ::fchown(fd_, ::geteuid() == 0 ? st.st_uid : uid_t(-1), st.st_gid);
    char acl[4096];
    const ssize_t n = ::getxattr(target.constData(), "system.posix_acl_access", acl, sizeof acl);
    if (n > 0)
        ::fsetxattr(fd_, "system.posix_acl_access", acl, size_t(n), 0);
    // Never set-user or set-group bits: a report is not a program.
    ::fchmod(fd_, st.st_mode & 0777);
}

// The nameless file gets a hidden name of its own, then the target's.
void ReplacingFile::linkInPlace() {
    const QByteArray folder = QFile::encodeName(folder_);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    for (int tries = 0;; ++tries) {
        const QByteArray name = partialName(folder);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            named_ = QFile::decodeName(name);
            return;
        }
        if (errno != EEXIST || tries > 10)
            failWithErrno(errno);
    }
}

void ReplacingFile::commit() {
    if (fd_ < 0)
        fail(QStringLiteral("it is already closed"));
    requireRegularTarget(target_);
    takeOverAttributes();
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        failWithErrno(errno);
    if (named_.isEmpty()) {
        // Locked, so that a sweep leaves it alone until it is renamed.
        ::flock(fd_, LOCK_EX);
        linkInPlace();
    }
    if (::rename(QFile::encodeName(named_).constData(), QFile::encodeName(target_).constData()) !=
        0)
        failWithErrno(errno);
    committed_ = true;
    // Its data reached the disk with fsync; closing cannot lose it now.
    ::close(fd_);
    fd_ = -1;
}

} // namespace pelmar
