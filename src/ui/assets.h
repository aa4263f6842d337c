#pragma once

#include <QString>

namespace fw {

// An asset file shipped next to the program, e.g. assetPath("icon.png").
QString assetPath(const QString& name);

// The address behind the version line: the project's home page.
inline constexpr auto kProjectHomePage = "https://forkwise.example.org/";

}  // namespace fw
