#include "window/mw.h"

// The note-length and dynamics palettes: one pressed button each, its index kept.

void MW::NBB_Open(BevelButton&)
{
    preNBB = 3;
}

void MW::NBB_Action(BevelButton& button)
{
    // Release first, so a click on the selected button leaves it pressed.
    if (BevelButton* old = NBB(preNBB))
        old->setValue(false);
    button.setValue(true);
    preNBB = button.index();
}

void MW::VBB_Open(BevelButton&)
{
    preVBB = 4;
}

void MW::VBB_Action(BevelButton& button)
{
    if (BevelButton* old = VBB(preVBB))
        old->setValue(false);
    button.setValue(true);
    preVBB = button.index();
}
