#pragma once

#include <cstdint>
#include <vector>

namespace fw {

// A run of adjacent rows, both ends included.
struct RowRun {
    int first = 0;
    int last = 0;
    bool operator==(const RowRun&) const = default;
};

// How to turn one ordered list of unique ids into another with row removals and insertions, so
// that a view keeps its scroll position and selection on every row that stays.
struct IdListDiff {
    // Rows of the old list, last run first, so that removing them in order keeps the later
    // runs' rows valid.
    std::vector<RowRun> removals;
    // Rows of the new list, first run first, applied after every removal.
    std::vector<RowRun> insertions;
    bool operator==(const IdListDiff&) const = default;
};

// The ids that stay are the longest run of ids in the same order in both lists; the others are
// removed and inserted (a row that moved is removed and inserted again). When that takes more
// than `maxRuns` runs, the rows between the common start and the common end are replaced
// wholesale instead: a handful of large changes costs a view far less than thousands of
// small ones.
IdListDiff diffIdLists(const std::vector<std::int64_t>& from, const std::vector<std::int64_t>& to,
                       int maxRuns = 64);

}  // namespace fw
