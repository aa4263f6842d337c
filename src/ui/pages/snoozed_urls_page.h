#pragma once

#include "ui/pages/url_page_base.h"

namespace fw {

// The "Snoozed" page: the links put aside until a later time, in the order they were stored.
// Each card counts down to its time; a row's one operation, "Cancel Snooze" (also U), makes
// the link pending again at once. Its footer is empty.
class SnoozedUrlsPage : public UrlPageBase {
    Q_OBJECT
public:
    explicit SnoozedUrlsPage(Parts parts, QWidget* parent = nullptr);

    // Back to the pending list without running the rules; acts only while the link is still
    // snoozed.
    void restore(std::int64_t id);

protected:
    void fillRowMenu(QMenu& menu, std::int64_t id) override;
    void activateRow(std::int64_t id) override;
    bool rowKey(std::int64_t id, const QKeyEvent& key) override;
};

}  // namespace fw
