/*
 * Embeds the fonts a PDF's text uses. PdfFontSet maps each font spec lazily to a Style that picks
 * a primary face and, on the first letter it lacks, a fallback face. show writes text as two-byte
 * glyph ids in Identity-H strings, caching each letter's escaped bytes per style and recording
 * each glyph's first use with its letter and width. write turns each face that used any glyph into
 * five PDF objects: a Type0 font, its CIDFontType2, a descriptor, a TrueType subset built by
 * subsetTrueType, and a ToUnicode map. Only glyphs recorded before write is called are embedded.
 */
#include "engine/PdfFonts.h"

#include "engine/TextMetrics.h"

#include <QFont>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelmar::engine {

namespace {

// Big-endian reads and writes, the byte order of every TrueType table.
quint16 u16(const QByteArray& b, qsizetype o) {
    return quint16((uchar(b[o]) << 8) | uchar(b[o + 1]));
}
qint16 s16(const QByteArray& b, qsizetype o) {
    return qint16(u16(b, o));
}
quint32 u32(const QByteArray& b, qsizetype o) {
    return (quint32(u16(b, o)) << 16) | u16(b, o + 2);
}
void put16(QByteArray& b, quint16 v) {
    b += char(v >> 8);
    b += char(v & 0xFF);
}
void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v >> 16));
    put16(b, quint16(v & 0xFFFF));
}
void set32(QByteArray& b, qsizetype o, quint32 v) {
    b[o] = char(v >> 24);
    b[o + 1] = char((v >> 16) & 0xFF);
    b[o + 2] = char((v >> 8) & 0xFF);
    b[o + 3] = char(v & 0xFF);
}
// The TrueType table checksum: the sum of big-endian 32-bit words, with the last word zero-padded,
// wrapping on overflow.
quint32 checksum(const QByteArray& b) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < b.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < b.size() ? uchar(b[i + k]) : 0);
        sum += v;
    }
    return sum;
}

// Two decimals at most, no exponent: what PDF numbers must look like.
QByteArray pdfNumber(double v) {
    // Rounds to hundredths, then strips trailing zeros and the point: 2.5 prints "2.50" and
    // becomes "2.5"; a small negative that ends as "-0" is returned as "0".
    QByteArray s = QByteArray::number(std::round(v * 100) / 100, 'f', 2);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s == "-0" ? "0" : s;
}

QByteArray hex16(quint32 v) {
    // Setting bit 16 forces five hex digits, and dropping the first leaves four, zero-padded: 0x41
    // gives "0041".
    return QByteArray::number(v | 0x10000, 16).mid(1).toUpper();
}

QByteArray utf16Hex(char32_t c) {
    // Letters beyond the basic plane become a UTF-16 surrogate pair, eight hex digits, as
    // ToUnicode maps expect.
    if (c < 0x10000)
        return hex16(c);
    return hex16(QChar::highSurrogate(c)) + hex16(QChar::lowSurrogate(c));
}

} // namespace

