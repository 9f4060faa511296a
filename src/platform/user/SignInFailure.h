#pragma once

#include "platform/Error.h"
#include "platform/sql/ConnectionSettings.h"

namespace pelmar {

// What a clerk is told when the server refuses a sign-in: a wrong user
// name or password, a server that cannot be reached, a user who may not
// use the module here, a database that is not there; each with what to
// do.  The driver's own text stays in the log and in the error's detail.
// A failure of none of these kinds (a certificate, a missing password
// file) keeps its own explanation.
Error signInFailure(const ConnectionSettings& settings, const Error& connectFailure);

} // namespace pelmar
