// A lean PDF writer for laid-out pages: the Liberation fonts embedded as
// subsets (whose metrics the layout uses), one content stream per page,
// bookmarks from the group outline.  Text stays text, so it can be selected
// and searched.

#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "engine/PdfFonts.h"
#include "engine/TextMetrics.h"
#include "platform/Error.h"
#include "platform/ReplacingFile.h"

#include <QFile>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

namespace pelmar::engine {

namespace {

// Two decimals at most: hand-made, as this runs for every figure on every page.
template <class Bytes> void num(Bytes& out, double v) {
    // The digits are written backwards from the end of this buffer, so no reversal or length count
    // is needed; 32 bytes hold the sign, the 19 digits a long long can have, the point and two
    // decimals.
    char buf[32];
    char* const e = buf + sizeof buf;
    char* p = e;
    // llround, without its call: a cast truncates, the rest rounds half away from zero.
    const double hundredths = v * 100;
    long long scaled = 0;
    // A long long stops near 9.22e18, so only smaller values take the cast; larger ones go to
    // llround.
    if (std::fabs(hundredths) < 9e18) {
        scaled = static_cast<long long>(hundredths);
        const double rest = hundredths - double(scaled);
        // A cast truncates toward zero, so rounding happens here. Example: v = 0.125 gives 12.5
        // hundredths, a cast of 12 and a rest of 0.5, so the result is 13 and the output "0.13".
        // Example: v = -0.004 gives -0.4, rounded to 0, so the output is "0", not "-0".
        scaled += rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0;
    } else {
        scaled = llround(hundredths);
    }
    const bool negative = scaled < 0;
    // The magnitude is taken in unsigned arithmetic, so even the most negative long long has no
    // overflow.
    unsigned long long a =
        negative ? 0ULL - (unsigned long long)scaled : (unsigned long long)scaled;
    const unsigned frac = unsigned(a % 100);
    a /= 100;
    // A whole number gets no decimals; otherwise both decimal digits are kept. Example: 3.5 gives
    // 350 hundredths and prints "3.50"; 3 prints "3".
    if (frac) {
        *--p = char('0' + frac % 10);
        *--p = char('0' + frac / 10);
        *--p = '.';
    }
    // The loop runs at least once, so a value of zero still prints "0".
    do {
        *--p = char('0' + a % 10);
        a /= 10;
    } while (a);
    if (negative)
        *--p = '-';
    out.append(p, e - p);
}

// Builds a PDF text string as hex UTF-16BE with a byte-order mark. Characters outside the BMP are
// already two QChars (surrogates), so they come out as UTF-16.
QByteArray textString(const QString& s) {
    QByteArray out = "<FEFF";
    for (const QChar c : s)
        out += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return out + '>';
}

class Writer {
public:
    // One deflater for every stream, reset between them: setting one up
    // allocates and clears a quarter of a megabyte, which for each page
    // cost more than compressing it.  Its output is compress2's.
    explicit Writer(ReplacingFile& f)
        : file_(f) {
        // Reserving a quarter more than the flush threshold means the last object appended before
        // a flush rarely forces the buffer to reallocate.
        out_.reserve(kFlushAt + (kFlushAt >> 2));
        // Level 1 is zlib's fastest compression.
        if (deflateInit(&z_, 1) != Z_OK)
            throw Error(QStringLiteral("The PDF file \"%1\" could not be written: out of memory.")
                            .arg(file_.target()));
    }
    ~Writer() { deflateEnd(&z_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The header must be the file's first bytes, before any object offset is recorded. Its second
    // line is a comment of non-ASCII bytes, which PDF readers use to treat the file as binary.
    void begin() { out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }

    void object(int n, const QByteArray& body) {
        startObject(n);
        out_ += body;
        out_ += "\nendobj\n";
        flushIfLarge();
    }

    // A stream compressed straight into the output buffer.
    void deflated(int n, const QByteArray& dict, QByteArrayView data) {
        startObject(n);
        out_ += "<<";
        out_ += dict;
        out_ += "/Filter/FlateDecode/Length ";
        // The length is unknown until compression ends. Ten zeros hold its place and are
        // overwritten in place afterwards, so no offset already recorded moves.
        const qsizetype lengthAt = out_.size();
        out_ += "0000000000>>\nstream\n";
        const qsizetype at = out_.size();
        // deflateBound is an upper bound on the compressed size, so one deflate call with Z_FINISH
        // can write everything into this room.
        const uLong bound = deflateBound(&z_, uLong(data.size()));
        out_.resize(at + qsizetype(bound));
        deflateReset(&z_);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        z_.avail_in = uInt(data.size());
        z_.next_out = reinterpret_cast<Bytef*>(out_.data() + at);
        z_.avail_out = uInt(bound);
        // With enough output room, Z_FINISH must end the stream; any other result is reported as a
        // write failure.
        if (deflate(&z_, Z_FINISH) != Z_STREAM_END)
            throw Error(QStringLiteral("The PDF file \"%1\" could not be written: out of memory.")
                            .arg(file_.target()));
        const uLong size = bound - z_.avail_out;
        out_.resize(at + qsizetype(size));
        char len[16];
        // The length is padded to exactly ten digits to match the placeholder. Only those ten
        // bytes are copied below, not the terminating zero.
        snprintf(len, sizeof len, "%010lu", static_cast<unsigned long>(size));
        memcpy(out_.data() + lengthAt, len, 10);
        out_ += "\nendstream\nendobj\n";
        flushIfLarge();
    }

    void finish(int objects, int catalog, int info) {
        // The cross-reference offset counts the bytes already flushed to the file plus those still
        // buffered.
        const qint64 xref = written_ + out_.size();
        // Entry 0 is the head of the free list that PDF requires. Each entry is exactly 20 bytes,
        // the line ends included.
        out_ += "xref\n0 " + QByteArray::number(objects + 1) + "\n0000000000 65535 f \n";
        char buf[32];
        offsets_.resize(size_t(objects) + 1, 0);
        for (int i = 1; i <= objects; ++i) {
            // No object can start at offset 0, since the header is there. An offset of 0 therefore
            // marks a number reserved but never written, listed as free.
            if (offsets_[size_t(i)] > 0)
                snprintf(buf, sizeof buf, "%010lld 00000 n \n",
                         static_cast<long long>(offsets_[size_t(i)]));
            else
                snprintf(buf, sizeof buf, "0000000000 65535 f \n");
            out_ += buf;
        }
        out_ += "trailer\n<</Size " + QByteArray::number(objects + 1) + "/Root " +
                QByteArray::number(catalog) + " 0 R/Info " + QByteArray::number(info) +
                " 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        flush();
    }

private:
    void startObject(int n) {
        if (offsets_.size() <= size_t(n))
            offsets_.resize(size_t(n) + 1, 0);
        // Offsets are measured from the start of the file: the flushed bytes plus the position in
        // the buffer.
        offsets_[size_t(n)] = written_ + out_.size();
        out_ += QByteArray::number(n) + " 0 obj\n";
    }
    void flushIfLarge() {
        if (out_.size() > kFlushAt)
            flush();
    }
    void flush() {
        file_.write(out_);
        written_ += out_.size();
        // resize(0) keeps the buffer's room, so the next megabyte is written without allocating
        // again.
        out_.resize(0); // keeps its room
    }

    static constexpr qsizetype kFlushAt = 1 << 20;
    ReplacingFile& file_;
    z_stream z_{};
    QByteArray out_;
    qint64 written_ = 0;
    std::vector<qint64> offsets_;
};

// Writes the pages' objects on a thread of its own, in the order given, so
// that deflating one page's content overlaps laying out the next; at most a
// few pages behind, so memory stays flat.  What fails there is thrown by the
// next call here.
class PageWriterThread {
public:
    explicit PageWriterThread(Writer& w)
        : w_(w)
        , thread_([this] { run(); }) {}
    // stop_ is only checked between jobs, so a job being written when this runs finishes first.
    // Jobs still queued after that are not written.
    ~PageWriterThread() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        thread_.join();
    }
    PageWriterThread(const PageWriterThread&) = delete;
    PageWriterThread& operator=(const PageWriterThread&) = delete;

    // An object, deflated as a stream when it has data.
    void add(int object, QByteArray dict, QByteArray data, bool stream) {
        std::unique_lock lock(mutex_);
        // Blocks while kBehind jobs are waiting, which bounds how many page contents are held in
        // memory at once. A failure also wakes it, so it cannot wait forever.
        done_.wait(lock, [&] { return jobs_.size() < kBehind || failed_; });
        // A failure from an earlier job is thrown here, before anything more is queued.
        throwFailure();
        jobs_.push_back({object, std::move(dict), std::move(data), stream});
        work_.notify_one();
    }
    // Waits until every object given is written.
    void drain() {
        std::unique_lock lock(mutex_);
        // busy_ matters here: a job leaves the queue before it is written, so an empty queue alone
        // does not mean the Writer is idle.
        done_.wait(lock, [&] { return (jobs_.empty() && !busy_) || failed_; });
        throwFailure();
    }

private:
    struct Job {
        int object;
        QByteArray dict, data;
        bool stream;
    };
    static constexpr size_t kBehind = 8;

    void throwFailure() const {
        if (failed_)
            std::rethrow_exception(failure_);
    }
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // After a failure the thread takes no more jobs; it waits only for stop_.
            work_.wait(lock, [&] { return stop_ || (!jobs_.empty() && !failed_); });
            if (stop_)
                return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            // The lock is released while writing so that add can queue the next page meanwhile.
            // Only this thread touches the Writer until drain returns.
            lock.unlock();
            std::exception_ptr failure;
            try {
                if (job.stream)
                    w_.deflated(job.object, job.dict, job.data);
                else
                    w_.object(job.object, job.dict);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            busy_ = false;
            if (failure) {
                failed_ = true;
                failure_ = failure;
                // Queued jobs are dropped once one fails, since the file cannot be completed.
                jobs_.clear();
            }
            done_.notify_all();
        }
    }

