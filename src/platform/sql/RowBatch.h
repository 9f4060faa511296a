#pragma once
// Rows as the database sends them, held compactly: one 8-byte slot per cell
// (a number, a day, an instant or a place in the batch's text) and a null
// flag, instead of a QVariant per cell.  A report reads them in batches from
// a server-side cursor, so the first rows are laid out while the rest come.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace pelmar {

class RowBatch {
public:
    // What a column holds, and so how its slots read back.
    enum Kind : quint8 { Text, Bool, Int, LongLong, Double, Date, Time, DateTime, Bytes };

    explicit RowBatch(QList<Kind> kinds);

    int columnCount() const { return int(kinds_.size()); }
    int rowCount() const { return rows_; }
    const QList<Kind>& kinds() const { return kinds_; }

    // One row, as the driver's values: a typed null for a null cell.
    void read(int row, QVariantList& out) const;
    QVariant value(int row, int column) const;

    // Filling: cells of a row in column order, then endRow().
    void addNull();
    void addText(QStringView text);
    void addBytes(const QByteArray& bytes);
    void addNumber(qint64 v);
    void addDouble(double v);
    void endRow() { ++rows_; }
    // Room for this many rows more.
    void reserve(int rows);
    // Bytes held, for the batch size.
    qsizetype bytes() const;
    // The batch as bytes and back, for a batch kept in a file.
    QByteArray serialized() const;
    static std::shared_ptr<const RowBatch> deserialized(const QByteArray& bytes);

    // The value type a column of this kind gives.
    static QMetaType metaType(Kind kind);

private:
    QList<Kind> kinds_;
    std::vector<quint64> slots_;
    std::vector<bool> nulls_;
    QString text_; // every text cell, one after another
    QList<QByteArray> blobs_;
    int rows_ = 0;
};

// Rows read whole, still compact: what a report that is laid out more than
// once (a viewer's, a printed one) keeps.
// A query's rows held compactly, in the batches they came in.  The first
// batches stay in memory; a long report's further batches go to a temporary
// file as they come and are read back one at a time, so keeping a million
// rows to lay pages out again costs disk, not memory.
class RowTable {
public:
    explicit RowTable(QStringList columns = {});
    ~RowTable();
    RowTable(const RowTable&) = delete;
    RowTable& operator=(const RowTable&) = delete;

    QStringList columns;

    // Throws pelmar::Error when the temporary file cannot be made or written.
    void append(std::shared_ptr<const RowBatch> batch);
    size_t batchCount() const { return starts_.size(); }
    // Throws pelmar::Error when a batch cannot be read back.
    std::shared_ptr<const RowBatch> batch(size_t index) const;
    qsizetype rowCount() const { return rows_; }
    // The batch that holds a row (from 0), and where that batch starts.
    size_t batchOfRow(qsizetype row) const;
    qsizetype firstRowOf(size_t index) const { return starts_[index]; }

    // How many rows stay in memory before further batches go to the file.
    static constexpr qsizetype kKeptRows = 16384;

private:
    std::vector<std::shared_ptr<const RowBatch>> kept_;
    std::vector<qsizetype> starts_;
    qsizetype rows_ = 0;
    struct Spill;
    std::unique_ptr<Spill> spill_;
};

} // namespace pelmar
