/*
 * Reads and writes settings in the INI layout of QSettings without using QSettings itself. load
 * takes in a bounded file and parse splits it into groups of keys and raw values. The raw bytes
 * stay escaped until a getter asks for one key, which goes through find and unescaped and then a
 * check of the type. Setters replace raw bytes through setRaw, and save writes every group back in
 * order, so values that no setter touches keep their escaping as it was.
 */
#include "settings/preference_file.h"

#include "core/console.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

constexpr auto kGeneral = "[General]";

// Closes the descriptor on every way out of readSmallRegularFile; a negative one, from a failed
// open, is left alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file's bytes, or why they are not preferences. A missing file is an empty one.
QByteArray readSmallRegularFile(const QString& path, QString* problem) {
    // Opened without waiting, so that a pipe or device put in the file's place cannot stall
    // the start; what it is decides afterwards, on the open file itself.
    const FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // A missing file, or a path through something that is no folder, leaves problem empty: load
    // then parses no bytes and gets an empty file, with no console line and no rename.
    if (fd.get() < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            *problem = errnoText(errno);
        }
        return {};
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        *problem = errnoText(errno);
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        *problem = QStringLiteral("not a regular file");
        return {};
    }
    QByteArray bytes;
    char buffer[16384];
    // The size is checked before each read, so bytes stays under 1 MiB plus one buffer even if the
    // file keeps growing. A file of exactly 1 MiB leaves the loop before its end is seen and is
    // refused.
    while (bytes.size() < PreferenceFile::kMaxBytes) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *problem = errnoText(errno);
            return {};
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, got);
    }
    *problem = QStringLiteral("larger than 1 MiB");
    return {};
}

// What QSettings writes for a text that begins with "@": a doubled "@", so that it is not read
// as one of its typed forms.
QString withoutAtEscape(const QString& part, bool* typedForm) {
    // "@@home" becomes "@home", while "@Variant(...)" comes back unchanged with the flag raised.
    // The flag is never lowered here, so one variable can gather the answer over a whole list.
    if (part.startsWith(u'@')) {
        if (part.startsWith(QStringLiteral("@@"))) {
            return part.mid(1);
        }
        *typedForm = true;
    }
    return part;
}

bool isHexDigit(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// Valid only for characters that passed isHexDigit. Setting bit 0x20 makes a letter lower case:
// "B" becomes "b", and 1 + 10 gives 11.
int hexValue(char ch) {
    return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10;
}

}  // namespace

