#include "window/tables/controltable.h"

// The kana keyboard of the lyric page, in stored order.
std::vector<ControlRecord> kanaKeyboardRecords()
{
    return {};
}