QByteArray subsetTrueType(const QRawFont& font, const std::vector<quint16>& glyphs) {
    // Builds a TrueType file with only the asked glyphs' outlines, keeping every glyph's index so
    // the glyph ids written by show still match; empty bytes come back when a needed table is
    // missing or short.
    const QByteArray head = font.fontTable("head"), maxp = font.fontTable("maxp"),
                     loca = font.fontTable("loca"), glyf = font.fontTable("glyf");
    if (head.size() < 54 || maxp.size() < 6 || loca.isEmpty() || glyf.isEmpty())
        return {};
    const int numGlyphs = u16(maxp, 4);
    // head's indexToLocFormat: 1 means 32-bit loca offsets, otherwise 16-bit offsets stored
    // halved, hence the doubling below.
    const bool longLoca = s16(head, 50) == 1;
    if (loca.size() < qsizetype(numGlyphs + 1) * (longLoca ? 4 : 2))
        return {};
    auto offset = [&](int g) -> quint32 {
        return longLoca ? u32(loca, 4 * qsizetype(g)) : 2u * u16(loca, 2 * qsizetype(g));
    };
    auto glyphData = [&](int g) -> QByteArray {
        const quint32 a = offset(g), b = offset(g + 1);
        // An empty glyph, such as a blank, has equal offsets and yields no data, as does an offset
        // past glyf's end.
        if (b <= a || b > quint32(glyf.size()))
            return {};
        return glyf.mid(a, b - a);
    };

    // Keep the glyphs asked for, the missing-glyph mark, and every part of a
    // composite glyph.
    std::vector<char> keep(size_t(numGlyphs), 0);
    std::vector<int> todo(glyphs.begin(), glyphs.end());
    // Glyph 0 is the missing-glyph mark, which show falls back to.
    todo.push_back(0);
    while (!todo.empty()) {
        const int g = todo.back();
        todo.pop_back();
        // Indexes past the font's glyph count are dropped; the keep flag also stops parts shared
        // by several composites from being walked twice.
        if (g >= numGlyphs || keep[size_t(g)])
            continue;
        keep[size_t(g)] = 1;
        const QByteArray d = glyphData(g);
        // A non-negative contour count means a simple glyph with no parts; a composite's component
        // records start after the ten-byte header.
        if (d.size() < 10 || s16(d, 0) >= 0)
            continue;
        qsizetype o = 10;
        for (;;) {
            if (o + 4 > d.size())
                break;
            // Each record is flags, a glyph index, two arguments (words when bit 0x1 is set, bytes
            // otherwise), then an optional scale of one, two or four 16-bit values chosen by bits
            // 0x8, 0x40 and 0x80; bit 0x20 says another record follows.
            const quint16 flags = u16(d, o);
            todo.push_back(u16(d, o + 2));
            o += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                o += 2;
            else if (flags & 0x40)
                o += 4;
            else if (flags & 0x80)
                o += 8;
            if (!(flags & 0x20))
                break;
        }
    }

    QByteArray newGlyf, newLoca;
    // A dropped glyph gets a loca entry equal to the next one, so it reads as empty and every
    // index keeps its place; data is padded to four bytes so each offset stays aligned.
    for (int g = 0; g < numGlyphs; ++g) {
        put32(newLoca, quint32(newGlyf.size()));
        if (keep[size_t(g)]) {
            newGlyf += glyphData(g);
            while (newGlyf.size() % 4)
                newGlyf += '\0';
        }
    }
    // The final entry closes the last glyph, making numGlyphs + 1 entries in all.
    put32(newLoca, quint32(newGlyf.size()));
    QByteArray newHead = head;
    // The checksum adjustment is zeroed before checksums are taken, and the new loca is always
    // long, so indexToLocFormat becomes 1.
    set32(newHead, 8, 0);
    newHead[50] = 0;
    newHead[51] = 1; // long offsets

    // QMap keeps tags in byte order, which is the sorted order the table directory requires.
    QMap<QByteArray, QByteArray> tables;
    tables.insert("glyf", newGlyf);
    tables.insert("head", newHead);
    tables.insert("loca", newLoca);
    tables.insert("maxp", maxp);
    // Hinting programs and horizontal metrics are copied whole when present; no other table is
    // written.
    for (const char* tag : {"cvt ", "fpgm", "prep", "hhea", "hmtx"}) {
        const QByteArray t = font.fontTable(tag);
        if (!t.isEmpty())
            tables.insert(tag, t);
    }

    const int n = int(tables.size());
    // searchRange, entrySelector and rangeShift come from the largest power of two not above the
    // table count: nine tables give 8, so 128, 3 and 16.
    int pow2 = 1, log2 = 0;
    while (pow2 * 2 <= n) {
        pow2 *= 2;
        ++log2;
    }
    QByteArray out;
    put32(out, 0x00010000);
    put16(out, quint16(n));
    put16(out, quint16(pow2 * 16));
    put16(out, quint16(log2));
    put16(out, quint16(n * 16 - pow2 * 16));
    // Table data starts after the 12-byte header and one 16-byte record per table; each offset
    // then advances by the previous table's padded size.
    quint32 at = quint32(12 + 16 * n);
    qsizetype headAt = -1;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        out += it.key();
        put32(out, checksum(it.value()));
        put32(out, at);
        put32(out, quint32(it.value().size()));
        if (it.key() == "head")
            headAt = at;
        at += quint32((it.value().size() + 3) & ~3);
    }
    for (const QByteArray& t : tables) {
        out += t;
        while (out.size() % 4)
            out += '\0';
    }
    // head's checkSumAdjustment makes the whole file's checksum equal the format's fixed value; it
    // is computed over the finished file while that field is still zero.
    if (headAt >= 0)
        set32(out, headAt + 8, 0xB1B0AFBAu - checksum(out));
    return out;
}

// One concrete face shared by every style that resolves to it; seen marks glyphs already recorded,
// so each glyph's letter and width are taken once.
struct PdfFontSet::Face {
    QRawFont raw;
    QByteArray psName;
    bool italic = false;
    std::vector<char> seen;                       // by glyph
    QMap<quint16, QPair<char32_t, float>> glyphs; // letter and width in ems
};

