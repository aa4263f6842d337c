#pragma once

#include <QLabel>

namespace fw {

// A warning on a card of its own colour (see warningColors), exposed to assistive technology
// as an alert: its role is AlertMessage and an alert event is raised each time it appears.
class AlertLabel : public QLabel {
    Q_OBJECT
public:
    explicit AlertLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColours();
};

}  // namespace fw
