// Reads a page as a fetched preview does, or names the sites of hosts: a program of its own, so
// that a test can run it with and without the modules that parse pages and know the public
// suffixes.
// usage: page_and_site_probe card < PAGE   prints the card's title, or "error: " and the reason
//        page_and_site_probe site HOST...  prints each host's site, one a line

#include "core/end_process.h"
#include "intents/fetch_preview.h"
#include "intents/social_media_card.h"
#include "rules/site_rule.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == u"card" && args.size() == 1) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            return 2;
        }
        try {
            const QString html = fw::decodeBody(in.readAll(), "text/html");
            const fw::SocialMediaCard card =
                fw::readSocialMediaCard(html, QUrl(QStringLiteral("https://example.org/")));
            std::printf("%s\n", qUtf8Printable(card.title.value_or(QString())));
        } catch (const std::runtime_error& error) {
            std::printf("error: %s\n", error.what());
        }
    } else if (args.value(0) == u"site") {
        for (const QString& host : args.mid(1)) {
            std::printf("%s\n", qUtf8Printable(fw::registrableDomain(host)));
        }
    } else {
        std::fputs("usage: page_and_site_probe card < PAGE | page_and_site_probe site HOST...\n",
                   stderr);
        return 2;
    }
    fw::endProcess(0);
}
