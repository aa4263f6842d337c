#include "app/desktop_identity.h"

#include <QGuiApplication>

namespace fw {

namespace {
char s_nameOption[] = "-name";
char s_name[] = "forkwise";
}  // namespace

QtArguments::QtArguments(char* program) : argv{program, s_nameOption, s_name, nullptr} {}

void applyDesktopIdentity() {
    // The class half of WM_CLASS and the Wayland app id.
    QGuiApplication::setApplicationName(QString::fromLatin1(kDesktopName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopName));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Forkwise"));
}

}  // namespace fw
