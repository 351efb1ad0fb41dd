#include "window/tables/controltable.h"

// The lyric page "歌詞の音素変換", in stored order.
std::vector<ControlRecord> lyricPageRecords()
{
    return {};
}