// A letter's glyph in a face, with the bytes that show it in a PDF
// string, escaped: encoded once per letter and style, copied after.
struct Slot {
    // bytes holds the glyph id's two bytes escaped for a PDF string, up to four, of which length
    // are used; face -1 marks a slot not yet resolved.
    quint16 gid = 0;
    qint16 face = -1;
    quint8 length = 0;
    char bytes[5] = {};
};

// A spec's resolved state, made on first use: Latin-1 letters are cached in a fixed table, all
// others in a hash.
struct PdfFontSet::Style {
    const TextMetrics* metrics = nullptr;
    int primary = -1, fallback = -1;
    Slot latin[256];
    QHash<char32_t, Slot> other;
};

PdfFontSet::PdfFontSet(const QList<FontSpec>& specs)
    : specs_(specs) {
    // Styles are created lazily by style(), one slot per spec index.
    styles_.resize(size_t(specs.size()));
}

PdfFontSet::~PdfFontSet() = default;

void PdfFontSet::updateSpecs(const QList<FontSpec>& specs) {
    // A list no longer than the current one is ignored; a longer one replaces the specs and adds
    // empty style slots, keeping the styles already built.
    if (specs.size() <= specs_.size())
        return;
    specs_ = specs;
    styles_.resize(size_t(specs.size()));
}

int PdfFontSet::faceFor(const QString& family, bool bold, bool italic) {
    QFont f(family);
    // At 1000 pixels and without font merging, the raw font is the single face Qt picks for this
    // family and style.
    f.setPixelSize(1000);
    f.setBold(bold);
    f.setItalic(italic);
    f.setKerning(false);
    f.setStyleStrategy(QFont::NoFontMerging);
    QRawFont raw = QRawFont::fromFont(f);
    // Faces are shared by family and style name, so requests that land on the same installed face
    // reuse one entry and one embedded subset.
    for (size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i]->raw.familyName() == raw.familyName() &&
            faces_[i]->raw.styleName() == raw.styleName())
            return int(i);
    auto face = std::make_unique<Face>();
    face->raw = raw;
    // PostScript name: spaces are removed and the style is appended unless it is Regular or Book,
    // so a Bold "Liberation Sans" gives "LiberationSans-Bold".
    QByteArray name = (raw.familyName()).toLatin1().replace(' ', "");
    const QByteArray styleName = raw.styleName().toLatin1().replace(' ', "");
    if (!styleName.isEmpty() && styleName != "Regular" && styleName != "Book")
        name += '-' + styleName;
    if (name.isEmpty())
        name = "Font";
    face->psName = name;
    face->italic = italic;
    const QByteArray maxp = raw.fontTable("maxp");
    // One flag per glyph from maxp's count, or 65536 if maxp is unreadable, enough for any 16-bit
    // id.
    face->seen.assign(maxp.size() >= 6 ? u16(maxp, 4) : 65536, 0);
    faces_.push_back(std::move(face));
    return int(faces_.size() - 1);
}

PdfFontSet::Style& PdfFontSet::style(int spec) {
    auto& s = styles_[size_t(spec)];
    if (s)
        return *s;
    s = std::make_unique<Style>();
    const FontSpec& fs = specs_[spec];
    const FontFace face = faceOf(fs.family);
    s->metrics = &TextMetrics::of(fs);
    s->primary = faceFor(concreteFamily(face), fs.bold, fs.italic);
    // Face -1 marks every Latin-1 slot as unresolved, so show fills it on first use.
    for (char32_t c = 0; c < 256; ++c)
        s->latin[c] = {0, -1};
    return *s;
}

