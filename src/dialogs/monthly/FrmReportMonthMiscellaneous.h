#pragma once

#include "dialogs/ReportDialog.h"

#include <QDate>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelmar {

class LeaveLookup;

// The monthly ("M") or year-end ("Y") report of one miscellaneous revenue
// department, chosen by code; leaving the code boxes looks the code up.
class FrmReportMonthMiscellaneous : public ReportDialog {
    Q_OBJECT

public:
    explicit FrmReportMonthMiscellaneous(QWidget* parent = nullptr);

    // What the window's controls hold at OK; untouched, both boxes are empty.
    struct Choice {
        QString reportType; // M a month, Y a year
        QDate picked;       // a day of the month, or of the year in the server's month
        QString code;
        QString name; // as looked up
    };
    // The department's monthly or year-end report.
    static void run(const Choice& choice);

    // 0 OK: runs the report and closes; 1 Cancel: closes, without a lookup.
    void cmdOptions_Click(int index);
    void cmdFind_Click();

    // The controls, by their object names.
    QLineEdit* txtDept(int index) const { return index == 0 ? department_ : departmentName_; }
    QDateEdit* dtpReportDate() const { return picker_; }
    QPushButton* cmdOptions(int index) const { return okCancel_[index]; }
    QPushButton* cmdFind() const { return findDepartment_; }

protected:
    void loadForm() override;

private:
    void lookUp();
    void runReport();

    QLabel* departmentLabel_;
    QLineEdit* department_;     // txtDept0: the department's code
    QLineEdit* departmentName_; // txtDept1: its name, looked up
    QPushButton* findDepartment_;
    QLabel* monthLabel_;
    QDateEdit* picker_;
    QPushButton* okCancel_[2];
    LeaveLookup* lookups_;
};

} // namespace pelmar
