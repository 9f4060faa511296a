#pragma once

#include "dialogs/BatchWindow.h"

namespace pelmar {

// The year-end departmental summaries in one go.
class FrmReportYearEnd : public BatchWindow {
    Q_OBJECT

public:
    explicit FrmReportYearEnd(QWidget* parent = nullptr);
};

// The window's boxes and rows; the scheduled command runs the same rows.
BatchWindow::Design yearEndDesign();

} // namespace pelmar
