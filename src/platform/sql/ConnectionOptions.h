#pragma once

#include "platform/sql/ConnectionSettings.h"

#include <QString>

namespace pelmar {

// Whether the host is reached over TCP: a name or an address, not a socket
// folder.  An empty host means libpq's PGHOST or its default socket.
bool isTcpHost(const QString& host);

// The CA file libpq checks the server against: PGSSLROOTCERT (whether or not
// it exists), else ~/.postgresql/root.crt when it exists; else empty.
QString configuredRootCertificate();

// Why a connection must not be tried: PGSSLROOTCERT names a file that does
// not exist (and encryption is not turned off).  Empty when all is well.
QString missingRootCertificate(const QString& host);

// The libpq sslmode for a host: what PGSSLMODE says when it is set, else
// verify-full over TCP with a CA configured, require over TCP without one,
// and nothing for a socket.  A host name or PGHOSTADDR is TCP.
QString sslModeFor(const QString& host);

// This program's application_name, the same for all its connections.
QString applicationName();

// The driver's connect options (";"-separated libpq keywords).
QString connectOptions(const ConnectionSettings& settings);

// The driver's message on a failed connection, with what to do about the
// failures an administrator meets first (certificate, password, SSL off).
QString explainConnectFailure(const QString& serverMessage);

} // namespace pelmar
