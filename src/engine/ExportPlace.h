#pragma once
// Where the save dialog of an export starts, and what it proposes.

#include <QString>

namespace pelmar::engine {

class Report;

// The folder of the last export in this session, else the user's documents
// folder (the home folder when there is none).  Never the program's own
// folder, which is where a save dialog starts by default.
QString exportFolder();
void rememberExportFolder(const QString& writtenFile);

// "<folder>/<caption> <period>.pdf": what the report is shown as and the dates it was
// run for, with characters no file name may hold replaced.
QString suggestedExportPath(Report& report);

} // namespace pelmar::engine
