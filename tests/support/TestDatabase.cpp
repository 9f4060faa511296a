/*
 * Reads the test cluster's connection from environment variables. Host, port and database are
 * shared, and each role differs only in which user and password variables it reads.
 */
#include "TestDatabase.h"

#include <QFile>
#include <QProcessEnvironment>

namespace pelmar::test {
namespace {

TestDatabase fromEnvironment(const char* userVar, const char* passwordVar) {
    const auto env = QProcessEnvironment::systemEnvironment();
    TestDatabase db;
    db.host = env.value("PELMAR_TEST_HOST");
    // A missing or non-numeric port gives 0.
    db.port = env.value("PELMAR_TEST_PORT").toInt();
    db.database = env.value("PELMAR_TEST_DB");
    db.user = env.value(userVar);
    db.password = env.value(passwordVar);
    return db;
}

} // namespace

bool TestDatabase::available() {
    return QProcessEnvironment::systemEnvironment().contains("PELMAR_TEST_HOST");
}

TestDatabase TestDatabase::member() {
    return fromEnvironment("PELMAR_TEST_USER", "PELMAR_TEST_PASSWORD");
}

TestDatabase TestDatabase::outsider() {
    return fromEnvironment("PELMAR_TEST_OUTSIDER", "PELMAR_TEST_OUTSIDER_PASSWORD");
}

TestDatabase TestDatabase::admin() {
    return fromEnvironment("PELMAR_TEST_ADMIN", "PELMAR_TEST_ADMIN_PASSWORD");
}

bool TestDatabase::appendToPassFile(const QString& file) const {
    QFile pass(file);
    if (!pass.open(QIODevice::Append))
        return false;
    // Wildcards for host, port and database make the line match any server this user signs in to;
    // append mode creates the file if it is absent.
    pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(user, password).toUtf8());
    pass.close();
    return pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace pelmar::test
