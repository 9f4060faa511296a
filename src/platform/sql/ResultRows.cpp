#include "platform/sql/ResultRows.h"

#include <QDate>
#include <QDateTime>
#include <QtEndian>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace pelmar {

namespace {

// How the driver reads a column of this type, so both paths give equal values.
RowBatch::Kind kindOf(Oid type) {
    switch (type) {
    case 16: // bool
        return RowBatch::Bool;
    case 20: // int8
        return RowBatch::LongLong;
    case 21: // int2
    case 23: // int4
    case 24: // regproc
    case 26: // oid
    case 28: // xid
    case 29: // cid
        return RowBatch::Int;
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return RowBatch::Double;
    case 702:  // abstime
    case 703:  // reltime
    case 1082: // date
        return RowBatch::Date;
    case 1083: // time
    case 1266: // timetz
        return RowBatch::Time;
    case 1114: // timestamp
    case 1184: // timestamptz
        return RowBatch::DateTime;
    case 17: // bytea
        return RowBatch::Bytes;
    default:
        return RowBatch::Text;
    }
}

void addCell(RowBatch& batch, RowBatch::Kind kind, const char* val, int length) {
    const QByteArray raw = QByteArray::fromRawData(val, length);
    switch (kind) {
    case RowBatch::Bool:
        batch.addNumber(val[0] == 't');
        return;
    case RowBatch::Int:
        batch.addNumber(atoi(val));
        return;
    case RowBatch::LongLong:
        batch.addNumber(raw.toLongLong());
        return;
    case RowBatch::Double: {
        bool ok = false;
        double d = raw.toDouble(&ok);
        if (!ok) {
            if (qstricmp(val, "NaN") == 0)
                d = qQNaN();
            else if (qstricmp(val, "Infinity") == 0)
                d = qInf();
            else if (qstricmp(val, "-Infinity") == 0)
                d = -qInf();
            else
                return batch.addNull();
        }
        batch.addDouble(d);
        return;
    }
    case RowBatch::Date:
        batch.addNumber(QDate::fromString(QLatin1StringView(raw), Qt::ISODate).toJulianDay());
        return;
    case RowBatch::Time: {
        const QTime t = QTime::fromString(QLatin1StringView(raw), Qt::ISODate);
        batch.addNumber(t.isValid() ? t.msecsSinceStartOfDay() : -1);
        return;
    }
    case RowBatch::DateTime:
        batch.addText(QString::fromLatin1(raw));
        return;
    case RowBatch::Bytes: {
        size_t n = 0;
        unsigned char* data = PQunescapeBytea(reinterpret_cast<const unsigned char*>(val), &n);
        batch.addBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(n)));
        PQfreemem(data);
        return;
    }
    case RowBatch::Text:
        batch.addText(QString::fromUtf8(raw));
        return;
    }
}

// Types whose binary form a batch reads straight into its slots.  A cursor
// with a column of any other type reads text, whose forms the server owns
// (intervals, arrays, time zones...).
bool readsBinary(Oid type) {
    switch (type) {
    case 16:   // bool
    case 17:   // bytea
    case 19:   // name
    case 20:   // int8
    case 21:   // int2
    case 23:   // int4
    case 25:   // text
    case 700:  // float4
    case 701:  // float8
    case 1042: // bpchar
    case 1043: // varchar
    case 1082: // date
    case 1114: // timestamp
    case 1700: // numeric
        return true;
    default:
        return false;
    }
}

template <class T> T bigEndian(const char* at) {
    return qFromBigEndian<T>(reinterpret_cast<const uchar*>(at));
}

