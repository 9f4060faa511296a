/*
 * Shows the "Generating report..." window with an animation played from an AVI clip.
 * AnimationControl::Open reads the whole clip and walks its RIFF chunks for the frame interval,
 * the stream's bitmap format and its palette. It decodes every uncompressed frame into a QImage; a
 * timer then advances the current frame, and paintEvent draws it centred. FrmAnimate wraps one
 * control in a fixed-size dialog. openShared, shared and closeShared manage the single shared
 * window, which a QPointer tracks so that a deleted window is loaded afresh on the next open.
 */
#include "reporting/ProgressWindow.h"

#include "platform/Error.h"
#include "platform/Paths.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

namespace pelmar {

namespace {

// Reads little-endian values; each byte passes through quint8 so that a char above 127 is not
// sign-extended into the higher bytes.
quint32 le32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

quint16 le16(const char* p) {
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

} // namespace

// ---------------------------------------------------------------- the player

AnimationControl::AnimationControl(QWidget* parent)
    : QWidget(parent)
    , timer_(new QTimer(this)) {
    setAccessibleName(QStringLiteral("Animation"));
    connect(timer_, &QTimer::timeout, this, [this] {
        if (frames_.isEmpty())
            return;
        // Wraps to frame 0 after the last frame.
        current_ = (current_ + 1) % int(frames_.size());
        update();
    });
}

void AnimationControl::Open(const QString& nativeFile) {
    QFile file(nativeFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral(
                "The animation clip \"%1\" could not be opened: %2. Reinstall the program so the "
                "clip is next to it.")
                .arg(nativeFile, file.errorString()));
    // The whole clip is read into memory, and each chunk's bounds are then checked against its
    // size.
    const QByteArray clip = file.readAll();
    auto bad = [&](const char* why) {
        return Error(
            QStringLiteral("The animation clip \"%1\" is not a clip the program can play: %2.")
                .arg(nativeFile, QLatin1String(why)));
    };
    // The RIFF header is 12 bytes: "RIFF", the size, then the form type.
    if (clip.size() < 12 || !clip.startsWith("RIFF") || clip.mid(8, 4) != "AVI ")
        throw bad("it is not an AVI file");
    int width = 0, height = 0, bits = 0;
    quint32 compression = 0;
    QList<QRgb> colors;
    QList<QImage> frames;
    int interval = 100;
    // Walks the chunks; LIST chunks are entered.
    std::function<void(qsizetype, qsizetype)> walk = [&](qsizetype pos, qsizetype end) {
        while (pos + 8 <= end) {
            const QByteArray id = clip.mid(pos, 4);
            const quint32 size = le32(clip.constData() + pos + 4);
            const qsizetype body = pos + 8;
            // A chunk that claims more bytes than the file holds stops the load.
            if (body + qsizetype(size) > clip.size())
                throw bad("it is cut short");
            if (id == "LIST" || id == "RIFF") {
                // The first 4 bytes of a LIST or RIFF body name its type, so the walk starts after
                // them.
                walk(body + 4, body + size);
            } else if (id == "avih" && size >= 4) {
                // The header's first field is microseconds per frame, turned into milliseconds
                // with a floor of 20: 66666 gives 66 ms.
                interval = std::max(20, int(le32(clip.constData() + body) / 1000));
            } else if (id == "strf" && size >= 40) {
                const char* h = clip.constData() + body;
                width = int(le32(h + 4));
                // A positive height means the rows are stored bottom-up and a negative one means
                // top-down; the sign is kept for the row copy below.
                height = int(qint32(le32(h + 8)));
                bits = le16(h + 14);
                compression = le32(h + 16);
                quint32 used = le32(h + 32);
                if (bits == 8) {
                    // A colour count of 0 means a full 256-entry palette; entries are stored as B,
                    // G, R and a spare byte, and are read only while they lie inside the chunk.
                    if (used == 0)
                        used = 256;
                    for (quint32 i = 0; i < used && 40 + i * 4 + 3 < size; ++i) {
                        const char* c = h + 40 + i * 4;
                        colors << qRgb(quint8(c[2]), quint8(c[1]), quint8(c[0]));
                    }
                }
            } else if ((id.endsWith("db") || id.endsWith("dc")) && width > 0) {
                // Frame chunks are decoded only after a format chunk has set the width.
                if (compression != 0 || (bits != 8 && bits != 24))
                    throw bad("only uncompressed 8-bit and 24-bit frames are played");
                const int h = std::abs(height);
                // Rows are padded to a multiple of 4 bytes: 33 pixels at 24 bits take 99 bytes and
                // are stored as 100.
                const int stride = ((width * bits / 8) + 3) & ~3;
                if (qsizetype(size) < qsizetype(stride) * h)
                    throw bad("a frame is cut short");
                QImage img(width, h, bits == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB888);
                if (bits == 8)
                    img.setColorTable(colors);
                // Bottom-up clips are read from the last stored row first, so the image ends up
                // upright.
                for (int y = 0; y < h; ++y) {
                    const char* src =
                        clip.constData() + body + qsizetype(height > 0 ? h - 1 - y : y) * stride;
                    uchar* dst = img.scanLine(y);
                    if (bits == 8) {
                        std::memcpy(dst, src, size_t(width));
                    } else {
                        for (int x = 0; x < width; ++x) { // BGR to RGB
                            dst[x * 3] = uchar(src[x * 3 + 2]);
                            dst[x * 3 + 1] = uchar(src[x * 3 + 1]);
                            dst[x * 3 + 2] = uchar(src[x * 3]);
                        }
                    }
                }
                frames << img;
            }
            // A chunk of odd size is followed by a pad byte, hence the size % 2.
            pos = body + size + (size % 2);
        }
    };
    walk(12, clip.size());
    if (frames.isEmpty())
        throw bad("it holds no frames");
    // frames_ is replaced only after the whole walk succeeds, so a failed Open keeps the previous
    // clip.
    frames_ = frames;
    interval_ = interval;
    current_ = 0;
    update();
    if (AutoPlay)
        Play();
}

void AnimationControl::Play() {
    if (!frames_.isEmpty())
        timer_->start(interval_);
}

void AnimationControl::Stop() {
    timer_->stop();
}

bool AnimationControl::isPlaying() const {
    return timer_->isActive();
}

void AnimationControl::paintEvent(QPaintEvent*) {
    if (frames_.isEmpty())
        return;
    QPainter p(this);
    const QImage& img = frames_[current_];
    // The frame is centred; a frame larger than the widget is drawn from a negative offset and
    // clipped.
    p.drawImage(QPoint((width() - img.width()) / 2, (height() - img.height()) / 2), img);
}

// ---------------------------------------------------------------- the window

namespace {
QPointer<FrmAnimate> sharedWindow;
}

// A title bar with no system buttons, and a size the user cannot change.
FrmAnimate::FrmAnimate()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Generating report..."));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
    QFont f = font();
    f.setPointSizeF(9.75);
    setFont(f);
    // 4410 by 1350 twips, at 15 twips a pixel.
    setFixedSize(4410 / 15, 1350 / 15);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Animation = new AnimationControl(this);
    layout->addWidget(Animation);
}

FrmAnimate::~FrmAnimate() = default;

namespace {
QString& clipFolder() {
    static QString folder;
    return folder;
}
} // namespace

QString FrmAnimate::clipPath() {
    // An empty folder means the application folder; the backslash path is converted by nativePath.
    const QString folder = clipFolder().isEmpty() ? applicationFolder() : clipFolder();
    return nativePath(folder + QStringLiteral("\\FileCopy.AVI"));
}

void FrmAnimate::setClipFolder(const QString& folder) {
    clipFolder() = folder;
}

FrmAnimate* FrmAnimate::load() {
    auto* w = new FrmAnimate;
    w->Animation->AutoPlay = false;
    // A window whose clip fails to open is deleted before the error is passed on.
    try {
        w->Animation->Open(clipPath());
    } catch (...) {
        delete w;
        throw;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
    return w;
}

void FrmAnimate::openShared() {
    // The window is loaded once; after closeShared deletes it, the QPointer is null and the next
    // call loads it again.
    if (!sharedWindow)
        sharedWindow = load();
    // Play starts here, not when the clip is opened.
    sharedWindow->Animation->AutoPlay = false;
    sharedWindow->show();
    sharedWindow->raise();
    sharedWindow->Animation->Play();
}

void FrmAnimate::closeShared() {
    if (!sharedWindow)
        return;
    sharedWindow->Animation->Stop();
    // Deleting the window also nulls sharedWindow through the QPointer.
    delete sharedWindow.data();
}

FrmAnimate* FrmAnimate::shared() {
    // Null when no shared window is open.
    return sharedWindow;
}

} // namespace pelmar
