// Links from other programs: whatever text arrives, the acceptance test and the parts that URL
// conditions match on never crash, and a link that is accepted is stored and read back exactly
// as it came.

#include "intents/intake_store.h"
#include "intents/link_intake.h"
#include "rules/url_match.h"
#include "store/database.h"

#include "fuzz_support.h"

#include <QDir>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fw;
    static const QTemporaryDir folder;
    static Database db(QDir(folder.path()).filePath(QStringLiteral("intake.sqlite")));
    const QString text = fuzz::text(data, size);

    if (const auto url = parseLink(text)) {
        url_parts::scheme(*url);
        url_parts::domain(*url);
        url_parts::path(*url);
        for (const QString& name : url_parts::queryArgNames(*url)) {
            url_parts::queryArgValues(*url, name, Qt::CaseInsensitive);
        }
    }
    url_parts::formDecode(text);
    if (!isAcceptableLink(text)) {
        return 0;
    }
    const std::int64_t id =
        db.write([&]() { return intake_store::add(db, text, 0, QStringLiteral("fuzz")); });
    bool found = false;
    for (const IntakeRecord& record : intake_store::all(db)) {
        if (record.id == id) {
            found = true;
            fuzz::require(record.url == text, "an accepted link reads back changed");
        }
    }
    fuzz::require(found, "an accepted link was not stored");
    db.write([&]() { intake_store::remove(db, id); });
    return 0;
}
