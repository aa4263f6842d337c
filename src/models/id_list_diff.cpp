#include "models/id_list_diff.h"

#include <QHash>

#include <algorithm>

namespace fw {

namespace {

// Marks in `keep` the old rows that form a longest increasing run of new positions
// (patience sorting, n log n). Rows whose id is gone have position -1 and are never kept.
std::vector<char> longestOrderedRun(const std::vector<int>& newPositions) {
    std::vector<char> keep(newPositions.size(), 0);
    // The common case: nothing moved, every remaining row is already in order.
    int previous = -1;
    bool ordered = true;
    for (int position : newPositions) {
        if (position < 0) {
            continue;
        }
        if (position < previous) {
            ordered = false;
            break;
        }
        previous = position;
    }
    if (ordered) {
        for (std::size_t i = 0; i < newPositions.size(); ++i) {
            keep[i] = newPositions[i] >= 0;
        }
        return keep;
    }

    std::vector<int> tails;  // old row ending the best run of each length
    std::vector<int> before(newPositions.size(), -1);
    for (int row = 0; row < static_cast<int>(newPositions.size()); ++row) {
        const int position = newPositions[static_cast<std::size_t>(row)];
        if (position < 0) {
            continue;
        }
        auto slot = std::lower_bound(tails.begin(), tails.end(), position, [&](int tailRow, int p) {
            return newPositions[static_cast<std::size_t>(tailRow)] < p;
        });
        if (slot != tails.begin()) {
            before[static_cast<std::size_t>(row)] = *(slot - 1);
        }
        if (slot == tails.end()) {
            tails.push_back(row);
        } else {
            *slot = row;
        }
    }
    for (int row = tails.empty() ? -1 : tails.back(); row >= 0;
         row = before[static_cast<std::size_t>(row)]) {
        keep[static_cast<std::size_t>(row)] = 1;
    }
    return keep;
}

IdListDiff replaceMiddle(const std::vector<std::int64_t>& from,
                         const std::vector<std::int64_t>& to) {
    const std::size_t shorter = std::min(from.size(), to.size());
    std::size_t prefix = 0;
    while (prefix < shorter && from[prefix] == to[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           from[from.size() - 1 - suffix] == to[to.size() - 1 - suffix]) {
        ++suffix;
    }
    IdListDiff diff;
    if (from.size() > prefix + suffix) {
        diff.removals.push_back(
            {static_cast<int>(prefix), static_cast<int>(from.size() - suffix) - 1});
    }
    if (to.size() > prefix + suffix) {
        diff.insertions.push_back(
            {static_cast<int>(prefix), static_cast<int>(to.size() - suffix) - 1});
    }
    return diff;
}

}  // namespace

IdListDiff diffIdLists(const std::vector<std::int64_t>& from, const std::vector<std::int64_t>& to,
                       int maxRuns) {
    QHash<std::int64_t, int> positionOf;
    positionOf.reserve(static_cast<qsizetype>(to.size()));
    for (std::size_t i = 0; i < to.size(); ++i) {
        positionOf.insert(to[i], static_cast<int>(i));
    }
    std::vector<int> newPositions(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        newPositions[i] = positionOf.value(from[i], -1);
    }
    const std::vector<char> keep = longestOrderedRun(newPositions);

    IdListDiff diff;
    for (int row = static_cast<int>(from.size()) - 1; row >= 0;) {
        if (keep[static_cast<std::size_t>(row)]) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !keep[static_cast<std::size_t>(row)]) {
            --row;
        }
        diff.removals.push_back({row + 1, last});
        if (static_cast<int>(diff.removals.size()) > maxRuns) {
            return replaceMiddle(from, to);
        }
    }

    // The kept rows appear in `to` in their old order, so walking both lists side by side
    // finds every row of `to` that is not one of them.
    std::size_t nextKept = 0;
    auto skipDropped = [&]() {
        while (nextKept < from.size() && !keep[nextKept]) {
            ++nextKept;
        }
    };
    skipDropped();
    for (std::size_t row = 0; row < to.size();) {
        if (nextKept < from.size() && from[nextKept] == to[row]) {
            ++nextKept;
            skipDropped();
            ++row;
            continue;
        }
        const std::size_t first = row;
        while (row < to.size() && !(nextKept < from.size() && from[nextKept] == to[row])) {
            ++row;
        }
        diff.insertions.push_back({static_cast<int>(first), static_cast<int>(row) - 1});
        if (static_cast<int>(diff.removals.size() + diff.insertions.size()) > maxRuns) {
            return replaceMiddle(from, to);
        }
    }
    return diff;
}

}  // namespace fw