// Escapes one UTF-16 unit at a time and decides on quotes at the end, when it is known whether the
// text needs them: "a,b" comes out in quotes, "a b" does not. unescaped reverses all of it but the
// doubled "@", which withoutAtEscape takes off.
QByteArray PreferenceFile::escapedText(const QString& value) {
    // QSettings' own escaping, so that it reads back what this writes.
    const QString text = value.startsWith(u'@') ? u'@' + value : value;
    QByteArray result;
    // One encoder serves the whole text because it remembers half a surrogate pair: for an emoji
    // the first unit yields nothing and the second all four bytes.
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    for (const QChar qch : text) {
        const char16_t ch = qch.unicode();
        if (ch == u';' || ch == u',' || ch == u'=') {
            needsQuotes = true;
        }
        // After a numeric escape a hex digit would be read as part of it.
        if (escapeNextIfHexDigit && isHexDigit(ch)) {
            result += "\\x" + QByteArray::number(ch, 16);
            // The flag stays up, since this escape is numeric too: U+0001 followed by "bc" gives
            // "\x1\x62\x63", where "\x1bc" would read as one character.
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (ch) {
            case u'\0':
                result += "\\0";
                escapeNextIfHexDigit = true;
                break;
            case u'\a':
                result += "\\a";
                break;
            case u'\b':
                result += "\\b";
                break;
            case u'\f':
                result += "\\f";
                break;
            case u'\n':
                result += "\\n";
                break;
            case u'\r':
                result += "\\r";
                break;
            case u'\t':
                result += "\\t";
                break;
            case u'\v':
                result += "\\v";
                break;
            case u'"':
            case u'\\':
                result += '\\';
                result += char(ch);
                break;
            default:
                if (ch <= 0x1F) {
                    result += "\\x" + QByteArray::number(ch, 16);
                    escapeNextIfHexDigit = true;
                } else {
                    result += toUtf8(qch);
                }
        }
    }
    // Outer blanks are dropped from an unquoted value on reading. Only spaces need the test, as
    // tabs are already written as "\t".
    if (needsQuotes || result.startsWith(' ') || result.endsWith(' ')) {
        result = '"' + result + '"';
    }
    return result;
}

// A list of one empty text gives an empty value and so differs from the empty list below. A single
// item has no comma and looks like plain text, which textList accepts as a list of one.
QByteArray PreferenceFile::escapedList(const QStringList& list) {
    if (list.isEmpty()) {
        // QSettings' mark for "no value"; it reads as an empty list.
        return "@Invalid()";
    }
    QByteArrayList parts;
    for (const QString& text : list) {
        parts.append(escapedText(text));
    }
    return parts.join(", ");
}

// Walks the bytes once; each turn takes an escape, a quote, a separating comma or a run of plain
// bytes. With the quotes part of the input, "x, y", z gives two parts, the first holding the comma
// and blank, the second just z. At least one part always results, an empty one for empty input.
PreferenceFile::Unescaped PreferenceFile::unescaped(const QByteArray& raw) {
    // QSettings' reading of a value: unquoted runs lose their outer blanks, quotes keep them,
    // commas outside quotes separate list items, backslash escapes as in C.
    Unescaped result;
    QString current;
    // Blanks before this index stay: they were escaped, quoted or followed by something kept.
    qsizetype chopLimit = 0;
    bool quoted = false;
    // Stays set once the part has held a quote, whereas quoted flips at each one; trailing blanks
    // of such a part are not chopped.
    bool currentQuoted = false;
    // Runs are cut only at ASCII bytes, which never occur inside a multi-byte UTF-8 sequence, so
    // no character is split between runs.
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const auto chopTrailingBlanks = [&]() {
        qsizetype end = current.size();
        while (end > chopLimit && (current[end - 1] == u' ' || current[end - 1] == u'\t')) {
            --end;
        }
        current.truncate(end);
    };
    const auto skipBlanks = [&](qsizetype i) {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) {
            ++i;
        }
        return i;
    };
    qsizetype i = skipBlanks(0);
    while (i < raw.size()) {
        const char ch = raw[i];
        if (ch == '\\') {
            ++i;
            if (i >= raw.size()) {
                break;
            }
            const char code = raw[i++];
            static constexpr char kNamed[][2] = {
                {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool named = false;
            for (const auto& pair : kNamed) {
                if (code == pair[0]) {
                    current += QLatin1Char(pair[1]);
                    named = true;
                    break;
                }
            }
            if (named) {
                // Moves the limit past the new character, so that an escaped tab at the end of an
                // unquoted value survives the chopping.
                chopLimit = current.size();
                continue;
            }
            if (code == 'x' || (code >= '0' && code <= '7')) {
                const bool hex = code == 'x';
                if (hex && (i >= raw.size() || !isHexDigit(char16_t(uchar(raw[i]))))) {
                    chopLimit = current.size();
                    continue;  // "\x" without digits stands for nothing
                }
                // As QSettings does: the value wraps at 16 bits.
                char16_t value = hex ? 0 : char16_t(code - '0');
                // Takes as many digits as follow: "\x41" is 4 * 16 + 1 = 65, "\101" is (1 * 8 + 0)
                // * 8 + 1 = 65, and "\x12345" ends as 0x2345.
                while (i < raw.size()) {
                    const char digit = raw[i];
                    if (hex && isHexDigit(char16_t(uchar(digit)))) {
                        value = char16_t(value * 16 + hexValue(digit));
                    } else if (!hex && digit >= '0' && digit <= '7') {
                        value = char16_t(value * 8 + (digit - '0'));
                    } else {
                        break;
                    }
                    ++i;
                }
                current += QChar(value);
                chopLimit = current.size();
                continue;
            }
            // Any other escaped character stands for nothing.
            chopLimit = current.size();
            continue;
        }
        if (ch == '"') {
            ++i;
            currentQuoted = true;
            quoted = !quoted;
            if (!quoted) {
                // Blanks between a closing quote and a comma belong to no part.
                i = skipBlanks(i);
            }
            chopLimit = current.size();
            continue;
        }
        if (ch == ',' && !quoted) {
            if (!currentQuoted) {
                chopTrailingBlanks();
            }
            result.isList = true;
            result.parts.append(current);
            current.clear();
            chopLimit = 0;
            currentQuoted = false;
            i = skipBlanks(i + 1);
            continue;
        }
        // The byte at i is plain or a quoted comma, so the run has at least one byte and the loop
        // moves on.
        qsizetype j = i + 1;
        while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && (raw[j] != ',' || quoted)) {
            ++j;
        }
        current += fromUtf8(QByteArrayView(raw).sliced(i, j - i));
        i = j;
    }
    if (!currentQuoted) {
        chopTrailingBlanks();
    }
    result.parts.append(current);
    return result;
}

// Refuses the whole input at the first line that fits no form, so that load sets the file aside
// instead of working with half of it.
std::optional<PreferenceFile> PreferenceFile::parse(const QByteArray& bytes) {
    if (bytes.contains('\0')) {
        return std::nullopt;
    }
    PreferenceFile file;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        // Not stored, so save writes the file without its comments.
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) {
                return std::nullopt;
            }
            file.m_groups.push_back({line, {}});
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            return std::nullopt;
        }
        if (file.m_groups.empty()) {
            // Keys before any group belong to the general one, as QSettings reads them.
            file.m_groups.push_back({QByteArray(kGeneral), {}});
        }
        file.m_groups.back().entries.push_back(
            {line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return file;
}

PreferenceFile PreferenceFile::load(const QString& path) {
    QString problem;
    const QByteArray bytes = readSmallRegularFile(path, &problem);
    std::optional<PreferenceFile> file;
    if (problem.isEmpty()) {
        file = parse(bytes);
        if (!file) {
            problem = QStringLiteral("not a preferences file");
        }
    }
    if (file) {
        return std::move(*file);
    }
    // Set aside rather than removed: the user may want what was in it.
    const QString aside = path + QStringLiteral(".bad");
    // On POSIX, rename replaces an earlier ".bad" file without asking.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) ==
        0) {
        consoleLine(
            QStringLiteral("%1: %2; moved to %3, using the defaults").arg(path, problem, aside));
    } else {
        consoleLine(QStringLiteral("%1: %2; cannot move it to %3 (%4), using the defaults")
                        .arg(path, problem, aside, errnoText(errno)));
    }
    return {};
}

