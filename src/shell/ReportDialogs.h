#pragma once

#include <QDate>
#include <QString>

namespace pelmar {

struct MenuEntry;

// Puts every report dialog of the program behind its menu buttons.
void registerReportDialogs();

// What a menu report is run on without its window: the value its window's
// pickers take, and the options as the window opens with them.
enum class MenuValues { Date, Month, Year, Period };
struct MenuRunValues {
    QString reportType;
    QDate date;       // the day; any day of the month; the year, in the server's month
    QDate start, end; // a period
};
struct MenuRun {
    MenuValues needs;
    void (*run)(const MenuRunValues& values);
};

// The run behind a menu button, the one its window's button calls; nullptr
// for a window that runs nothing without a choice made in it.
const MenuRun* menuRun(const MenuEntry& entry);

} // namespace pelmar
