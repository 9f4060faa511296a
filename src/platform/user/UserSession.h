#pragma once

#include "platform/sql/ConnectionSettings.h"

#include <QObject>
#include <QString>
#include <memory>

class QWidget;

namespace pelmar {

class SqlConnection;

// The signed-in user: signs in through its dialog, owns the one session
// connection, and supplies the log-on values every report uses.  It never
// keeps the password anywhere but in memory.
class UserSession : public QObject {
    Q_OBJECT

public:
    explicit UserSession(QObject* parent = nullptr);
    ~UserSession() override;

    // The module this program is; a user who has not been granted it is
    // refused at sign-in.
    void setPasswordDeptCode(const QString& code) { passwordDeptCode_ = code; }
    const QString& passwordDeptCode() const { return passwordDeptCode_; }

    // Values shown in the sign-in dialog when nothing was remembered yet.
    void setDefaults(const QString& server, const QString& database);

    // Shows the sign-in dialog until the user signs in or cancels.
    virtual void showMain();

    // Signs in without the dialog; throws pelmar::Error with the reason.
    void signIn(const ConnectionSettings& settings);

    virtual bool connected() const { return connection_ != nullptr; }
    // The session connection; throws when not signed in.
    virtual SqlConnection& sqlConnection() const;

    QString serverName() const { return settings_.host; }
    int port() const { return settings_.port; }
    QString ports() const { return settings_.ports; }
    QString databaseName() const { return settings_.database; }
    QString userId() const { return settings_.user; }
    QString serverPassword() const { return settings_.password; }
    QString employeeName() const { return employeeName_; }
    // Whether the session's connection is encrypted (TLS), as the server
    // sees it.
    bool encrypted() const { return encrypted_; }
    // Whether it goes over the network (TCP) without encryption.
    bool unencryptedOverNetwork() const { return overNetwork_ && !encrypted_; }
    // The server as typed, or the address reached when libpq chose it.
    QString reachedServer() const { return reachedServer_; }
    // The server as the status bar shows it: marked when a connection over
    // the network is not encrypted.
    QString serverCaption() const;

    // On a reporting server: a broken or far-behind subscription, said at
    // sign-in; empty on a single server or when the data is fresh.
    QString freshnessWarning() const { return freshnessWarning_; }

    // Why the last sign-in attempt failed; empty after a cancel.
    QString lastError() const { return lastError_; }

    // "host" or "host:port" as typed in the server box, or a list of them
    // (libpq's multi-host form): hosts joined by commas, and the port, or
    // -1 with the ports one per host in *ports when they differ.
    static void parseServer(const QString& server, QString* host, int* port,
                            QString* ports = nullptr);

private:
    QString passwordDeptCode_;
    QString defaultServer_;
    QString defaultDatabase_;
    ConnectionSettings settings_;
    std::unique_ptr<SqlConnection> connection_;
    QString employeeName_;
    bool encrypted_ = false;
    bool overNetwork_ = false;
    QString reachedServer_;
    QString freshnessWarning_;
    QString lastError_;
};

} // namespace pelmar
