#pragma once

#include "dialogs/ReportDialog.h"

#include <QDate>
#include <functional>

class QDateEdit;
class QPushButton;

namespace pelmar {

// The small dialogs that take a report period (start and end, neither after
// the server's date) and produce one report of their table.
class PeriodDialog : public ReportDialog {
    Q_OBJECT

public:
    struct Period {
        QDate start, end;
        QString s, e; // "mm/dd/yyyy"
    };
    // What a report does once it is open, before it is shown: the window
    // closes there.
    using Opened = std::function<void()>;

    void cmdOK_Click();

    QDateEdit* dtpPeriod(int index) const { return pickers_[index]; }
    QPushButton* cmdOK() const { return ok_; }
    QPushButton* cmdCancel() const { return cancel_; }

protected:
    explicit PeriodDialog(QWidget* parent = nullptr);

    // The window title of a ReportType, or an empty text.
    virtual QString titleFor(const QString& reportType) const = 0;
    // Produces the report of the current ReportType over a checked period.
    virtual void produce(const QDate& start, const QDate& end) = 0;

    void loadForm() override;

private:
    QDateEdit* pickers_[2];
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Hospital statistics, aging by period, adjustments and the daily income
// report of company accounts.
class FrmReportPeriod : public PeriodDialog {
    Q_OBJECT

public:
    explicit FrmReportPeriod(QWidget* parent = nullptr);

    // Produces the report of a ReportType over a checked period, under the
    // hourglass; false when the table has no such report.
    static bool run(const QString& reportType, const QDate& start, const QDate& end,
                    const Opened& opened = {});

protected:
    QString titleFor(const QString& reportType) const override;
    void produce(const QDate& start, const QDate& end) override;
};

// Admissions, senior citizen income and the quarterly summary of sales.
class FrmReportPeriodOthers : public PeriodDialog {
    Q_OBJECT

public:
    explicit FrmReportPeriodOthers(QWidget* parent = nullptr);

    static bool run(const QString& reportType, const QDate& start, const QDate& end,
                    const Opened& opened = {});

protected:
    QString titleFor(const QString& reportType) const override;
    void produce(const QDate& start, const QDate& end) override;
};

} // namespace pelmar
