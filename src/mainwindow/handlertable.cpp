/*
 * Builds the table that ties a control name and an event name to a call on the main window. The
 * macro wraps each call in a lambda that first casts the control to the class the handler expects,
 * then hands over just the event fields that handler takes. The lambda's result tells whether the
 * event was handled. No pair of control and event names occurs twice here, and a new handler needs
 * a row of its own.
 */
#include "mainwindow/handlertable.h"

#include "mainwindow/mw.h"

// Each row adapts an event to its handler's own arguments. Handlers without a result
// report the event as not handled.
const std::vector<HandlerRow>& handlerRows()
{
    // The call is pasted into the lambda as text, so a row may use w, c and e by name. It is
    // evaluated only when the cast succeeds; a control of another class gives false and its
    // handler does not run. Handlers without a result need the form (call, false): the comma runs
    // the handler, then yields the bool the lambda must return.
    static const std::vector<HandlerRow> rows = {
        // ---- score page: note cells ----
        // ---- score page: score editing ----
#define VELMORA_ROW(ctl, ev, Type, call) \
    {ctl, ev, [](MW& w, Control& s, EventArgs& e) -> bool { \
         Q_UNUSED(e); auto* c = dynamic_cast<Type*>(&s); return c ? call : false; }}
        VELMORA_ROW("MCV", "MouseDown", Canvas, w.MCV_MouseDown(*c, e.x, e.y)),
        VELMORA_ROW("MCV", "MouseDrag", Canvas, (w.MCV_MouseDrag(*c, e.x, e.y), false)),
        VELMORA_ROW("MCV", "Paint", Canvas, (w.MCV_Paint(*c, e.g), false)),
        VELMORA_ROW("MCV", "MouseEnter", Canvas, (w.MCV_MouseEnter(*c), false)),
        VELMORA_ROW("MCV", "ConstructContextualMenu", Canvas, w.MCV_ConstructContextualMenu(*c, e.menu, e.x, e.y)),
        VELMORA_ROW("MCV", "ContextualMenuAction", Canvas, w.MCV_ContextualMenuAction(*c, e.item)),
        VELMORA_ROW("KCV", "MouseDrag", Canvas, (w.KCV_MouseDrag(*c, e.x, e.y), false)),
        VELMORA_ROW("KCV", "MouseDown", Canvas, w.KCV_MouseDown(*c, e.x, e.y)),
        VELMORA_ROW("KCV", "ConstructContextualMenu", Canvas, w.KCV_ConstructContextualMenu(*c, e.menu, e.x, e.y)),
        VELMORA_ROW("KCV", "ContextualMenuAction", Canvas, w.KCV_ContextualMenuAction(*c, e.item)),
        VELMORA_ROW("RMCV", "MouseDrag", Canvas, (w.RMCV_MouseDrag(*c, e.x, e.y), false)),
        VELMORA_ROW("RMCV", "MouseDown", Canvas, w.RMCV_MouseDown(*c, e.x, e.y)),
        VELMORA_ROW("RMCV", "ConstructContextualMenu", Canvas, w.RMCV_ConstructContextualMenu(*c, e.menu, e.x, e.y)),
        VELMORA_ROW("RMCV", "ContextualMenuAction", Canvas, w.RMCV_ContextualMenuAction(*c, e.item)),
        VELMORA_ROW("TCV", "MouseDrag", Canvas, (w.TCV_MouseDrag(*c, e.x, e.y), false)),
        VELMORA_ROW("TCV", "MouseDown", Canvas, w.TCV_MouseDown(*c, e.x, e.y)),
        VELMORA_ROW("TCV", "ConstructContextualMenu", Canvas, w.TCV_ConstructContextualMenu(*c, e.menu, e.x, e.y)),
        VELMORA_ROW("TCV", "ContextualMenuAction", Canvas, w.TCV_ContextualMenuAction(*c, e.item)),
        VELMORA_ROW("NBB", "Open", BevelButton, (w.NBB_Open(*c), false)),
        VELMORA_ROW("NBB", "Action", BevelButton, (w.NBB_Action(*c), false)),
        VELMORA_ROW("VBB", "Open", BevelButton, (w.VBB_Open(*c), false)),
        VELMORA_ROW("VBB", "Action", BevelButton, (w.VBB_Action(*c), false)),
        VELMORA_ROW("MSB", "MouseDown", ScrollBar, w.MSB_MouseDown(*c, e.x, e.y)),
        VELMORA_ROW("MSB", "ValueChanged", ScrollBar, (w.MSB_ValueChanged(*c), false)),
        VELMORA_ROW("MSB", "MouseEnter", ScrollBar, (w.MSB_MouseEnter(*c), false)),
        VELMORA_ROW("MSB", "MouseExit", ScrollBar, (w.MSB_MouseExit(*c), false)),
        VELMORA_ROW("ICV", "MouseEnter", NoteCV, (w.ICV_MouseEnter(*c), false)),
        VELMORA_ROW("ICV", "MouseExit", NoteCV, (w.ICV_MouseExit(*c), false)),
        VELMORA_ROW("NP", "Open", NotePlayer, (w.NP_Open(*c), false)),
#undef VELMORA_ROW
        // ---- singing ----
        // ---- lyric page ----
    };
    // The table is built once, on the first call, and lives until the program ends, so the
    // returned reference stays valid.
    return rows;
}
