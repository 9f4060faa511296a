#pragma once

#include <QStringList>

namespace pelmar::cli {

// Whether the arguments name a command (batch, report, list) rather than
// the window.
bool isCommand(int argc, char* argv[]);

// Keeps Qt's warnings about the missing screen off a command's output.
void quietQtMessages();

// Runs a command without a window: 0 when every report was made, 1 when any
// failed (the others are still made), 2 for bad usage.  Needs the
// application object.
int runCommand(const QStringList& arguments);

} // namespace pelmar::cli
