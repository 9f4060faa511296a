#pragma once
// A zip archive written front to back, for the .xlsx writer: each entry is
// deflated as it is written (level 1: a spreadsheet's repetitive XML still
// shrinks many times, at a fraction of the default level's time), its sizes
// follow it in a data descriptor, the directory comes last.  Nothing of an
// entry is held beyond the compressor's buffers.

#include <QByteArray>
#include <QList>
#include <zlib.h>

namespace pelmar {
class ReplacingFile;
}

namespace pelmar::engine {

class ZipStream {
public:
    explicit ZipStream(ReplacingFile& file);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    void beginEntry(const QByteArray& name);
    void write(const char* data, qsizetype size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    void endEntry();
    // Writes the central directory; the archive is complete after it.
    void finish();

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint64 compressed = 0, size = 0, offset = 0;
    };
    void deflateInput(int flush);
    void output(const QByteArray& bytes);

    ReplacingFile& file_;
    z_stream z_{};
    QByteArray out_;
    Entry current_;
    QList<Entry> entries_;
    quint64 offset_ = 0;
    quint16 dosTime_ = 0, dosDate_ = 0;
};

} // namespace pelmar::engine
