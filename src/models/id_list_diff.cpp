#include "models/id_list_diff.h"

#include <QHash>

#include <algorithm>
#include <span>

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

struct CommonEnds {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
};

// The rows equal at the start and, after them, at the end of both lists.
CommonEnds commonEnds(std::span<const std::int64_t> from, std::span<const std::int64_t> to) {
    const std::size_t shorter = std::min(from.size(), to.size());
    CommonEnds ends;
    while (ends.prefix < shorter && from[ends.prefix] == to[ends.prefix]) {
        ++ends.prefix;
    }
    while (ends.suffix < shorter - ends.prefix &&
           from[from.size() - 1 - ends.suffix] == to[to.size() - 1 - ends.suffix]) {
        ++ends.suffix;
    }
    return ends;
}

IdListDiff replaceMiddle(std::size_t fromSize, std::size_t toSize, CommonEnds ends) {
    IdListDiff diff;
    if (fromSize > ends.prefix + ends.suffix) {
        diff.removals.push_back(
            {static_cast<int>(ends.prefix), static_cast<int>(fromSize - ends.suffix) - 1});
    }
    if (toSize > ends.prefix + ends.suffix) {
        diff.insertions.push_back(
            {static_cast<int>(ends.prefix), static_cast<int>(toSize - ends.suffix) - 1});
    }
    return diff;
}

}  // namespace

IdListDiff diffIdLists(const std::vector<std::int64_t>& fromList,
                       const std::vector<std::int64_t>& toList, int maxRuns) {
    // Most changes touch a few rows in one place (a new link on top, one link leaving), so
    // only the rows between the common start and end are compared by id.
    const CommonEnds ends = commonEnds(fromList, toList);
    const std::span<const std::int64_t> from =
        std::span(fromList).subspan(ends.prefix, fromList.size() - ends.prefix - ends.suffix);
    const std::span<const std::int64_t> to =
        std::span(toList).subspan(ends.prefix, toList.size() - ends.prefix - ends.suffix);
    const int offset = static_cast<int>(ends.prefix);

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
        diff.removals.push_back({offset + row + 1, offset + last});
        if (static_cast<int>(diff.removals.size()) > maxRuns) {
            return replaceMiddle(fromList.size(), toList.size(), ends);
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
        diff.insertions.push_back(
            {offset + static_cast<int>(first), offset + static_cast<int>(row) - 1});
        if (static_cast<int>(diff.removals.size() + diff.insertions.size()) > maxRuns) {
            return replaceMiddle(fromList.size(), toList.size(), ends);
        }
    }
    return diff;
}

}  // namespace fw
