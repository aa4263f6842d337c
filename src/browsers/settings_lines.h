#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace fw {

// A desktop's settings file (mimeapps.list, kdeglobals, Xfce's helpers.rc) edited line by line:
// only the lines of the keys set or removed change, every other byte stays as the user's
// programs wrote it, so that undoing a change gives back the very file there was. Groups are
// "[Name]" lines; keys before the first group (helpers.rc has no groups) are in group "".
// Values are kept raw, as they stand after "=".
class SettingsLines {
public:
    // Reads `path`; a missing file is an empty one. Throws when it exists and cannot be read.
    explicit SettingsLines(QString path);

    const QString& path() const { return m_path; }
    bool existed() const { return m_existed; }
    bool isEmpty() const { return m_lines.empty(); }

    std::optional<QString> value(const QString& group, const QString& key) const;
    // Replaces the key's line, or adds it at the end of its group (the group at the end of the
    // file when there is none).
    void setValue(const QString& group, const QString& key, const QString& value);
    // Removes the key's lines; a group left without keys goes with them.
    void remove(const QString& group, const QString& key);

    // Writes the file, or removes it when it did not exist and is empty now. Throws on failure.
    void save() const;

private:
    struct Span {
        qsizetype header = -1;  // the "[group]" line; -1 for the keys before the first group
        qsizetype end = 0;      // one past the group's last line
    };
    std::optional<Span> findGroup(const QString& group) const;
    std::optional<qsizetype> findKey(const Span& span, const QString& key) const;

    QString m_path;
    bool m_existed = false;
    std::vector<QString> m_lines;
    bool m_endsWithNewline = true;
};

// Writes `data` to `path` in one step (the folder made when missing). Throws on failure.
void writeFileAtomically(const QString& path, const QByteArray& data);

}  // namespace fw
