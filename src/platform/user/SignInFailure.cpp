#include "platform/user/SignInFailure.h"

#include <QRegularExpression>

namespace pelmar {
namespace {

// %1 server, %2 database, %3 user.
struct Refusal {
    const char* signs; // what libpq or the server says, as a pattern
    const char* text;
};

const Refusal kRefusals[] = {
    // The server answers an unknown user as it does a wrong password, so
    // that nobody learns which user names exist; so does the message.
    {R"(password authentication failed|role ".*" does not exist|(Peer|Ident) authentication failed)",
     "The user name or the password is not right. Type them again; the password must match in "
     "capitals and small letters."},
    {R"(could not connect|[Cc]onnection refused|[Nn]o such file or directory|could not translate )"
     R"(host name|[Tt]imeout expired|[Nn]etwork is unreachable|[Nn]o route to host|server closed )"
     R"(the connection unexpectedly|the database system is (starting up|shutting down))",
     "The server %1 cannot be reached. Check the server's name, that this computer is on the "
     "network and that the database server is running, then try again."},
    {R"(no pg_hba\.conf entry|permission denied for database)",
     "The user %3 may not sign in to the Reports module on %1 from this computer. Ask the system "
     "administrator to make the user a member of the Reports module."},
    {R"(database ".*" does not exist)",
     "There is no database %2 on the server %1. Check the database's name."},
};

} // namespace

Error signInFailure(const ConnectionSettings& settings, const Error& connectFailure) {
    // The detail may be lost on the way from the database thread; the
    // description ends with the driver's first line.
    const QString said =
        connectFailure.detail().isEmpty() ? connectFailure.description() : connectFailure.detail();
    for (const Refusal& refusal : kRefusals) {
        const QRegularExpression signs(QString::fromLatin1(refusal.signs));
        if (said.contains(signs))
            return Error(QString::fromLatin1(refusal.text)
                             .arg(settings.host, settings.database, settings.user),
                         said);
    }
    return connectFailure;
}

} // namespace pelmar
