/*
 * Shows a date prompt with OK and Cancel for a single report. loadForm limits the date to the
 * server date, starts the picker on it and may retitle the window for the report type. OK runs
 * runReport under an hourglass through runHandler.
 */
#include "dialogs/DateEntryDialog.h"

#include "dialogs/ReportDialog.h"
#include "platform/Hourglass.h"
#include "platform/SessionContext.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmar {
DateEntryDialog::DateEntryDialog(const Design& design, QWidget* parent)
    : ReportDialog(parent)
    , design_(design)
    , prompt_(new QLabel(design.prompt, this))
    , picker_(new QDateEdit(this))
    , ok_(new QPushButton(QStringLiteral("&OK"), this))
    , cancel_(new QPushButton(QStringLiteral("&Cancel"), this)) {
    setWindowTitle(design.caption);
    applyDialogLook(this);

    QFont promptFont = this->font();
    promptFont.setPointSizeF(12);
    promptFont.setBold(true);
    prompt_->setFont(promptFont);
    prompt_->setObjectName(QStringLiteral("Label1"));
    prompt_->setBuddy(picker_);

    picker_->setObjectName(design.pickerName);
    picker_->setDisplayFormat(design.displayFormat);
    picker_->setCalendarPopup(design.displayFormat.contains(QLatin1String("dd")));
    picker_->setAccessibleName(design.prompt);

    ok_->setObjectName(QStringLiteral("cmdOptions0"));
    ok_->setDefault(true);
    ok_->setAccessibleName(QStringLiteral("OK"));
    cancel_->setObjectName(QStringLiteral("cmdOptions1"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    connect(ok_, &QPushButton::clicked, this, [this] { cmdOptions_Click(0); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cmdOptions_Click(1); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(picker_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DateEntryDialog::loadForm() {
    const QDate today = session().ServerDate.date();
    picker_->setMaximumDate(today);
    picker_->setDate(today);
    // captionFor may have no caption for the report type; an empty caption leaves the title taken
    // from the Design.
    const QString caption = captionFor(reportType());
    if (!caption.isEmpty())
        setWindowTitle(caption);
}

QDate DateEntryDialog::pickedDate() const {
    return picker_->date();
}

void DateEntryDialog::cmdOptions_Click(int index) {
    // Index 0 is OK and index 1 is Cancel. A failed run leaves the dialog open after runHandler
    // has shown the failure. A successful run or Cancel closes the dialog, which destroys it
    // because ReportDialog sets delete-on-close.
    if (index == 0) {
        const bool ran = runHandler([this] {
            Hourglass hourglass;
            runReport();
        });
        if (!ran)
            return;
    }
    close();
}

} // namespace pelmar
