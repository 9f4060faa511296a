#pragma once

#include <QString>

namespace pelmar::test {

// Writes a clip like the program's own: a sheet of paper passing between two
// folders, 16 frames of 8-bit palette in an uncompressed AVI.  Throws
// pelmar::Error naming the file when it cannot be written.
void writeFileCopyClip(const QString& nativeFile);

} // namespace pelmar::test
