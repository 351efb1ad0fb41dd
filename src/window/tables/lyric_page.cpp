/*
 * Builds the fixed list of records for one page's controls, each with its number, name, index,
 * place, text and events. lyricPageRecords writes the rows out in order and hands each to a
 * template of rows.h, which adds the keys its kind shares. The six palette helpers each fix a
 * control name and an event list and go through paletteKey, which sets the key size and calls key.
 * Nothing here keeps state between calls, so the list is built anew each time. Rows follow their
 * record numbers, not their places on screen.
 */
#include "window/tables/controltable.h"
#include "window/tables/rows.h"

// The lyric page "歌詞の音素変換", in stored order: the two lyric areas, the phoneme
// palette, the edit keys, the reading-mode switch, the song title and their labels.
// The kana keyboard between the two areas has a table of its own.

namespace {

using namespace rows;

// The palette's keys are 70 x 23; a key inserts its own code, not its caption.
ControlRecord paletteKey(const char* name, Events events, int no, qint64 index, int left, int top,
                         int tabIndex, const char* caption)
{
    // Whatever is not named here comes from KeyRow's defaults: bevel 0, Osaka at 12, not bold,
    // enabled. Designators must follow the order in which KeyRow declares its fields, or C++
    // rejects the row, so moving a field there can mean editing this line.
    return key(LyricPage, {.no = no, .name = name, .index = index, .geo = {left, top, 70, 23},
                .tabIndex = tabIndex, .caption = caption},
               events);
}

// Vowel keys fill two rows of eight, 71 apart: left is 110 + 71 * (index % 8), and top is 553 for
// indexes 0 to 7 and 576 from 8 on. Index 9 gives 110 + 71 = 181 and 576. The table writes these
// numbers out, so moving the grid means editing all sixteen rows.
ControlRecord vowel(int no, qint64 index, int left, int top, int tabIndex, const char* caption)
{
    // Of the palette helpers only this one asks for Open as well as Action. The array behind the
    // braced list lives until the end of this return expression, long enough for the calls below
    // it but not for anyone who keeps the view.
    return paletteKey("VoBB", {"Open", "Action"}, no, index, left, top, tabIndex, caption);
}
// Members 0 to 6 stand at top 600, 7 to 14 at 624 and 15 to 25 at 647. Member 26, the blank, is
// stored much later as number 116 and stands at the end of the modifier row, at 889, 694, yet it
// is still found as CBB 26 and not under MBB.
ControlRecord consonant(int no, qint64 index, int left, int top, int tabIndex, const char* caption)
{
    return paletteKey("CBB", {"Action"}, no, index, left, top, tabIndex, caption);
}
// Twelve members, indexes 0 to 11, share one line on screen. Member 0 is number 40, stored ahead
// of the row titles, and the others are 86 to 96, so the index ties the family together, not its
// position in the table.
ControlRecord punctuation(int no, qint64 index, int left, int top, int tabIndex, const char* caption)
{
    return paletteKey("PBB", {"Action"}, no, index, left, top, tabIndex, caption);
}
// Member 0 is number 39 and members 1 to 10 are 97 to 106. A sign in the caption does not identify
// a key: the hyphen begins both MBB 6 and PBB 10, so it takes name and index together to tell them
// apart.
ControlRecord modifier(int no, qint64 index, int left, int top, int tabIndex, const char* caption)
{
    return paletteKey("MBB", {"Action"}, no, index, left, top, tabIndex, caption);
}
// The row's title, number 108, is stored between members 0 and 1. The eight commands are therefore
// not an unbroken run, and stepping through records from 107 would pick up a label.
ControlRecord command(int no, qint64 index, int left, int top, int tabIndex, const char* caption)
{
    return paletteKey("FBB", {"Action"}, no, index, left, top, tabIndex, caption);
}
// Members 0 and 1 are numbers 117 and 118, while member 2, which clears everything by its caption,
// is stored far off as 332. On screen it stands beside them, at 894, 555 against 823, 554.
ControlRecord editKey(int no, qint64 index, int left, int top, int tabIndex, const char* caption)
{
    return paletteKey("BBB", {"Action"}, no, index, left, top, tabIndex, caption);
}

// Shared by PhoneEF and TextEF, so a change here reaches both. The song title field EF passes a
// list of its own, with TextChange and LostFocus but no key events.
const Events kLyricArea = {"GotFocus", "KeyDown", "KeyUp"};
// Used for SpeakCV 2 and 3. Members 0 and 1 are on the score page, whose file has its own constant
// with the same four events; both sit in unnamed namespaces, so an edit to one does not reach the
// other.
const Events kSpeakCV = {"MouseDown", "MouseUp", "MouseExit", "MouseEnter"};

// The kana lyric the program starts with: one syllable or two per note, each note's
// kana followed by ",", every syllable one that the conversion knows.
const char* const kSampleLyric =
    "あ,さ,の,と,り,が,ピッ,と,な,い,て,"
    "ね,ず,み,も,チュー,と,こ,た,え,た,"
    "そ,ら,に,ラ,の,お,と,"
    "さ,あ,み,ん,な,で,うた,おう,ねー,よー,";

} // namespace

