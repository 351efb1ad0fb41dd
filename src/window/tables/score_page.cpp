/*
 * Builds the records for the second page and for what belongs to the whole window: the tab panel,
 * the staff with its cell template, the note-length and dynamics palettes, the voice popup,
 * players and timers. scorePageRecords lists them in order. lengthButton and dynamicsButton fill
 * in what the members of a palette have in common, voiceRows joins the popup's text, and controls
 * that no shared template fits are written directly with record. The result is plain data,
 * including the starting choice of each palette, and no state is kept between calls.
 */
#include "window/tables/controltable.h"
#include "window/tables/rows.h"

// The score page "音素で楽譜を作成" and the window-level members, in stored order.
// Rows are built from the shared templates of rows.h.

namespace {

using namespace rows;

// The note-length palette: member k < 8 is the note, k + 8 the rest, of duration code k.
ControlRecord lengthButton(int no, qint64 index, const char* icon, int left, int top, int tabIndex)
{
    // True for the note of duration code 3 alone; its rest, index 11, starts released. The pressed
    // state and HasBackColor both take this flag, so choosing another starting length here moves
    // the two together.
    const bool quarter = index == 3; // starts pressed, and keeps its back colour
    // The icon alignment splits the palette in halves: index 3 is below 8 and gets 4, while index
    // 11 gets 0 and stands for the rest of code 11 - 8 = 3. On screen the index rises from left to
    // right, notes at top 588 and rests at 637. In the table it falls, from 15 at number 13 to 0
    // at number 29, with the stop button stored just before that last one. A duration code must
    // therefore come from the index, not from the record's position.
    return button(ScorePage, {.no = no, .name = "NBB", .index = index, .picture = icon,
                              .geo = {left, top, 32, 48}, .tabIndex = tabIndex, .value = quarter,
                              .captionAlign = 2, .captionPlacement = 0, .iconAlign = index < 8 ? 4 : 0,
                              .hasBackColor = quarter, .font = "Osaka−等幅", .size = 12.0, .bold = false,
                              .underline = true},
                  {"Open", "Action"});
}

// The dynamics palette: member i stands for velocity code i.
ControlRecord dynamicsButton(int no, qint64 index, int left, int tabIndex, const char* caption)
{
    // Member 4, captioned "m", starts pressed. Font, size, weight and caption placement are left
    // to ButtonRow's defaults, so changing those defaults changes these eight buttons, while
    // lengthButton sets its own. Here the table does follow the index, 346 for member 0 to 353 for
    // member 7, although the tab indexes run the other way, from 34 for member 1 down to 28 for
    // member 7.
    return button(ScorePage, {.no = no, .name = "VBB", .index = index, .geo = {left, 681, 32, 32},
                              .tabIndex = tabIndex, .caption = caption, .value = index == 4},
                  {"Open", "Action"});
}

// An entry's place in this array, counted from 0, is its row in the popup. VoicePM's record has
// ListIndex 0 and so starts on the first entry, アグネス. Inserting, removing or moving an entry
// shifts the row of those after it, which matters to whatever turns a row into a voice. The number
// at the start of each text is only part of the text and plays no role in the order.
const char* const kVoiceRows[] = {
    "01.アグネス：上品な女性の声",
    "02.アレクス：標準的な男の声",
    "03.バッドニュース：悲しく歌う男性の声",
    "04.ボインゴ：春を歌う男性の声",
    "05.ブルース：かなり有能な男性の声",
    "06.チェロス：はじけた明く低い男性の声",
    "07.フレッド：よく聞く実用的な男性の声",
    "08.グッドニュース：楽しく歌う男性の声",
    "07.ジュニア：若い少年の声",
    "09.キャシー:有用な若い女性の声",
    "10.パイプオルガン:オルガンの様な声",
    "11.プリンセス：普通の若い少女の声",
    "12.ラルフ：低音の男性の声",
    "13.ビッキー：若い女性の声",
    "14.ビクトリア：有用な女性の",
    "15.ザルボックス：エコーのあるロボットの声",
    "16.京子：日本語女性(歌えません)",
    "17.音也：日本語男性(歌えません)",
};

// The popup's rows as stored: one text, rows separated by carriage returns.
QString voiceRows()
{
    // The list has the same name as the namespace used above. They do not clash, because a name in
    // front of :: is looked up among namespaces and types only.
    QStringList rows;
    // The loop takes its length from the array, so a new voice needs no count changed. fromUtf8
    // expects the literals to be stored as UTF-8; with another execution character set the
    // Japanese text would come out garbled.
    for (const char* r : kVoiceRows)
        rows << QString::fromUtf8(r);
    // join puts the separator between entries only: eighteen entries give seventeen carriage
    // returns and none at the end, so no empty row follows the last voice. An entry that itself
    // held a carriage return would turn into two rows and push the later ones down. MainTP's
    // TabDefinition separates its two tab titles with the same character.
    return rows.join(QChar('\r'));
}

// Used for SpeakCV 0 and 1, which stand on this page; members 2 and 3 are in the lyric page's
// table.
const Events kSpeakCV = {"MouseDown", "MouseUp", "MouseExit", "MouseEnter"};
// Holds the same four events as kSpeakCV in a different order, and is kept as a list of its own.
// PlayCV 0 shows the play picture and PlayCV 1 the stop picture, and both share this list, so only
// the index tells the two buttons apart.
const Events kPlayCV = {"MouseExit", "MouseEnter", "MouseUp", "MouseDown"};
// Used for KCV, RMCV and TCV. The staff canvas MCV has these four events too, but together with
// Paint and MouseEnter in a list written in its own row, so a change here does not reach it.
const Events kInertCanvas = {"MouseDrag", "MouseDown", "ConstructContextualMenu",
                             "ContextualMenuAction"};

} // namespace

