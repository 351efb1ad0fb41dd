/*
 * Pairs control and event names with the window methods that handle them, for the lyric page, the
 * tab panel and the button that makes the score. The names are plain strings, so the compiler
 * checks the methods but not the spelling of a control or event.
 */
#include "window/binder.h"
#include "window/mw.h"

// The lyric page and the kana keyboard.
std::vector<binder::Binding> binder::lyricBindings()
{
    // A control array has one row per event, not one per member. The handler tells members apart
    // by index(): RBR_Action, for example, picks the head string for 0 or 1.
    return {
        bind("BBC", "Action", &MW::BBC_Action),
        bind("RBR", "Open", &MW::RBR_Open),
        bind("RBR", "Action", &MW::RBR_Action),
        bind("MainTP", "Open", &MW::MainTP_Open),
        bind("MainTP", "Change", &MW::MainTP_Change),
        bind("MakeMusicPB", "Action", &MW::MakeMusicPB_Action),
        bind("KBB", "Open", &MW::KBB_Open),
        bind("KBB", "Action", &MW::KBB_Action),
        bind("YBB", "Open", &MW::YBB_Open),
        bind("YBB", "Action", &MW::YBB_Action),
        bind("YBB2", "Open", &MW::YBB2_Open),
        bind("YBB2", "Action", &MW::YBB2_Action),
        bind("DBB", "Open", &MW::DBB_Open),
        bind("DBB", "Action", &MW::DBB_Action),
        bind("TextEF", "GotFocus", &MW::TextEF_GotFocus),
        bind("TextEF", "KeyDown", &MW::TextEF_KeyDown),
        bind("TextEF", "KeyUp", &MW::TextEF_KeyUp),
        bind("PhoneEF", "GotFocus", &MW::PhoneEF_GotFocus),
        bind("PhoneEF", "KeyDown", &MW::PhoneEF_KeyDown),
        bind("PhoneEF", "KeyUp", &MW::PhoneEF_KeyUp),
        bind("VoBB", "Open", &MW::VoBB_Open),
        bind("VoBB", "Action", &MW::VoBB_Action),
        bind("CBB", "Action", &MW::CBB_Action),
        bind("MBB", "Action", &MW::MBB_Action),
        bind("PBB", "Action", &MW::PBB_Action),
        bind("FBB", "Action", &MW::FBB_Action),
        bind("BBB", "Action", &MW::BBB_Action),
    };
}
