#pragma once

#include "dialogs/DateEntryDialog.h"

namespace pelmar {

// "Report Date Entry": one day's examination logbook of a clinical department.
class FrmReportDateClinical : public DateEntryDialog {
    Q_OBJECT

public:
    explicit FrmReportDateClinical(QWidget* parent = nullptr);

    // The logbook of a ReportType for one day; nothing for an unknown one.
    static void run(const QString& reportType, const QDate& day);

protected:
    QString captionFor(const QString& reportType) const override;
    void runReport() override;
};

} // namespace pelmar
