#include "platform/sql/ConnectionOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

namespace pelmar {

bool isTcpHost(const QString& host) {
    QString h = host.trimmed();
    if (h.isEmpty())
        h = qEnvironmentVariable("PGHOST");
    // An address alone is reached over TCP.
    if (h.isEmpty())
        return !qEnvironmentVariable("PGHOSTADDR").trimmed().isEmpty();
    // libpq: a leading slash (or an @ for the abstract namespace) is a socket.
    return !h.startsWith(QLatin1Char('/')) && !h.startsWith(QLatin1Char('@'));
}

QString configuredRootCertificate() {
    const QString named = qEnvironmentVariable("PGSSLROOTCERT");
    if (!named.isEmpty())
        return named;
    const QString home = QDir::homePath() + QStringLiteral("/.postgresql/root.crt");
    return QFileInfo::exists(home) ? home : QString();
}

QString sslModeFor(const QString& host) {
    const QString chosen = qEnvironmentVariable("PGSSLMODE");
    if (!chosen.isEmpty())
        return chosen;
    if (!isTcpHost(host))
        return {};
    return configuredRootCertificate().isEmpty() ? QStringLiteral("require")
                                                 : QStringLiteral("verify-full");
}

QString missingRootCertificate(const QString& host) {
    const QString named = qEnvironmentVariable("PGSSLROOTCERT");
    // libpq quietly skips the check when the file is missing and the mode
    // is weaker than verify-ca: a mistyped name would mean no verification.
    if (named.isEmpty() || QFileInfo(named).isFile() ||
        sslModeFor(host) == QLatin1String("disable"))
        return {};
    return QStringLiteral("The certificate authority file %1 (PGSSLROOTCERT) does not exist, so "
                          "the server's certificate cannot be checked. Put the hospital's CA "
                          "certificate there, or correct PGSSLROOTCERT.")
        .arg(named);
}

// One name for every connection of this program: the server keeps per-user
// report rows apart by it, so one log-in signed in at two workstations (or
// twice at one) never reads the other program's runs.
QString applicationName() {
    static const QString name =
        QStringLiteral("pelmar-reports-%1")
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return name;
}

// The server settings every connection starts with, after any the user's
// PGOPTIONS gives (the last of a setting wins).  The search path is pinned:
// a schema named after the log-in, or one a database owner puts first with
// ALTER DATABASE ... SET search_path, never decides what a name means, and
// temporary objects come last.
QString serverOptions(bool unattended) {
    QStringList options;
    const QString user = qEnvironmentVariable("PGOPTIONS").trimmed();
    if (!user.isEmpty())
        options << user;
    options << QStringLiteral("-c search_path=pg_catalog,pg_temp");
    if (unattended)
        options << QStringLiteral("-c pelmar.unattended=on");
    QString quoted = options.join(QLatin1Char(' '));
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("options='%1'").arg(quoted);
}

QString connectOptions(const ConnectionSettings& settings) {
    QStringList options{QStringLiteral("connect_timeout=10"),
                        QStringLiteral("application_name=") + applicationName()};
    if (!settings.ports.isEmpty())
        options << QStringLiteral("port=") + settings.ports;
    const QString sslMode = sslModeFor(settings.host);
    if (!sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + sslMode;
    options << serverOptions(settings.unattended);
    return options.join(QLatin1Char(';'));
}

QString explainConnectFailure(const QString& serverMessage) {
    QString text = serverMessage;
    if (serverMessage.contains(QLatin1String("certificate verify failed")) ||
        serverMessage.contains(QLatin1String("does not match host name"))) {
        const QString ca = configuredRootCertificate();
        text += QStringLiteral("\nThe server's certificate could not be verified against the "
                               "certificate authority in %1. Ask the server's administrator for "
                               "the right CA certificate (PGSSLROOTCERT or "
                               "~/.postgresql/root.crt), and sign in with the name the "
                               "certificate was made for.")
                    .arg(ca.isEmpty() ? QStringLiteral("~/.postgresql/root.crt") : ca);
    } else if (serverMessage.contains(QLatin1String("no password supplied"))) {
        text += QStringLiteral("\nNo password was found for this log-in: put it in ~/.pgpass "
                               "(or the file PGPASSFILE names), readable by its owner only.");
    } else if (serverMessage.contains(QLatin1String("server does not support SSL"))) {
        text += QStringLiteral("\nConnections over the network are encrypted; the server has "
                               "SSL turned off. Ask its administrator to turn it on.");
    }
    return text;
}

} // namespace pelmar
