/*
 * Holds the table that ties a control's name and an event's name to the window method that handles
 * it. Each row's function gets the window, the sender as a plain Control and the event's
 * arguments; it casts the sender to the class the method expects, picks the arguments it needs and
 * calls the method. The result tells whether the event was handled. A sender of another class is
 * passed over without a call and gives false.
 */
#include "window/handlertable.h"

#include "window/mw.h"

// Each row adapts an event to its handler's own arguments. Handlers without a result
// report the event as not handled.
const std::vector<HandlerRow>& handlerRows()
{
    // Built once, on the first call. In the macro, call is an expression using w, c and e.
    // Handlers without a result are written as (call, false): the comma operator runs the handler
    // and then yields false, and the outer parentheses keep the preprocessor from splitting the
    // row at that comma.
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
        {"PlayCV", "MouseDown", [](MW& w, Control& s, EventArgs& e) {
             // The handler's own result is passed on, so it decides whether the press counts as
             // handled. The && stops at a failed cast, before m is used.
             auto* m = dynamic_cast<mw::PlayCV*>(&s);
             return m && w.PlayCV_MouseDown(*m, e.x, e.y);
         }},
        {"PlayCV", "MouseUp", [](MW& w, Control& s, EventArgs& e) {
             // The release reports false even though the handler ran, unlike the press above.
             if (auto* m = dynamic_cast<mw::PlayCV*>(&s)) w.PlayCV_MouseUp(*m, e.x, e.y);
             return false;
         }},
        {"PlayCV", "MouseExit", [](MW& w, Control& s, EventArgs&) {
             if (auto* m = dynamic_cast<mw::PlayCV*>(&s)) w.PlayCV_MouseExit(*m);
             return false;
         }},
        {"PlayCV", "MouseEnter", [](MW& w, Control& s, EventArgs&) {
             if (auto* m = dynamic_cast<mw::PlayCV*>(&s)) w.PlayCV_MouseEnter(*m);
             return false;
         }},
        {"Ti0", "Action", [](MW& w, Control& s, EventArgs&) {
             // The sender goes along as a Timer, so the handler works on the timer that fired and
             // need not look it up.
             if (auto* t = dynamic_cast<Timer*>(&s)) w.Ti0_Action(*t);
             return false;
         }},
        {"VoicePM", "Open", [](MW& w, Control& s, EventArgs&) {
             if (auto* p = dynamic_cast<PopupMenu*>(&s)) w.VoicePM_Open(*p);
             return false;
         }},
        {"VoicePM", "Change", [](MW& w, Control& s, EventArgs&) {
             if (auto* p = dynamic_cast<PopupMenu*>(&s)) w.VoicePM_Change(*p);
             return false;
         }},
        {"SpeakCV", "MouseDown", [](MW& w, Control& s, EventArgs& e) {
             // The cast is to mw::SpeakCV, the type its handler takes. A plain Canvas registered
             // under this name would fail the cast and the press would go unhandled.
             auto* m = dynamic_cast<mw::SpeakCV*>(&s);
             return m && w.SpeakCV_MouseDown(*m, e.x, e.y);
         }},
        {"SpeakCV", "MouseUp", [](MW& w, Control& s, EventArgs& e) {
             if (auto* m = dynamic_cast<mw::SpeakCV*>(&s)) w.SpeakCV_MouseUp(*m, e.x, e.y);
             return false;
         }},
        {"SpeakCV", "MouseExit", [](MW& w, Control& s, EventArgs&) {
             if (auto* m = dynamic_cast<mw::SpeakCV*>(&s)) w.SpeakCV_MouseExit(*m);
             return false;
         }},
        {"SpeakCV", "MouseEnter", [](MW& w, Control& s, EventArgs&) {
             // Enter and exit carry no position to the handler, so the event arguments are left
             // unnamed.
             if (auto* m = dynamic_cast<mw::SpeakCV*>(&s)) w.SpeakCV_MouseEnter(*m);
             return false;
         }},
        {"Ti1", "Action", [](MW& w, Control& s, EventArgs&) {
             if (auto* t = dynamic_cast<Timer*>(&s)) w.Ti1_Action(*t);
             return false;
         }},
        {"VolumeSL", "Open", [](MW& w, Control& s, EventArgs&) {
             // Open runs when the factory raises it after the layout, not while the slider is
             // being made, so the handler can count on the other controls being there.
             if (auto* sl = dynamic_cast<Slider*>(&s)) w.VolumeSL_Open(*sl);
             return false;
         }},
        {"VolumeSL", "ValueChanged", [](MW& w, Control& s, EventArgs&) {
             if (auto* sl = dynamic_cast<Slider*>(&s)) w.VolumeSL_ValueChanged(*sl);
             return false;
         }},
        {"BBF", "Action", [](MW& w, Control& s, EventArgs&) {
             if (auto* b = dynamic_cast<BevelButton*>(&s)) w.BBF_Action(*b);
             return false;
         }},
        {"EFC", "KeyDown", [](MW& w, Control& s, EventArgs& e) {
             // The one key row. The handler gets the key from the event, and its result says
             // whether the key was dealt with; the other rows for this control report false.
             auto* t = dynamic_cast<TextArea*>(&s);
             return t && w.EFC_KeyDown(*t, e.key);
         }},
        {"EFC", "GotFocus", [](MW& w, Control& s, EventArgs&) {
             if (auto* t = dynamic_cast<TextArea*>(&s)) w.EFC_GotFocus(*t);
             return false;
         }},
        {"EFC", "TextChange", [](MW& w, Control& s, EventArgs&) {
             if (auto* t = dynamic_cast<TextArea*>(&s)) w.EFC_TextChange(*t);
             return false;
         }},
        {"EF", "LostFocus", [](MW& w, Control& s, EventArgs&) {
             // EF is cast to its own mw::EF, while EFC above is a plain TextArea. The two names
             // differ by one letter, but a row with the wrong class would compile only if its
             // handler took that class, and would then do nothing.
             if (auto* m = dynamic_cast<mw::EF*>(&s)) w.EF_LostFocus(*m);
             return false;
         }},
        {"EF", "Open", [](MW& w, Control& s, EventArgs&) {
             if (auto* m = dynamic_cast<mw::EF*>(&s)) w.EF_Open(*m);
             return false;
         }},
        {"EF", "GotFocus", [](MW& w, Control& s, EventArgs&) {
             if (auto* m = dynamic_cast<mw::EF*>(&s)) w.EF_GotFocus(*m);
             return false;
         }},
        {"EF", "TextChange", [](MW& w, Control& s, EventArgs&) {
             if (auto* m = dynamic_cast<mw::EF*>(&s)) w.EF_TextChange(*m);
             return false;
         }},
        {"MP", "Open", [](MW& w, Control& s, EventArgs&) {
             // A new row needs the control's stored name and the event's stored name spelled
             // exactly. A stored event that finds no handler is not an error: the factory leaves
             // it unconnected and logs it once.
             if (auto* mp = dynamic_cast<MoviePlayer*>(&s)) w.MP_Open(*mp);
             return false;
         }},
        // ---- lyric page ----
    };
    // The table lives until the program ends and is const, so references to its rows stay valid.
    return rows;
}
