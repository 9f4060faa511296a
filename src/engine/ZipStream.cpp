/*
 * Writes a zip archive strictly front to back into a ReplacingFile, with no seeking. Each entry
 * must go beginEntry, any number of write calls, then endEntry, and finish comes once after the
 * last entry. beginEntry writes a local header with zero CRC and sizes. write runs the bytes
 * through raw deflate while summing their CRC and length. endEntry drains the compressor and
 * appends a data descriptor. offset_ counts every byte passed to output, which gives each entry's
 * header offset and the directory's start. One timestamp, taken at construction, stamps every
 * entry.
 */
#include "engine/ZipStream.h"

#include "platform/Error.h"
#include "platform/ReplacingFile.h"

#include <QDateTime>
#include <limits>

namespace pelmar::engine {

namespace {

// 262144 bytes; compressed output collects in out_ until a chunk is full, so the file gets few
// large writes.
constexpr qsizetype kOutputChunk = 1 << 18;
// Without the zip64 extension every size and offset fits 32 bits.
constexpr quint64 kLimit = std::numeric_limits<quint32>::max();

// Zip fields are little-endian: the low byte goes first.
void put16(QByteArray& a, quint16 v) {
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    a.append(b, 2);
}

void put32(QByteArray& a, quint32 v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
    a.append(b, 4);
}

constexpr quint16 kVersion = 20;            // 2.0: deflate
constexpr quint16 kFlags = 0x0008 | 0x0800; // sizes in a descriptor; names in UTF-8
constexpr quint16 kDeflated = 8;

} // namespace

ZipStream::ZipStream(ReplacingFile& file)
    : file_(file) {
    // Negative window bits give raw deflate with no zlib header or trailer, which is what a zip
    // entry holds; level 1, memory level 8.
    if (deflateInit2(&z_, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        file_.fail(QStringLiteral("the compressor could not start"));
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // DOS time packs the hour into bits 11-15, the minute into 5-10 and half the seconds into 0-4,
    // e.g. 14:37:59 gives (14<<11)|(37<<5)|29 = 29885.
    dosTime_ = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    // DOS dates count years from 1980 in bits 9-15, month in 5-8, day in 0-4; an earlier year
    // clamps to 1980.
    dosDate_ = quint16(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    out_.reserve(kOutputChunk);
}

ZipStream::~ZipStream() {
    deflateEnd(&z_);
}

void ZipStream::output(const QByteArray& bytes) {
    file_.write(bytes);
    // offset_ is the archive position; beginEntry and finish read it as the next header's offset.
    offset_ += quint64(bytes.size());
}

void ZipStream::beginEntry(const QByteArray& name) {
    // crc32 with no data yields the CRC start value; offset is where this local header begins.
    current_ = Entry{name, quint32(crc32(0, nullptr, 0)), 0, 0, offset_};
    // Each entry is an independent deflate stream with the same settings.
    deflateReset(&z_);
    QByteArray h;
    put32(h, 0x04034b50);
    put16(h, kVersion);
    put16(h, kFlags);
    put16(h, kDeflated);
    put16(h, dosTime_);
    put16(h, dosDate_);
    // Flag 0x0008 tells readers that these zeros are filled in by the data descriptor after the
    // data.
    put32(h, 0); // crc and sizes: in the descriptor
    put32(h, 0);
    put32(h, 0);
    put16(h, quint16(name.size()));
    put16(h, 0);
    h += name;
    output(h);
}

// Each pass grows out_ to a full chunk, lets deflate fill the free tail after the bytes already
// held, then shrinks out_ to what was used; e.g. 100000 held plus 50000 produced leaves 150000
// waiting. A full chunk, or the final bytes under Z_FINISH, is written and added to compressed.
// The loop repeats while deflate ran out of space or has not yet ended the stream.
void ZipStream::deflateInput(int flush) {
    int status = Z_OK;
    do {
        const qsizetype used = out_.size();
        out_.resize(kOutputChunk);
        z_.next_out = reinterpret_cast<Bytef*>(out_.data() + used);
        z_.avail_out = uInt(kOutputChunk - used);
        status = deflate(&z_, flush);
        out_.resize(kOutputChunk - qsizetype(z_.avail_out));
        if (out_.size() == kOutputChunk || (flush == Z_FINISH && status == Z_STREAM_END)) {
            current_.compressed += quint64(out_.size());
            output(out_);
            out_.resize(0);
        }
    } while (z_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

void ZipStream::write(const char* data, qsizetype size) {
    // CRC and size cover the uncompressed bytes, as the descriptor needs.
    current_.crc =
        quint32(crc32_z(current_.crc, reinterpret_cast<const Bytef*>(data), size_t(size)));
    current_.size += quint64(size);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = uInt(size);
    deflateInput(Z_NO_FLUSH);
}

void ZipStream::endEntry() {
    z_.next_in = nullptr;
    z_.avail_in = 0;
    // With no input, Z_FINISH drains the compressor, including a partial chunk left in out_ by
    // earlier writes.
    deflateInput(Z_FINISH);
    // The descriptor and directory fields are 32 bits wide, so this is checked before they are
    // written.
    if (current_.size > kLimit || current_.compressed > kLimit || current_.offset > kLimit)
        file_.fail(QStringLiteral("the spreadsheet is larger than 4 GB"));
    QByteArray d;
    // Signature, then CRC, compressed size and uncompressed size.
    put32(d, 0x08074b50);
    put32(d, current_.crc);
    put32(d, quint32(current_.compressed));
    put32(d, quint32(current_.size));
    output(d);
    // Kept for the central directory that finish writes.
    entries_ << current_;
}

void ZipStream::finish() {
    // The directory starts where the last entry's descriptor ended.
    const quint64 start = offset_;
    QByteArray dir;
    for (const Entry& e : entries_) {
        put32(dir, 0x02014b50);
        put16(dir, kVersion);
        put16(dir, kVersion);
        put16(dir, kFlags);
        put16(dir, kDeflated);
        put16(dir, dosTime_);
        put16(dir, dosDate_);
        put32(dir, e.crc);
        put32(dir, quint32(e.compressed));
        put32(dir, quint32(e.size));
        put16(dir, quint16(e.name.size()));
        put16(dir, 0); // extra
        put16(dir, 0); // comment
        put16(dir, 0); // disk
        put16(dir, 0); // internal attributes
        put32(dir, 0); // external attributes
        put32(dir, quint32(e.offset));
        dir += e.name;
    }
    if (start + quint64(dir.size()) > kLimit)
        file_.fail(QStringLiteral("the spreadsheet is larger than 4 GB"));
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0); // this disk
    put16(end, 0); // the directory's disk
    // Entries on this disk and in total; both are the same for a single-disk archive.
    put16(end, quint16(entries_.size()));
    put16(end, quint16(entries_.size()));
    put32(end, quint32(dir.size()));
    put32(end, quint32(start));
    put16(end, 0); // comment
    output(dir + end);
}

} // namespace pelmar::engine
