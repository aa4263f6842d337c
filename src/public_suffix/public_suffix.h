#pragma once

#include <QString>
#include <QtPlugin>

namespace fw {

// What the public-suffix module offers: the public suffix list's answers. Safe to call from any
// thread.
class PublicSuffixList {
public:
    virtual ~PublicSuffixList() = default;
    // The part of `name` (a host name, lower case, without a final dot) that one owner
    // registers: "example.co.uk" for "docs.example.co.uk". Empty when it has none (a bare public
    // suffix, a name without dots) or when no list could be loaded.
    virtual QString registrableDomain(const QString& name) = 0;
};

}  // namespace fw

#define FW_PUBLIC_SUFFIX_LIST_IID "org.forkwise.PublicSuffixList/1"
Q_DECLARE_INTERFACE(fw::PublicSuffixList, FW_PUBLIC_SUFFIX_LIST_IID)
