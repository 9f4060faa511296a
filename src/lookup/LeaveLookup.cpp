#include "lookup/LeaveLookup.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace pelmar {

LeaveLookup::LeaveLookup(QWidget* form, Lookup lookup)
    : QObject(form)
    , form_(form)
    , lookup_(std::move(lookup)) {
    connect(qApp, &QApplication::focusChanged, this, &LeaveLookup::focusChanged);
    qApp->installEventFilter(this); // to know when a press is held
}

void LeaveLookup::watch(QLineEdit* box) {
    boxes_ << box;
}

void LeaveLookup::exempt(QWidget* control) {
    exempt_ << control;
}

bool LeaveLookup::watched(QWidget* widget) const {
    for (QLineEdit* box : boxes_) {
        if (box == widget)
            return true;
    }
    return false;
}

bool LeaveLookup::onForm(QWidget* widget) const {
    return widget && widget->window() == form_;
}

void LeaveLookup::focusChanged(QWidget* old, QWidget* now) {
    if (!onForm(now))
        return; // another window, such as the lookup itself, took the focus
    QLineEdit* left = nullptr;
    if (watched(old))
        left = static_cast<QLineEdit*>(old);
    else if (held_ && onForm(old))
        left = held_;
    if (!left || left == now) {
        held_ = nullptr;
        return;
    }
    if (exempt_.contains(now)) {
        held_ = left;
        return;
    }
    held_ = nullptr;
    pending_ = left;
    QTimer::singleShot(0, this, &LeaveLookup::runUnlessClicking);
}

void LeaveLookup::runUnlessClicking() {
    if (!pending_)
        return;
    // A press moved the focus and is still held: a search opened now would
    // swallow its release and the click with it.  The release decides: a
    // click's handler runs the lookup first, anything else runs it after.
    if (mouseHeld_) {
        awaitingRelease_ = true;
        return;
    }
    flush();
}

bool LeaveLookup::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        mouseHeld_ = true;
        break;
    case QEvent::MouseButtonRelease:
        // Seen once per widget it passes on its way up; act on the first.
        if (mouseHeld_) {
            mouseHeld_ = false;
            if (awaitingRelease_) {
                awaitingRelease_ = false;
                QTimer::singleShot(0, this, &LeaveLookup::flush);
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LeaveLookup::cancel() {
    pending_ = nullptr;
    held_ = nullptr;
}

void LeaveLookup::flush() {
    if (!pending_)
        return;
    QLineEdit* box = pending_;
    pending_ = nullptr;
    lookup_(box);
}

} // namespace pelmar
