#pragma once

#include "ui/pages/url_page_base.h"

namespace fw {

// The "History" page: links already opened or dismissed, newest first. From a row's menu the
// user re-opens a link, puts it back among the pending ones, reads its history, or runs the
// operations every link page has. Its footer is empty.
class ListPastUrlsPage : public UrlPageBase {
    Q_OBJECT
public:
    explicit ListPastUrlsPage(Parts parts, QWidget* parent = nullptr);

    // Back to the pending list; acts only while the link is still seen or dismissed.
    void restore(std::int64_t id);
    // Opens the link again in its selected browser, or in the one it was last opened with.
    void reopen(std::int64_t id);

protected:
    void fillRowMenu(QMenu& menu, std::int64_t id) override;
    void activateRow(std::int64_t id) override;
};

}  // namespace fw