// Numbers rise from 34 to 125 and go on from 331 to 345 with gaps. The score page's table uses 333
// to 338, 340 and 341, so a number chosen for a new row has to be checked against that table too.
std::vector<ControlRecord> lyricPageRecords()
{
    // ST indexes skip values (1 then 3, 8 then 10), so a title cannot be found by counting rows,
    // and tab indexes repeat: PhoneEF and the first radio button both have 0. Title 36 carries the
    // words for radio buttons 120 and 121. Its runs of spaces leave room for the buttons at left
    // 301 and 364, so a change to its text, size or place has to be matched by theirs.
    return {
        // ---- layout chunk 1 (after the staff and the note-cell template) ----
        area(LyricPage, {.no = 34, .name = "PhoneEF", .geo = {90, 460, 900, 80}, .tabIndex = 0}, kLyricArea),
        title(LyricPage, {.no = 35, .index = 0, .geo = {50, 42, 400, 18}, .tabIndex = 3,
               .text = "歌詞の日本語入力 ((全角)ひらがな カタカナ、(全角,半角)数字 、。？！)", .size = 14.0}),
        title(LyricPage, {.no = 36, .index = 1, .geo = {197, 431, 300, 20}, .tabIndex = 4,
               .text = "読み上げモード (      音素"
                       "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000"
                       "アルファベット )",
               .size = 14.0}),
        vowel(37, 0, 110, 553, 7, "AA: あぁ"),
        consonant(38, 0, 110, 600, 8, "C: ちぃchin"),
        modifier(39, 0, 110, 694, 9, "1: アクセント"),
        punctuation(40, 0, 110, 670, 10, ", :  読点↓"),
        title(LyricPage, {.no = 41, .index = 3, .geo = {49, 553, 60, 20}, .tabIndex = 11, .text = "母音(16)"}),
        title(LyricPage, {.no = 42, .index = 4, .geo = {48, 600, 30, 20}, .tabIndex = 12, .text = "子音"}),
        title(LyricPage, {.no = 43, .index = 5, .geo = {44, 694, 50, 22}, .tabIndex = 13, .text = "修飾子"}),
        title(LyricPage, {.no = 44, .index = 6, .geo = {44, 671, 50, 20}, .tabIndex = 14, .text = "句読点"}),
        vowel(45, 1, 181, 553, 15, "AO: あー"),
        vowel(46, 2, 252, 553, 16, "AW: あぅ"),
        vowel(47, 3, 323, 553, 17, "AX: あっ"),
        vowel(48, 4, 394, 553, 18, "AY: あぃ"),
        vowel(49, 5, 465, 553, 19, "IH: いっ"),
        vowel(50, 6, 536, 553, 20, "IY: いー"),
        vowel(51, 7, 607, 553, 21, "IX: いっ"),
        vowel(52, 8, 110, 576, 22, "UW: うー"),
        vowel(53, 9, 181, 576, 23, "UH: うっ"),
        vowel(54, 10, 252, 576, 24, "UX: うぁ"),
        vowel(55, 11, 323, 576, 25, "AE: えー"),
        vowel(56, 12, 394, 576, 26, "EH: えぇ"),
        vowel(57, 13, 465, 576, 27, "EY: えぃ  "),
        vowel(58, 14, 536, 576, 28, "OW: おぅ"),
        vowel(59, 15, 607, 576, 29, "OY: おぃ"),
        consonant(60, 1, 181, 600, 30, "D: ぜthem"),

        // ---- layout chunk 2 ----
        consonant(61, 2, 252, 600, 31, "J: じゃjump"),
        consonant(62, 3, 323, 600, 32, "N: んtang"),
        consonant(63, 4, 394, 600, 33, "S: しっshin"),
        consonant(64, 5, 465, 600, 34, "T: しゃthin"),
        consonant(65, 6, 536, 600, 35, "Z:じゃmsure"),
        consonant(66, 7, 110, 624, 36, "b: ぶbin"),
        consonant(67, 8, 181, 624, 37, "d: でぃdin"),
        consonant(68, 9, 252, 624, 38, "f: ふぃfin"),
        consonant(69, 10, 323, 624, 39, "g: げgain"),
        consonant(70, 11, 394, 624, 40, "h: はhat"),
        consonant(71, 12, 465, 624, 41, "k: きぃkin"),
        consonant(72, 13, 536, 624, 42, "l: らlimb"),
        consonant(73, 14, 607, 624, 43, "m: まぁmat"),
        consonant(74, 15, 110, 647, 44, "n: ぬnat"),
        consonant(75, 16, 181, 647, 45, "p: ぴpin"),
        consonant(76, 17, 252, 647, 46, "r: ranらぁ"),
        consonant(77, 18, 323, 647, 47, "s: しゅsin"),
        consonant(78, 19, 394, 647, 48, "t: つぅtin"),
        consonant(79, 20, 465, 647, 49, "v: ばvan"),
        consonant(80, 21, 536, 647, 50, "w: うぇwet"),
        consonant(81, 22, 607, 647, 51, "y: いぇyet"),
        consonant(82, 23, 678, 647, 52, "z: ずぅzen"),
        title(LyricPage, {.no = 83, .index = 7, .geo = {74, 625, 30, 20}, .tabIndex = 53, .text = "",
               .color = kBlack}),
        consonant(84, 24, 819, 647, 54, "%: 無音"),
        consonant(85, 25, 889, 647, 55, "@：吸音"),
        punctuation(86, 1, 181, 670, 56, ".： 句点↑"),
        punctuation(87, 2, 252, 670, 57, "?： 疑問符↑"),
        punctuation(88, 3, 323, 670, 58, "!: 感嘆符↓"),
        punctuation(89, 4, 394, 670, 59, ";セミコロン↑"),
        punctuation(90, 5, 465, 670, 60, ":：コロン→"),

        // ---- layout chunk 3 ----
        punctuation(91, 6, 536, 670, 61, "(): かっこ↓"),
        punctuation(92, 7, 607, 670, 62, "\" : 引用符~"),
        punctuation(93, 8, 677, 670, 63, "' : 半引用符~"),
        punctuation(94, 9, 748, 670, 64, "...: 休止→"),
        punctuation(95, 10, 819, 670, 65, "-\u3000: 小休止→"),
        // "&&" is how a caption writes one ampersand; it shows as "&".
        punctuation(96, 11, 889, 671, 66, "&&: アンド~"),
        modifier(97, 1, 181, 694, 67, "2: アクセント"),
        modifier(98, 2, 252, 694, 68, "=: 音をきる"),
        modifier(99, 3, 323, 694, 69, "~: 強調"),
        modifier(100, 4, 394, 694, 70, "_: 普通"),
        modifier(101, 5, 465, 694, 71, "+; 強める"),
        modifier(102, 6, 536, 694, 72, "-: 弱める"),
        modifier(103, 7, 607, 694, 73, "/: 音上げる"),
        modifier(104, 8, 677, 694, 74, "¥: 音下げる"),
        modifier(105, 9, 748, 694, 75, ">: 延ばす"),
        modifier(106, 10, 819, 694, 76, "<: 縮める"),
        command(107, 0, 110, 718, 77, "T: テキスト"),
        title(LyricPage, {.no = 108, .index = 8, .geo = {44, 719, 60, 20}, .tabIndex = 78, .text = "コマンド [  ]"}),
        command(109, 1, 182, 718, 79, "P: 音素"),
        command(110, 2, 252, 718, 80, "em: 強調"),
        command(111, 3, 323, 718, 81, "pmod:抑揚"),
        command(112, 4, 394, 718, 82, "+-: 高低"),
        command(113, 5, 465, 718, 83, "rate: 音長"),
        command(114, 6, 536, 718, 84, "volm: 音量"),
        command(115, 7, 607, 718, 85, "pbas:音程"),
        consonant(116, 26, 889, 694, 86, " : \" \"空白"),
        editKey(117, 0, 823, 554, 87, "削除"),
        editKey(118, 1, 823, 578, 88, "改行"),
        groupBox(LyricPage, 119, "GB", {204, 425, 187, 30}, 89),
        radio(LyricPage, 120, 0, {301, 433, 30, 20}, 0, true),

        // ---- layout chunk 4 (the kana keys from 126 on are the keyboard's) ----
        radio(LyricPage, 121, 1, {364, 433, 30, 20}, 1, false),
        key(LyricPage, {.no = 122, .name = "BBC", .geo = {338, 358, 160, 50}, .tabIndex = 92,
             .caption = "↓ 音素へ簡易変換", .bevel = 3, .font = "System", .size = 18.0, .bold = true},
            {"Action"}),
        area(LyricPage, {.no = 123, .name = "TextEF", .geo = {90, 66, 900, 80}, .tabIndex = 94,
              .text = kSampleLyric},
             kLyricArea),
        key(LyricPage, {.no = 124, .name = "BBF", .geo = {723, 428, 100, 24}, .tabIndex = 96,
             .caption = "Aiffで保存", .bevel = 3, .font = "System", .size = 14.0, .bold = true},
            {"Action"}),
        title(LyricPage, {.no = 125, .index = 10, .geo = {50, 428, 150, 24}, .tabIndex = 98,
               .text = "歌詞の音素表現を編集", .size = 14.0}),

        // ---- layout chunk 11 (between the staff head, the dynamics palette and the
        // window-level members) ----
        title(LyricPage, {.no = 331, .index = 14, .geo = {313, 303, 50, 22}, .tabIndex = 309, .text = "促音"}),
        editKey(332, 2, 894, 555, 311, "全削除"),
        key(LyricPage, {.no = 339, .name = "DBB", .index = 31, .geo = {367, 325, 35, 20}, .tabIndex = 317,
             .caption = "ー"},
            {"Action", "Open"}),
        area(LyricPage, {.no = 342, .name = "EF", .index = 0, .geo = {652, 40, 200, 22}, .tabIndex = 318,
              .text = "名称未決定", .scrollbar = false, .color = kGrey, .transparent = false,
              .bold = false, .size = 12.0},
             {"LostFocus", "Open", "GotFocus", "TextChange"}),
        title(LyricPage, {.no = 343, .index = 16, .geo = {600, 41, 40, 20}, .tabIndex = 319,
               .text = "曲名", .size = 14.0}),
        canvas(LyricPage, {.no = 344, .name = "SpeakCV", .index = 2, .picture = "Speaker2",
                           .geo = {994, 64, 23, 25}, .tabIndex = 320, .lock = LeftTop}, kSpeakCV),
        canvas(LyricPage, {.no = 345, .name = "SpeakCV", .index = 3, .picture = "Speaker2",
                           .geo = {995, 459, 23, 25}, .tabIndex = 321, .lock = LeftTop}, kSpeakCV),
    };
}
