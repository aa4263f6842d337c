/*
 * Checks diffIdLists by replaying its result: apply turns a diff back into edits on the old list,
 * and the outcome has to equal the new one. Removal runs count rows of the old list and insertion
 * runs rows of the new list, so the replay must finish all removals before it inserts. Fixed cases
 * pin the exact runs, and seeded random edits check only the replay.
 */
#include "models/id_list_diff.h"

#include <gtest/gtest.h>

#include <random>

namespace fw {
namespace {

using Ids = std::vector<std::int64_t>;

// Applies `diff` the way a model does: removals in their order, then insertions taken from `to`.
Ids apply(Ids from, const IdListDiff& diff, const Ids& to) {
    for (const RowRun& run : diff.removals) {
        // The last row of a run is included, hence the + 1. Runs come highest first: in {1, 2, 3,
        // 4, 5}, removing {3, 3} and then {1, 1} takes 4 and then 2, as rows below an erased run
        // keep their numbers.
        from.erase(from.begin() + run.first, from.begin() + run.last + 1);
    }
    for (const RowRun& run : diff.insertions) {
        // Ascending order makes each row number valid when its turn comes: {1, 2} grows to 7 1 2,
        // then 7 1 8 9 2, then 7 1 8 9 2 6.
        from.insert(from.begin() + run.first, to.begin() + run.first, to.begin() + run.last + 1);
    }
    return from;
}

TEST(IdListDiffTest, SmallestSetOfRuns) {
    const struct {
        const char* name;
        Ids from;
        Ids to;
        IdListDiff diff;
    } cases[] = {
        {"same", {1, 2, 3}, {1, 2, 3}, {}},
        {"both empty", {}, {}, {}},
        {"from empty", {}, {1, 2}, {{}, {{0, 1}}}},
        {"to empty", {1, 2}, {}, {{{0, 1}}, {}}},
        {"new on top", {3, 2, 1}, {5, 4, 3, 2, 1}, {{}, {{0, 1}}}},
        {"new at the end", {3, 2}, {3, 2, 1}, {{}, {{2, 2}}}},
        {"two gone, last run first", {1, 2, 3, 4, 5}, {1, 3, 5}, {{{3, 3}, {1, 1}}, {}}},
        {"gone and new in one place", {1, 2, 3}, {1, 9, 3}, {{{1, 1}}, {{1, 1}}}},
        {"inserts between", {1, 2}, {7, 1, 8, 9, 2, 6}, {{}, {{0, 0}, {2, 3}, {5, 5}}}},
        {"moved to the top", {1, 2, 3, 4}, {4, 1, 2, 3}, {{{3, 3}}, {{0, 0}}}},
        {"moved down", {1, 2, 3, 4}, {2, 3, 1, 4}, {{{0, 0}}, {{2, 2}}}},
        {"reversed keeps one", {1, 2, 3}, {3, 2, 1}, {{{0, 1}}, {{1, 2}}}},
        {"all replaced", {1, 2}, {3, 4}, {{{0, 1}}, {{0, 1}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diffIdLists(c.from, c.to), c.diff) << c.name;
        EXPECT_EQ(apply(c.from, diffIdLists(c.from, c.to), c.to), c.to) << c.name;
    }
}

TEST(IdListDiffTest, TooManyRunsReplaceTheMiddleBetweenCommonEnds) {
    const Ids from = {1, 2, 3, 4, 5, 6, 7, 8};
    const Ids to = {1, 2, 10, 4, 11, 6, 12, 8};  // three removals and three insertions
    EXPECT_EQ(diffIdLists(from, to, 6).removals.size(), 3u);
    // Six runs exceed a limit of 5, so rows 2 to 6 are replaced as one block, although 4 and 6 are
    // in both lists.
    const IdListDiff wholesale = diffIdLists(from, to, 5);
    EXPECT_EQ(wholesale, (IdListDiff{{{2, 6}}, {{2, 6}}}));
    EXPECT_EQ(apply(from, wholesale, to), to);

    // A list that only grew or shrank at its end: the common start takes all of the shorter.
    EXPECT_EQ(diffIdLists({1, 2, 3}, {1, 2, 3, 4}, 0), (IdListDiff{{}, {{3, 3}}}));
    EXPECT_EQ(diffIdLists({1, 2, 3}, {1, 2}, 0), (IdListDiff{{{2, 2}}, {}}));
}

// Random edits of every kind always lead to exactly the new list.
TEST(IdListDiffTest, AnyEditLeadsToTheNewList) {
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        Ids from;
        for (std::int64_t id = 0; id < 40; ++id) {
            if (random() % 3 != 0) {
                from.push_back(id);
            }
        }
        Ids to;
        for (std::int64_t id : from) {
            if (random() % 5 != 0) {
                to.push_back(id);
            }
        }
        for (std::int64_t id = 100; id < 100 + static_cast<std::int64_t>(random() % 10); ++id) {
            // The + 1 allows appending and keeps the modulus above zero when every old id was
            // dropped.
            to.insert(to.begin() + static_cast<std::ptrdiff_t>(random() % (to.size() + 1)), id);
        }
        if (round % 2 == 0 && to.size() > 2) {
            std::swap(to[random() % to.size()], to[random() % to.size()]);
        }
        // The low limit on every third round sends larger edits through the wholesale replacement
        // too.
        const int maxRuns = round % 3 == 0 ? 2 : 64;
        ASSERT_EQ(apply(from, diffIdLists(from, to, maxRuns), to), to) << "round " << round;
    }
}

}  // namespace
}  // namespace fw
