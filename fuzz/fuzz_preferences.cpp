// The preference file is the user's to edit. Reading any file never crashes; a value written
// by this program reads back as written.

#include "settings/preference_file.h"

#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fw::PreferenceFile;
    static const QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("forkwise.conf"));
    const QByteArray input = fw::fuzz::bytes(data, size);
    {
        QFile file(path);
        fw::fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "temp file");
        file.write(input);
    }
    PreferenceFile preferences = PreferenceFile::load(path);
    preferences.boolean("darkMode");
    preferences.integer("notificationDebounceDelayMs");
    preferences.textList("favourites");
    QFile::remove(path + QStringLiteral(".bad"));

    PreferenceFile::unescaped(input);
    const QString text = fw::fuzz::text(data, size);
    // Unescaping leaves the doubled "@" that keeps a text from passing for a typed value; the
    // readers of texts and lists take it off.
    const auto atEscaped = [](const QString& part) {
        return part.startsWith(u'@') ? u'@' + part : part;
    };
    const PreferenceFile::Unescaped single =
        PreferenceFile::unescaped(PreferenceFile::escapedText(text));
    fw::fuzz::require(single.parts == QStringList{atEscaped(text)} && !single.isList,
                      "a text does not read back as written");
    const QStringList list = text.split(u'\n');
    QStringList escapedParts;
    for (const QString& part : list) {
        escapedParts.append(atEscaped(part));
    }
    const PreferenceFile::Unescaped many =
        PreferenceFile::unescaped(PreferenceFile::escapedList(list));
    fw::fuzz::require(many.parts == escapedParts, "a list does not read back as written");

    // Written by this program, read back by it.
    preferences.setTextList("favourites", list);
    preferences.save(path);
    const auto favourites = PreferenceFile::load(path).textList("favourites");
    fw::fuzz::require(favourites && *favourites == list, "a saved list does not load back");
    return 0;
}
