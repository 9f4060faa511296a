#include "platform/sql/RowBatch.h"

#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"

#include <QDateTime>
#include <cstring>

namespace pelmar {

RowBatch::RowBatch(QList<Kind> kinds)
    : kinds_(std::move(kinds)) {}

QMetaType RowBatch::metaType(Kind kind) {
    switch (kind) {
    case Bool:
        return QMetaType::fromType<bool>();
    case Int:
        return QMetaType::fromType<int>();
    case LongLong:
        return QMetaType::fromType<qlonglong>();
    case Double:
        return QMetaType::fromType<double>();
    case Date:
        return QMetaType::fromType<QDate>();
    case Time:
        return QMetaType::fromType<QTime>();
    case DateTime:
        return QMetaType::fromType<QDateTime>();
    case Bytes:
        return QMetaType::fromType<QByteArray>();
    case Text:
        break;
    }
    return QMetaType::fromType<QString>();
}

void RowBatch::addNull() {
    slots_.push_back(0);
    nulls_.push_back(true);
}

void RowBatch::addText(QStringView text) {
    slots_.push_back(quint64(text_.size()) << 32 | quint64(text.size()));
    nulls_.push_back(false);
    text_ += text;
}

void RowBatch::addBytes(const QByteArray& bytes) {
    slots_.push_back(quint64(blobs_.size()));
    nulls_.push_back(false);
    blobs_ << bytes;
}

void RowBatch::addNumber(qint64 v) {
    slots_.push_back(quint64(v));
    nulls_.push_back(false);
}

void RowBatch::addDouble(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    slots_.push_back(bits);
    nulls_.push_back(false);
}

qsizetype RowBatch::bytes() const {
    return qsizetype(slots_.size()) * 9 + text_.size() * 2;
}

QVariant RowBatch::value(int row, int column) const {
    const size_t at = size_t(row) * size_t(kinds_.size()) + size_t(column);
    const Kind kind = kinds_[column];
    if (nulls_[at])
        return QVariant(metaType(kind), nullptr);
    const quint64 slot = slots_[at];
    switch (kind) {
    case Text:
        return QStringView(text_)
            .mid(qsizetype(slot >> 32), qsizetype(slot & 0xFFFFFFFF))
            .toString();
    case Bool:
        return bool(slot);
    case Int:
        return int(qint64(slot));
    case LongLong:
        // As the driver gives them: unsigned unless negative.
        return qint64(slot) < 0 ? QVariant(qlonglong(slot)) : QVariant(qulonglong(slot));
    case Double: {
        double d;
        std::memcpy(&d, &slot, sizeof d);
        return d;
    }
    case Date:
        return QDate::fromJulianDay(qint64(slot));
    case Time:
        return QTime::fromMSecsSinceStartOfDay(int(slot));
    case DateTime: {
        // Kept as the server wrote it ("2012-03-01 10:00:00+08"), read as the driver reads it.
        QString s =
            QStringView(text_).mid(qsizetype(slot >> 32), qsizetype(slot & 0xFFFFFFFF)).toString();
        if (!s.endsWith(u'Z') && s.size() > 2 &&
            (s.at(s.size() - 3) == u'+' || s.at(s.size() - 3) == u'-'))
            s += QStringLiteral(":00");
        return QDateTime::fromString(s, Qt::ISODate);
    }
    case Bytes:
        return blobs_[qsizetype(slot)];
    }
    return {};
}

void RowBatch::read(int row, QVariantList& out) const {
    const int n = columnCount();
    out.resize(n);
    for (int c = 0; c < n; ++c)
        out[c] = value(row, c);
}

RowCursor::RowCursor(SqlConnection* connection, QString name, QStringList columns,
                     std::shared_ptr<const RowBatch> first, int batchRows, bool more)
    : connection_(connection)
    , name_(std::move(name))
    , columns_(std::move(columns))
    , first_(std::move(first))
    , batchRows_(batchRows)
    , open_(more) {}

RowCursor::~RowCursor() {
    try {
        close();
    } catch (const Error&) {
        // The connection went; so did its cursor.
    }
}

std::shared_ptr<const RowBatch> RowCursor::next() {
    if (first_) {
        auto first = std::exchange(first_, nullptr);
        if (first->rowCount())
            return first;
    }
    if (!open_)
        return nullptr;
    if (!connection_)
        throw Error(
            QStringLiteral("The database connection closed while the report read its rows."));
    auto batch = connection_->fetchCursor(name_, batchRows_);
    if (batch->rowCount() < batchRows_)
        close();
    return batch->rowCount() ? batch : nullptr;
}

void RowCursor::close() {
    if (!open_)
        return;
    open_ = false;
    if (connection_)
        connection_->closeCursor(name_);
}

} // namespace pelmar
