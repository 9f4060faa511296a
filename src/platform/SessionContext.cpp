/*
 * One context per process, made on first use, kept until exit.
 */
#include "platform/SessionContext.h"

namespace pelmar {

SessionContext& session() {
    static SessionContext context;
    return context;
}

} // namespace pelmar