void PdfFontSet::show(ContentBytes& out, int spec, QStringView text) {
    Style& st = style(spec);
    const double size = specs_[spec].size;
    // Finds a letter's glyph, encodes it once and records the glyph's first use; show caches the
    // result per style.
    auto resolve = [&](char32_t c) -> Slot {
        // Control characters take the width of a blank, so they show as one.
        const char32_t shown = c < 32 ? 32 : c;
        Slot s;
        auto tryFace = [&](int f) {
            const QRawFont& raw = faces_[size_t(f)]->raw;
            if (!raw.supportsCharacter(shown))
                return false;
            const QList<quint32> g = raw.glyphIndexesForString(QString::fromUcs4(&shown, 1));
            // A glyph index of 0 is the missing-glyph mark, so it counts as not found and the
            // fallback is tried.
            if (g.isEmpty() || g.first() == 0)
                return false;
            s = {quint16(g.first()), qint16(f)};
            return true;
        };
        if (!tryFace(st.primary)) {
            // The fallback face is looked up only when a letter first misses in the primary, and
            // is then kept for the style.
            if (st.fallback < 0) {
                const FontSpec& fs = specs_[spec];
                st.fallback = faceFor(concreteFamily(faceOf(fs.family), true), fs.bold, fs.italic);
            }
            if (!tryFace(st.fallback))
                s = {0, qint16(st.primary)}; // the missing-glyph mark
        }
        // The first letter shown with a glyph names it in the font's map.
        Face& face = *faces_[size_t(s.face)];
        // A glyph id past the face's count is still written but not recorded; the width stored is
        // the style's advance for the letter, in ems.
        if (s.gid < face.seen.size() && !face.seen[s.gid]) {
            face.seen[s.gid] = 1;
            face.glyphs.insert(s.gid, {c, st.metrics->advance(c)});
        }
        // The glyph id goes out high byte first, as Identity-H expects; parentheses and backslash
        // are escaped, and a carriage return is written as \r because a raw one inside a literal
        // string reads as a line end.
        for (const char b : {char(s.gid >> 8), char(s.gid & 0xFF)}) {
            if (b == '(' || b == ')' || b == '\\')
                s.bytes[s.length++] = '\\';
            if (b == '\r') {
                s.bytes[s.length++] = '\\';
                s.bytes[s.length++] = 'r';
            } else {
                s.bytes[s.length++] = b;
            }
        }
        return s;
    };

    auto selectFace = [&](int face) {
        // The current face and size are kept across calls, so Tf is written only when either
        // changes.
        if (face != currentFace_ || size != currentSize_) {
            out += "/F";
            out += QByteArray::number(face);
            out += ' ';
            out += pdfNumber(size);
            out += " Tf";
            currentFace_ = face;
            currentSize_ = size;
        }
    };
    // Each run of letters in one face is one string, its glyphs written
    // straight into room for the rest of the text (four bytes a glyph at
    // most, copied as four).
    int runFace = -1;
    char* at = nullptr;
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        const char32_t c = codePointAt(text, i, &units);
        const Slot* slot;
        // The pointer into the Latin table stays valid after resolve fills the slot in place; for
        // the hash, the pointer is taken from the iterator insert returns.
        if (c < 256) {
            slot = &st.latin[c];
            if (slot->face < 0)
                st.latin[c] = resolve(c);
        } else {
            auto it = st.other.constFind(c);
            if (it == st.other.cend())
                it = st.other.insert(c, resolve(c));
            slot = &*it;
        }
        // A change of face closes the open string, selects the new face and opens another.
        if (slot->face != runFace) {
            if (runFace >= 0) {
                out.setEnd(at);
                out += ")Tj\n";
            }
            runFace = slot->face;
            selectFace(runFace);
            out += '(';
            // Four bytes are reserved per remaining UTF-16 unit, enough since each letter takes at
            // least one unit and at most four bytes; all four are copied but only length is kept,
            // and setEnd trims the slack.
            at = out.room(4 * (text.size() - i));
        }
        std::memcpy(at, slot->bytes, 4);
        at += slot->length;
    }
    if (runFace >= 0) {
        out.setEnd(at);
        out += ")Tj\n";
    }
}

