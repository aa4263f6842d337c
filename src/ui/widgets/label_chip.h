#pragma once

#include <QWidget>

namespace fw {

// One label of a link as a small rounded chip. The label is shown as plain text, cut with "…"
// when it is long; its tooltip and accessible name carry it in full.
class LabelChip : public QWidget {
    Q_OBJECT
public:
    explicit LabelChip(const QString& label, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    // What the chip shows, after eliding.
    QString shownText() const;

    // Widest a chip grows, in pixels, before its text is elided.
    static constexpr int kMaximumWidth = 180;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

}  // namespace fw
