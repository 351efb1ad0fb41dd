#include "window/binder.h"
#include "window/mw.h"

// The lyric page and the kana keyboard.
std::vector<binder::Binding> binder::lyricBindings()
{
    return {};
}
