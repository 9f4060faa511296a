/*
 * Draws a short animation of a sheet of paper moving in an arc from one folder to another, and
 * writes it as an uncompressed AVI file. Each of the 16 frames is drawn as a buffer of palette
 * indexes with rows stored bottom-up. The little-endian put helpers and chunk then wrap the frames
 * in RIFF chunks: a header list with the stream format and palette, a movi list with one chunk per
 * frame, and an index pointing into the movi list. The finished file is written in one pass
 * through QSaveFile.
 */
#include "FileCopyClip.h"

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace pelmar::test {

namespace {

// Reads four bytes as a little-endian number; this turns the text id "00db" into the index's id
// field.
quint32 le32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

void put32(QByteArray& a, quint32 v) {
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    a.append(b, 4);
}

void put16(QByteArray& a, quint16 v) {
    char b[2] = {char(v), char(v >> 8)};
    a.append(b, 2);
}

// The size field counts the body without padding, and an odd body gets one zero byte as RIFF
// requires; a 5-byte body becomes 14 bytes with size 5.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray c(id, 4);
    put32(c, quint32(body.size()));
    c += body;
    if (body.size() % 2)
        c += char(0);
    return c;
}

// The list's size covers its four-byte type as well as the body.
QByteArray list(const char* type, const QByteArray& body) {
    return chunk("LIST", QByteArray(type, 4) + body);
}

} // namespace

void writeFileCopyClip(const QString& nativeFile) {
    // stride rounds the row width up to a multiple of four; 272 stays 272, so each frame is 272 *
    // 60 = 16320 bytes.
    const int w = 272, h = 60, frames = 16, stride = (w + 3) & ~3;
    // Palette: 0 window grey, 1 black, 2 folder yellow, 3 folder edge, 4 paper white, 5 text grey.
    const quint32 palette[6] = {0xC0C0C0, 0x000000, 0xF0C850, 0xA07818, 0xFFFFFF, 0x808080};
    QList<QByteArray> images;
    for (int f = 0; f < frames; ++f) {
        QByteArray px(stride * h, char(0));
        // Clips the rectangle to the image, and flips y so callers count from the top while rows
        // are stored from the bottom.
        auto rect = [&](int x0, int y0, int rw, int rh, char c) {
            for (int y = std::max(0, y0); y < std::min(h, y0 + rh); ++y)
                for (int x = std::max(0, x0); x < std::min(w, x0 + rw); ++x)
                    px[(h - 1 - y) * stride + x] = c; // rows bottom-up
        };
        // Each folder is a tab and a body in edge colour, with a yellow fill two pixels in.
        auto folder = [&](int x) {
            rect(x, 22, 16, 6, 3);
            rect(x, 26, 52, 30, 3);
            rect(x + 2, 28, 48, 26, 2);
        };
        folder(12);
        folder(w - 64);
        // t runs from 0 to 1 over the frames, so px0 moves from 40 to 192, and py0 starts and ends
        // at 30 but rises to 4 near the middle (t = 7/15 gives 30 - 25.9).
        const double t = double(f) / (frames - 1);
        const int px0 = int(40 + t * (w - 120));
        const int py0 = int(30 - std::sin(t * M_PI) * 26);
        // A black outline, a white sheet one pixel inside it, then four grey text lines five
        // pixels apart.
        rect(px0, py0, 22, 26, 1);
        rect(px0 + 1, py0 + 1, 20, 24, 4);
        for (int line = 0; line < 4; ++line)
            rect(px0 + 4, py0 + 5 + line * 5, 14, 1, 5);
        images << px;
    }
    const quint32 frameBytes = quint32(stride * h);
    QByteArray avih;
    put32(avih, 100000); // microseconds per frame
    put32(avih, frameBytes * 10);
    put32(avih, 0);
    put32(avih, 0x10); // has an index
    put32(avih, frames);
    put32(avih, 0);
    put32(avih, 1);
    put32(avih, frameBytes);
    put32(avih, w);
    put32(avih, h);
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);
    QByteArray strh("vidsDIB ", 8);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    put32(strh, 1);
    put32(strh, 10);
    put32(strh, 0);
    put32(strh, frames);
    put32(strh, frameBytes);
    put32(strh, 0xFFFFFFFF);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, w);
    put16(strh, h);
    QByteArray strf;
    put32(strf, 40);
    put32(strf, w);
    put32(strf, h);
    put16(strf, 1);
    put16(strf, 8);
    put32(strf, 0);
    put32(strf, frameBytes);
    put32(strf, 2835);
    put32(strf, 2835);
    put32(strf, 6);
    put32(strf, 6);
    // Each palette entry is written as blue, green, red and a zero byte.
    for (quint32 c : palette) {
        strf += char(c & 0xFF);
        strf += char((c >> 8) & 0xFF);
        strf += char((c >> 16) & 0xFF);
        strf += char(0);
    }
    // movi starts with its own type, so index offsets count from it: the first frame is at 4 and
    // the second at 4 + 8 + 16320 = 16332.
    QByteArray movi("movi", 4), idx;
    for (const QByteArray& img : images) {
        put32(idx, le32("00db"));
        put32(idx, 0x10);
        put32(idx, quint32(movi.size()));
        put32(idx, frameBytes);
        movi += chunk("00db", img);
    }
    const QByteArray hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    // Since movi already begins with its type, wrapping it in a plain LIST chunk gives the movi
    // list.
    const QByteArray body = QByteArray("AVI ", 4) + hdrl + chunk("LIST", movi) + chunk("idx1", idx);
    QSaveFile file(nativeFile);
    // Any failure to open, write or commit throws; an uncommitted QSaveFile does not replace the
    // target file.
    if (!file.open(QIODevice::WriteOnly) || file.write(chunk("RIFF", body)) < 0 || !file.commit())
        throw Error(QStringLiteral("The clip \"%1\" could not be written: %2.")
                        .arg(nativeFile, file.errorString()));
}

} // namespace pelmar::test
