#include "window/mw.h"

// Scrolling the staff by whole bars: the cells are moved along with the picture.

namespace {
constexpr int kBar = 144;
}

bool MW::MSB_MouseDown(ScrollBar&, int, int)
{
    return false;
}

void MW::MSB_ValueChanged(ScrollBar& bar)
{
    // Setting the snapped value may run this again at once; that run moves the cells
    // and this one then finds nothing left to move.
    bar.setValue(kBar * (bar.value() / kBar));
    const qint64 d = oldSBValue[0] - bar.value();
    if (Canvas* mcv = MCV())
        mcv->scrollContents(int(d));
    oldSBValue[0] = bar.value();
}

void MW::MSB_MouseEnter(ScrollBar& bar)
{
    if (playflag)
        bar.SetEnabled(false);
    else if (!bar.Enabled())
        bar.SetEnabled(true); // a song stopped while the pointer was over it
}

void MW::MSB_MouseExit(ScrollBar& bar)
{
    // Whether or not a song still plays: leaving never leaves the bar disabled.
    bar.SetEnabled(true);
}
