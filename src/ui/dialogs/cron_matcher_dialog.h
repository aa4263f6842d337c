#pragma once

#include "ui/dialogs/checked_dialog.h"

#include <functional>
#include <optional>

class QLineEdit;

namespace fw {

// Asks for one cron expression; "Save" is refused for one that does not parse.
class CronMatcherDialog : public CheckedDialog {
    Q_OBJECT
public:
    explicit CronMatcherDialog(const std::optional<QString>& expression, QWidget* parent = nullptr);

    static void ask(QWidget* parent, const std::optional<QString>& expression,
                    std::function<void(std::optional<QString>)> done);

    QString expression() const;
    QLineEdit* field() const { return m_field; }

protected:
    QString problem() const override;

private:
    QLineEdit* m_field = nullptr;
};

}  // namespace fw
