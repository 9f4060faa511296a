/*
 * Holds query rows compactly and stores or spills them in batches. Each cell gets a 64-bit slot
 * and a null flag, added in row-major order, so cell (row, column) sits at row × columnCount +
 * column. Text cells point into one shared string, and byte cells index a list. value() decodes a
 * slot by its column's kind. RowTable keeps the first batches in memory and writes later ones,
 * through serialized(), to a scratch file. It reads those back one at a time through
 * deserialized(), caching the last one under a mutex.
 */
#include "platform/sql/RowBatch.h"

#include "platform/Error.h"
#include "platform/ScratchFile.h"

#include <QDateTime>
#include <QMutex>
#include <algorithm>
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

void RowBatch::reserve(int rows) {
    // Counts cells, not rows, and adds them to the cells already held: 100 cells, then 10 more
    // rows of 4 columns, reserves 140.
    const size_t cells = slots_.size() + size_t(rows) * size_t(kinds_.size());
    slots_.reserve(cells);
    nulls_.reserve(cells);
}

void RowBatch::addNull() {
    slots_.push_back(0);
    nulls_.push_back(true);
}

void RowBatch::addText(QStringView text) {
    // The high 32 bits hold the offset into text_ and the low 32 bits hold the length: with 10
    // characters already stored, adding "abc" gives (10 << 32) | 3.
    slots_.push_back(quint64(text_.size()) << 32 | quint64(text.size()));
    nulls_.push_back(false);
    text_ += text;
}

void RowBatch::addBytes(const QByteArray& bytes) {
    // The slot is the cell's index into blobs_.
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
    // Keeps the double's bit pattern, so value() copies it back exactly for a Double column.
    std::memcpy(&bits, &v, sizeof bits);
    slots_.push_back(bits);
    nulls_.push_back(false);
}

qsizetype RowBatch::bytes() const {
    // An estimate: 8 bytes of slot and 1 of null flag per cell, plus 2 bytes per UTF-16 unit;
    // blobs are not counted. For example, 1000 cells and 5000 characters give 19000.
    return qsizetype(slots_.size()) * 9 + text_.size() * 2;
}

