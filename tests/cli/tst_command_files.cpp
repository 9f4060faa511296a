// The files the scheduled command writes, as a night batch in a shared
// folder needs them: a new report gets the mode the umask gives, a report
// written again keeps the mode, group and access list of the one it
// replaces, and an --output that is a device or a pipe is refused and left
// as it was.

#include "ExternalTools.h"
#include "SkipOrFail.h"
#include "TestDatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace pelmar::test;

namespace {

struct Run {
    int exitCode = -1;
    QString err;
};

mode_t modeOf(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode : 0;
}

// An access list that lets one more user (uid 4242) read the file.
QByteArray aclWithReader() {
    QByteArray acl;
    const auto put = [&acl](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        acl.append(reinterpret_cast<const char*>(&id), 4);
    };
    const quint32 version = 2, none = 0xffffffff;
    acl.append(reinterpret_cast<const char*>(&version), 4);
    put(0x01, 6, none); // owner rw
    put(0x02, 4, 4242); // user 4242 r
    put(0x04, 4, none); // group r
    put(0x10, 4, none); // mask r
    put(0x20, 4, none); // others r
    return acl;
}

QByteArray aclOf(const QString& file) {
    QByteArray acl(4096, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(file).constData(), "system.posix_acl_access",
                                 acl.data(), size_t(acl.size()));
    return n > 0 ? acl.left(n) : QByteArray();
}

} // namespace

class CommandFilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir work_;

    Run command(const QStringList& args, mode_t umask) {
        const TestDatabase m = TestDatabase::member();
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PGHOST", m.host);
        env.insert("PGPORT", QString::number(m.port));
        env.insert("PGDATABASE", m.database);
        env.insert("PGUSER", m.user);
        env.insert("PGPASSFILE", work_.filePath("pgpass"));
        env.remove("PGPASSWORD");
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([umask] { ::umask(umask); });
        p.start(buildFolder() + "/pelmar-reports", args);
        if (!p.waitForFinished(300000))
            p.kill();
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
    }

    Run admissions(const QString& output, mode_t umask) {
        return command({"report", "Admission Logbook", "--date", "03/15/2012", "--output", output},
                       umask);
    }

private slots:
    void initTestCase() {
        requireTestDatabase();
        QLocale::setDefault(QLocale::c());
        const TestDatabase m = TestDatabase::member();
        QVERIFY(m.appendToPassFile(work_.filePath("pgpass")));
        QVERIFY2(QFileInfo::exists(buildFolder() + "/pelmar-reports"), qPrintable(buildFolder()));
    }

    void newFilesFollowTheUmask_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        QTest::newRow("umask 022") << 022 << 0644;
        QTest::newRow("umask 002") << 002 << 0664;
    }

    void newFilesFollowTheUmask() {
        QFETCH(int, umask);
        QFETCH(int, mode);
        const QString file = work_.filePath(QStringLiteral("new-%1.pdf").arg(umask, 3, 8));
        const Run run = admissions(file, mode_t(umask));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(int(modeOf(file) & 07777), mode);
    }

    void aReplacedFileKeepsModeGroupAndAccessList() {
        const QString file = work_.filePath("again.pdf");
        QVERIFY2(admissions(file, 022).exitCode == 0, "the first run failed");
        const QByteArray path = QFile::encodeName(file);
        // The finance group reads the night's reports; one more reader by name.
        const gid_t finance = 4242;
        QCOMPARE(::chown(path.constData(), uid_t(-1), finance), 0);
        QCOMPARE(::setxattr(path.constData(), "system.posix_acl_access",
                            aclWithReader().constData(), size_t(aclWithReader().size()), 0),
                 0);
        QCOMPARE(::chmod(path.constData(), 0644), 0);
        const QByteArray acl = aclOf(file);
        QVERIFY(!acl.isEmpty());
        struct stat before {};
        QCOMPARE(::stat(path.constData(), &before), 0);

        // Re-run by a job with a strict umask.
        const Run run = admissions(file, 077);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        struct stat after {};
        QCOMPARE(::stat(path.constData(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino); // replaced, not written over
        QCOMPARE(int(after.st_mode & 07777), 0644);
        QCOMPARE(after.st_gid, finance);
        QCOMPARE(aclOf(file), acl);
    }

    void anOutputThatIsNotAFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("device node") << "device";
        QTest::newRow("fifo") << "fifo";
    }

    void anOutputThatIsNotAFileIsRefused() {
        QFETCH(QString, kind);
        const QString target = work_.filePath("node-" + kind);
        const QByteArray path = QFile::encodeName(target);
        if (kind == "device") {
            if (::geteuid() != 0)
                skipOrFail("making a device node needs root");
            QCOMPARE(::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 7)), 0); // as /dev/full
        } else {
            QCOMPARE(::mkfifo(path.constData(), 0666), 0);
        }
        const mode_t before = modeOf(target);
        const Run run = admissions(target, 022);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(target) && run.err.contains("not a regular file"),
                 qPrintable(run.err));
        QCOMPARE(modeOf(target), before);
        QStringList left =
            QDir(work_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left.filter(QRegularExpression("^\\.")), QStringList());
    }
};

QTEST_MAIN(CommandFilesTest)
#include "tst_command_files.moc"
