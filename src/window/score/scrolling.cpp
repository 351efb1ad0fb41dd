#include "window/mw.h"
#include "window/notecv.h"

#include <QWidget>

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
    if (Canvas* mcv = MCV()) {
        // On the screen, one scroll of the canvas moves every cell on it without a
        // repaint per cell; off it, the toolkit scrolls nothing, so the cells are
        // moved one by one, which costs nothing to draw there. Either way the whole
        // canvas is drawn again, so no cell asks for its own place.
        const NoteCV::CanvasMove moving;
        if (d != 0 && mcv->isVisible()) {
            mcv->scroll(int(d), 0);
        } else if (d != 0) {
            for (QWidget* child : mcv->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                child->move(child->x() + int(d), child->y());
        }
        oldSBValue[0] = bar.value();
        mcv->update();
    } else {
        oldSBValue[0] = bar.value();
    }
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
