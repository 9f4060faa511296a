/*
 * Turns query values into page text under a template's format strings. formatValue reads each
 * format once through parsed(), which sorts it into number, date or general and caches the result
 * per thread. Numbers go to formatNumber, which writes digits itself through fixedDigits and hands
 * figures it cannot handle to QString::number via formatLargeNumber. Dates go to usDate for the
 * plain mm/dd/yyyy form, or to a Qt pattern translated by qtDatePattern, and other values print by
 * their type. Number and date output uses the C locale, not the user's.
 */
#include "engine/Format.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <bit>
#include <cmath>
#include <cstring>

namespace pelmar::engine {

// Any 0 or # marks a number format, so "0.00" and "#,##0" are numbers, and isDateFormat gives way
// to it.
bool isNumberFormat(const QString& format) {
    return format.contains('0') || format.contains('#');
}

bool isDateFormat(const QString& format) {
    return !isNumberFormat(format) &&
           (format.contains('y', Qt::CaseInsensitive) ||
            format.contains('d', Qt::CaseInsensitive) || format.contains('m', Qt::CaseInsensitive));
}

// Tried in order: ISO on the first ten characters, so a trailing time is ignored, then MM/dd/yyyy,
// then M/d/yyyy; if none matches, the date is invalid.
QDate toDate(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    default:
        break;
    }
    const QString s = value.toString().trimmed();
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("MM/dd/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("M/d/yyyy"));
    return d;
}

bool toNumber(const QVariant& value, double* out) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        *out = value.toDouble();
        return true;
    case QMetaType::QString: {
        bool ok = false;
        *out = value.toString().trimmed().toDouble(&ok);
        return ok;
    }
    default:
        return false;
    }
}

// Runs of one letter are matched regardless of case: "dd-mmm-yy hh:nn" becomes "dd-MMM-yy hh:mm",
// while other letters, such as AM, are quoted as literals.
static QString qtDatePattern(const QString& format) {
    // Templates write dates the way the users know them: mm month, nn minutes.
    QString out;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        int n = 1;
        while (i + n < format.size() && format[i + n].toLower() == c)
            ++n;
        if (c == 'm')
            out += QString(n, 'M');
        else if (c == 'n')
            out += QString(n, 'm');
        else if (c == 'y' || c == 'd' || c == 'h' || c == 's')
            out += QString(n, c);
        else if (c.isLetter())
            out += '\'' + format.mid(i, n) + '\'';
        else
            out += format.mid(i, n);
        i += n;
    }
    return out;
}

