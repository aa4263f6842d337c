#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace fw {

// A preference that could not be written: the message names the file and the cause.
class PreferenceError : public std::runtime_error {
public:
    explicit PreferenceError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The preference file, in the INI layout that QSettings reads and writes, so files written by
// either stay readable by both. Values are only ever read as plain text: QSettings' binary
// forms ("@Variant(...)", "@ByteArray(...)") are never decoded, and read as no value at all.
// Keys and groups this program does not know are written back as they were.
class PreferenceFile {
public:
    // Files at least this large are not preferences.
    static constexpr qint64 kMaxBytes = qint64{1024} * 1024;

    // Reads `path`; a missing file reads as an empty one. A file that cannot be used (not a
    // regular file, too large, unreadable, or not in the INI layout) costs one console line, is
    // moved aside to `path` + ".bad", and reads as empty.
    static PreferenceFile load(const QString& path);

    // The values under `key` in the file's general section; nothing when the key is absent or
    // its value is not of the asked type.
    std::optional<bool> boolean(const char* key) const;
    std::optional<qint64> integer(const char* key) const;
    std::optional<QStringList> textList(const char* key) const;

    void setBoolean(const char* key, bool value);
    void setInteger(const char* key, qint64 value);
    void setTextList(const char* key, const QStringList& value);

    // Replaces the file at `path` as a whole (a crash leaves the old file or the new one).
    // Throws PreferenceError when that fails.
    void save(const QString& path) const;

    // QSettings' escaping of one value, and its reading of a value into one text or a list.
    static QByteArray escapedText(const QString& text);
    static QByteArray escapedList(const QStringList& list);
    struct Unescaped {
        QStringList parts;  // one part unless the value is a list
        bool isList = false;
    };
    static Unescaped unescaped(const QByteArray& raw);

private:
    struct Entry {
        QByteArray key;  // as written
        QByteArray raw;  // the value as written, escaped
    };
    struct Group {
        QByteArray header;  // as written, "[General]" for the keys of no group
        std::vector<Entry> entries;
    };

    const Entry* find(const char* key) const;
    std::optional<QString> text(const char* key) const;
    void setRaw(const char* key, const QByteArray& raw);
    static std::optional<PreferenceFile> parse(const QByteArray& bytes);

    std::vector<Group> m_groups;
};

}  // namespace fw
