#pragma once

#include "intents/intake_store.h"
#include "intents/short_links.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace fw {

// New links on short-link hosts, held back from their rules while they are expanded (at most
// ShortLinkExpander::kTimeLimit): their intake records stay in the store meanwhile, so a stop
// costs nothing, and their senders were answered when the records were written.
class ShortLinkIntake : public QObject {
    Q_OBJECT
public:
    explicit ShortLinkIntake(QObject* parent = nullptr) : QObject(parent) {}

    // The hosts, and whether every new short link is expanded (the setting) or only those a
    // rule asks for.
    void setExpander(ShortLinkExpander expander, bool always);

    // The link the rules of `record` are to see: its own link, or the expanded one once its
    // expansion ended; none while it is being expanded (it is then started when the setting
    // is on or `ruleAsks()`). Expanded links are kept until forget().
    std::optional<QString> linkFor(const IntakeRecord& record,
                                   const std::function<bool()>& ruleAsks);
    // The record left the intake.
    void forget(std::int64_t id) { m_expanded.erase(id); }

signals:
    // An expansion ended: its record is ready for its rules.
    void expanded();

private:
    ShortLinkExpander m_expander;
    bool m_always = false;
    std::set<std::int64_t> m_running;
    std::map<std::int64_t, QString> m_expanded;
};

}  // namespace fw