// The server's text of a numeric given in binary, for the values the fast
// path leaves to the text reading: NaN, infinities and figures of more
// than 15 digits.
QByteArray numericText(qint16 weight, quint16 sign, qint16 dscale, const char* digits, int n) {
    if (sign == 0xC000)
        return "NaN";
    if (sign == 0xD000)
        return "Infinity";
    if (sign == 0xF000)
        return "-Infinity";
    QByteArray out;
    if (sign == 0x4000)
        out += '-';
    auto digit = [&](int i) {
        return i >= 0 && i < n ? bigEndian<qint16>(digits + 2 * std::ptrdiff_t(i)) : 0;
    };
    if (weight < 0)
        out += '0';
    for (int i = 0; i <= weight; ++i) {
        const QByteArray group = QByteArray::number(digit(i)).rightJustified(4, '0');
        out += i == 0 ? QByteArray::number(digit(i)) : group;
    }
    if (dscale > 0) {
        QByteArray frac;
        for (int i = weight + 1; frac.size() < dscale; ++i)
            frac += QByteArray::number(digit(i)).rightJustified(4, '0');
        out += '.' + frac.left(dscale);
    }
    return out;
}

// A numeric read from its base-10000 digits.  A figure of at most 15
// digits is an exact integer over an exact power of ten, so one division
// rounds it as reading its text does; any other goes through its text.
bool numericValue(const char* val, int length, double* out, QByteArray* text) {
    if (length < 8)
        return false;
    const int n = bigEndian<qint16>(val);
    const qint16 weight = bigEndian<qint16>(val + 2);
    const quint16 sign = bigEndian<quint16>(val + 4);
    const qint16 dscale = bigEndian<qint16>(val + 6);
    if (length < 8 + 2 * n)
        return false;
    const char* digits = val + 8;
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if ((sign == 0 || sign == 0x4000) && n <= 4) {
        quint64 m = 0;
        for (int i = 0; i < n; ++i)
            m = m * 10000 + quint64(bigEndian<qint16>(digits + 2 * std::ptrdiff_t(i)));
        const int exponent = 4 * (weight - n + 1); // of the last group
        if (m < (quint64(1) << 53) && exponent >= -22 && exponent <= 22) {
            const double v =
                exponent < 0 ? double(m) / kPowers[-exponent] : double(m) * kPowers[exponent];
            *out = sign == 0x4000 && m ? -v : v;
            return true;
        }
    }
    *text = numericText(weight, sign, dscale, digits, n);
    return false;
}

// PostgreSQL's ISO text of a day: "2012-03-01", "0044-03-15 BC".
void appendDay(QByteArray& out, const QDate& d) {
    const int y = d.year();
    char buf[24];
    const int len = snprintf(buf, sizeof buf, "%04d-%02d-%02d", y < 0 ? -y : y, d.month(), d.day());
    out.append(buf, len);
}

constexpr qint64 kJulianDay2000 = 2451545; // days are counted from 2000-01-01

QByteArray dateText(qint32 days) {
    if (days == std::numeric_limits<qint32>::max())
        return "infinity";
    if (days == std::numeric_limits<qint32>::min())
        return "-infinity";
    const QDate d = QDate::fromJulianDay(kJulianDay2000 + days);
    QByteArray out;
    appendDay(out, d);
    if (d.year() < 0)
        out += " BC";
    return out;
}

// PostgreSQL's ISO text of a timestamp: "2012-03-01 10:00:00.25".
QByteArray timestampText(qint64 micros) {
    if (micros == std::numeric_limits<qint64>::max())
        return "infinity";
    if (micros == std::numeric_limits<qint64>::min())
        return "-infinity";
    constexpr qint64 kDay = qint64(86400) * 1000000;
    qint64 days = micros / kDay, rest = micros % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    const QDate d = QDate::fromJulianDay(kJulianDay2000 + days);
    QByteArray out;
    appendDay(out, d);
    const qint64 seconds = rest / 1000000;
    int fraction = int(rest % 1000000);
    char buf[32];
    int len = snprintf(buf, sizeof buf, " %02d:%02d:%02d", int(seconds / 3600),
                       int(seconds / 60 % 60), int(seconds % 60));
    if (fraction) {
        int width = 6;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        len += snprintf(buf + len, sizeof buf - size_t(len), ".%0*d", width, fraction);
    }
    out.append(buf, len);
    if (d.year() < 0)
        out += " BC";
    return out;
}

