#pragma once
// The report viewer: pages with zoom and navigation, the group tree, text
// search, print and export.  It shows the first page as soon as it is laid
// out and lays out the rest in slices between events.

#include <QWidget>
#include <memory>
#include <utility>

class QAbstractScrollArea;
class QComboBox;
class QLabel;
class QStatusBar;
class QLineEdit;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pelmar::engine {

class Document;
class LayoutJob;
class Report;
class PageView;

class ReportViewer : public QWidget {
    Q_OBJECT
public:
    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    void SetReportSource(std::shared_ptr<Report> report);
    void SetViewerStartOption(int option);
    void SetGroupTreeShown(bool shown);
    void SetGroupTreeEnabled(bool enabled);
    // Runs the report's query and shows its first page.  Throws pelmar::Error.
    void ViewReport();

    std::shared_ptr<Report> reportSource() const { return report_; }
    std::shared_ptr<Document> document() const { return doc_; }
    int viewerStartOption() const { return startOption_; }
    bool isGroupTreeShown() const;
    bool isGroupTreeEnabled() const;
    bool isLayoutComplete() const;
    void finishLayout();

    int currentPage() const { return page_; } // 0-based
    int pageCount() const;
    void goToPage(int index);
    void nextPage() { goToPage(page_ + 1); }
    void previousPage() { goToPage(page_ - 1); }
    void firstPage() { goToPage(0); }
    void lastPage();

    enum ZoomMode { FitWidth, FitPage, Percent };
    void setZoom(ZoomMode mode, double percent = 100);
    double zoomFactor() const; // screen pixels per point
    void zoomIn();
    void zoomOut();
    // What the zoom box shows ("Fit Width", "160%").
    QString zoomText() const;

    // Finds text from the current hit onward, laying out further pages only
    // until one holds it; moves to its page.  False when absent.
    bool findText(const QString& text);
    // The search box's search: what is laid out is searched at once; pages
    // still to come are searched as they are laid out, the window working
    // meanwhile.  Says when the text is nowhere.
    void findInBackground(const QString& text);
    bool isSearching() const { return bool(search_); }
    QTreeWidget* groupTree() const { return tree_; }

    // The buttons' actions, also for keyboard and tests.
    void print();
    void exportReport();
    // Shows in the viewer's status line which file an export wrote, with a
    // link to its folder; nothing for an empty name (a cancelled export).
    void announceExport(const QString& file);
    // The status line's text, empty while it is hidden.
    QString exportNotice() const;
    // The status bar's "Data as of ..." of a reporting server's report;
    // empty (and the bar hidden) on a single server.
    QString dataAsOfShown() const;
    // The notice's link: opens the folder in the file manager, and says so
    // when it cannot.
    void openExportFolder(const QString& link);

signals:
    // Raised by the export button.  A handler that sets *useDefault to false
    // replaces the viewer's own export (a save dialog).
    void ExportRequested(bool* useDefault);
    void pageChanged(int index);
    void layoutFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void layoutSlice();
    void syncOutline();
    void updateStatus();
    void syncZoomBox();
    void fail(const QString& message);
    struct Search;
    void beginSearch(const QString& text, bool background);
    bool continueSearch(bool* found);
    void settleBackgroundSearch();
    void showHit(std::pair<int, int> hit);
    int readyPages() const;

    std::shared_ptr<Report> report_;
    std::shared_ptr<Document> doc_;
    std::unique_ptr<LayoutJob> job_;
    // Reading rows waits on the database in a local event loop, where a
    // queued slice must not start another step.
    bool inSlice_ = false;
    int startOption_ = 0;
    int page_ = 0;
    int outlineShown_ = 0;
    ZoomMode zoomMode_ = FitWidth;
    double zoomPercent_ = 100;
    int hitPage_ = -1, hitPrim_ = -1;
    QString lastSearch_;
    std::unique_ptr<Search> search_;
    QList<QTreeWidgetItem*> outlineStack_;

    QSplitter* splitter_;
    QTreeWidget* tree_;
    PageView* view_;
    QLabel* status_;
    QComboBox* zoomBox_;
    QLineEdit* searchBox_;
    QLabel* notice_;
    QStatusBar* statusBar_;
    QLabel* dataAsOf_;
    friend class PageView;
};

} // namespace pelmar::engine
