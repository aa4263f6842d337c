#pragma once

#include "intents/url_intent.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace fw {

// The recorded actions of one link, one row each: when, what, with which browser and profile.
class UrlHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { When, Action, Browser, BrowserProfile, ColumnCount };

    explicit UrlHistoryModel(std::vector<URLIntentAction> actions, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString text(const URLIntentAction& action, int column) const;

    std::vector<URLIntentAction> m_actions;
};

// The history of one link: its link in full (and, when cleaning changed it, the link as
// received), the program it came from, then a table of its actions.
class UrlHistoryDialog : public QDialog {
    Q_OBJECT
public:
    // `actions` are the intent's history entries, in the order they were recorded.
    UrlHistoryDialog(const URLIntent& intent, std::vector<URLIntentAction> actions,
                     QWidget* parent = nullptr);

    // Opens the dialog without waiting for it.
    using QDialog::show;
    static void show(QWidget* parent, const URLIntent& intent,
                     std::vector<URLIntentAction> actions);

    // Window titles stay readable: a longer link is cut to this many characters, "…" included.
    static constexpr int kTitleLength = 200;

    QLineEdit* linkField() const { return m_link; }
    // Null when cleaning did not change the link.
    QLineEdit* receivedLinkField() const { return m_receivedLink; }
    // "From: …"; null when the opener is not known.
    QLabel* openerLabel() const { return m_opener; }
    QTableView* table() const { return m_table; }
    QPushButton* closeButton() const { return m_close; }

private:
    QLineEdit* m_link = nullptr;
    QLineEdit* m_receivedLink = nullptr;
    QLabel* m_opener = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace fw