namespace {

// A format read once: the layout formats every cell, so nothing here may parse per call.
struct ParsedFormat {
    enum Kind { General, Number, Date } kind = General;
    QString prefix, suffix;
    int decimals = 0;
    bool grouping = false;
    bool percent = false;
    bool usDate = false; // exactly mm/dd/yyyy
    bool hasTime = false;
    QString qtPattern;
};

const ParsedFormat& parsed(const QString& format) {
    thread_local QHash<QString, ParsedFormat> cache;
    auto it = cache.constFind(format);
    if (it != cache.constEnd())
        return *it;
    ParsedFormat f;
    if (format.isEmpty()) {
        f.kind = ParsedFormat::General;
    } else if (isNumberFormat(format)) {
        f.kind = ParsedFormat::Number;
        // Example "$#,##0.00": the digit characters span positions 1 to 8, so prefix is "$", core
        // "#,##0.00", suffix empty, decimals 2 from the characters after the dot, and grouping on.
        int first = -1, last = -1;
        for (int i = 0; i < format.size(); ++i)
            if (QStringLiteral("#0,.").contains(format[i])) {
                if (first < 0)
                    first = i;
                last = i;
            }
        f.prefix = format.left(first);
        const QString core = format.mid(first, last - first + 1);
        f.suffix = format.mid(last + 1);
        f.percent = f.suffix.contains('%');
        const int dot = int(core.indexOf('.'));
        f.decimals = dot < 0 ? 0 : int(core.size()) - dot - 1;
        f.grouping = core.contains(',');
    } else if (isDateFormat(format)) {
        f.kind = ParsedFormat::Date;
        // Only the exact mm/dd/yyyy, ignoring case, takes usDate's fast path; other date formats
        // go through QLocale with the translated pattern.
        f.usDate = format.compare(QStringLiteral("mm/dd/yyyy"), Qt::CaseInsensitive) == 0;
        f.hasTime = format.contains(QRegularExpression("[hns]"));
        f.qtPattern = qtDatePattern(format);
    }
    return *cache.insert(format, f);
}

// The digits of a figure (not negative) to so many decimals, written into
// buf: rounded half up on the figure's exact binary value, as
// QString::number rounds, without its buffers, as this runs for every
// figure of every row.  Returns the length, or 0 for a figure too large or
// too precise for it (then QString::number writes it).
int fixedDigits(double x, int decimals, char* buf) {
    static constexpr quint64 kTens[] = {1, 10, 100, 1000};
    constexpr double kExactIntegers = 9007199254740992.0; // 2^53
    // Below 2^53 and to three decimals, every product below fits 64 bits.
    if (!(x >= 0 && x < kExactIntegers) || decimals < 0 || decimals > 3)
        return 0;
    // x = m * 2^e exactly, m an integer of at most 53 bits, read from its bits.
    const auto bits = std::bit_cast<quint64>(x);
    // A biased exponent of zero means zero or a subnormal: there is no hidden bit, and the
    // exponent is fixed at 1 - 1075.
    const int biased = int(bits >> 52); // x is not negative: no sign bit
    const quint64 fraction52 = bits & ((quint64(1) << 52) - 1);
    const quint64 m = biased ? fraction52 | quint64(1) << 52 : fraction52;
    // Example 1.5: biased 1023 gives e = -52 and m = 3 * 2^51; with two decimals, product = 300 *
    // 2^51, shifted by 52 gives 150, the next bit is 0, so "1.50".
    const int e = (biased ? biased : 1) - 1075;
    const quint64 product = m * kTens[decimals];
    quint64 scaled = 0;
    if (e >= 0) {
        scaled = product; // x below 2^53 leaves e at 0
    } else if (-e < 64) {
        const int s = -e;
        scaled = product >> s;
        // Ties round up on the exact binary value: 0.125 to two decimals is 12.5 hundredths, the
        // cut bit is set, so the result is "0.13".
        if ((product >> (s - 1)) & 1) // the first bit cut off: half or more
            ++scaled;
    } // else below half a unit of the last decimal: zero
    quint64 whole = scaled / kTens[decimals];
    quint64 decimalsPart = scaled % kTens[decimals];
    // Digits are written backwards from the buffer's end; a whole part under 2^53 has at most 16
    // digits, plus a dot and three decimals, well within 48.
    char digits[48];
    char* const end = digits + sizeof digits;
    char* p = end;
    for (int i = 0; i < decimals; ++i) {
        *--p = char('0' + decimalsPart % 10);
        decimalsPart /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    const int n = int(end - p);
    std::memcpy(buf, p, size_t(n));
    return n;
}

// A figure fixedDigits leaves to Qt.
QString formatLargeNumber(double magnitude, bool negative, const ParsedFormat& f) {
    QString digits = QString::number(magnitude, 'f', f.decimals);
    if (f.grouping) {
        int intEnd = int(digits.indexOf('.'));
        if (intEnd < 0)
            intEnd = int(digits.size());
        // Commas go in from right to left, so earlier insert positions stay valid: "1234567.00"
        // gains one at index 4, then at 1.
        for (int i = intEnd - 3; i > 0; i -= 3)
            digits.insert(i, ',');
    }
    if (!negative && f.prefix.isEmpty() && f.suffix.isEmpty())
        return digits;
    return (negative ? QStringLiteral("-") : QString()) + f.prefix + digits + f.suffix;
}

QString formatNumber(double v, const ParsedFormat& f) {
    if (f.percent)
        v *= 100;
    // A value that rounds to zero at the shown decimals prints without a sign: -0.004 with two
    // decimals gives "0.00".
    const bool negative = v < 0 && std::round(std::fabs(v) * std::pow(10, f.decimals)) != 0;
    char buf[64];
    int n = fixedDigits(std::fabs(v), f.decimals, buf);
    if (n == 0)
        return formatLargeNumber(std::fabs(v), negative, f);
    if (f.grouping) {
        // A comma before every third digit of the whole part, from its end.
        int wholeEnd = 0;
        while (wholeEnd < n && buf[wholeEnd] != '.')
            ++wholeEnd;
        // Example "1234567.50": wholeEnd 7 gives two commas; ".50" moves two places right, then
        // the whole digits are copied from the right with a comma before every third, giving
        // "1,234,567.50".
        const int commas = (wholeEnd - 1) / 3;
        if (commas > 0) {
            std::memmove(buf + wholeEnd + commas, buf + wholeEnd, size_t(n - wholeEnd));
            int to = wholeEnd + commas, from = wholeEnd;
            for (int k = 0; from > 0; ++k) {
                if (k > 0 && k % 3 == 0)
                    buf[--to] = ',';
                buf[--to] = buf[--from];
            }
            n += commas;
        }
    }
    if (!negative && f.prefix.isEmpty() && f.suffix.isEmpty())
        return QString::fromLatin1(buf, n);
    QString out;
    out.reserve(n + 1 + f.prefix.size() + f.suffix.size());
    // The sign goes before the prefix, so "$0.00" prints -1.5 as "-$1.50".
    if (negative)
        out += QLatin1Char('-');
    out += f.prefix;
    out += QLatin1String(buf, n);
    out += f.suffix;
    return out;
}

QString usDate(const QDate& d) {
    if (!d.isValid())
        return {};
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day); // one calendar reckoning for the three
    // The fixed ten-character layout holds only years 0 to 9999; other years go through
    // QDate::toString.
    if (y < 0 || y > 9999)
        return d.toString(QStringLiteral("MM/dd/yyyy"));
    QChar b[10] = {QChar('0' + m / 10),   QChar('0' + m % 10),       QChar('/'),
                   QChar('0' + day / 10), QChar('0' + day % 10),     QChar('/'),
                   QChar('0' + y / 1000), QChar('0' + y / 100 % 10), QChar('0' + y / 10 % 10),
                   QChar('0' + y % 10)};
    return QString(b, 10);
}

} // namespace

QString formatValue(const QVariant& value, const QString& format) {
    // A null or invalid value prints empty under every format.
    if (value.isNull() || !value.isValid())
        return {};
    const ParsedFormat& f = parsed(format);
    if (f.kind == ParsedFormat::Number) {
        double v;
        if (toNumber(value, &v))
            return formatNumber(v, f);
        // A number format over a value that is not a number shows its plain text.
        return value.toString();
    }
    if (f.kind == ParsedFormat::Date) {
        // A date-time keeps its time only when the format holds a lowercase h, n or s; otherwise
        // it is reduced to its date.
        if (value.typeId() == QMetaType::QDateTime && f.hasTime)
            return QLocale::c().toString(value.toDateTime(), f.qtPattern);
        const QDate d = toDate(value);
        if (d.isValid())
            return f.usDate ? usDate(d) : QLocale::c().toString(d, f.qtPattern);
        return value.toString();
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDate:
        return usDate(value.toDate());
    case QMetaType::QDateTime:
        return QLocale::c().toString(value.toDateTime(), QStringLiteral("MM/dd/yyyy hh:mm"));
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'f', 2);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

} // namespace pelmar::engine