QByteArray PdfFontSet::write(int& next, const Put& put) {
    QByteArray resources;
    for (size_t fi = 0; fi < faces_.size(); ++fi) {
        Face& face = *faces_[fi];
        if (face.glyphs.isEmpty())
            continue;
        std::vector<quint16> used;
        for (auto it = face.glyphs.cbegin(); it != face.glyphs.cend(); ++it)
            used.push_back(it.key());
        // A subset's name starts with six capitals that differ with its glyphs.
        quint32 h = 2166136261u;
        // FNV-1a over the used glyph ids; the hash is then read as six base-26 digits, A to Z.
        for (quint16 g : used)
            h = (h ^ g) * 16777619u;
        QByteArray tag;
        for (int k = 0; k < 6; ++k, h /= 26)
            tag += char('A' + h % 26);
        const QByteArray name = tag + '+' + face.psName;

        const QByteArray program = subsetTrueType(face.raw, used);
        const QByteArray head = face.raw.fontTable("head"), hhea = face.raw.fontTable("hhea"),
                         os2 = face.raw.fontTable("OS/2"), post = face.raw.fontTable("post");
        // Font units are scaled to the PDF's 1000 per em; a missing or zero unitsPerEm counts as
        // 1000.
        const double upem = head.size() >= 54 && u16(head, 18) ? u16(head, 18) : 1000.0;
        auto em = [&](double v) { return pdfNumber(v * 1000.0 / upem); };
        // Ascent and descent come from hhea, cap height from OS/2 version 2 or later, and italic
        // angle and fixed pitch from post; when a table is too short they fall back to 0.8 and
        // -0.2 em, the ascent, 0 and proportional.
        const double ascent = hhea.size() >= 8 ? s16(hhea, 4) : 0.8 * upem;
        const double descent = hhea.size() >= 8 ? s16(hhea, 6) : -0.2 * upem;
        const double capHeight = os2.size() >= 90 && u16(os2, 0) >= 2 ? s16(os2, 88) : ascent;
        const double italicAngle = post.size() >= 8 ? qint32(u32(post, 4)) / 65536.0 : 0.0;
        const bool fixedPitch = post.size() >= 16 && u32(post, 12) != 0;
        // Descriptor flags: 32 for nonsymbolic, plus 1 for fixed pitch and 64 for italic.
        int flags = 32 | (fixedPitch ? 1 : 0) | (face.italic ? 64 : 0);

        // Five consecutive object numbers are taken from next for each embedded face.
        const int type0 = next++, cidFont = next++, descriptor = next++, file = next++,
                  toUnicode = next++;
        QByteArray widths = "[";
        int prev = -2;
        // Glyph ids come in ascending order, and each run of consecutive ids shares one bracket:
        // ids 3, 4, 5 and 9 give [3[a b c]9[d]], with widths in thousandths of an em.
        for (auto it = face.glyphs.cbegin(); it != face.glyphs.cend(); ++it) {
            if (it.key() != prev + 1) {
                if (prev >= 0)
                    widths += ']';
                widths += QByteArray::number(it.key()) + '[';
            } else {
                widths += ' ';
            }
            widths += pdfNumber(it.value().second * 1000.0);
            prev = it.key();
        }
        widths += "]]";

        put(type0,
            "<</Type/Font/Subtype/Type0/BaseFont/" + name +
                "/Encoding/Identity-H/DescendantFonts[" + QByteArray::number(cidFont) +
                " 0 R]/ToUnicode " + QByteArray::number(toUnicode) + " 0 R>>",
            nullptr);
        put(cidFont,
            "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                "/FontDescriptor " +
                QByteArray::number(descriptor) + " 0 R/DW 1000/W" + widths +
                "/CIDToGIDMap/Identity>>",
            nullptr);
        // The bounding box is head's xMin, yMin, xMax and yMax, scaled to 1000 per em.
        QByteArray bbox = "[0 0 0 0]";
        if (head.size() >= 54)
            bbox = '[' + em(s16(head, 36)) + ' ' + em(s16(head, 38)) + ' ' + em(s16(head, 40)) +
                   ' ' + em(s16(head, 42)) + ']';
        put(descriptor,
            "<</Type/FontDescriptor/FontName/" + name + "/Flags " + QByteArray::number(flags) +
                "/FontBBox" + bbox + "/ItalicAngle " + pdfNumber(italicAngle) + "/Ascent " +
                em(ascent) + "/Descent " + em(descent) + "/CapHeight " + em(capHeight) +
                "/StemV 80" +
                (program.isEmpty() ? QByteArray()
                                   : "/FontFile2 " + QByteArray::number(file) + " 0 R") +
                ">>",
            nullptr);
        // Length1 gives the program's size; the program itself is passed as the stream's data.
        put(file, "/Length1 " + QByteArray::number(program.size()), &program);

        QByteArray cmap = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                          "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                          "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
        QList<QPair<quint16, char32_t>> pairs;
        for (auto it = face.glyphs.cbegin(); it != face.glyphs.cend(); ++it)
            pairs << qMakePair(it.key(), it.value().first < 32 ? char32_t(32) : it.value().first);
        // The bfchar blocks hold at most 100 entries each, the limit the CMap format sets.
        for (qsizetype at = 0; at < pairs.size(); at += 100) {
            const qsizetype n = std::min<qsizetype>(100, pairs.size() - at);
            cmap += QByteArray::number(n) + " beginbfchar\n";
            for (qsizetype k = at; k < at + n; ++k)
                cmap += '<' + hex16(pairs[k].first) + "><" + utf16Hex(pairs[k].second) + ">\n";
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
        put(toUnicode, {}, &cmap);

        // Resource names are /F plus the face index, matching the names show selects with Tf.
        resources += "/F" + QByteArray::number(int(fi)) + ' ' + QByteArray::number(type0) + " 0 R";
    }
    return resources;
}

} // namespace pelmar::engine
