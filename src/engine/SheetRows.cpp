/*
 * Collects a report's spreadsheet rows in the order they are added, keeping the first kKept rows
 * in memory and encoding each later row into a byte buffer that is appended to a scratch file once
 * it passes 1 MiB. Iteration goes through a Reader shared by iterator copies: begin() flushes any
 * pending bytes and starts a new reader, which hands out kept rows by index and then decodes file
 * rows strictly forward. The file side has no index, so rows past the kept ones can only be
 * reached by stepping from the start with operator++.
 */
#include "engine/Document.h"
#include "platform/Error.h"
#include "platform/ScratchFile.h"

#include <QDateTime>
#include <QFile>
#include <cstring>

namespace pelmar::engine {

namespace {

// A cell's form in the file: a tag, then its value.
enum Tag : quint8 {
    // Each cell is written as one of these tags in a single byte, then its value; takeCell
    // switches on the same values, so the encoder and reader must agree on this order.
    Null,
    Bool,
    Int,
    LongLong,
    ULongLong,
    Double,
    Date,
    Time,
    DateTime,
    Text,
    Bytes
};

// Copies the raw bytes of v in host byte order; the reader memcpy's them back the same way, so the
// file is only meant to be read by the process that wrote it.
template <class T> void put(QByteArray& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A text is its length in UTF-16 units, then two bytes per unit; for example "Ab" takes 4 + 4
// bytes.
void putText(QByteArray& out, QStringView s) {
    put(out, quint32(s.size()));
    out.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// A null value keeps its type id, so the reader rebuilds a typed null; for example, a null QDate
// comes back as a null QDate rather than as an empty QVariant.
void putCell(QByteArray& out, const QVariant& v) {
    if (v.isNull()) {
        put(out, quint8(Null));
        put(out, qint32(v.typeId()));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        put(out, quint8(Bool));
        put(out, quint8(v.toBool()));
        return;
    case QMetaType::Int:
        put(out, quint8(Int));
        put(out, qint32(v.toInt()));
        return;
    case QMetaType::LongLong:
        put(out, quint8(LongLong));
        put(out, qint64(v.toLongLong()));
        return;
    case QMetaType::ULongLong:
        put(out, quint8(ULongLong));
        put(out, quint64(v.toULongLong()));
        return;
    case QMetaType::Double:
        put(out, quint8(Double));
        put(out, v.toDouble());
        return;
    case QMetaType::QDate:
        put(out, quint8(Date));
        put(out, qint64(v.toDate().toJulianDay()));
        return;
    case QMetaType::QTime:
        put(out, quint8(Time));
        // An invalid time is written as -1, since a valid one counts milliseconds from midnight.
        put(out, qint32(v.toTime().isValid() ? v.toTime().msecsSinceStartOfDay() : -1));
        return;
    case QMetaType::QDateTime:
        put(out, quint8(DateTime));
        putText(out, v.toDateTime().toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        put(out, quint8(Bytes));
        put(out, quint32(b.size()));
        out += b;
        return;
    }
    // Any other type is written as its string form, so it reads back as a QString.
    default:
        put(out, quint8(Text));
        putText(out, v.toString());
        return;
    }
}

} // namespace

// Created at the first row past the kept ones; pending holds encoded rows not yet appended to the
// file.
struct SheetRows::Spill {
    ScratchFile file{QStringLiteral("The spreadsheet rows of the report")};
    QByteArray pending;
};

// Reads the rows forward: the kept ones, then the file's.
struct SheetRows::Reader {
    const SheetRows* rows = nullptr;
    size_t index = 0;
    SheetRow current;
    // fileAt only moves forward, so each Reader decodes the file once, from its start.
    qint64 fileAt = 0; // where the file is read next
    QByteArray buffer;
    qsizetype at = 0;

    // Makes sure n unread bytes are in buffer, reading at least 64 KiB at fileAt and keeping the
    // unread tail. For example, with 6 bytes left and 8 needed, those 6 bytes are joined to the
    // next chunk. A file that ends short throws.
    void need(qsizetype n) {
        if (buffer.size() - at >= n)
            return;
        const QByteArray more = rows->spill_->file.readAt(fileAt, std::max<qint64>(1 << 16, n));
        fileAt += more.size();
        buffer = buffer.mid(at) + more;
        at = 0;
        if (buffer.size() < n)
            throw Error(QStringLiteral("The spreadsheet rows kept in a temporary file in %1 could "
                                       "not be read back.")
                            .arg(ScratchFile::folder()));
    }
    template <class T> T take() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, buffer.constData() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    QString takeText() {
        const qsizetype n = take<quint32>();
        need(n * 2);
        QString s(reinterpret_cast<const QChar*>(buffer.constData() + at), n);
        at += n * 2;
        return s;
    }
    QVariant takeCell() {
        switch (take<quint8>()) {
        case Null:
            // Rebuilds a typed null from the saved type id.
            return QVariant(QMetaType(take<qint32>()), nullptr);
        case Bool:
            return bool(take<quint8>());
        case Int:
            return int(take<qint32>());
        case LongLong:
            return qlonglong(take<qint64>());
        case ULongLong:
            return qulonglong(take<quint64>());
        case Double:
            return take<double>();
        case Date:
            return QDate::fromJulianDay(take<qint64>());
        case Time:
            return QTime::fromMSecsSinceStartOfDay(take<qint32>());
        case DateTime:
            return QDateTime::fromString(takeText(), Qt::ISODateWithMs);
        case Bytes: {
            const qsizetype n = take<quint32>();
            need(n);
            const QByteArray b = buffer.mid(at, n);
            at += n;
            return b;
        }
        default:
            return takeText();
        }
    }

    // Loads the row at index.
    void load() {
        // Past the last row, current keeps the row it held before.
        if (index >= rows->count_)
            return;
        // Indices below kept_.size() are read from memory. Later ones are decoded from the
        // reader's current file position, so load() must be called in index order.
        if (index < rows->kept_.size()) {
            current = rows->kept_[index];
            return;
        }
        // The fields are read in the order push_back writes them.
        current.kind = SheetRow::Kind(take<quint8>());
        current.level = take<quint8>();
        current.part = take<quint8>();
        current.format = take<quint8>();
        current.dataRow = take<qint32>();
        const int n = take<quint16>();
        current.cells.resize(n);
        for (int c = 0; c < n; ++c)
            current.cells[c] = takeCell();
    }
};

SheetRows::SheetRows() = default;
SheetRows::~SheetRows() = default;

void SheetRows::push_back(SheetRow row) {
    // count_ counts both the kept rows and the spilled rows, and it is the end index.
    ++count_;
    if (kept_.size() < kKept) {
        kept_.push_back(std::move(row));
        return;
    }
    if (!spill_)
        spill_ = std::make_unique<Spill>();
    QByteArray& out = spill_->pending;
    put(out, quint8(row.kind));
    put(out, row.level);
    put(out, row.part);
    put(out, row.format);
    put(out, qint32(row.dataRow));
    put(out, quint16(row.cells.size()));
    for (const QVariant& v : std::as_const(row.cells))
        putCell(out, v);
    // Pending bytes go to the file in blocks of just over 1 MiB; begin() writes any remainder.
    if (out.size() > (1 << 20))
        writePending();
}

// This is const so begin() can call it, while the spill is changed through its pointer.
void SheetRows::writePending() const {
    if (!spill_ || spill_->pending.isEmpty())
        return;
    spill_->file.append(spill_->pending);
    spill_->pending.clear();
}

// Each call starts a new reader at the first row, so two iterations read the file independently.
SheetRows::const_iterator SheetRows::begin() const {
    writePending();
    const_iterator it;
    it.reader_ = std::make_shared<Reader>();
    it.reader_->rows = this;
    it.end_ = count_;
    it.reader_->load();
    return it;
}

// An end iterator has no reader; index() gives end_, which is the row count.
SheetRows::const_iterator SheetRows::end() const {
    const_iterator it;
    it.end_ = count_;
    return it;
}

size_t SheetRows::const_iterator::index() const {
    return reader_ ? reader_->index : end_;
}

const SheetRow& SheetRows::const_iterator::operator*() const {
    return reader_->current;
}

// Copies of an iterator share one reader, so advancing one copy advances them all.
SheetRows::const_iterator& SheetRows::const_iterator::operator++() {
    ++reader_->index;
    reader_->load();
    return *this;
}

} // namespace pelmar::engine
