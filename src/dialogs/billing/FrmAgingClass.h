#pragma once

#include "dialogs/ReportDialog.h"

#include <QDate>
#include <array>
#include <optional>

class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelmar {

class LeaveLookup;

// "Aging - Classification": the aging of the billing accounts over a date
// range for one class (detailed or summary), one company account, or all
// accounts with their classification, optionally limited to the bills of
// one accounting period.  Codes are looked up through the search dialog.
class FrmAgingClass : public ReportDialog {
    Q_OBJECT

public:
    explicit FrmAgingClass(QWidget* parent = nullptr);

    enum class Category { AccountNumber, ClassDetailed, ClassSummary, AgingSummary };
    // What the window's controls hold at View Report, once checked;
    // untouched: one class, detailed, over all periods.
    struct Choice {
        QDate start, end;
        Category category = Category::ClassDetailed;
        QString code{};                 // the class or the company account
        std::optional<qint16> period{}; // only the bills of this period
    };
    // Recomputes the aging, then opens and shows its report.
    static void run(const Choice& choice);

    void optClass_Click();
    void optAccountNum_Click();
    void optGrandSummary_Click();
    void optPeriod_Click();
    void cmdFind_Click();
    void cmdPeriod_Click();
    void cmdview_Click();

    // The period number typed or looked up: the number at the start of the
    // text rounded to a whole one (halves to even), 0 when there is none;
    // nothing when it does not fit a period number.
    static std::optional<qint16> periodNumber(const QString& text);

    // The controls, by their object names.
    QRadioButton* optClass() const { return byClass_; }
    QRadioButton* optAccountNum() const { return byAccount_; }
    QRadioButton* optGrandSummary() const { return grandSummary_; }
    QRadioButton* optDetailed() const { return detailed_; }
    QRadioButton* optSummary() const { return summary_; }
    QRadioButton* optPeriod() const { return byPeriod_; }
    QGroupBox* detailFrame() const { return detailFrame_; }
    QLabel* lblCompany() const { return codeLabel_; }
    QLineEdit* txtDept(int index) const { return textBoxes()[index]; }
    QPushButton* cmdFind() const { return findCode_; }
    QPushButton* cmdPeriod() const { return findPeriod_; }
    QPushButton* cmdview() const { return view_; }
    QDateEdit* dtStartDate() const { return start_; }
    QDateEdit* dtEndDate() const { return end_; }

protected:
    void loadForm() override;

private:
    std::array<QLineEdit*, 4> textBoxes() const { return {code_, codeName_, periodName_, period_}; }
    void lookUp(QLineEdit* box);
    void produce();
    void setCodeBoxes(bool enabled);
    void unselectDetail();

    QGroupBox* categoryFrame_;
    QRadioButton* byClass_;
    QRadioButton* byAccount_;
    QRadioButton* grandSummary_;
    QGroupBox* detailFrame_;
    QRadioButton* detailed_;
    QRadioButton* summary_;
    QButtonGroup* detailGroup_;
    QDateEdit* start_;
    QDateEdit* end_;
    QRadioButton* byPeriod_;
    QLabel* codeLabel_;
    // The boxes txtDept0 to txtDept3.
    QLineEdit* code_;       // the class or company code
    QLineEdit* codeName_;   // its name, looked up
    QLineEdit* periodName_; // the period's name, looked up
    QLineEdit* period_;     // the period number
    QPushButton* findCode_;
    QPushButton* findPeriod_;
    QPushButton* view_;
    LeaveLookup* lookups_;
};

} // namespace pelmar
