#pragma once

#include <QFrame>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace fw {

struct OperationOutcome;

// The window's one transient message line: a text, an optional action, a close symbol, and an
// error colour for failures. A new message replaces the one shown; a message with a timeout
// hides itself when it runs out.
class MessageBar : public QFrame {
    Q_OBJECT
public:
    struct Message {
        QString text = {};  // shown as plain text
        bool error = false;
        QString actionLabel = {};  // no action button when empty
        std::function<void()> action = {};
        std::optional<std::chrono::milliseconds> timeout = {};
    };

    // How long short notices stay ("Can't open because no browser is selected").
    static constexpr std::chrono::milliseconds kShortTimeout{4000};

    explicit MessageBar(QWidget* parent = nullptr);

    void showMessage(Message message);
    // Hides the message, as the close symbol does.
    void dismiss();

    QString text() const;
    bool isError() const { return m_message.error; }
    QPushButton* actionButton() const { return m_action; }
    QToolButton* closeButton() const { return m_close; }

signals:
    void dismissed();

private:
    void onActionClicked();

    Message m_message;
    QLabel* m_text = nullptr;
    QPushButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
    QTimer m_timer;
};

// Says `text` as an error on `bar`, or on the console when there is no bar.
void showErrorOn(MessageBar* bar, const QString& text);
// Says what an operation came to, when it has something to say: a failure stays until read, a
// notice goes by itself.
void showOutcomeOn(MessageBar* bar, const OperationOutcome& outcome);

}  // namespace fw
