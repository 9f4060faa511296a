#pragma once
// A report made across two servers is never shown as whole.  A connection
// opened again after it broke may be on the next server of the list, whose
// module tables hold nothing the run computed on the first: the run's
// recompute and its reads may then have met different data.

#include <functional>

class QWidget;

namespace pelmar {

// How often one report is tried before the failure is told.
inline constexpr int kWholeRunAttempts = 3;

// What a caller adds between tries.  `discarded` removes what a discarded
// try made besides its viewers (the command's files); `again` says the
// report runs again and may wait until the server can take it (it throws to
// give up).  Without it the run again is only logged.
struct WholeRunHooks {
    std::function<void()> discarded;
    std::function<void()> again;
};

// Runs one report's work (its recomputes, OpenReport, ShowReport) for a
// window or the command.  When a connection was opened again meanwhile, the
// viewers it showed close and it runs again from the start, at most
// kWholeRunAttempts times; a print already sent is not sent again, and a
// plain Error says so instead.  Work that opened no report is not run again.
// A run inside another is a unit of its own (one report of a batch): the
// outer run keeps what the inner one made and does not count the
// reconnections it handled.
void runWhole(const std::function<void()>& work, const WholeRunHooks& hooks = {});

// For ShowReport, after the reads and before the report goes out: throws
// when a connection was opened again since the run in progress began, so
// its viewer is never shown and its print never sent.
void refuseIfServerChanged();

// What the run in progress made, told by the routines as they make it.
void noteReportOpened();
void noteViewerShown(QWidget* viewer); // closed if the attempt is discarded
void notePrinted();                    // cannot be taken back
void noteShownModally();               // seen and closed already

} // namespace pelmar
