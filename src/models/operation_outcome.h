#pragma once

#include <QString>

namespace fw {

// How one operation of a page ended, for the page's message bar.
struct OperationOutcome {
    enum class Kind {
        done,     // carried out; `message` is empty or a notice worth showing
        skipped,  // nothing written: the record is gone, no longer fits the page, or lacks what
                  // the operation needs (a browser to open it with); a short notice
        failed,   // an error of the store, the engine, a browser or the network, or a change
                  // refused because it would not be kept as asked
    };
    Kind kind = Kind::done;
    QString message = {};

    bool isDone() const { return kind == Kind::done; }
};

}  // namespace fw