    Writer& w_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<Job> jobs_;
    bool busy_ = false, stop_ = false, failed_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // last: started once the rest is ready
};

} // namespace

// The content of one page; texts that show the page count are left out and
// kept, with their page's number, for the end.
struct PdfPageWriter::Impl {
    ReplacingFile file;
    Writer w;
    PageWriterThread pages{w}; // from the first page to finish, w is written through it
    QString title;
    int nextObject = 5; // 1 catalog, 2 page tree, 3 resources, 4 information
    std::vector<int> pageObjects;
    std::unique_ptr<PdfFontSet> fonts;
    QList<const TextMetrics*> metrics;
    // One page-count text kept back. object is the extra content stream shared by all such texts
    // on that page; prim keeps its place and font.
    struct Late {
        int object;
        int page;
        Prim prim;
        QString text;
    };
    std::vector<Late> late;
    ContentBytes content;

    explicit Impl(const QString& fileName)
        : file(fileName)
        , w(file) {}

    void syncFonts(const QList<FontSpec>& specs) {
        if (!fonts)
            fonts = std::make_unique<PdfFontSet>(specs);
        fonts->updateSpecs(specs);
        // Metrics are appended only for specs not yet seen, so metrics[i] stays the metrics of
        // specs[i]. This relies on specs only ever being extended.
        for (qsizetype i = metrics.size(); i < specs.size(); ++i)
            metrics << &TextMetrics::of(specs[i]);
    }

