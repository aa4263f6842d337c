/*
 * Decides per record whether its link goes to the rules as it is, waits for an expansion, or is
 * replaced by the expanded one.
 */
#include "app/short_link_intake.h"

namespace fw {

void ShortLinkIntake::setExpander(ShortLinkExpander expander, bool always) {
    m_expander = std::move(expander);
    m_always = always;
}

std::optional<QString> ShortLinkIntake::linkFor(const IntakeRecord& record,
                                                const std::function<bool()>& ruleAsks) {
    if (const auto done = m_expanded.find(record.id); done != m_expanded.end()) {
        return done->second;
    }
    if (m_running.count(record.id)) {
        return std::nullopt;
    }
    // The rule is consulted only for a short link, and only while the setting is off.
    if (!m_expander.isShortLink(record.url) || !(m_always || ruleAsks())) {
        return record.url;
    }
    m_running.insert(record.id);
    m_expander.expand(record.url, this, [this, id = record.id](const QString& link) {
        // Both updates precede the signal, so a slot calling linkFor() gets the link.
        m_running.erase(id);
        m_expanded[id] = link;
        emit expanded();
    });
    return std::nullopt;
}

}  // namespace fw
