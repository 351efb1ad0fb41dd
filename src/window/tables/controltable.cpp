/*
 * Joins the page and keyboard tables into one list ordered by stored number, and answers lookups
 * from it.
 */
#include "window/tables/controltable.h"

#include <algorithm>

const std::vector<ControlRecord>& controlTable()
{
    // Built once, on the first call, and constant afterwards, so the pointers and spans handed out
    // below stay valid.
    static const std::vector<ControlRecord> table = [] {
        std::vector<ControlRecord> all;
        for (auto&& part : {scorePageRecords(), lyricPageRecords(), kanaKeyboardRecords()})
            all.insert(all.end(), part.begin(), part.end());
        std::stable_sort(all.begin(), all.end(),
                         [](const ControlRecord& a, const ControlRecord& b) { return a.number < b.number; });
        return all;
    }();
    return table;
}

std::span<const ControlRecord> chunkRecords(int chunk)
{
    // The table is ordered by number, so a chunk is one run of it, read in place.
    const std::vector<ControlRecord>& all = controlTable();
    // Chunk 4 covers 121 to 150. The second search looks for 151, the end of the half-open run; a
    // chunk without records gives an empty span.
    const int first = 30 * chunk + 1, last = 30 * chunk + 30;
    const auto byNumber = [](const ControlRecord& r, int n) { return r.number < n; };
    const auto from = std::lower_bound(all.begin(), all.end(), first, byNumber);
    const auto to = std::lower_bound(from, all.end(), last + 1, byNumber);
    return {from, to};
}

const ControlRecord* templateRecord(const QString& arrayName)
{
    // The whole table is searched, since it is ordered by number and not by name.
    for (const ControlRecord& r : controlTable())
        if (r.name == arrayName && r.index == 0)
            return &r;
    return nullptr;
}
