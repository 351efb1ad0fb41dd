#include "window/tables/controltable.h"

#include <algorithm>

std::vector<ControlRecord> controlTable()
{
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

std::vector<ControlRecord> chunkRecords(int chunk)
{
    std::vector<ControlRecord> out;
    const int first = 30 * chunk + 1, last = 30 * chunk + 30;
    for (const ControlRecord& r : controlTable())
        if (r.number >= first && r.number <= last)
            out.push_back(r);
    return out;
}

const ControlRecord* templateRecord(const QString& arrayName)
{
    static const std::vector<ControlRecord> table = controlTable();
    for (const ControlRecord& r : table)
        if (r.name == arrayName && r.index == 0)
            return &r;
    return nullptr;
}
