#pragma once

#include "intents/url_intent.h"

#include <QJsonObject>

#include <vector>

namespace fw::cli {

// An intent with every field under its own name (times as microseconds or null) and its
// history entries in order.
QJsonObject intentToJson(const URLIntent& intent, const std::vector<URLIntentAction>& actions);

}  // namespace fw::cli