// Numbers rise through the table but leave gaps: 33 is followed by 333, and 339 and 342 to 345 are
// used by the lyric page. Containers come before what they hold: MainTP is 1, MCV at 32 precedes
// its cell at 33, and HMCV at 334 precedes its children at 335 to 338. A new child row goes after
// its container if that order is to hold.
std::vector<ControlRecord> scorePageRecords()
{
    // Several rows depend on each other's numbers. MCV spans 120 to 988 across (120 + 868) and 60
    // to 340 down (60 + 280). HMCV ends where it begins (45 + 75 = 120), RMCV starts at 988, the
    // scroll bar MSB lies at top 340, and the cell template starts at MCV's corner, 120, 60.
    // Moving or resizing the staff means changing them together. MSB's PageStep of 288 is two
    // LineSteps of 144. MainTP does not use head, because head cannot lock the right and bottom
    // edges.
    return {
        // ---- layout chunk 0 ----
        record(1, Kind::TabPanel, "MainTP", NoIndex, nullptr,
               {{"Name", "MainTP"}, {"Index", NoIndex}, {"Left", 0}, {"Top", 0}, {"Width", 1050},
                {"Height", 780}, {"LockLeft", true}, {"LockTop", true}, {"LockRight", true},
                {"LockBottom", true}, {"TabIndex", 45}, {"TabPanelIndex", 0}, {"Visible", true},
                {"Enabled", true}, {"TabStop", true}, {"AutoDeactivate", false},
                {"TabDefinition", "歌詞の音素変換\r音素で楽譜を作成"}, {"Value", 0},
                {"SmallTabs", true}, {"TextFont", "System"}, {"TextSize", 0}, {"Bold", false},
                {"Italic", false}, {"Underline", false}, {"Transparent", false}},
               {"Change", "Open"}),
        record(2, Kind::PopupMenu, "VoicePM", NoIndex, nullptr,
               head("VoicePM", NoIndex, {733, 378, 250, 22}, LeftTop)
                   + Props{{"TabIndex", 0}, {"TabPanelIndex", ScorePage}, {"TabStop", true},
                           {"AutoDeactivate", true}, {"Enabled", true}, {"HelpTag", "歌手の音声選択"},
                           {"InitialValue", voiceRows()}, {"ListIndex", 0}, {"Visible", true},
                           {"TextFont", "System"}, {"TextSize", 0.0}, {"TextUnit", 0},
                           {"Bold", false}, {"Italic", false}, {"Underline", false},
                           {"Transparent", false}, {"InitialParent", "MainTP"}},
               {"Open", "Change"}),
        canvas(ScorePage, {.no = 3, .name = "SpeakCV", .index = 1, .picture = "Speaker2",
                           .geo = {995, 444, 23, 25}, .tabIndex = 1, .lock = LeftTop}, kSpeakCV),
        canvas(ScorePage, {.no = 4, .name = "SpeakCV", .index = 0, .picture = "Speaker2",
                           .geo = {444, 543, 23, 25}, .tabIndex = 2, .lock = LeftTop}, kSpeakCV),
        label(ScorePage, {.no = 5, .index = 4, .geo = {161, 543, 160, 22}, .tabIndex = 3,
                          .text = "1 音符への歌詞(音素)設定"}),
        label(ScorePage, {.no = 6, .index = 3, .geo = {44, 416, 100, 26}, .tabIndex = 4, .text = "歌詞の音素表現"}),
        record(7, Kind::TextField, "WordText", NoIndex, nullptr,
               head("WordText", NoIndex, {336, 542, 100, 26}, LeftTop)
                   + Props{{"TabIndex", 5}, {"TabPanelIndex", ScorePage}, {"TabStop", true},
                           {"AutoDeactivate", true}, {"BackColor", rgb(0xff, 0xff, 0xff)},
                           {"Border", true}, {"Enabled", true}, {"Format", ""}, {"HelpTag", ""},
                           {"Password", false}, {"TextColor", rgb(0x33, 0x33, 0x33)},
                           {"Transparent", false}, {"UseFocusRing", true}, {"Visible", true},
                           {"Bold", false}, {"Italic", false}, {"TextFont", "System"},
                           {"TextSize", 18.0}, {"TextUnit", 0}, {"Underline", false},
                           {"Text", "lAA"}, {"CueText", ""}, {"AcceptTabs", false},
                           {"Alignment", 2}, {"AutomaticallyCheckSpelling", false},
                           {"LimitText", 0}, {"Mask", ""}, {"ReadOnly", false},
                           {"DataSource", ""}, {"DataField", ""}, {"InitialParent", "MainTP"}}),
        canvas(ScorePage, {.no = 8, .name = "SpeakerCV", .picture = "Speaker2", .geo = {995, 29, 23, 25},
                           .tabIndex = 6, .lock = LeftTop}),
        canvas(ScorePage, {.no = 9, .name = "KCV", .geo = {135, 172, 30, 76}, .tabIndex = 7}, kInertCanvas),
        record(10, Kind::TextArea, "EFC", NoIndex, nullptr,
               head("EFC", NoIndex, {90, 445, 900, 80}, Free)
                   + Props{{"TabIndex", 8}, {"TabPanelIndex", ScorePage}, {"TabStop", true},
                           {"AutoDeactivate", true}, {"BackColor", rgb(0xfe, 0xfe, 0xff)},
                           {"Border", true}, {"Enabled", true}, {"Format", ""}, {"HelpTag", ""},
                           {"HideSelection", true}, {"LineHeight", 0.0}, {"LineSpacing", 1.0},
                           {"Multiline", true}, {"ScrollbarHorizontal", false},
                           {"ScrollbarVertical", true}, {"Styled", true},
                           {"TextColor", rgb(0x33, 0x33, 0x33)}, {"Transparent", false},
                           {"UseFocusRing", true}, {"Visible", true}, {"Bold", false},
                           {"Italic", false}, {"TextFont", "System"}, {"TextSize", 14.0},
                           {"TextUnit", 0}, {"Underline", false}, {"Text", ""},
                           {"AcceptTabs", false}, {"Alignment", 0},
                           {"AutomaticallyCheckSpelling", false}, {"LimitText", 0}, {"Mask", ""},
                           {"ReadOnly", false}, {"DataSource", ""}, {"DataField", ""},
                           {"InitialParent", "MainTP"}},
               {"GotFocus", "KeyDown", "TextChange"}),
        record(11, Kind::Slider, "VolumeSL", NoIndex, nullptr,
               head("VolumeSL", NoIndex, {839, 25, 140, 30}, Free)
                   + Props{{"TabIndex", 9}, {"TabPanelIndex", ScorePage}, {"TabStop", true},
                           {"AutoDeactivate", true}, {"Enabled", true}, {"HelpTag", ""},
                           {"Visible", true}, {"Minimum", 0}, {"Maximum", 100}, {"Value", 50},
                           {"LineStep", 10}, {"PageStep", 10}, {"TickStyle", 2},
                           {"LiveScroll", true}, {"Transparent", false}, {"InitialParent", "MainTP"}},
               {"Open", "ValueChanged"}),
        canvas(ScorePage, {.no = 12, .name = "PlayCV", .index = 0, .picture = "PlayButton",
                           .geo = {743, 583, 38, 38}, .tabIndex = 12, .helpTag = "楽譜演奏を再生",
                           .focusRing = false}, kPlayCV),
        lengthButton(13, 15, "rB", 478, 637, 13),
        lengthButton(14, 14, "r9", 444, 637, 14),
        lengthButton(15, 13, "r8", 410, 637, 15),
        lengthButton(16, 12, "r6", 376, 637, 16),
        lengthButton(17, 11, "r4", 343, 637, 17),
        lengthButton(18, 10, "r3", 309, 637, 18),
        lengthButton(19, 9, "r2", 276, 637, 19),
        lengthButton(20, 8, "r0", 243, 637, 20),
        lengthButton(21, 7, "nB", 477, 588, 21),
        lengthButton(22, 6, "n9", 443, 588, 22),
        lengthButton(23, 5, "n8", 409, 588, 23),
        lengthButton(24, 4, "n6", 375, 588, 24),
        lengthButton(25, 3, "n4", 342, 588, 25),
        lengthButton(26, 2, "n3", 308, 588, 26),
        lengthButton(27, 1, "n2", 275, 588, 27),
        canvas(ScorePage, {.no = 28, .name = "PlayCV", .index = 1, .picture = "StopButton",
                           .geo = {703, 583, 38, 38}, .tabIndex = 35, .helpTag = "楽譜演奏を中止",
                           .focusRing = false}, kPlayCV),
        lengthButton(29, 0, "n0", 243, 588, 36),
        record(30, Kind::ScrollBar, "MSB", NoIndex, nullptr,
               head("MSB", NoIndex, {119, 340, 870, 10}, Free)
                   + Props{{"TabIndex", 38}, {"TabPanelIndex", ScorePage}, {"TabStop", true},
                           {"AutoDeactivate", true}, {"Enabled", true}, {"HelpTag", ""},
                           {"Visible", true}, {"Minimum", 0}, {"Maximum", 3820}, {"Value", 0},
                           {"LineStep", 144}, {"PageStep", 288}, {"LiveScroll", true},
                           {"AcceptFocus", true}, {"Transparent", false}, {"InitialParent", "MainTP"}},
               {"MouseDown", "ValueChanged", "MouseEnter", "MouseExit"}),

        // ---- layout chunk 1: the staff and the note-cell template ----
        canvas(ScorePage, {.no = 31, .name = "RMCV", .picture = "Repeat", .geo = {988, 60, 10, 290},
                           .tabIndex = 40}, kInertCanvas),
        canvas(ScorePage, {.no = 32, .name = "MCV", .picture = "BigSheet0", .geo = {120, 60, 868, 280},
                           .tabIndex = 41, .acceptTabs = true},
               {"MouseDrag", "MouseDown", "Paint", "MouseEnter", "ConstructContextualMenu",
                "ContextualMenuAction"}),
        // Every note cell made while the program runs starts from this list too.
        record(33, Kind::NoteCell, "ICV", 0, nullptr,
               {{"TabIndex", 0}, {"TabStop", true}, {"DoubleBuffer", false}, {"Transparent", true},
                {"Name", "ICV"}, {"Index", 0}, {"Left", 120}, {"Top", 60}, {"Width", 30},
                {"Height", 70}, {"LockLeft", false}, {"LockTop", false}, {"LockRight", false},
                {"LockBottom", false}, {"TabPanelIndex", ScorePage}, {"Visible", false},
                {"HelpTag", ""}, {"AutoDeactivate", true}, {"Enabled", true},
                {"UseFocusRing", true}, {"AcceptFocus", true}, {"AcceptTabs", false},
                {"EraseBackground", true}, {"InitialParent", "MCV"}, {"mX", 0}, {"mY", 0},
                {"dr", ""}, {"ve", ""}, {"doubleCT", 0}, {"sib", 0}, {"note", ""}, {"noteNo", 0},
                {"sf", 0}, {"position", false}, {"nline", 0}, {"oldNoteNo", 0}, {"words", "あ"},
                {"ks", 0}},
               {"MouseExit", "MouseEnter"}),

        // ---- layout chunk 11: staff head, dynamics palette, labels, window members ----
        button(ScorePage, {.no = 333, .name = "MakeMusicPB", .geo = {287, 377, 220, 50}, .tabIndex = 42,
                           .caption = "↑歌詞の音素で楽譜を作る", .lock = LeftTop,
                           .helpTag = "下の音素歌詞を指定した音程で音符に変更", .captionAlign = 0,
                           .captionPlacement = 0, .font = "System"},
               {"Action"}),
        canvas(ScorePage, {.no = 334, .name = "HMCV", .picture = "Sheet", .geo = {45, 60, 75, 290},
                           .tabIndex = 39}),
        canvas(ScorePage, {.no = 335, .name = "PCV", .picture = "Te", .geo = {52, 80, 30, 30}, .tabIndex = 0,
                           .focusRing = false, .parent = "HMCV"}),
        label(ScorePage, {.no = 336, .index = 0, .geo = {83, 85, 35, 20}, .tabIndex = 1, .text = "120",
                          .lock = Free, .font = "Osaka", .size = 18.0, .color = rgb(0xff, 0xff, 0x00),
                          .parent = "HMCV"}),
        canvas(ScorePage, {.no = 337, .name = "TCV", .picture = "T4", .geo = {95, 154, 24, 122},
                           .tabIndex = 3, .parent = "HMCV"}, kInertCanvas),
        label(ScorePage, {.no = 338, .index = 1, .geo = {48, 60, 68, 20}, .tabIndex = 4, .text = "Moderato",
                          .lock = Free, .font = "Osaka", .size = 14.0, .color = rgb(0xff, 0xff, 0x00),
                          .bold = true, .multiline = true, .textAlign = 1, .parent = "HMCV"}),
        label(ScorePage, {.no = 340, .index = 5, .geo = {699, 377, 30, 22}, .tabIndex = 43, .text = "歌手"}),
        label(ScorePage, {.no = 341, .index = 6, .geo = {717, 556, 70, 22}, .tabIndex = 44, .text = "再生/中止"}),
        dynamicsButton(346, 0, 243, 37, "0"),
        dynamicsButton(347, 1, 276, 34, "pp"),
        dynamicsButton(348, 2, 309, 33, "p"),
        dynamicsButton(349, 3, 343, 32, "mp"),
        dynamicsButton(350, 4, 376, 31, "m"),
        dynamicsButton(351, 5, 410, 30, "mf"),
        dynamicsButton(352, 6, 445, 29, "f"),
        dynamicsButton(353, 7, 479, 28, "ff"),
        label(ScorePage, {.no = 354, .index = 7, .geo = {119, 594, 120, 22}, .tabIndex = 45,
                          .text = "音符の音長と音強"}),
        notePlayer(355, 0),
        notePlayer(356, 1),
        timer(357, "Ti1", 100),
        // Hidden above the content area; nothing is ever played through it.
        record(358, Kind::MoviePlayer, "MP", NoIndex, nullptr,
               head("MP", NoIndex, {894, -9, 5, 5}, LeftTop)
                   + Props{{"TabPanelIndex", 0}, {"TabIndex", 46}, {"TabStop", true},
                           {"AutoDeactivate", true}, {"AutoResize", false}, {"Border", false},
                           {"HasStep", false}, {"HelpTag", ""}, {"Speaker", false},
                           {"Transparent", true}, {"Visible", false}, {"AutoPlay", false},
                           {"Controller", 0}, {"Looping", false}, {"Palindrome", false},
                           {"PlayerType", 1}, {"InitialParent", ""}},
               {"Open"}),
        timer(359, "Ti0", 75),
    };
}
