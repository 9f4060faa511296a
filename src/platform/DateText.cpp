/*
 * Formats and parses dates with fixed patterns in the C locale, and builds month-based report
 * periods from them.
 */
#include "platform/DateText.h"

#include <QLocale>

namespace pelmar {
namespace {

QString format(const QDate& date, const QString& pattern) {
    return QLocale::c().toString(date, pattern);
}

} // namespace

QString usDate(const QDate& date) {
    return format(date, QStringLiteral("MM/dd/yyyy"));
}

QString sortableDate(const QDate& date) {
    return format(date, QStringLiteral("yyyy/MM/dd"));
}

QString fileDate(const QDate& date) {
    return format(date, QStringLiteral("MM-dd-yyyy"));
}

QString monthCaption(const QDate& date) {
    return format(date, QStringLiteral("MMM,yyyy"));
}

QDate fromUsDate(const QString& text) {
    // Only the first 10 characters are read, so text after the date is ignored.
    return QDate::fromString(text.left(10), QStringLiteral("MM/dd/yyyy"));
}

MonthRangeTexts MonthRange(const QDate& date) {
    // Steps back to day 1, e.g. day 17 moves back 16 days.
    const QDate start = date.addDays(1 - date.day());
    const QDate next = start.addMonths(1);
    // next is the first of the following month, so subtracting its day (1) gives this month's last
    // day.
    return {usDate(start), usDate(next.addDays(-next.day()))};
}

MonthRangeTexts YearEndRange(const QDate& picked, const QDate& today) {
    // A year before today's runs through December.
    if (picked.year() < today.year())
        return MonthRange(QDate(picked.year(), 12, 1));
    return MonthRange(picked);
}

bool PeriodCheck(const QDate& start, const QDate& end, const QDate& today) {
    // Zero-padded "yyyy/MM/dd" text compares in the same order as the dates.
    return !(sortableDate(start) > sortableDate(end) || sortableDate(end) > sortableDate(today));
}

} // namespace pelmar
