#pragma once

#include <QString>

class QTemporaryFile;

namespace pelmar {

// Opens a temporary file in the system's temporary folder for what a report
// keeps on disk while it runs ("pelmar-<name>-XXXXXX"); it goes with the
// QTemporaryFile.  Throws pelmar::Error saying whose file it was to be
// ("The rows of the report") and why it could not be made.
void openScratchFile(QTemporaryFile& file, const QString& name, const QString& whose);

} // namespace pelmar
