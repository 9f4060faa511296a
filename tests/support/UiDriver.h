#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pelmar::test {

// Acts on the next modal window once it is up, the way a user would, while
// the code under test waits in its exec().  Gives up after the timeout.
void whenModalAppears(std::function<void(QWidget* modal)> act, int timeoutMs = 10000);

// A click as a hand makes it: press, a pause in which the program runs on,
// release; through the window system, as a real mouse's events arrive.
void pressPauseRelease(QWidget* widget, int pauseMs = 200);

// Answers the next message box with the button whose text matches (without
// '&'), recording its title and text, and its step on the timeline the
// recording doubles share (see Transcript.h).
struct MessageBoxSeen {
    bool shown = false;
    int step = 0;
    QString title;
    QString text;
    int icon = 0;
};
void answerMessageBox(const QString& button, MessageBoxSeen* seen = nullptr);

} // namespace pelmar::test