// The pointer leads into m_groups and holds only until entries or groups are added or removed.
const PreferenceFile::Entry* PreferenceFile::find(const char* key) const {
    const Entry* found = nullptr;
    // The last of repeated keys counts, as with QSettings.
    for (const Group& group : m_groups) {
        if (group.header != kGeneral) {
            continue;
        }
        for (const Entry& entry : group.entries) {
            if (entry.key == key) {
                found = &entry;
            }
        }
    }
    return found;
}

std::optional<QString> PreferenceFile::text(const char* key) const {
    const Entry* entry = find(key);
    if (!entry) {
        return std::nullopt;
    }
    const Unescaped value = unescaped(entry->raw);
    bool typedForm = false;
    const QString text = withoutAtEscape(value.parts.value(0), &typedForm);
    // An unquoted comma or a typed form means the value does not read as one text.
    if (value.isList || typedForm) {
        return std::nullopt;
    }
    return text;
}

std::optional<bool> PreferenceFile::boolean(const char* key) const {
    const std::optional<QString> value = text(key);
    if (!value) {
        return std::nullopt;
    }
    if (value->compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || *value == u"1") {
        return true;
    }
    if (value->compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0 || *value == u"0") {
        return false;
    }
    return std::nullopt;
}

std::optional<qint64> PreferenceFile::integer(const char* key) const {
    const std::optional<QString> value = text(key);
    bool ok = false;
    // ok stays false without a value, and toLongLong clears it for text that is no number or does
    // not fit in 64 bits.
    const qint64 number = value ? value->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<QStringList> PreferenceFile::textList(const char* key) const {
    const Entry* entry = find(key);
    if (!entry) {
        return std::nullopt;
    }
    const Unescaped value = unescaped(entry->raw);
    // Tested before the loop, where withoutAtEscape would take the mark for a typed form. A text
    // that really reads so is stored with "@@".
    if (!value.isList && value.parts.value(0) == u"@Invalid()") {
        return QStringList();
    }
    QStringList list;
    bool typedForm = false;
    for (const QString& part : value.parts) {
        list.append(withoutAtEscape(part, &typedForm));
    }
    return typedForm ? std::nullopt : std::optional<QStringList>(list);
}

// raw has to be escaped already, because save writes it out unchanged.
void PreferenceFile::setRaw(const char* key, const QByteArray& raw) {
    // The first occurrence takes the value; repeats would override it when read.
    bool set = false;
    for (Group& group : m_groups) {
        if (group.header != kGeneral) {
            continue;
        }
        for (auto entry = group.entries.begin(); entry != group.entries.end();) {
            if (entry->key != key) {
                ++entry;
            } else if (!set) {
                entry->raw = raw;
                set = true;
                ++entry;
            } else {
                entry = group.entries.erase(entry);
            }
        }
    }
    if (set) {
        return;
    }
    auto general = std::find_if(m_groups.begin(), m_groups.end(),
                                [](const Group& group) { return group.header == kGeneral; });
    if (general == m_groups.end()) {
        // A new general group goes first; insert returns a fresh iterator, as the old one is
        // invalid once the vector changes.
        general = m_groups.insert(m_groups.begin(), Group{QByteArray(kGeneral), {}});
    }
    general->entries.push_back({QByteArray(key), raw});
}

void PreferenceFile::setBoolean(const char* key, bool value) {
    setRaw(key, value ? "true" : "false");
}

void PreferenceFile::setInteger(const char* key, qint64 value) {
    setRaw(key, QByteArray::number(value));
}

void PreferenceFile::setTextList(const char* key, const QStringList& value) {
    setRaw(key, escapedList(value));
}

void PreferenceFile::save(const QString& path) const {
    const auto failure = [&path](const QString& cause) {
        return PreferenceError(
            QStringLiteral("Cannot write the preferences %1: %2").arg(path, cause));
    };
    std::error_code error;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    std::filesystem::create_directories(folder.toStdString(), error);
    if (error) {
        throw failure(QString::fromLocal8Bit(error.message()));
    }
    QByteArray bytes;
    for (const Group& group : m_groups) {
        if (!bytes.isEmpty()) {
            bytes += '\n';
        }
        bytes += group.header + '\n';
        for (const Entry& entry : group.entries) {
            bytes += entry.key + '=' + entry.raw + '\n';
        }
    }
    QSaveFile out(path);
    // QSaveFile writes to a temporary file that commit renames over the target. If a step before
    // that fails, the temporary file is discarded and the old file stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        throw failure(out.errorString());
    }
}

}  // namespace fw
