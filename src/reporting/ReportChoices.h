#pragma once
// What the reports the program opens ask their user: the export's file and
// the print dialog; and the audit log their prints and exports go to.

#include "engine/ReportCaller.h"

#include <memory>

namespace pelmar {

// Opens the dialogs where there are windows; without them (the command for
// scheduled runs) nobody is asked and the dialogs' defaults are the answer.
class ReportChoices : public engine::ReportCaller {
public:
    ExportChoice chooseExportFile(const QString& start) override;
    bool choosePrint(QPrinter& printer) override;
    void recordRun(const QString& action, const QString& templatePath,
                   const QStringList& parameters, const QString& detail) override;
};

// The one OpenReport hands to the reports it opens.
std::shared_ptr<engine::ReportCaller> reportCaller();

} // namespace pelmar