// A cell in binary, giving the value its text gives (addCell).
void addBinaryCell(RowBatch& batch, Oid type, RowBatch::Kind kind, const char* val, int length) {
    switch (type) {
    case 16:
        batch.addNumber(val[0] != 0);
        return;
    case 21:
        batch.addNumber(bigEndian<qint16>(val));
        return;
    case 23:
        batch.addNumber(bigEndian<qint32>(val));
        return;
    case 20:
        batch.addNumber(bigEndian<qint64>(val));
        return;
    case 701:
        batch.addDouble(qFromBigEndian<double>(val));
        return;
    case 700: {
        // The server writes a float4 as its shortest text, which reads as
        // a double other than the float's own.
        char buf[32];
        char* const end = std::to_chars(buf, buf + sizeof buf - 1, qFromBigEndian<float>(val)).ptr;
        *end = '\0';
        return addCell(batch, kind, buf, int(end - buf));
    }
    case 1700: {
        double d = 0;
        QByteArray text;
        if (numericValue(val, length, &d, &text))
            return batch.addDouble(d);
        return addCell(batch, kind, text.constData(), int(text.size()));
    }
    case 1082: {
        const qint32 days = bigEndian<qint32>(val);
        const QDate d = QDate::fromJulianDay(kJulianDay2000 + days);
        if (days != std::numeric_limits<qint32>::max() &&
            days != std::numeric_limits<qint32>::min() && d.year() >= 1 && d.year() <= 9999)
            return batch.addNumber(d.toJulianDay());
        const QByteArray text = dateText(days);
        return addCell(batch, kind, text.constData(), int(text.size()));
    }
    case 1114: {
        const QByteArray text = timestampText(bigEndian<qint64>(val));
        return addCell(batch, kind, text.constData(), int(text.size()));
    }
    case 17:
        batch.addBytes(QByteArray(val, length));
        return;
    default: // text, varchar, bpchar, name: the text's own bytes
        batch.addText(QString::fromUtf8(val, length));
        return;
    }
}

} // namespace

std::shared_ptr<RowBatch> toBatch(PGresult* result, QStringList* columns) {
    const int nCols = PQnfields(result);
    QList<RowBatch::Kind> kinds;
    std::vector<Oid> types;
    std::vector<bool> binary;
    for (int c = 0; c < nCols; ++c) {
        types.push_back(PQftype(result, c));
        binary.push_back(PQfformat(result, c) == 1);
        kinds << kindOf(types.back());
        if (columns)
            *columns << QString::fromUtf8(PQfname(result, c));
    }
    auto batch = std::make_shared<RowBatch>(kinds);
    const int nRows = PQntuples(result);
    batch->reserve(nRows);
    for (int r = 0; r < nRows; ++r) {
        for (int c = 0; c < nCols; ++c) {
            if (PQgetisnull(result, r, c))
                batch->addNull();
            else if (binary[size_t(c)])
                addBinaryCell(*batch, types[size_t(c)], kinds[c], PQgetvalue(result, r, c),
                              PQgetlength(result, r, c));
            else
                addCell(*batch, kinds[c], PQgetvalue(result, r, c), PQgetlength(result, r, c));
        }
        batch->endRow();
    }
    return batch;
}

bool cursorReadsBinary(PGconn* conn, const QString& cursor) {
    PGresult* d = PQdescribePortal(conn, cursor.toUtf8().constData());
    bool all = PQresultStatus(d) == PGRES_COMMAND_OK;
    for (int c = 0; all && c < PQnfields(d); ++c)
        all = readsBinary(PQftype(d, c));
    PQclear(d);
    return all;
}

} // namespace pelmar
