/*
 * Edits a file of "key=value" lines and [group] headers as a list of text lines, so that comments,
 * blank lines and order outlive a change. The constructor reads the file into m_lines, findGroup
 * and findKey locate lines for value, setValue and remove, and save joins the lines and writes
 * them. Changes stay in memory until save is called. An empty group name stands for the lines
 * before the first header.
 */
#include "browsers/settings_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace fw {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

bool isGroupHeader(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

// Expects a line that isGroupHeader accepts, since it cuts the first and last characters unseen.
// Blanks inside the brackets belong to the name.
QString groupName(const QString& header) {
    const QString trimmed = header.trimmed();
    return trimmed.mid(1, trimmed.size() - 2);
}

bool isKeyLine(const QString& line) {
    const QString trimmed = line.trimmed();
    // "#a=1" is a comment and "[a=1]" a header, so neither is ever found or replaced as a key.
    return !trimmed.isEmpty() && !trimmed.startsWith(u'#') && !isGroupHeader(line) &&
           trimmed.contains(u'=');
}

// The key of a "key=value" line, without the blanks around it.
QString keyOf(const QString& line) {
    return line.left(line.indexOf(u'=')).trimmed();
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
}

SettingsLines::SettingsLines(QString path) : m_path(std::move(path)) {
    QFile file(m_path);
    // Kept for save, which deletes a file instead of writing it empty when it was absent at this
    // point.
    m_existed = file.exists();
    if (!m_existed) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString()));
    }
    const QString text = QString::fromUtf8(file.readAll());
    // Splitting an empty text would give one empty line; returning here keeps m_lines truly empty.
    if (text.isEmpty()) {
        return;
    }
    m_endsWithNewline = text.endsWith(u'\n');
    const QStringList lines = text.split(u'\n');
    m_lines.assign(lines.begin(), lines.end());
    // A closing newline makes split add an empty last element: "a=1\n" gives "a=1" and "". It is
    // dropped here, and save restores the newline from the flag.
    if (m_endsWithNewline) {
        m_lines.pop_back();
    }
}

// The span runs from the header's index to one past the group's last line: for [A], x=1, [B],
// group A has header 0 and end 2. The nameless group has header -1 and is found even in an empty
// file. Of two groups with the same name, the first is used.
std::optional<SettingsLines::Span> SettingsLines::findGroup(const QString& group) const {
    const auto size = static_cast<qsizetype>(m_lines.size());
    qsizetype start = -1;
    if (group.isEmpty()) {
        start = 0;
    } else {
        for (qsizetype i = 0; i < size && start < 0; ++i) {
            if (isGroupHeader(m_lines[i]) && groupName(m_lines[i]) == group) {
                start = i + 1;
            }
        }
        if (start < 0) {
            return std::nullopt;
        }
    }
    qsizetype end = start;
    while (end < size && !isGroupHeader(m_lines[end])) {
        ++end;
    }
    return Span{group.isEmpty() ? -1 : start - 1, end};
}

std::optional<qsizetype> SettingsLines::findKey(const Span& span, const QString& key) const {
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        if (isKeyLine(m_lines[i]) && keyOf(m_lines[i]) == key) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<QString> SettingsLines::value(const QString& group, const QString& key) const {
    const std::optional<Span> span = findGroup(group);
    const std::optional<qsizetype> line = span ? findKey(*span, key) : std::nullopt;
    if (!line) {
        return std::nullopt;
    }
    const QString& text = m_lines[*line];
    // Only the first "=" separates, so "a=b=c" has the value "b=c". A key with nothing after the
    // "=" yields an empty string, unlike a missing key, which yields nullopt.
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

void SettingsLines::setValue(const QString& group, const QString& key, const QString& value) {
    const QString line = key + u'=' + value;
    std::optional<Span> span = findGroup(group);
    if (!span) {
        m_lines.push_back(u'[' + group + u']');
        m_lines.push_back(line);
        return;
    }
    if (const std::optional<qsizetype> found = findKey(*span, key)) {
        // findKey returns the first match, the same line that value reads, so the new value takes
        // effect even when the key occurs twice.
        m_lines[*found] = line;
        return;
    }
    // After the group's last line that is not blank: the blank lines before the next group
    // stay where they are.
    qsizetype at = span->end;
    // For [A], x=1, a blank line and [B], the position moves from 3 to 2, so the new line lands
    // right below x=1. The lower bound stops a group of blanks from pushing the line above its own
    // header.
    while (at > span->header + 1 && m_lines[at - 1].trimmed().isEmpty()) {
        --at;
    }
    m_lines.insert(m_lines.begin() + at, line);
}

void SettingsLines::remove(const QString& group, const QString& key) {
    std::optional<Span> span = findGroup(group);
    // Goes on until no match is left, so duplicates of the key go too.
    while (span) {
        const std::optional<qsizetype> found = findKey(*span, key);
        if (!found) {
            break;
        }
        m_lines.erase(m_lines.begin() + *found);
        // The erase moved the following lines up by one; without this the span would reach into
        // the next group.
        --span->end;
    }
    if (!span || span->header < 0) {
        return;
    }
    for (qsizetype i = span->header + 1; i < span->end; ++i) {
        if (isKeyLine(m_lines[i])) {
            return;
        }
    }
    // No key line is left, so the header goes together with the group's comments and blank lines.
    // This also happens when the key was not there but the group held no keys.
    m_lines.erase(m_lines.begin() + span->header, m_lines.begin() + span->end);
}

void SettingsLines::save() const {
    // m_existed still tells of the time of loading, so a file made by an earlier save of this
    // object is removed once its last line is gone.
    if (!m_existed && m_lines.empty()) {
        if (QFileInfo::exists(m_path) && !QFile::remove(m_path)) {
            fail(QStringLiteral("Cannot remove %1").arg(m_path));
        }
        return;
    }
    QString text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0) {
            text += u'\n';
        }
        text += m_lines[i];
    }
    // A file that existed and lost all its lines is written empty, without a stray newline.
    if (m_endsWithNewline && !m_lines.empty()) {
        text += u'\n';
    }
    writeFileAtomically(m_path, text.toUtf8());
}

}  // namespace fw
