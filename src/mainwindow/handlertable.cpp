#include "mainwindow/handlertable.h"

#include "mainwindow/mw.h"

// Each row adapts an event to its handler's own arguments. Handlers without a result
// report the event as not handled.
const std::vector<HandlerRow>& handlerRows()
{
    static const std::vector<HandlerRow> rows = {
        // ---- score page: note cells ----
        // ---- score page: score editing ----
        // ---- singing ----
        // ---- lyric page ----
    };
    return rows;
}
