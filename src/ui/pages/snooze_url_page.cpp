#include "ui/pages/snooze_url_page.h"

#include "core/time_text.h"
#include "ui/dialogs/date_time_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace fw {

namespace {

const QString kTitle = QStringLiteral("Snooze until");

QLabel* headerLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

}  // namespace

SnoozeUrlPage::SnoozeUrlPage(Close close, QWidget* parent)
    : QWidget(parent), m_close(std::move(close)), m_openedAt(Clock::now()) {
    setAccessibleName(kTitle);
    // A time equal to the opening time is already here: only later ones are offered.
    for (SnoozeTime& time : snoozeTimes()) {
        if (time.time > m_openedAt) {
            m_times.push_back(std::move(time));
        }
    }

    m_back = new QToolButton(this);
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [this]() { finish(std::nullopt); });
    auto* title = new QLabel(kTitle, this);
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    title->setFont(large);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_back);
    titleRow->addWidget(title, 1);

    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->addWidget(headerLabel(QStringLiteral("Name"), table), 0, 0);
    grid->addWidget(headerLabel(QStringLiteral("When"), table), 0, 1);
    int row = 1;
    for (const SnoozeTime& time : m_times) {
        auto* button = new QPushButton(time.label, table);
        button->setAccessibleName(time.label);
        const QString when = dateTimeText(time.time);
        button->setAccessibleDescription(when);
        // Enter chooses the focused row, as Space does.
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, time]() { finish(time); });
        grid->addWidget(button, row, 0);
        grid->addWidget(new QLabel(when, table), row, 1);
        m_timeButtons.append(button);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
    // Tab and the arrows scroll the focused button into view.
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(table);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The buttons take the focus, not the pane around them.
    scroll->setFocusPolicy(Qt::NoFocus);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAccessibleName(m_cancel->text());
    m_cancel->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this]() { finish(std::nullopt); });
    m_pickOwn = new QPushButton(QStringLiteral("Pick own"), this);
    m_pickOwn->setAccessibleName(m_pickOwn->text());
    m_pickOwn->setAutoDefault(true);
    connect(m_pickOwn, &QPushButton::clicked, this, &SnoozeUrlPage::pickOwn);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_cancel);
    footer->addWidget(m_pickOwn);

    auto* column = new QVBoxLayout(this);
    column->addLayout(titleRow);
    column->addWidget(scroll, 1);
    column->addLayout(footer);
}

void SnoozeUrlPage::pickOwn() {
    // Tomorrow at the clock time of now, to the minute (or just after it, where tomorrow's
    // clocks skip it).
    const Micros start = fromDateTime(toLocalDateTime(Clock::now()).addDays(1));
    DateTimeDialog::ask(this, kTitle, start, [page = QPointer(this)](std::optional<Micros> time) {
        if (page && time) {
            page->finish(SnoozeTime{QStringLiteral("custom"), *time});
        }
    });
}

void SnoozeUrlPage::finish(std::optional<SnoozeTime> choice) {
    if (std::exchange(m_closed, true)) {
        return;
    }
    if (m_close) {
        m_close(*this, std::move(choice));
    }
}

void SnoozeUrlPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!std::exchange(m_focusPlaced, true)) {
        QPushButton* first = m_timeButtons.isEmpty() ? m_pickOwn : m_timeButtons.first();
        first->setFocus(Qt::OtherFocusReason);
    }
}

void SnoozeUrlPage::keyPressEvent(QKeyEvent* event) {
    // The buttons pass on what they do not use (the arrows, also with Alt, move the focus as
    // Tab does); these keys reach the page from any of them.
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Back) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SnoozeUrlPage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        finish(std::nullopt);
        return;
    }
    QWidget::mousePressEvent(event);
}

RouteFactory snoozeUrlRoute() {
    return [](const std::any& argument, Navigator& navigator) -> QWidget* {
        if (!std::any_cast<SnoozeUrlPageArguments>(&argument)) {
            return nullptr;
        }
        return new SnoozeUrlPage([navigator = QPointer(&navigator)](
                                     SnoozeUrlPage& page, std::optional<SnoozeTime> choice) {
            // Only while the page is on top: pop() closes whatever is.
            if (navigator && navigator->top() == &page) {
                navigator->pop(choice ? std::any(std::move(*choice)) : std::any());
            }
        });
    };
}

}  // namespace fw
