// Fetches one address with CappedGet and prints the outcome, its error and the body, one per
// line: a program of its own, so that a test can run it with and without the HTTP module.

#include "core/end_process.h"
#include "intents/capped_get.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: http_get_probe URL\n", stderr);
        return 2;
    }
    QObject context;
    fw::CappedGet::start(QUrl(QString::fromLocal8Bit(argv[1])), {}, &context, {},
                         [](const fw::CappedGet::Result& r) {
                             const char* outcome = "failed";
                             switch (r.outcome) {
                                 case fw::CappedGet::Outcome::complete:
                                     outcome = "complete";
                                     break;
                                 case fw::CappedGet::Outcome::tooLarge:
                                     outcome = "tooLarge";
                                     break;
                                 case fw::CappedGet::Outcome::declined:
                                     outcome = "declined";
                                     break;
                                 case fw::CappedGet::Outcome::failed:
                                     break;
                             }
                             std::printf("%s\n%s\n%s\n", outcome, qUtf8Printable(r.error),
                                         r.body.constData());
                             QCoreApplication::quit();
                         });
    // Like the programs: end without tearing down the network threads of the HTTP module, which
    // may still be winding down the connection and would show as leaks at exit.
    fw::endProcess(QCoreApplication::exec());
}
