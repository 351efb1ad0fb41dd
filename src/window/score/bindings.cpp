/*
 * Builds the table that ties the score page's control and event names to member functions of MW.
 * Both names are plain strings, so the compiler checks that a handler exists but not that its
 * names are spelled right. The vector is built anew on each call and returned by value.
 */
#include "window/binder.h"
#include "window/mw.h"

// The score page's handlers: staff, time signature, palettes, scrolling, note cells.
std::vector<binder::Binding> binder::scoreBindings()
{
    // Some entries depend on each other through MW's state: ICV's MouseEnter starts a note that
    // its MouseExit ends, and the Open handlers of NBB and VBB set the index whose button the
    // first Action releases. Dropping one half breaks the pair.
    return {
        bind("MCV", "MouseDown", &MW::MCV_MouseDown),
        bind("MCV", "MouseDrag", &MW::MCV_MouseDrag),
        bind("MCV", "Paint", &MW::MCV_Paint),
        bind("MCV", "MouseEnter", &MW::MCV_MouseEnter),
        bind("MCV", "ConstructContextualMenu", &MW::MCV_ConstructContextualMenu),
        bind("MCV", "ContextualMenuAction", &MW::MCV_ContextualMenuAction),
        bind("KCV", "MouseDrag", &MW::KCV_MouseDrag),
        bind("KCV", "MouseDown", &MW::KCV_MouseDown),
        bind("KCV", "ConstructContextualMenu", &MW::KCV_ConstructContextualMenu),
        bind("KCV", "ContextualMenuAction", &MW::KCV_ContextualMenuAction),
        bind("RMCV", "MouseDrag", &MW::RMCV_MouseDrag),
        bind("RMCV", "MouseDown", &MW::RMCV_MouseDown),
        bind("RMCV", "ConstructContextualMenu", &MW::RMCV_ConstructContextualMenu),
        bind("RMCV", "ContextualMenuAction", &MW::RMCV_ContextualMenuAction),
        bind("TCV", "MouseDrag", &MW::TCV_MouseDrag),
        bind("TCV", "MouseDown", &MW::TCV_MouseDown),
        bind("TCV", "ConstructContextualMenu", &MW::TCV_ConstructContextualMenu),
        bind("TCV", "ContextualMenuAction", &MW::TCV_ContextualMenuAction),
        bind("NBB", "Open", &MW::NBB_Open),
        bind("NBB", "Action", &MW::NBB_Action),
        bind("VBB", "Open", &MW::VBB_Open),
        bind("VBB", "Action", &MW::VBB_Action),
        bind("MSB", "MouseDown", &MW::MSB_MouseDown),
        bind("MSB", "ValueChanged", &MW::MSB_ValueChanged),
        bind("MSB", "MouseEnter", &MW::MSB_MouseEnter),
        bind("MSB", "MouseExit", &MW::MSB_MouseExit),
        bind("ICV", "MouseEnter", &MW::ICV_MouseEnter),
        bind("ICV", "MouseExit", &MW::ICV_MouseExit),
        bind("NP", "Open", &MW::NP_Open),
    };
}
