#pragma once

#include <QString>
#include <optional>

namespace pelmar::cli {

// What the window starts with: the sign-in's offered server and database.
struct WindowOptions {
    QString server;
    QString database;
};

// Reads the command line before anything of the window system exists.  A
// command (batch, report, list), --help, --version or a mistake is dealt
// with here, with no display needed, and its exit status returned: 0 when
// every report was made, 1 when any failed (the others are still made), 2
// for bad usage.  Returns nothing when the window is wanted, its options in
// *window.
std::optional<int> runWithoutWindow(int& argc, char** argv, WindowOptions* window);

} // namespace pelmar::cli
