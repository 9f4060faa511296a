/*
 * Drives modal windows from inside the test. whenModalAppears polls on a timer while the code
 * under test sits in exec(), and answerMessageBox builds on it to click a message box button and
 * record what the box showed.
 */
#include "UiDriver.h"

#include "Transcript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace pelmar::test {

void pressPauseRelease(QWidget* widget, int pauseMs) {
    QPointer<QWidget> target(widget);
    QWindow* window = widget->window()->windowHandle();
    const QPoint at = window->mapFromGlobal(widget->mapToGlobal(widget->rect().center()));
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // qWait keeps the event loop running, so the program reacts to the press before the release.
    QTest::qWait(pauseMs);
    if (window)
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
}

void whenModalAppears(std::function<void(QWidget*)> act, int timeoutMs) {
    // The timer is parented to the application and freed with deleteLater once it fires its action
    // or times out; the shared pointers let the copied lambda keep its state between ticks.
    auto timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // A window that is up now counts again once it has closed and reopened,
    // as a dialog does when it is shown again.
    auto before = std::make_shared<QPointer<QWidget>>(QApplication::activeModalWidget());
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (*before && !(*before)->isVisible())
            *before = nullptr;
        if (modal && modal != *before && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

void answerMessageBox(const QString& button, MessageBoxSeen* seen) {
    whenModalAppears([button, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        if (seen) {
            seen->shown = true;
            // The step is taken before clicking, so the message sorts ahead of the statements its
            // answer triggers.
            seen->step = nextTimelineStep();
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
        }
        for (QAbstractButton* b : box->buttons()) {
            // Ampersands and case are ignored, so "&Yes" matches "yes"; when no button matches,
            // the box is rejected.
            if (b->text().remove(QLatin1Char('&')).compare(button, Qt::CaseInsensitive) == 0) {
                b->click();
                return;
            }
        }
        box->reject();
    });
}

} // namespace pelmar::test
