/*
 * Turns short row structs into complete control records, so that the page tables can stay brief.
 * Most templates take a page, a row and an event list, join head's keys with the keys of their
 * kind through operator+, and pass the result to record along with number, name, index and
 * picture. label and title both end in labelNamed, while button and key build the same kind of
 * control with different fixed values. The functions keep no state, and being inline they can be
 * included by several table files.
 */
#pragma once
// The per-kind row templates every table is built from. Each kind's list keeps its
// stored key order; a template spells the keys that all lists of a kind share, so a
// table row only gives what differs between controls. `panel` is the control's
// TabPanelIndex: 1 for the lyric page, 2 for the score page, 0 for window members.

#include "window/record.h"

#include <initializer_list>
#include <vector>

namespace rows {

using Props = std::vector<Prop>;
using Events = std::initializer_list<const char*>;

// The pages of MainTP.
constexpr int LyricPage = 1;
// The score page is the second entry in MainTP's TabDefinition and the lyric page the first, so
// the order of the tabs there and these two constants have to agree.
constexpr int ScorePage = 2;

// Coordinates do not count from the parent's edge. HMCV is 75 wide and spans 45 to 120, and its
// child label at left 83 with width 35 ends at 118: inside when both use the same origin, outside
// if 83 were measured from HMCV.
struct Geo {
    int left, top, width, height;
};

// Which window edges a control keeps its distance to.
enum Lock { Free, LeftTop };

// Appends b after a and removes no duplicates, so a key given on both sides would stand in the
// list twice. Chains run from left to right, which makes the written order the stored key order.
// Taking a by value lets a chain move its growing list from step to step instead of copying it.
inline Props operator+(Props a, const Props& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Name, index, geometry and locks: the head of most kinds' lists.
inline Props head(const char* name, qint64 index, Geo g, Lock lock)
{
    // Only the left and top locks can be switched on; right and bottom are written as false
    // whatever the argument. A control held on all four edges, as MainTP is, has to spell out its
    // own list.
    const bool lt = lock == LeftTop;
    return {{"Name", name}, {"Index", index}, {"Left", g.left}, {"Top", g.top},
            {"Width", g.width}, {"Height", g.height}, {"LockLeft", lt}, {"LockTop", lt},
            {"LockRight", false}, {"LockBottom", false}};
}

// ---- canvases ------------------------------------------------------------------------

struct CanvasRow {
    // Fields without a default, here the number, name, geometry and tab index, become zero or null
    // when a row leaves them out, and the code still compiles. Rows must name their fields in this
    // declaration order. Both points hold for the other row structs too.
    int no;
    const char* name;
    qint64 index = NoIndex;
    // Goes to record as an argument of its own and does not appear as a key in the property list.
    const char* picture = nullptr;
    Geo geo;
    int tabIndex;
    Lock lock = Free;
    const char* helpTag = "";
    bool focusRing = true;
    bool acceptTabs = false;
    // A control that belongs to another canvas gives that canvas's name here, as PCV gives HMCV.
    const char* parent = "MainTP";
};

// With no event argument the list is empty, as for SpeakerCV and HMCV. Name and index reach both
// record and head from the same row, so the two cannot disagree. AcceptFocus stays false even
// where a row accepts tabs, as MCV does.
inline ControlRecord canvas(int panel, const CanvasRow& r, Events events = {})
{
    return record(r.no, Kind::Canvas, r.name, r.index, r.picture,
                  head(r.name, r.index, r.geo, r.lock)
                      + Props{{"TabIndex", r.tabIndex}, {"TabPanelIndex", panel},
                              {"TabStop", true}, {"AutoDeactivate", true}, {"Enabled", true},
                              {"HelpTag", r.helpTag}, {"UseFocusRing", r.focusRing},
                              {"Visible", true}, {"AcceptFocus", false},
                              {"AcceptTabs", r.acceptTabs}, {"DoubleBuffer", false},
                              {"EraseBackground", true}, {"Transparent", true},
                              {"InitialParent", r.parent}},
                  events);
}

// ---- labels (members of La) ------------------------------------------------------------

struct LabelRow {
    int no;
    qint64 index;
    Geo geo;
    int tabIndex;
    const char* text;
    // Labels start locked, whereas canvases and buttons start Free. That is why title has to pass
    // Free itself.
    Lock lock = LeftTop;
    const char* font = "System";
    double size = 14.0;
    Rgb color = rgb(0x33, 0x33, 0x33);
    bool bold = false;
    bool multiline = false;
    int textAlign = 0;
    const char* parent = "MainTP";
};

// A label under that name: La's members and ST's titles keep one property list.
inline ControlRecord labelNamed(const char* name, int panel, const LabelRow& r)
{
    // No event list is handed over, so a label that had to react to something would need a further
    // parameter here.
    return record(r.no, Kind::Label, name, r.index, nullptr,
                  head(name, r.index, r.geo, r.lock)
                      + Props{{"TabIndex", r.tabIndex}, {"TabPanelIndex", panel},
                              {"TabStop", true}, {"AutoDeactivate", true}, {"Enabled", true},
                              {"HelpTag", ""}, {"Multiline", r.multiline}, {"Selectable", false},
                              {"Text", r.text}, {"TextAlign", r.textAlign}, {"TextColor", r.color},
                              {"Transparent", false}, {"Visible", true}, {"Bold", r.bold},
                              {"Italic", false}, {"TextFont", r.font}, {"TextSize", r.size},
                              {"TextUnit", 0}, {"Underline", false}, {"DataSource", ""},
                              {"DataField", ""}, {"InitialParent", r.parent}});
}

inline ControlRecord label(int panel, const LabelRow& r) { return labelNamed("La", panel, r); }

// ---- bevel buttons -----------------------------------------------------------------------

struct ButtonRow {
    int no;
    const char* name;
    qint64 index = NoIndex;
    const char* picture = nullptr;
    Geo geo;
    int tabIndex;
    const char* caption = "";
    // The starting state of a button in a palette. On the score page one member of each palette
    // has it set: NBB 3 and VBB 4.
    bool value = false;
    Lock lock = Free;
    const char* helpTag = "";
    int captionAlign = 3;
    int captionPlacement = 1;
    int iconAlign = 0;
    // BackColor is written as black either way, so this flag is the only difference in the list.
    bool hasBackColor = false;
    const char* font = "Osaka";
    double size = 18.0;
    bool bold = true;
    bool underline = false;
};

// Transparent comes before the head, and TabPanelIndex before TabIndex, the reverse of a canvas,
// because each kind keeps its own key order. Bevel is fixed at 0 and Enabled at true; a row that
// has to vary either of them goes through key.
inline ControlRecord button(int panel, const ButtonRow& r, Events events)
{
    const Rgb black = rgb(0, 0, 0);
    return record(r.no, Kind::BevelButton, r.name, r.index, r.picture,
                  Props{{"Transparent", false}} + head(r.name, r.index, r.geo, r.lock)
                      + Props{{"TabPanelIndex", panel}, {"TabIndex", r.tabIndex},
                              {"TabStop", true}, {"InitialParent", "MainTP"}, {"Visible", true},
                              {"HelpTag", r.helpTag}, {"AutoDeactivate", true}, {"Enabled", true},
                              {"Caption", r.caption}, {"CaptionAlign", r.captionAlign},
                              {"CaptionPlacement", r.captionPlacement}, {"CaptionDelta", 0},
                              {"IconAlign", r.iconAlign}, {"IconDX", 0}, {"IconDY", 0},
                              {"Bevel", 0}, {"HasMenu", 0}, {"HasBackColor", r.hasBackColor},
                              {"BackColor", black}, {"TextColor", black}, {"Value", r.value},
                              {"MenuValue", 0}, {"ButtonType", 0}, {"AcceptFocus", false},
                              {"TextFont", r.font}, {"TextSize", r.size}, {"TextUnit", 0},
                              {"Bold", r.bold}, {"Italic", false}, {"Underline", r.underline}},
                  events);
}

// ---- window-level members ----------------------------------------------------------------

inline ControlRecord notePlayer(int no, qint64 index)
{
    // This list does not begin with head's keys, so it is written out in full. The index is given
    // twice, to record and under Index, and both must stay the same value.
    return record(no, Kind::NotePlayer, "NP", index, nullptr,
                  {{"Index", index}, {"Instrument", 1}, {"Name", "NP"}, {"PanelIndex", 0},
                   {"TabPanelIndex", 0}, {"_mIndex", 0}, {"_mInitialParent", ""}, {"_mName", ""},
                   {"_mPanelIndex", 0}},
                  {"Open"});
}

// A timer's list has no name: it is known by its registration alone.
inline ControlRecord timer(int no, const char* name, int period)
{
    // Mode is 0 for every timer built here; only the period differs, 100 for Ti1 and 75 for Ti0.
    return record(no, Kind::Timer, name, NoIndex, nullptr, {{"Mode", 0}, {"Period", period}},
                  {"Action"});
}

// ---- lyric page and kana keyboard ----------------------------------------------------------

constexpr Rgb kBlack = rgb(0x00, 0x00, 0x00);
// The same value as LabelRow's default colour, which is written separately, so changing one leaves
// the other as it was.
constexpr Rgb kGrey = rgb(0x33, 0x33, 0x33);
constexpr Rgb kWhite = rgb(0xff, 0xff, 0xff);

// Labels of ST: the lyric page's titles and hints.
struct TitleRow {
    int no;
    qint64 index;
    Geo geo;
    int tabIndex;
    const char* text;
    double size = 12.0;
    Rgb color = kGrey;
};

inline ControlRecord title(int panel, const TitleRow& r)
{
    // Lock, font, size and colour are passed because LabelRow's own defaults differ or could
    // change apart from TitleRow's. Bold, multiline, alignment and parent are left out, so a new
    // default for any of those in LabelRow changes the ST titles as well.
    return labelNamed("ST", panel,
                      {.no = r.no, .index = r.index, .geo = r.geo, .tabIndex = r.tabIndex,
                       .text = r.text, .lock = Free, .font = "Osaka", .size = r.size,
                       .color = r.color});
}

// Bevel buttons with a caption: the palette, kana and edit keys and the lyric page's
// two command buttons. A key never takes the focus (AcceptFocus false), so typing
// stays in the lyric areas.
struct KeyRow {
    int no;
    const char* name;
    qint64 index = NoIndex;
    Geo geo;
    int tabIndex;
    // Has no default: a row that leaves it out hands on a null pointer, unlike ButtonRow, which
    // starts from an empty text.
    const char* caption;
    // The lyric page's BBC and BBF use 3, and its palette keys keep 0.
    int bevel = 0;
    const char* font = "Osaka";
    double size = 12.0;
    bool bold = false;
    bool enabled = true; // a few kana keys start disabled, for good
};

// Keeps the same key order as button, so a key added to one list has to be added to the other.
// Here Transparent is true, and picture, pressed state, help text, underline and locks are fixed;
// a control that needs one of these goes through button.
inline ControlRecord key(int panel, const KeyRow& r, Events events)
{
    return record(r.no, Kind::BevelButton, r.name, r.index, nullptr,
                  Props{{"Transparent", true}} + head(r.name, r.index, r.geo, Free)
                      + Props{{"TabPanelIndex", panel}, {"TabIndex", r.tabIndex},
                              {"TabStop", true}, {"InitialParent", "MainTP"}, {"Visible", true},
                              {"HelpTag", ""}, {"AutoDeactivate", true}, {"Enabled", r.enabled},
                              {"Caption", r.caption}, {"CaptionAlign", 3},
                              {"CaptionPlacement", 1}, {"CaptionDelta", 0}, {"IconAlign", 0},
                              {"IconDX", 0}, {"IconDY", 0}, {"Bevel", r.bevel}, {"HasMenu", 0},
                              {"HasBackColor", false}, {"BackColor", kBlack},
                              {"TextColor", kBlack}, {"Value", false}, {"MenuValue", 0},
                              {"ButtonType", 0}, {"AcceptFocus", false}, {"TextFont", r.font},
                              {"TextSize", r.size}, {"TextUnit", 0}, {"Bold", r.bold},
                              {"Italic", false}, {"Underline", false}},
                  events);
}

// Borderless text areas; the defaults are those of the two lyric areas.
struct AreaRow {
    int no;
    const char* name;
    qint64 index = NoIndex;
    Geo geo;
    int tabIndex;
    const char* text = "";
    // Turned off for the song title EF, which is only 22 high.
    bool scrollbar = true;
    Rgb color = kBlack;
    bool transparent = true;
    bool bold = true;
    double size = 14.0;
};

// Border, Styled and UseFocusRing are fixed at false. The score page's EFC is a text area as well
// but has all three true, so it cannot come from here and spells out its own list.
inline ControlRecord area(int panel, const AreaRow& r, Events events)
{
    return record(r.no, Kind::TextArea, r.name, r.index, nullptr,
                  head(r.name, r.index, r.geo, Free)
                      + Props{{"TabIndex", r.tabIndex}, {"TabPanelIndex", panel},
                              {"TabStop", true}, {"AutoDeactivate", true}, {"BackColor", kWhite},
                              {"Border", false}, {"Enabled", true}, {"Format", ""},
                              {"HelpTag", ""}, {"HideSelection", true}, {"LineHeight", 0.0},
                              {"LineSpacing", 1.0}, {"Multiline", true},
                              {"ScrollbarHorizontal", false}, {"ScrollbarVertical", r.scrollbar},
                              {"Styled", false}, {"TextColor", r.color},
                              {"Transparent", r.transparent}, {"UseFocusRing", false},
                              {"Visible", true}, {"Bold", r.bold}, {"Italic", false},
                              {"TextFont", "Osaka"}, {"TextSize", r.size}, {"TextUnit", 0},
                              {"Underline", false}, {"Text", r.text}, {"AcceptTabs", false},
                              {"Alignment", 0}, {"AutomaticallyCheckSpelling", true},
                              {"LimitText", 0}, {"Mask", ""}, {"ReadOnly", false},
                              {"DataSource", ""}, {"DataField", ""}, {"InitialParent", "MainTP"}},
                  events);
}

// Has no index, caption or events. The radio buttons set over it name MainTP as their parent, not
// this box, so the box's position and theirs are changed separately.
inline ControlRecord groupBox(int panel, int no, const char* name, Geo geo, int tabIndex)
{
    return record(no, Kind::GroupBox, name, NoIndex, nullptr,
                  head(name, NoIndex, geo, Free)
                      + Props{{"TabIndex", tabIndex}, {"TabPanelIndex", panel},
                              {"TabStop", true}, {"AutoDeactivate", true}, {"Caption", ""},
                              {"Enabled", true}, {"HelpTag", ""}, {"Transparent", true},
                              {"Visible", true}, {"Bold", false}, {"Italic", false},
                              {"TextFont", "Osaka"}, {"TextSize", 12.0}, {"TextUnit", 0},
                              {"Underline", false}, {"InitialParent", "MainTP"}});
}

// A radio button of RBR: no caption of its own; the label across it gives the words.
inline ControlRecord radio(int panel, int no, qint64 index, Geo geo, int tabIndex, bool value)
{
    // Members share the name RBR and are told apart by index; the table gives value true to member
    // 0 and false to member 1. The font keys come before Bold here but after it in groupBox, so
    // the two lists cannot share a common tail.
    return record(no, Kind::RadioButton, "RBR", index, nullptr,
                  head("RBR", index, geo, Free)
                      + Props{{"TabIndex", tabIndex}, {"TabPanelIndex", panel},
                              {"TabStop", true}, {"AutoDeactivate", true}, {"Caption", ""},
                              {"Enabled", true}, {"HelpTag", ""}, {"Transparent", true},
                              {"Visible", true}, {"TextFont", "Osaka"}, {"TextSize", 12.0},
                              {"TextUnit", 0}, {"Bold", false}, {"Italic", false},
                              {"Underline", false}, {"Value", value}, {"InitialParent", "MainTP"}},
                  {"Action", "Open"});
}

} // namespace rows