    void showText(const Prim& p, const QString& text, double H) {
        double x = p.x;
        // Example: with p.x = 100, p.w = 200 and a text 50 wide, right alignment starts at 250 and
        // centring at 175.
        if (p.align != AlignLeft) {
            const double tw = metrics[p.font]->width(text);
            x += p.align == AlignRight ? p.w - tw : (p.w - tw) / 2;
        }
        // The text matrix sets the text's origin. y is flipped as H - p.y because PDF's origin is
        // the bottom-left corner.
        content += "1 0 0 1 ";
        num(content, x);
        content += ' ';
        num(content, H - p.y);
        content += " Tm";
        fonts->show(content, p.font, text);
    }
};

namespace {

QString withPageNumber(QStringView text, int pageIndex) {
    QString s = text.toString();
    // pageIndex counts from 0; printed numbers count from 1.
    s.replace(QStringLiteral("{PageNumber}"), QString::number(pageIndex + 1));
    return s;
}

} // namespace

PdfPageWriter::PdfPageWriter(const QString& fileName, const QString& title)
    : d(new Impl(fileName)) {
    d->title = title;
    // The Writer is used directly here, before any page is queued, so the information object 4
    // goes straight into the buffer.
    d->w.begin();
    d->w.object(4, "<</Producer(Pelmar Reports)/Title" + textString(title) + ">>");
}

PdfPageWriter::~PdfPageWriter() = default;

void PdfPageWriter::addPage(const Document& doc, const Page& page, int pageIndex) {
    // Fonts are synced on every page because layout may have added specs since the last one.
    d->syncFonts(doc.fonts);
    ContentBytes& content = d->content;
    content.clear(); // keeps its room from the last page
    const double H = doc.pageHeight;
    double lineWidth = -1;
    bool inText = false;
    // Each content stream starts with no font selected, so the font set must not assume the last
    // page's choice.
    d->fonts->resetState();
    const int pageObject = d->nextObject++;
    const int contents = d->nextObject++;
    // Zero means the page has no page-count stream. A number is taken only when the first such
    // text turns up.
    int late = 0;
    for (const Prim& p : page.prims) {
        if (p.type == Prim::Text) {
            const QStringView raw = QStringView(page.text).mid(p.textStart, p.textLength);
            QString text;
            if (p.pageTokens) {
                text = withPageNumber(raw, pageIndex);
                // The count is known only at the end: drawn then, in a stream of its own.
                if (text.contains(QStringLiteral("{PageCount}"))) {
                    // All page-count texts on one page share one late stream, so each page's
                    // contents name at most two streams.
                    if (!late)
                        late = d->nextObject++;
                    d->late.push_back({late, pageIndex, p, text});
                    continue;
                }
            } else {
                // fromRawData wraps page.text without copying. It is valid only while page is
                // alive, which covers this call.
                text = QString::fromRawData(raw.data(), raw.size());
            }
            // BT is opened lazily and closed before any graphics, so consecutive texts share one
            // text object.
            if (!inText) {
                content += "BT\n";
                inText = true;
            }
            d->showText(p, text, H);
            continue;
        }
        if (inText) {
            content += "ET\n";
            inText = false;
        }
        // Line width is written only when it changes. The -1 start forces it for the first stroked
        // item. Images draw no strokes, so they are skipped.
        if (p.type != Prim::Image && p.lineWidth != lineWidth) {
            num(content, p.lineWidth);
            content += " w\n";
            lineWidth = p.lineWidth;
        }
        if (p.type == Prim::Line) {
            num(content, p.x);
            content += ' ';
            num(content, H - p.y);
            content += " m ";
            num(content, p.x + p.w);
            content += ' ';
            num(content, H - p.y - p.h);
            content += " l S\n";
        } else if (p.type == Prim::Box) {
            // A colour of 0 means no fill; other values hold the RGB value plus one. Example:
            // 0xFF8000 + 1 gives "1 0.50 0 rg". q and Q keep the fill colour from leaking into
            // later items.
            if (p.color) {
                const quint32 c = p.color - 1;
                content += "q ";
                num(content, ((c >> 16) & 0xFF) / 255.0);
                content += ' ';
                num(content, ((c >> 8) & 0xFF) / 255.0);
                content += ' ';
                num(content, (c & 0xFF) / 255.0);
                content += " rg ";
            }
            num(content, p.x);
            content += ' ';
            num(content, H - p.y - p.h);
            content += ' ';
            num(content, p.w);
            content += ' ';
            num(content, p.h);
            // Filled boxes with a line width are filled and stroked (B); those without are filled
            // only (f); boxes with no colour are outlined only (S).
            content += p.color ? (p.lineWidth > 0 ? " re B Q\n" : " re f Q\n") : " re S\n";
        } else if (p.type == Prim::Image) {
            // cm scales the image's unit square to w by h at the box's bottom-left corner. For
            // images, p.color is the image index, matching the /Im names that finish lists in the
            // resources.
            content += "q ";
            num(content, p.w);
            content += " 0 0 ";
            num(content, p.h);
            content += ' ';
            num(content, p.x);
            content += ' ';
            num(content, H - p.y - p.h);
            content += " cm /Im";
            content += QByteArray::number(p.color);
            content += " Do Q\n";
        }
    }
    if (inText)
        content += "ET\n";
    QByteArray mediaBox = "/MediaBox[0 0 ";
    num(mediaBox, doc.pageWidth);
    mediaBox += ' ';
    num(mediaBox, doc.pageHeight);
    mediaBox += ']';
    // With a late stream, /Contents is an array; the page-count texts come second, so they are
    // drawn last.
    const QByteArray contentsRef =
        late ? "[" + QByteArray::number(contents) + " 0 R " + QByteArray::number(late) + " 0 R]"
             : QByteArray::number(contents) + " 0 R";
    // Every page points to the shared resources object 3. It is written in finish, once the fonts
    // and images used are known.
    d->pages.add(pageObject,
                 "<</Type/Page/Parent 2 0 R/Resources 3 0 R" + mediaBox + "/Contents " +
                     contentsRef + ">>",
                 {}, false);
    // The bytes are copied because content is cleared and reused for the next page while the
    // thread may still be compressing this one.
    d->pages.add(contents, {}, content.view().toByteArray(), true);
    d->pageObjects.push_back(pageObject);
}

void PdfPageWriter::finish(const Document& doc, int pageCount, bool withOutline) {
    // The writer thread must be idle before this thread uses the Writer directly. No page may be
    // added after this.
    d->pages.drain();
    // Syncing here also creates the font set when no page was added, so write below always has
    // fonts to list.
    d->syncFonts(doc.fonts);
    Writer& w = d->w;
    // The page counts, each page's in the stream its contents name second.
    const double H = doc.pageHeight;
    // Entries for one late stream are contiguous, because each page pushes all of its own before
    // the next page starts.
    for (size_t i = 0; i < d->late.size();) {
        const int object = d->late[i].object;
        d->content.clear();
        d->content += "BT\n";
        d->fonts->resetState();
        for (; i < d->late.size() && d->late[i].object == object; ++i) {
            QString text = d->late[i].text;
            text.replace(QStringLiteral("{PageCount}"), QString::number(pageCount));
            d->showText(d->late[i].prim, text, H);
        }
        d->content += "ET\n";
        // Written directly, since the thread is drained. The object numbers were reserved during
        // addPage, so their order in the file does not matter to the cross-reference.
        w.deflated(object, {}, d->content.view());
    }
    d->late.clear();

    const int nImages = int(doc.images.size());
    const int firstImage = d->nextObject;
    d->nextObject += nImages;
    QByteArray res;
    if (nImages) {
        res += "/XObject<<";
        for (int i = 0; i < nImages; ++i)
            res +=
                "/Im" + QByteArray::number(i) + ' ' + QByteArray::number(firstImage + i) + " 0 R";
        res += ">>";
    }
    // Each scan line contributes width times 3 bytes, dropping any padding at line ends. The
    // stream is thus packed 8-bit RGB, as the dictionary declares.
    for (int i = 0; i < nImages; ++i) {
        const QImage& img = doc.images[i];
        QByteArray raw;
        raw.reserve(qsizetype(img.width()) * img.height() * 3);
        for (int y = 0; y < img.height(); ++y)
            raw.append(reinterpret_cast<const char*>(img.constScanLine(y)),
                       qsizetype(img.width()) * 3);
        w.deflated(firstImage + i,
                   "/Type/XObject/Subtype/Image/Width " + QByteArray::number(img.width()) +
                       "/Height " + QByteArray::number(img.height()) +
                       "/ColorSpace/DeviceRGB/BitsPerComponent 8",
                   raw);
    }

    // Bookmarks: a tree by level, each leading to its page and place.
    const int nPages = int(d->pageObjects.size());
    // Without pages there is nothing for a bookmark to point at, so the outline is left out.
    const int nItems = withOutline && nPages ? int(doc.outline.size()) : 0;
    const int outlineRoot = d->nextObject;
    const int firstItem = outlineRoot + 1;
    if (nItems) {
        d->nextObject += 1 + nItems;
        std::vector<int> parent(size_t(nItems), -1), prev(size_t(nItems), -1),
            next(size_t(nItems), -1), first(size_t(nItems), -1), last(size_t(nItems), -1),
            children(size_t(nItems), 0);
        std::vector<int> stack; // indices by level
        int rootFirst = -1, rootLast = -1, rootCount = 0;
        for (int i = 0; i < nItems; ++i) {
            const int level = doc.outline[i].level;
            // The stack holds the open ancestors, one per level. Popping to the item's level
            // leaves its parent on top. A jump of several levels deeper still hangs the item under
            // the nearest open item. Example: levels 0, 1, 1, 0 give item 1 and item 2 as children
            // of item 0, and item 3 as root sibling of item 0.
            while (int(stack.size()) > level)
                stack.pop_back();
            const int par = stack.empty() ? -1 : stack.back();
            parent[size_t(i)] = par;
            // lastOf refers to either the root's or the parent's last-child slot, so one path
            // links siblings at any depth.
            int& lastOf = par < 0 ? rootLast : last[size_t(par)];
            if (lastOf >= 0) {
                next[size_t(lastOf)] = i;
                prev[size_t(i)] = lastOf;
            } else {
                (par < 0 ? rootFirst : first[size_t(par)]) = i;
            }
            lastOf = i;
            if (par < 0)
                ++rootCount;
            else
                ++children[size_t(par)];
            stack.push_back(i);
        }
        // The root's positive Count is the number of top-level items.
        w.object(outlineRoot, "<</Type/Outlines/First " +
                                  QByteArray::number(firstItem + rootFirst) + " 0 R/Last " +
                                  QByteArray::number(firstItem + rootLast) + " 0 R/Count " +
                                  QByteArray::number(rootCount) + ">>");
        for (int i = 0; i < nItems; ++i) {
            const OutlineEntry& e = doc.outline[i];
            QByteArray b =
                "<</Title" + textString(e.title) + "/Parent " +
                QByteArray::number(parent[size_t(i)] < 0 ? outlineRoot
                                                         : firstItem + parent[size_t(i)]) +
                " 0 R";
            if (prev[size_t(i)] >= 0)
                b += "/Prev " + QByteArray::number(firstItem + prev[size_t(i)]) + " 0 R";
            if (next[size_t(i)] >= 0)
                b += "/Next " + QByteArray::number(firstItem + next[size_t(i)]) + " 0 R";
            // A negative Count makes the item start closed, with its children hidden until opened.
            if (first[size_t(i)] >= 0)
                b += "/First " + QByteArray::number(firstItem + first[size_t(i)]) + " 0 R/Last " +
                     QByteArray::number(firstItem + last[size_t(i)]) + " 0 R/Count -" +
                     QByteArray::number(children[size_t(i)]);
            QByteArray y;
            num(y, doc.pageHeight - e.y);
            b += "/Dest[" +
                 QByteArray::number(d->pageObjects[size_t(std::clamp(e.page, 0, nPages - 1))]) +
                 " 0 R/XYZ 0 " + y + " null]>>";
            w.object(firstItem + i, b);
        }
    }

    // Fonts take the numbers after everything else, and write advances next past the last one it
    // uses.
    int next = d->nextObject;
    const QByteArray fontRes =
        d->fonts ? d->fonts->write(next,
                                   [&](int n, const QByteArray& dict, const QByteArray* data) {
                                       if (data)
                                           w.deflated(n, dict, *data);
                                       else
                                           w.object(n, dict);
                                   })
                 : QByteArray();
    // The resources dictionary needs the font names, so it is written only after the fonts.
    w.object(3, "<</ProcSet[/PDF/Text/ImageC]/Font<<" + fontRes + ">>" + res + ">>");
    QByteArray kids;
    kids.reserve(qsizetype(nPages) * 10);
    for (int object : d->pageObjects)
        kids += QByteArray::number(object) + " 0 R ";
    w.object(2, "<</Type/Pages/Count " + QByteArray::number(nPages) + "/Kids[" + kids + "]>>");
    // UseOutlines opens the bookmarks panel when the file is opened.
    w.object(1, "<</Type/Catalog/Pages 2 0 R" +
                    (nItems ? "/Outlines " + QByteArray::number(outlineRoot) +
                                  " 0 R/PageMode/UseOutlines"
                            : QByteArray()) +
                    ">>");
    // next - 1 is the highest number handed out. Any number reserved but never written is listed
    // as free.
    w.finish(next - 1, 1, 4);
    // commit is reached only when nothing above threw.
    d->file.commit();
}

int streamPdf(const FilledReport& report, const QString& fileName, const QString& title,
              int fromPage, int toPage) {
    fromPage = std::max(0, fromPage);
    // The document is filled by layout; pageDone hands each page to the writer as soon as it is
    // laid out, instead of after the whole report.
    auto doc = std::make_shared<Document>();
    PdfPageWriter writer(fileName, title);
    // Pages outside the range are laid out all the same: the numbers and the
    // page count of those inside are the report's.
    doc->pageDone = [&](Page& page, int index) {
        if (index >= fromPage && index < toPage)
            writer.addPage(*doc, page, index);
    };
    LayoutJob job(report, doc, LayoutOutput::Pages);
    job.runAll();
    const int pageCount = doc->pageCount();
    writer.finish(*doc, pageCount, fromPage == 0 && toPage >= pageCount);
    // Returns the number of pages written. Example: pages 2 to 10 of a 6-page report give 6 - 2 =
    // 4; starting at 8 gives 0.
    return std::max(0, std::min(toPage, pageCount) - fromPage);
}

void writePdf(const Document& doc, const QString& fileName, const QString& title) {
    writePdf(doc, fileName, title, 0, doc.pageCount());
}

void writePdf(const Document& doc, const QString& fileName, const QString& title, int fromPage,
              int toPage) {
    // Both ends are clamped into the document, and toPage is never below fromPage, so an empty
    // range writes a file with no pages.
    fromPage = std::clamp(fromPage, 0, doc.pageCount());
    toPage = std::clamp(toPage, fromPage, doc.pageCount());
    PdfPageWriter writer(fileName, title);
    for (int pi = fromPage; pi < toPage; ++pi)
        writer.addPage(doc, doc.page(pi), pi);
    // Bookmarks lead into the whole report; a part of it goes without them.
    writer.finish(doc, doc.pageCount(), fromPage == 0 && toPage == doc.pageCount());
}

} // namespace pelmar::engine