QVariant RowBatch::value(int row, int column) const {
    const size_t at = size_t(row) * size_t(kinds_.size()) + size_t(column);
    const Kind kind = kinds_[column];
    // A null cell still reports its column's type, through metaType().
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
        // Date slots are read as Julian day numbers and Time slots as milliseconds since midnight.
        return QDate::fromJulianDay(qint64(slot));
    case Time:
        return QTime::fromMSecsSinceStartOfDay(int(slot));
    case DateTime: {
        // Kept as the server wrote it ("2012-03-01 10:00:00+08"), read as the driver reads it.
        QString s =
            QStringView(text_).mid(qsizetype(slot >> 32), qsizetype(slot & 0xFFFFFFFF)).toString();
        // A two-digit offset such as "+08" becomes "+08:00" so the ISO parser accepts it; "Z" and
        // "+08:00" are left alone.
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
    // Resizing lets the caller reuse one list for every row.
    out.resize(n);
    for (int c = 0; c < n; ++c)
        out[c] = value(row, c);
}

namespace {

template <class T> void put(QByteArray& out, T v) {
    // Writes the value's raw bytes in the host's byte order and size, so the image reads back only
    // on the same layout.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T> void putArray(QByteArray& out, const T* data, qsizetype n) {
    // The prefix counts elements, not bytes.
    put(out, quint64(n));
    out.append(reinterpret_cast<const char*>(data), n * qsizetype(sizeof(T)));
}

// Reads what put wrote, refusing to read past the end.
class Taker {
public:
    explicit Taker(const QByteArray& bytes)
        : bytes_(bytes) {}
    template <class T> T take() {
        T v{};
        copy(&v, sizeof v);
        return v;
    }
    template <class T> void takeArray(T* data, qsizetype n) {
        copy(data, n * qsizetype(sizeof(T)));
    }
    QByteArray takeBytes(qsizetype n) {
        QByteArray b(n, Qt::Uninitialized);
        copy(b.data(), n);
        return b;
    }
    bool failed() const { return failed_; }

private:
    // Stops at the first overrun and leaves the target untouched, so take() then yields a zero
    // value; callers check failed() once at the end.
    void copy(void* to, qsizetype n) {
        if (n < 0 || at_ + n > bytes_.size()) {
            failed_ = true;
            return;
        }
        std::memcpy(to, bytes_.constData() + at_, size_t(n));
        at_ += n;
    }
    const QByteArray& bytes_;
    qsizetype at_ = 0;
    bool failed_ = false;
};

} // namespace

QByteArray RowBatch::serialized() const {
    QByteArray out;
    out.reserve(bytes() + 64);
    put(out, qint32(rows_));
    putArray(out, kinds_.constData(), kinds_.size());
    putArray(out, slots_.data(), qsizetype(slots_.size()));
    // std::vector<bool> packs bits and has no data(), so the flags are widened to one byte each.
    std::vector<quint8> nulls(nulls_.begin(), nulls_.end());
    putArray(out, nulls.data(), qsizetype(nulls.size()));
    putArray(out, text_.constData(), text_.size());
    put(out, quint64(blobs_.size()));
    for (const QByteArray& b : blobs_)
        putArray(out, b.constData(), b.size());
    return out;
}

// Reads the fields in the order serialized() wrote them. Each count read from the image sizes its
// container before the elements are copied into it.
std::shared_ptr<const RowBatch> RowBatch::deserialized(const QByteArray& bytes) {
    Taker in(bytes);
    const int rows = in.take<qint32>();
    QList<Kind> kinds(qsizetype(in.take<quint64>()));
    in.takeArray(kinds.data(), kinds.size());
    auto batch = std::make_shared<RowBatch>(kinds);
    batch->rows_ = rows;
    batch->slots_.resize(size_t(in.take<quint64>()));
    in.takeArray(batch->slots_.data(), qsizetype(batch->slots_.size()));
    std::vector<quint8> nulls(size_t(in.take<quint64>()));
    in.takeArray(nulls.data(), qsizetype(nulls.size()));
    batch->nulls_.assign(nulls.begin(), nulls.end());
    batch->text_.resize(qsizetype(in.take<quint64>()));
    in.takeArray(batch->text_.data(), batch->text_.size());
    const auto blobs = qsizetype(in.take<quint64>());
    // Stops reading blobs as soon as a read runs past the end.
    for (qsizetype i = 0; i < blobs && !in.failed(); ++i)
        batch->blobs_ << in.takeBytes(qsizetype(in.take<quint64>()));
    // The slot count must match rows × columns: 3 rows of 4 kinds need 12 slots. Otherwise the
    // result is null.
    if (in.failed() || batch->slots_.size() != size_t(rows) * size_t(kinds.size()))
        return nullptr;
    return batch;
}

struct RowTable::Spill {
    ScratchFile file{QStringLiteral("The rows of the report")};
    std::vector<qint64> offsets; // of each batch past the kept ones, and the file's end
    // The last batch read back: pages are laid out again forward.
    QMutex mutex;
    // The mutex guards the file reads and this cache, because batch() is const and fills the
    // cache.
    size_t cachedIndex = 0;
    std::shared_ptr<const RowBatch> cached;
};

RowTable::RowTable(QStringList columns_)
    : columns(std::move(columns_)) {}

RowTable::~RowTable() = default;

// Records where the batch starts, then keeps it only while fewer than kKeptRows rows came before
// it. With batches of 10000, the batches starting at rows 0 and 10000 are kept and the one at
// 20000 is spilled. After the first spill, every later batch goes to the file.
void RowTable::append(std::shared_ptr<const RowBatch> batch) {
    starts_.push_back(rows_);
    rows_ += batch->rowCount();
    if (!spill_ && rows_ - batch->rowCount() < kKeptRows) {
        kept_.push_back(std::move(batch));
        return;
    }
    if (!spill_) {
        spill_ = std::make_unique<Spill>();
        // Offsets start at 0, and each spilled batch appends its end, so spilled batch n spans
        // offsets[n] up to offsets[n + 1].
        spill_->offsets.push_back(0);
    }
    const QByteArray bytes = batch->serialized();
    const QMutexLocker lock(&spill_->mutex);
    spill_->file.append(bytes);
    spill_->offsets.push_back(spill_->offsets.back() + bytes.size());
}

std::shared_ptr<const RowBatch> RowTable::batch(size_t index) const {
    if (index < kept_.size())
        return kept_[index];
    if (!spill_ || index >= starts_.size())
        return nullptr;
    const QMutexLocker lock(&spill_->mutex);
    if (spill_->cached && spill_->cachedIndex == index)
        return spill_->cached;
    // Spilled batches are numbered after the kept ones.
    const size_t n = index - kept_.size();
    const qint64 from = spill_->offsets[n], size = spill_->offsets[n + 1] - from;
    std::shared_ptr<const RowBatch> b = RowBatch::deserialized(spill_->file.readAt(from, size));
    if (!b)
        throw Error(QStringLiteral("The rows of the report kept in a temporary file in %1 could "
                                   "not be read back.")
                        .arg(ScratchFile::folder()));
    spill_->cachedIndex = index;
    spill_->cached = b;
    return b;
}

// For example, with starts {0, 100, 250}, row 100 finds 250 by upper_bound and steps back to batch
// 1. An empty table gives 0.
size_t RowTable::batchOfRow(qsizetype row) const {
    // The last batch that starts at or before the row.
    const auto at = std::upper_bound(starts_.begin(), starts_.end(), row);
    return at == starts_.begin() ? 0 : size_t(at - starts_.begin() - 1);
}

} // namespace pelmar
