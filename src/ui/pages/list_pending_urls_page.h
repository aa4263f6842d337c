#pragma once

#include "intents/link_intake.h"
#include "models/bulk_url_actions.h"
#include "ui/pages/url_page_base.h"

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace fw {

class Navigator;

// The "Pending" page: the links waiting for a decision, newest first. Each card has its browser
// button, "Snooze" and its menu; the footer adds links by hand, runs the manual rules over the
// list, opens the newest or oldest link that has a browser, and offers the bulk actions. A bulk
// or quick action, or a run of the rules, shows its progress above the footer with "Cancel",
// and the page's actions wait while it runs.
class ListPendingUrlsPage : public UrlPageBase {
    Q_OBJECT
public:
    struct PendingParts {
        LinkIntake intake;     // "Add Custom"
        Navigator* navigator;  // the browser and snooze screens; none: they are not offered
        BulkUrlActions* bulk;  // the page takes it over
    };

    ListPendingUrlsPage(Parts parts, PendingParts pending, QWidget* parent = nullptr);
    ~ListPendingUrlsPage() override;

    // The row actions, by link id.
    void open(std::int64_t id);
    void dismiss(std::int64_t id);
    void chooseBrowser(std::int64_t id);
    void snooze(std::int64_t id);

    // The footer's actions.
    void addUrls();
    void applyManualRules();
    void executeQuickAction(BulkUrlActionKind kind);
    void promptBulkAction(BulkUrlActionKind kind);
    void openAllSelected();

    // "No eligible URLs available." for none; else the trimmed title and the link on the next
    // line, or the link alone when the title is blank.
    static QString tooltipForIntent(const std::optional<URLIntent>& intent);

    QPushButton* openLatestButton() const { return m_openLatest; }
    QPushButton* openOldestButton() const { return m_openOldest; }
    QToolButton* bulkMenuButton() const { return m_bulkButton; }
    // Whether a bulk action, a quick action or a run of the rules is under way.
    bool running() const { return m_run != nullptr; }

protected:
    void fillRowMenu(QMenu& menu, std::int64_t id) override;
    void activateRow(std::int64_t id) override;
    void deleteRow(std::int64_t id) override;
    bool rowKey(std::int64_t id, const QKeyEvent& key) override;
    void addCardActions(LinkCardWidget::Actions& actions, std::int64_t id,
                        const QModelIndex& index) override;

private:
    class Progress;

    QWidget* buildFooter();
    QMenu* buildBulkMenu(QWidget* parent);
    // Reads the quick actions' candidates again, once per turn of the event loop.
    void scheduleCandidates();
    void updateCandidates();
    // The ids of the list's rows, in the list's order.
    std::vector<std::int64_t> shownIds() const;
    // Starts showing a run; `cancel` stops it.
    void beginRun(std::function<void()> cancel);
    void showProgress(const QString& text, int handled, int total);
    void endRun(const OperationOutcome& outcome);
    void runBulk(const BulkUrlActionRequest& request);

    LinkIntake m_intake;
    Navigator* m_navigator;
    BulkUrlActions* m_bulk;
    QPushButton* m_addCustom = nullptr;
    QPushButton* m_applyRules = nullptr;
    QPushButton* m_openLatest = nullptr;
    QPushButton* m_openOldest = nullptr;
    QToolButton* m_bulkButton = nullptr;
    QWidget* m_progressRow = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_candidateTimer = nullptr;
    // Cancels the run under way; empty when none is.
    std::function<void()> m_run;
};

}  // namespace fw
