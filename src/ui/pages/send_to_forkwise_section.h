#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace fw {

class MessageBar;

// The Settings page's "Send to Forkwise": the bookmarklet that sends the page a browser shows
// to the rules, how to add it, and where the browser extension is.
class SendToForkwiseSection : public QWidget {
    Q_OBJECT
public:
    SendToForkwiseSection(const QString& extensionFolder, MessageBar* messageBar,
                          QWidget* parent = nullptr);

    QLineEdit* bookmarklet() const { return m_bookmarklet; }
    QPushButton* copyButton() const { return m_copy; }

private:
    void onCopyClicked();

    QLineEdit* m_bookmarklet = nullptr;
    QPushButton* m_copy = nullptr;
    MessageBar* m_messageBar = nullptr;
};

}  // namespace fw
