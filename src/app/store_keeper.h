#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace fw {

class StoreHandle;

// Looks after the store while the main instance runs: a quick check of the whole file soon
// after start, and a backup once a day into backups/ beside it (the last seven are kept). Both
// run on a thread of their own over a connection of their own, so that neither holds up the
// window or a link. A file the check finds damaged is reported through the store's damage,
// and is not backed up: a damaged copy would push a sound one out.
class StoreKeeper : public QObject {
    Q_OBJECT
public:
    struct Options {
        // From start to the first check (and the first backup, when one is due).
        std::chrono::milliseconds firstCheck{std::chrono::seconds(10)};
        // How often it looks whether a day has passed since the last backup.
        std::chrono::milliseconds backupCheck{std::chrono::hours(1)};
    };

    StoreKeeper(StoreHandle& store, Options options);
    explicit StoreKeeper(StoreHandle& store) : StoreKeeper(store, Options{}) {}
    // Waits for work under way.
    ~StoreKeeper() override;

    void start();

private:
    void runRound(bool checkAlways);

    StoreHandle& m_store;
    Options m_options;
    QTimer m_firstTimer;
    QTimer m_backupTimer;
    std::jthread m_worker;
    bool m_busy = false;
};

}  // namespace fw
