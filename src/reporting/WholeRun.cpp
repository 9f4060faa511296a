/*
 * Runs a report's work as a unit that can be tried again, and detects reconnections by comparing
 * SqlConnection::renewals() with the count taken when an attempt began. The file-level pointer
 * current names the attempt in progress; refuseIfServerChanged and the note functions act on it
 * and do nothing outside a run. runWhole loops over tryOnce. A try is kept when nothing
 * reconnected or no report was opened; otherwise its viewers close, the hooks run, and it is tried
 * again unless something was printed or shown modally or the attempt limit is reached.
 */
#include "reporting/WholeRun.h"

#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"

#include <QDebug>
#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>
#include <exception>

namespace pelmar {

namespace {

// Thrown by refuseIfServerChanged; caught by runWhole, never shown.
class ServerChanged : public std::exception {
public:
    const char* what() const noexcept override {
        return "a connection was opened again while the report was made";
    }
};

enum class Gone { Nothing, Printed, ShownModally };

// renewals holds the counter's value when the attempt began; any later change means a connection
// was opened again during it.
struct Attempt {
    int renewals = SqlConnection::renewals();
    bool opened = false;
    Gone gone = Gone::Nothing;
    QList<QPointer<QWidget>> viewers;

    bool serverChanged() const { return SqlConnection::renewals() != renewals; }
};

Attempt* current = nullptr;

// QPointer skips viewers already destroyed. A viewer without WA_DeleteOnClose is also scheduled
// for deletion, so closing it frees it as well.
void closeViewers(const Attempt& attempt) {
    for (const QPointer<QWidget>& viewer : attempt.viewers) {
        if (!viewer)
            continue;
        if (!viewer->testAttribute(Qt::WA_DeleteOnClose))
            viewer->deleteLater();
        viewer->close();
    }
}

// Why an attempt that reached the user cannot be run again.
QString goneText(Gone gone) {
    return gone == Gone::Printed
               ? QStringLiteral("The connection to the server broke while the report was "
                                "printed, so its printout may be missing figures; it is not "
                                "printed again. Check the printout, and print it again if "
                                "figures are missing.")
               : QStringLiteral("The connection to the server broke while the report was "
                                "shown, so it may have been missing figures; run it again.");
}

// One try of the work; whether it must be discarded.
bool tryOnce(Attempt& attempt, const std::function<void()>& work, std::exception_ptr& failure) {
    // While the work runs, current points at this attempt, and the guard restores the outer one
    // even when the work throws.
    Attempt* const outer = std::exchange(current, &attempt);
    const auto restore = qScopeGuard([&] { current = outer; });
    try {
        work();
    } catch (const ServerChanged&) {
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Work that opened no report (a lookup, a change of a code) is never
    // repeated: a statement cut off may have taken effect.
    return attempt.opened && attempt.serverChanged();
}

} // namespace

void runWhole(const std::function<void()>& work, const WholeRunHooks& hooks) {
    Attempt* const outer = current;
    const int startRenewals = SqlConnection::renewals();
    QList<QPointer<QWidget>> viewers;
    bool opened = false;
    Gone gone = Gone::Nothing;
    // The outer run keeps what this one made and ignores what it recovered from.
    const auto handOut = qScopeGuard([&] {
        if (!outer)
            return;
        // Adding the inner run's renewals to the outer baseline hides the reconnections the inner
        // run recovered from. For example, if both runs started at 4 and the counter ends at 6,
        // the outer baseline becomes 6, so its serverChanged() stays false.
        outer->renewals += SqlConnection::renewals() - startRenewals;
        outer->viewers += viewers;
        outer->opened = outer->opened || opened;
        if (gone != Gone::Nothing)
            outer->gone = gone;
    });
    for (int attempt = 1;; ++attempt) {
        Attempt a;
        std::exception_ptr failure;
        const bool discard = tryOnce(a, work, failure);
        opened = opened || a.opened;
        if (!discard) {
            viewers = a.viewers;
            gone = a.gone;
            if (failure)
                std::rethrow_exception(failure);
            return;
        }
        closeViewers(a);
        if (hooks.discarded)
            hooks.discarded();
        // A printout or a modal view has already reached the user, so the run ends with an Error
        // that says why instead of trying again.
        if (a.gone != Gone::Nothing) {
            gone = a.gone;
            throw Error(goneText(a.gone));
        }
        if (attempt == kWholeRunAttempts)
            throw Error(QStringLiteral(
                "The connection to the server broke while the report was made; run it again."));
        if (hooks.again)
            hooks.again();
        else
            qWarning() << "The connection to the server broke while the report was made; "
                          "running it again from the start";
    }
}

void refuseIfServerChanged() {
    if (current && current->serverChanged())
        throw ServerChanged();
}

void noteReportOpened() {
    if (current)
        current->opened = true;
}

void noteViewerShown(QWidget* viewer) {
    if (current)
        current->viewers << viewer;
}

void notePrinted() {
    if (current)
        current->gone = Gone::Printed;
}

void noteShownModally() {
    if (current && current->gone == Gone::Nothing)
        current->gone = Gone::ShownModally;
}

} // namespace pelmar
