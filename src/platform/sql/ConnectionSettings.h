#pragma once

#include <QString>

namespace pelmar {

// Where and as whom to connect.  A host that is a folder is a Unix socket.
struct ConnectionSettings {
    QString host;
    int port = 5432; // -1: see ports
    QString database;
    QString user;
    QString password;        // empty: libpq looks in PGPASSWORD, ~/.pgpass or PGPASSFILE
    bool unattended = false; // a scheduled run: its log rows say so
    // Several hosts with ports of their own ("5432,5433"); last, so that the
    // settings written in order mean what they meant before.
    QString ports{};

    // The connection described without the password, for display and logs.
    QString connectionString() const {
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
            .arg(host, ports.isEmpty() ? QString::number(port) : ports, database, user);
    }
};

} // namespace pelmar
