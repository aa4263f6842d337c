// The public-suffix module: the one place that links libpsl, loaded when a link's site is first
// asked for rather than at every start.

#include "public_suffix/public_suffix.h"

#include <QObject>

#include <libpsl.h>

namespace fw {

class PublicSuffixModule : public QObject, public PublicSuffixList {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FW_PUBLIC_SUFFIX_LIST_IID)
    Q_INTERFACES(fw::PublicSuffixList)
public:
    QString registrableDomain(const QString& name) override {
        const psl_ctx_t* list = suffixList();
        if (!list) {
            return {};
        }
        const QByteArray utf8 = name.toUtf8();
        const char* registrable = psl_registrable_domain(list, utf8.constData());
        if (!registrable || !*registrable) {
            return {};
        }
        return QString::fromUtf8(registrable);
    }

private:
    // The newest list on the machine (the publicsuffix package's file, or the one built into
    // the library when that is newer). Loaded once; libpsl's lookups are read-only and
    // thread-safe.
    static const psl_ctx_t* suffixList() {
        static const psl_ctx_t* list = []() -> const psl_ctx_t* {
            if (const psl_ctx_t* latest = psl_latest(nullptr)) {
                return latest;
            }
            return psl_builtin();
        }();
        return list;
    }
};

}  // namespace fw

#include "public_suffix_module.moc"
