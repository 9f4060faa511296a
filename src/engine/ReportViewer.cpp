/*
 * The report viewer widget: a toolbar, a group tree and a page view that draws one page at a time,
 * plus an export notice and a data-freshness status bar. ViewReport fills the report streamed and
 * hands the rows to a LayoutJob; two pages are laid out at once, then layoutSlice lays out 25 more
 * per zero-delay timer tick until the job is done, when the finished document is handed back to
 * the report. After each slice the group tree, page status and any background search catch up with
 * the pages now laid out. Printing, exporting, going to the last page and a blocking search first
 * run the remaining slices to the end.
 */
#include "engine/ReportViewer.h"

#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "engine/TextMetrics.h"
#include "platform/AccessibleText.h"
#include "platform/DialogLook.h"
#include "platform/Error.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace pelmar::engine {

// Pages laid out before the viewer first paints, then per slice between events.
constexpr int kFirstSlicePages = 2;
constexpr int kSlicePages = 25;

// Draws only the viewer's current page, read from the viewer's document, zoom and search-hit
// state, scaled from page points to viewport pixels.
class PageView : public QAbstractScrollArea {
public:
    explicit PageView(ReportViewer* owner)
        : QAbstractScrollArea(owner)
        , v_(owner) {
        setAccessibleName(QStringLiteral("Report page"));
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Used until a document exists, so the scroll ranges and zoom still have a size to work from.
    QSizeF pageSize() const {
        const auto& d = v_->doc_;
        return d ? QSizeF(d->pageWidth, d->pageHeight) : QSizeF(612, 792);
    }

    // Pixels per page point. Fit Width at a viewport width of 800 (bar shown) and a 612-point page
    // gives (800 - 16) / 612, about 1.28. At 100% on a 96 dpi screen the factor is 96 / 72, about
    // 1.33. The 0.05 floor keeps a tiny viewport from giving a zero or negative scale.
    double scale() const {
        const QSizeF p = pageSize();
        const double margin = 16;
        switch (v_->zoomMode_) {
        case ReportViewer::FitWidth:
            return std::max(0.05, (widthBesideScrollBar() - margin) / p.width());
        case ReportViewer::FitPage:
            return std::max(0.05, std::min((viewport()->width() - margin) / p.width(),
                                           (viewport()->height() - margin) / p.height()));
        default:
            return v_->zoomPercent_ / 100.0 * logicalDpiX() / 72.0;
        }
    }

    // The viewport's width with the vertical scroll bar shown.  A page fitted
    // to the width the bar leaves is the same size either way: fitted to the
    // whole width, it grew when the bar went, needed the bar again and the
    // view flickered between the two (a resize by the export notice did it).
    double widthBesideScrollBar() const {
        const QScrollBar* bar = verticalScrollBar();
        // A hidden bar's hinted width is taken off as if it were shown.
        return viewport()->width() - (bar->isVisibleTo(this) ? 0 : bar->sizeHint().width());
    }

    void updateScrollBars() {
        // Each range is the scaled page plus an 8-pixel margin on either side, less the viewport,
        // and zero when the page fits. A 1056-pixel-high page in a 600-pixel viewport gives 1056 +
        // 16 - 600 = 472.
        const QSizeF p = pageSize() * scale();
        horizontalScrollBar()->setRange(0, std::max(0, int(p.width()) + 16 - viewport()->width()));
        verticalScrollBar()->setRange(0, std::max(0, int(p.height()) + 16 - viewport()->height()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(20);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        // The fit modes depend on the viewport's size, so both the scale and the ranges change
        // with it.
        updateScrollBars();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        const auto& d = v_->doc_;
        if (!d || d->pageCount() == 0)
            return;
        const double s = scale();
        const QSizeF size = pageSize() * s;
        // The page is centred across the viewport but kept at least 8 pixels from its left edge,
        // then shifted by the scroll offsets.
        const double x = std::max(8.0, (viewport()->width() - size.width()) / 2) -
                         horizontalScrollBar()->value();
        const double y = 8 - verticalScrollBar()->value();
        // A translucent shadow offset by 3 pixels, then the white page over it.
        p.fillRect(QRectF(x + 3, y + 3, size.width(), size.height()), QColor(0, 0, 0, 80));
        p.fillRect(QRectF(x, y, size.width(), size.height()), Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(x, y);
        // From here on the painter works in page points, the units paintPage and the primitives
        // use.
        p.scale(s, s);
        // The hit is highlighted only when it is on the page shown. The box runs from the baseline
        // less the font's ascent, 1.2 times the font size high, and is painted before the page so
        // the text stays on top.
        if (v_->hitPage_ == v_->page_ && v_->hitPrim_ >= 0) {
            const Prim& hit = d->page(v_->page_).prims[size_t(v_->hitPrim_)];
            const FontSpec& f = d->fonts.value(hit.font);
            const double asc = TextMetrics::of(f).ascent();
            p.fillRect(QRectF(hit.x, hit.y - asc, hit.w, f.size * 1.2), QColor(255, 235, 59));
        }
        paintPage(p, *d, v_->page_);
    }

    // Page Up and Page Down turn whole pages rather than scroll. Home and End go to the first or
    // last page only with Ctrl; otherwise they fall through to the scroll area.
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_PageDown:
            v_->nextPage();
            return;
        case Qt::Key_PageUp:
            v_->previousPage();
            return;
        case Qt::Key_Home:
            if (e->modifiers() & Qt::ControlModifier) {
                v_->firstPage();
                return;
            }
            break;
        case Qt::Key_End:
            if (e->modifiers() & Qt::ControlModifier) {
                v_->lastPage();
                return;
            }
            break;
        default:
            break;
        }
        QAbstractScrollArea::keyPressEvent(e);
    }

private:
    ReportViewer* v_;
};

// What a screen reader sees of the page view: the viewport and the frames of
// both scroll bars, shown or not, so that the children a reader counted are
// still there when it asks for one.  Qt's own interface lists only the bars
// on screen and does not check the index it is given: a bar that went away
// between a reader's count and its question (the export notice resizes the
// view) was read from past the end of the list, and the program crashed.
class PageViewAccessible : public QAccessibleWidget {
public:
    explicit PageViewAccessible(PageView* view)
        : QAccessibleWidget(view, QAccessible::Client) {}

    // parts() lists three widgets whenever the view exists, so the count stays fixed while the
    // bars come and go.
    int childCount() const override { return int(parts().size()); }

    QAccessibleInterface* child(int index) const override {
        // An index outside the list gives null instead of reading past its end.
        const QWidgetList list = parts();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // A child that is none of the three parts gives -1.
        return child ? int(parts().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // The point is in global coordinates. Hidden parts are skipped, so a point hits only
        // something on screen.
        for (QWidget* part : parts())
            if (part->isVisible() &&
                QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        return nullptr;
    }

private:
    // Each scroll bar's parent widget is the frame holding it, which stays a child of the view
    // whether the bar shows or not.
    QWidgetList parts() const {
        auto* view = static_cast<QAbstractScrollArea*>(widget());
        if (!view)
            return {};
        return {view->viewport(), view->horizontalScrollBar()->parentWidget(),
                view->verticalScrollBar()->parentWidget()};
    }
};

// Only a PageView gets this interface; for any other object null lets Qt pick its own.
QAccessibleInterface* pageViewAccessible(const QString&, QObject* object) {
    auto* view = dynamic_cast<PageView*>(object);
    return view ? new PageViewAccessible(view) : nullptr;
}

ReportViewer::ReportViewer(QWidget* parent)
    : QWidget(parent) {
    // The factory is installed once per process, when the first viewer is built.
    static const bool accessible = [] {
        QAccessible::installFactory(pageViewAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setAccessibleName(QStringLiteral("Report viewer tools"));
    // Each tool gets a standard icon, and its text doubles as its tooltip and its button's
    // accessible name.
    auto button = [&](const QString& text, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = bar->addAction(style()->standardIcon(icon), text, this, slot);
        a->setToolTip(text);
        bar->widgetForAction(a)->setAccessibleName(text);
        return a;
    };
    // Only Print and Export show their text beside the icon.
    auto labelled = [&](QAction* a) {
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return a;
    };
    labelled(button(QStringLiteral("Print"), QStyle::SP_FileIcon, [this] { print(); }));
    labelled(
        button(QStringLiteral("Export"), QStyle::SP_DialogSaveButton, [this] { exportReport(); }));
    QAction* treeToggle = button(QStringLiteral("Group Tree"), QStyle::SP_FileDialogListView,
                                 [this] { tree_->setVisible(!tree_->isVisible()); });
    Q_UNUSED(treeToggle);
    bar->addSeparator();
    button(QStringLiteral("First Page"), QStyle::SP_MediaSkipBackward, [this] { firstPage(); });
    button(QStringLiteral("Previous Page"), QStyle::SP_MediaSeekBackward,
           [this] { previousPage(); });
    button(QStringLiteral("Next Page"), QStyle::SP_MediaSeekForward, [this] { nextPage(); });
    button(QStringLiteral("Last Page"), QStyle::SP_MediaSkipForward, [this] { lastPage(); });
    status_ = new QLabel(this);
    status_->setMinimumWidth(120);
    status_->setAlignment(Qt::AlignCenter);
    nameLabel(status_, QStringLiteral("Page"));
    bar->addWidget(status_);
    bar->addSeparator();
    zoomBox_ = new QComboBox(this);
    zoomBox_->setAccessibleName(QStringLiteral("Zoom"));
    // Editable, so that it can show any factor Zoom In and Out reach and
    // take one typed in.
    zoomBox_->setEditable(true);
    zoomBox_->setInsertPolicy(QComboBox::NoInsert);
    zoomBox_->addItems({QStringLiteral("Fit Width"), QStringLiteral("Fit Page"),
                        QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                        QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("400%")});
    // The fit names match in any case; otherwise a '%' is stripped and the rest read as a number.
    // "150 %" gives 150. setZoom clamps, so "5000%" becomes 800.
    auto applyZoomText = [this](const QString& text) {
        const QString t = text.trimmed();
        if (t.compare(QStringLiteral("Fit Width"), Qt::CaseInsensitive) == 0) {
            setZoom(FitWidth);
            return;
        }
        if (t.compare(QStringLiteral("Fit Page"), Qt::CaseInsensitive) == 0) {
            setZoom(FitPage);
            return;
        }
        bool ok = false;
        const double percent = QString(t).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
        if (ok && percent > 0)
            setZoom(Percent, percent);
        else
            syncZoomBox(); // not a zoom: show the one in force again
    };
    connect(zoomBox_, &QComboBox::textActivated, this, applyZoomText);
    // A typed factor matches no item, so the box raises no activation for it.
    connect(zoomBox_->lineEdit(), &QLineEdit::returnPressed, this,
            [this, applyZoomText] { applyZoomText(zoomBox_->currentText()); });
    bar->addWidget(zoomBox_);
    button(QStringLiteral("Zoom In"), QStyle::SP_ArrowUp, [this] { zoomIn(); });
    button(QStringLiteral("Zoom Out"), QStyle::SP_ArrowDown, [this] { zoomOut(); });
    bar->addSeparator();
    searchBox_ = new QLineEdit(this);
    searchBox_->setPlaceholderText(QStringLiteral("Search"));
    searchBox_->setAccessibleName(QStringLiteral("Search text"));
    searchBox_->setMaximumWidth(200);
    // Find Next re-emits this signal, so it takes the same path. Searching again for the same text
    // resumes after the last hit (see beginSearch).
    connect(searchBox_, &QLineEdit::returnPressed, this,
            [this] { findInBackground(searchBox_->text()); });
    bar->addWidget(searchBox_);
    button(QStringLiteral("Find Next"), QStyle::SP_FileDialogContentsView,
           [this] { emit searchBox_->returnPressed(); });
    layout->addWidget(bar);

    splitter_ = new QSplitter(this);
    tree_ = new QTreeWidget(splitter_);
    tree_->setHeaderHidden(true);
    tree_->setAccessibleName(QStringLiteral("Group tree"));
    tree_->setVisible(false);
    // Each item's page index is set by syncOutline.
    connect(tree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { goToPage(item->data(0, Qt::UserRole).toInt()); });
    view_ = new PageView(this);
    splitter_->addWidget(tree_);
    splitter_->addWidget(view_);
    // Extra width goes to the page view, not the tree.
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({200, 800});
    layout->addWidget(splitter_, 1);

    // Says where the last export went, with a link to its folder.
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("exportNotice"));
    notice_->setContentsMargins(6, 3, 6, 3);
    notice_->setTextFormat(Qt::RichText);
    notice_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    notice_->setOpenExternalLinks(false);
    nameLabel(notice_, QStringLiteral("Export"));
    // Links are not opened by the label itself, so that openExportFolder can report a missing
    // folder.
    connect(notice_, &QLabel::linkActivated, this, &ReportViewer::openExportFolder);
    notice_->hide();
    layout->addWidget(notice_);
    // How fresh a reporting server's data is, in the words the print date
    // carries; a single server's data is live and the bar stays hidden.
    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);
    dataAsOf_ = new QLabel(statusBar_);
    dataAsOf_->setObjectName(QStringLiteral("dataAsOf"));
    nameLabel(dataAsOf_, QStringLiteral("Data freshness"));
    statusBar_->addPermanentWidget(dataAsOf_);
    statusBar_->hide();
    layout->addWidget(statusBar_);
    // The page label and zoom box show the starting state before any report is viewed.
    updateStatus();
    syncZoomBox();
}

void ReportViewer::showEvent(QShowEvent* event) {
    // A non-spontaneous show comes from the program rather than the window system, such as a
    // restore. Focus already inside the viewer is left where it is.
    QWidget::showEvent(event);
    // The keys page through the report from the start; the zoom box, first
    // in the tab order, would take them otherwise.
    if (!event->spontaneous() && !isAncestorOf(QApplication::focusWidget()))
        view_->setFocus(Qt::OtherFocusReason);
}

// A search under way: from where it began (the current hit) onward, then
// from the first page round to where it began.
struct ReportViewer::Search {
    QString text;
    bool background = false;
    int start = 0;    // the page it began on
    int next = 0;     // the page searched next
    int nextPrim = 0; // and its primitive
};

ReportViewer::~ReportViewer() {
    // Emptied before it goes, so nothing that runs meanwhile finds it half gone.
    job_.reset();
}

void ReportViewer::SetReportSource(std::shared_ptr<Report> report) {
    // The report is only stored; nothing is laid out until ViewReport. The status bar shows only
    // when the report carries a data-as-of text.
    report_ = std::move(report);
    dataAsOf_->setText(report_ ? report_->dataAsOf() : QString());
    statusBar_->setVisible(!dataAsOf_->text().isEmpty());
}

QString ReportViewer::dataAsOfShown() const {
    // Empty while the bar is hidden.
    return statusBar_->isHidden() ? QString() : dataAsOf_->text();
}

void ReportViewer::SetViewerStartOption(int option) {
    startOption_ = option;
}

void ReportViewer::SetGroupTreeShown(bool shown) {
    tree_->setVisible(shown);
}

void ReportViewer::SetGroupTreeEnabled(bool enabled) {
    tree_->setEnabled(enabled);
}

bool ReportViewer::isGroupTreeShown() const {
    return !tree_->isHidden();
}
bool ReportViewer::isGroupTreeEnabled() const {
    return tree_->isEnabled();
}

// Throws Error when no report is set. Any job under way is dropped first, and page, outline, hit
// and search state start over.
void ReportViewer::ViewReport() {
    if (!report_)
        throw Error(QStringLiteral("There is no report to show. Open the report again."));
    job_.reset();
    auto doc = std::make_shared<Document>();
    // Rows are read as the pages need them: page 1 shows before the query is
    // read to its end.  Only the last pages are kept; others are laid out
    // again when shown.
    job_ = std::make_unique<LayoutJob>(report_->fill(true, true), doc, LayoutOutput::ShownPages);
    doc_ = doc;
    page_ = 0;
    outlineShown_ = 0;
    outlineStack_.clear();
    tree_->clear();
    hitPage_ = hitPrim_ = -1;
    search_.reset();
    bool done = false;
    {
        // While the guard holds, a layoutSlice or finishLayout reached during step does nothing,
        // instead of stepping the same job inside itself.
        const QScopedValueRollback guard(inSlice_, true);
        done = job_->step(kFirstSlicePages);
    }
    // A report that fits in the first slice hands its complete document to the report at once, so
    // prints and exports reuse those pages.
    if (done) {
        report_->setDocument(doc_);
        job_.reset();
        emit layoutFinished();
    } else {
        // A zero-delay timer runs the next slice after pending events, so the window stays
        // responsive between slices.
        QTimer::singleShot(0, this, &ReportViewer::layoutSlice);
    }
    syncOutline();
    view_->updateScrollBars();
    view_->viewport()->update();
    updateStatus();
}

// On an Error the job is dropped and the message shown, and the document keeps the pages laid out
// so far. In every case the tree, status and view catch up afterwards, and a background search
// looks at the new pages.
void ReportViewer::layoutSlice() {
    if (!job_ || inSlice_)
        return;
    try {
        bool done = false;
        {
            const QScopedValueRollback guard(inSlice_, true);
            done = job_->step(kSlicePages);
        }
        if (done) {
            job_.reset();
            if (report_)
                report_->setDocument(doc_);
            emit layoutFinished();
        } else {
            QTimer::singleShot(0, this, &ReportViewer::layoutSlice);
        }
    } catch (const Error& e) {
        job_.reset();
        fail(e.description());
    }
    syncOutline();
    updateStatus();
    view_->viewport()->update();
    if (search_ && search_->background)
        settleBackgroundSearch();
}

bool ReportViewer::isLayoutComplete() const {
    return doc_ && doc_->complete;
}

void ReportViewer::finishLayout() {
    // Inside a slice layoutSlice returns at once and job_ stays set, so without the inSlice_ test
    // this loop would never end.
    while (job_ && !inSlice_)
        layoutSlice();
}

int ReportViewer::pageCount() const {
    return doc_ ? doc_->pageCount() : 0;
}

// Index 5 in an incomplete five-page document becomes 3, the last page of the four ready. With no
// pages the index stays 0. A page already shown emits nothing.
void ReportViewer::goToPage(int index) {
    if (!doc_)
        return;
    // The last page may still be filling; it opens once laid out.
    const int available = doc_->complete ? doc_->pageCount() : doc_->pageCount() - 1;
    index = std::clamp(index, 0, std::max(0, available - 1));
    if (index == page_)
        return;
    page_ = index;
    view_->verticalScrollBar()->setValue(0);
    view_->viewport()->update();
    updateStatus();
    emit pageChanged(page_);
}

void ReportViewer::lastPage() {
    // Lays out every remaining page first, so the real last page is known; this can block on a
    // long report.
    finishLayout();
    goToPage(pageCount() - 1);
}

void ReportViewer::setZoom(ZoomMode mode, double percent) {
    zoomMode_ = mode;
    // The fit modes ignore the percent, but it is clamped to 10–800 all the same.
    zoomPercent_ = std::clamp(percent, 10.0, 800.0);
    view_->updateScrollBars();
    view_->viewport()->update();
    syncZoomBox();
}

void ReportViewer::syncZoomBox() {
    if (zoomMode_ == FitWidth || zoomMode_ == FitPage) {
        zoomBox_->setCurrentIndex(zoomMode_ == FitWidth ? 0 : 1);
        return;
    }
    // The factor is rounded: 100 selects the "100%" item, while 125 matches none and is written
    // into the edit field.
    const QString text = QStringLiteral("%1%").arg(qRound(zoomPercent_));
    const int index = zoomBox_->findText(text);
    if (index >= 0)
        zoomBox_->setCurrentIndex(index);
    else
        zoomBox_->setEditText(text);
}

QString ReportViewer::zoomText() const {
    return zoomBox_->currentText();
}

void ReportViewer::announceExport(const QString& file) {
    if (file.isEmpty())
        return;
    const QString folder = QFileInfo(file).absolutePath();
    // The shown path is HTML-escaped for rich text; the link is the folder's file URL, which
    // openExportFolder turns back into a path.
    notice_->setText(QStringLiteral("Exported to %1 &nbsp; <a href=\"%2\">Open folder</a>")
                         .arg(QDir::toNativeSeparators(file).toHtmlEscaped(),
                              QUrl::fromLocalFile(folder).toString().toHtmlEscaped()));
    notice_->show();
}

void ReportViewer::openExportFolder(const QString& link) {
    const QString folder = QDir::toNativeSeparators(QUrl(link).toLocalFile());
    QString problem;
    // The folder is checked first, so a missing one gets its own message rather than a failed
    // openUrl.
    if (!QFileInfo(QUrl(link).toLocalFile()).isDir())
        problem = QStringLiteral("The folder %1 is no longer there: it was moved or deleted after "
                                 "the export.")
                      .arg(folder);
    else if (!QDesktopServices::openUrl(QUrl(link)))
        problem = QStringLiteral("The folder %1 could not be opened: no file manager answered. "
                                 "Open it from the file manager yourself.")
                      .arg(folder);
    if (!problem.isEmpty())
        fail(problem);
}

QString ReportViewer::exportNotice() const {
    // The text includes its markup and link.
    return notice_->isHidden() ? QString() : notice_->text();
}

double ReportViewer::zoomFactor() const {
    return view_->scale();
}

void ReportViewer::zoomIn() {
    // The scale in force is turned back into a percent, so zooming from a fit mode starts at its
    // actual size. At 96 dpi a fit scale of 1.28 is about 96%, and Zoom In makes it 120%. Either
    // way the mode becomes Percent.
    const double current = view_->scale() * 72.0 / logicalDpiX() * 100;
    setZoom(Percent, current * 1.25);
}

void ReportViewer::zoomOut() {
    const double current = view_->scale() * 72.0 / logicalDpiX() * 100;
    setZoom(Percent, current / 1.25);
}

int ReportViewer::readyPages() const {
    // The last page may still be filling.
    return doc_->complete ? doc_->pageCount() : std::max(0, doc_->pageCount() - 1);
}

void ReportViewer::beginSearch(const QString& text, bool background) {
    // New text starts on the current page at primitive 0. The same text resumes one primitive
    // after the last hit: a hit at page 3, primitive 7, continues from 3 and 8. With no hit (-1)
    // it starts at the current page.
    if (text != lastSearch_) {
        lastSearch_ = text;
        hitPage_ = page_;
        hitPrim_ = -1;
    }
    search_ = std::make_unique<Search>();
    search_->text = text;
    search_->background = background;
    search_->start = search_->next = hitPage_ < 0 ? page_ : hitPage_;
    search_->nextPrim = hitPage_ < 0 ? 0 : hitPrim_ + 1;
}

// Searches the pages laid out since it last looked; true when the search
// is over (*found says how), false while pages are still to come.
bool ReportViewer::continueSearch(bool* found) {
    Search& s = *search_;
    const int ready = readyPages();
    // Scans every page laid out since the last look, then moves the mark to the first page not yet
    // ready.
    if (s.next < ready) {
        const auto hit = doc_->find(s.text, s.next, s.nextPrim, ready);
        if (hit.first >= 0) {
            search_.reset();
            showHit(hit);
            return *found = true;
        }
        s.next = ready;
        s.nextPrim = 0;
    }
    // With layout still to run, the search stays open, to be resumed once the next slice has laid
    // out more pages.
    if (job_ && !inSlice_)
        return false;
    // Round from the first page to where it began.
    const auto hit = doc_->find(s.text, 0, 0, std::min(s.start + 1, ready));
    search_.reset();
    *found = hit.first >= 0;
    if (*found) {
        showHit(hit);
    } else {
        hitPage_ = hitPrim_ = -1;
        view_->viewport()->update();
        updateStatus();
    }
    return true;
}

// Moves straight to the hit's page, which is always among the pages ready. pageChanged is emitted
// only when the page differs.
void ReportViewer::showHit(std::pair<int, int> hit) {
    hitPage_ = hit.first;
    hitPrim_ = hit.second;
    const int old = page_;
    page_ = hit.first;
    view_->viewport()->update();
    updateStatus();
    if (old != page_)
        emit pageChanged(page_);
}

// Blocks: slices are run one after another until the search is over, so it can lay out the rest of
// the report.
bool ReportViewer::findText(const QString& text) {
    if (!doc_ || text.isEmpty())
        return false;
    beginSearch(text, false);
    bool found = false;
    while (!continueSearch(&found))
        layoutSlice();
    return found;
}

// The pages ready are searched now. If that does not settle it, each later layoutSlice resumes it,
// and the status meanwhile ends in ", searching".
void ReportViewer::findInBackground(const QString& text) {
    if (!doc_ || text.isEmpty())
        return;
    beginSearch(text, true);
    settleBackgroundSearch();
}

void ReportViewer::settleBackgroundSearch() {
    bool found = false;
    // Copied because continueSearch drops search_ once the search is over.
    const QString text = search_->text;
    if (!continueSearch(&found)) {
        updateStatus();
        return;
    }
    if (!found)
        showMessageBox(this, QMessageBox::Information, windowTitle(),
                       QStringLiteral("\"%1\" was not found.").arg(text));
}

void ReportViewer::syncOutline() {
    if (!doc_)
        return;
    // outlineShown_ counts the entries already added, so each call after a slice appends only the
    // new ones. The stack holds the current item at each level: levels 0, 1, 1, 0 give a root, two
    // children of it, and a second root.
    for (; outlineShown_ < doc_->outline.size(); ++outlineShown_) {
        const OutlineEntry& e = doc_->outline[outlineShown_];
        while (outlineStack_.size() > e.level)
            outlineStack_.removeLast();
        auto* item = outlineStack_.isEmpty() ? new QTreeWidgetItem(tree_)
                                             : new QTreeWidgetItem(outlineStack_.last());
        item->setText(0, e.title);
        item->setData(0, Qt::UserRole, e.page);
        outlineStack_ << item;
    }
}

void ReportViewer::updateStatus() {
    if (!doc_) {
        status_->setText(QStringLiteral("No report"));
        return;
    }
    // "Page 3 of 12+" while layout runs, where the count includes the page still filling.
    status_->setText(
        (doc_->complete ? QStringLiteral("Page %1 of %2").arg(page_ + 1).arg(doc_->pageCount())
                        : QStringLiteral("Page %1 of %2+").arg(page_ + 1).arg(doc_->pageCount())) +
        (search_ && search_->background ? QStringLiteral(", searching") : QString()));
}

void ReportViewer::fail(const QString& message) {
    showMessageBox(this, QMessageBox::Warning,
                   windowTitle().isEmpty() ? QStringLiteral("Report") : windowTitle(), message);
}

// Layout is finished first, so the report holds the complete document before it prints. An Error
// from either step is shown as a warning.
void ReportViewer::print() {
    if (!report_) {
        fail(QStringLiteral("There is no report to print."));
        return;
    }
    try {
        finishLayout();
        report_->PrintReport(false);
    } catch (const Error& e) {
        fail(e.description());
    }
}

void ReportViewer::exportReport() {
    bool useDefault = true;
    // A connected slot can take the export over by clearing useDefault.
    emit ExportRequested(&useDefault);
    if (!useDefault)
        return;
    if (!report_) {
        fail(QStringLiteral("There is no report to export."));
        return;
    }
    try {
        finishLayout();
        // Prompt is true, so the user is always asked for a file. A cancel returns an empty name,
        // and no notice is shown.
        announceExport(report_->ExportReport(true));
    } catch (const Error& e) {
        fail(e.description());
    }
}

} // namespace pelmar::engine
