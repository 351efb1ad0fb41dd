/*
 * Produces the records of the kana keyboard as one literal list. Each key row calls a small helper
 * that fixes the array name, and the helpers all end in kana(), which adds the page, the key size
 * and the events; the block titles go to title() directly. controlTable() then merges the list
 * with those of the other pages and sorts by number, and chunkRecords() cuts the result into runs
 * of 30. A row's number therefore decides where its control ends up, not its place in the list.
 */
#include "window/tables/controltable.h"
#include "window/tables/rows.h"

// The kana keyboard of the lyric page, in stored order: the fifty-sound keys KBB, the
// two-kana keys YBB and YBB2, the voiced-kana keys DBB and the titles of their blocks.
//
// Rows are built from the shared templates of rows.h and give only what differs between
// keys. Positions are typed as stored: some keys stand a point or two off their block's
// grid, and they stay there.

namespace {

using namespace rows;

// On is 0 and Off is 1, the reverse of a bool, so a State has to be compared with On and never
// passed as a truth value. A key that is Off still has its record: it holds its index and its
// place, so the keys after it keep theirs.
enum State { On, Off };

// Shared by the keys of all four arrays, since every one of them is built through kana(). The
// block titles are not, so they do not get these events from here.
const Events kKanaKey = {"Action", "Open"};

// A kana key is 35 x 20; it writes its family's kana for its index, not its caption.
ControlRecord kana(const char* array, int no, qint64 index, int left, int top, int tabIndex,
                   const char* caption, State state, double size)
{
    // Designated initialisers have to follow the order in which the fields are declared, so a new
    // field must be slotted in at its proper place; fields left out keep their defaults. The fixed
    // width of 35 fits the column spacing: in the first row the keys start at 128, 163 and 199, so
    // the first two touch and the third stands one point off.
    return key(LyricPage, {.no = no, .name = array, .index = index, .geo = {left, top, 35, 20},
                .tabIndex = tabIndex, .caption = caption, .size = size, .enabled = state == On},
               kKanaKey);
}

// Indexes run five to a row, so index = 5 * row + column counted from 0: く is 7, row 1 and column
// 2. The disabled keys at 36 and 38 fill the gaps of the や row, which keeps よ at 39 = 5 * 7 + 4. ん
// follows alone at 50. The defaults at the end let an ordinary row leave out both state and size;
// a row that needs a smaller caption has to give the state as well, as "(い)" does with Off, 10.0.
ControlRecord fiftySound(int no, qint64 index, int left, int top, int tabIndex, const char* caption,
                         State state = On, double size = 12.0)
{
    // The array name and index 0 together mark the template member, so templateRecord("KBB") finds
    // record 126, the あ key. The other three arrays start at index 0 in the same way.
    return kana("KBB", no, index, left, top, tabIndex, caption, state, size);
}
// Covers indexes 0 to 69, again five to a row, in two blocks side by side. The first block holds
// twelve rows, up to index 59 at the bottom; index 60, つぁ, starts again at the top with left 771.
// The stored number is the index plus 179, so てょ at 69 is 248.
ControlRecord twoKana(int no, qint64 index, int left, int top, int tabIndex, const char* caption,
                      State state = On)
{
    return kana("YBB", no, index, left, top, tabIndex, caption, state, 12.0);
}
// Carries on the second block under the last keys of YBB, but counts from 0 again: index 0 is いぁ
// in YBB and でゃ here, so an index means nothing without its array. The stored number is the index
// plus 249, up to りょ at 49 with 298.
ControlRecord twoKana2(int no, qint64 index, int left, int top, int tabIndex, const char* caption)
{
    // The state is fixed to On, as no key of this array is disabled. To switch one off, this
    // helper first needs a state parameter like that of twoKana.
    return kana("YBB2", no, index, left, top, tabIndex, caption, On, 12.0);
}
// Up to index 19 a key has the same index as its plain kana in KBB: が and か are both 5, だ and た
// both 15. After that the two part, because the な row has no voiced form: ば is 20 while は is 25.
// Code that goes from one array to the other cannot simply reuse the index. Of the first five only
// ゔ at 2 is on.
ControlRecord voiced(int no, qint64 index, int left, int top, int tabIndex, const char* caption,
                     State state = On)
{
    // The stored number is the index plus 300, so っ, alone below the grid at index 30, is 330, the
    // last number of chunk 10.
    return kana("DBB", no, index, left, top, tabIndex, caption, state, 12.0);
}

} // namespace

// The numbers run from 126 to 330 without a gap, 205 records in all: 51 in KBB, 70 in YBB, 50 in
// YBB2, 31 in DBB and 3 titles. The list is returned by value, and controlTable() copies it into
// its own table, so a change to a returned list does not reach the window's records.
std::vector<ControlRecord> kanaKeyboardRecords()
{
    // The chunk follows from the number alone: 150 closes chunk 4 and 151 opens chunk 5, even
    // though both belong to KBB. Renumbering a row can therefore move its control into another
    // chunk, whatever heading it stands under here. The tab index is typed separately and cannot
    // be worked out from the number: 140 has 113, but 141 has 119. In a new row, number, index,
    // position and tab index each have to be set by hand.
    return {
        // ---- layout chunk 4 (its last 25): the fifty-sound rows あ to な ----
        fiftySound(126, 0, 128, 157, 99, "あ"),
        fiftySound(127, 1, 163, 157, 100, "い"),
        fiftySound(128, 2, 199, 157, 101, "う"),
        fiftySound(129, 3, 235, 157, 102, "え"),
        fiftySound(130, 4, 271, 157, 103, "お"),
        fiftySound(131, 5, 128, 177, 104, "か"),
        fiftySound(132, 6, 163, 177, 105, "き"),
        fiftySound(133, 7, 199, 177, 106, "く"),
        fiftySound(134, 8, 235, 177, 107, "け"),
        fiftySound(135, 9, 271, 177, 108, "こ"),
        fiftySound(136, 10, 128, 198, 109, "さ"),
        fiftySound(137, 11, 163, 198, 110, "し"),
        fiftySound(138, 12, 199, 198, 111, "す"),
        fiftySound(139, 13, 235, 198, 112, "せ"),
        fiftySound(140, 14, 271, 198, 113, "そ"),
        fiftySound(141, 15, 128, 219, 119, "た"),
        fiftySound(142, 16, 163, 219, 120, "ち"),
        fiftySound(143, 17, 199, 219, 121, "つ"),
        fiftySound(144, 18, 235, 219, 122, "て"),
        fiftySound(145, 19, 271, 219, 123, "と"),
        fiftySound(146, 20, 128, 240, 124, "な"),
        fiftySound(147, 21, 163, 240, 125, "に"),
        fiftySound(148, 22, 199, 240, 126, "ぬ"),
        fiftySound(149, 23, 235, 240, 127, "ね"),
        fiftySound(150, 24, 271, 240, 128, "の"),

        // ---- layout chunk 5: rows は to ん, the section titles, two-kana keys いぁ and いぃ ----
        fiftySound(151, 25, 128, 261, 129, "は"),
        fiftySound(152, 26, 163, 261, 130, "ひ"),
        fiftySound(153, 27, 199, 261, 131, "ふ"),
        fiftySound(154, 28, 235, 261, 132, "へ"),
        fiftySound(155, 29, 271, 261, 133, "ほ"),
        fiftySound(156, 30, 128, 282, 134, "ま"),
        fiftySound(157, 31, 163, 282, 135, "み"),
        fiftySound(158, 32, 199, 282, 136, "む"),
        fiftySound(159, 33, 235, 282, 137, "め"),
        fiftySound(160, 34, 271, 282, 138, "も"),
        fiftySound(161, 35, 128, 303, 139, "や"),
        fiftySound(162, 36, 164, 303, 140, "(い)", Off, 10.0),
        fiftySound(163, 37, 200, 303, 141, "ゆ"),
        fiftySound(164, 38, 236, 303, 142, "(え)", Off, 10.0),
        fiftySound(165, 39, 271, 303, 143, "よ"),
        fiftySound(166, 40, 129, 324, 144, "ら"),
        fiftySound(167, 41, 164, 324, 50, "り"),
        fiftySound(168, 42, 200, 324, 146, "る"),
        fiftySound(169, 43, 236, 324, 147, "れ"),
        fiftySound(170, 44, 271, 324, 148, "ろ"),
        fiftySound(171, 45, 129, 345, 149, "わ"),
        fiftySound(172, 46, 164, 346, 150, "ゐ"),
        fiftySound(173, 47, 200, 345, 151, "う'", Off),
        fiftySound(174, 48, 236, 345, 152, "ゑ"),
        fiftySound(175, 49, 271, 345, 153, "を"),
        fiftySound(176, 50, 128, 366, 154, "ん"),
        title(LyricPage, {.no = 177, .index = 11, .geo = {67, 157, 40, 20}, .tabIndex = 155, .text = "五十音"}),
        title(LyricPage, {.no = 178, .index = 12, .geo = {544, 156, 30, 20}, .tabIndex = 156, .text = "拗音："}),
        twoKana(179, 0, 580, 157, 157, "いぁ", Off),
        twoKana(180, 1, 616, 157, 158, "いぃ", Off),

        // ---- layout chunk 6: two-kana keys いゅ to ぐぃ ----
        twoKana(181, 2, 652, 157, 159, "いゅ", Off),
        twoKana(182, 3, 687, 157, 160, "いぇ"),
        twoKana(183, 4, 723, 157, 161, "いょ", Off),
        twoKana(184, 5, 580, 177, 162, "うぁ"),
        twoKana(185, 6, 616, 178, 163, "うぃ"),
        twoKana(186, 7, 652, 178, 164, "うぅ", Off),
        twoKana(187, 8, 687, 178, 165, "うぇ"),
        twoKana(188, 9, 723, 178, 166, "うぉ"),
        twoKana(189, 10, 580, 198, 167, "ゔぁ"),
        twoKana(190, 11, 616, 199, 168, "ゔぃ"),
        twoKana(191, 12, 652, 199, 169, "ゔぅ", Off),
        twoKana(192, 13, 687, 199, 170, "ゔぇ"),
        twoKana(193, 14, 723, 199, 171, "ゔょ"),
        twoKana(194, 15, 580, 219, 172, "きゃ"),
        twoKana(195, 16, 616, 220, 173, "きぃ"),
        twoKana(196, 17, 652, 220, 174, "きゅ"),
        twoKana(197, 18, 687, 220, 175, "きぇ"),
        twoKana(198, 19, 723, 220, 176, "きょ"),
        twoKana(199, 20, 580, 240, 177, "ぎゃ"),
        twoKana(200, 21, 616, 242, 178, "ぎぃ"),
        twoKana(201, 22, 652, 241, 179, "ぎゅ"),
        twoKana(202, 23, 687, 241, 180, "ぎぇ"),
        twoKana(203, 24, 723, 241, 181, "ぎょ"),
        twoKana(204, 25, 580, 261, 182, "くぁ"),
        twoKana(205, 26, 616, 262, 183, "くぃ"),
        twoKana(206, 27, 652, 262, 184, "くぅ"),
        twoKana(207, 28, 687, 262, 185, "くぇ"),
        twoKana(208, 29, 723, 262, 186, "くぉ"),
        twoKana(209, 30, 580, 282, 187, "ぐぁ"),
        twoKana(210, 31, 616, 283, 188, "ぐぃ"),

        // ---- layout chunk 7: two-kana keys ぐぅ to つぃ ----
        twoKana(211, 32, 652, 283, 189, "ぐぅ"),
        twoKana(212, 33, 687, 283, 190, "ぐぇ"),
        twoKana(213, 34, 723, 283, 191, "ぐぉ"),
        twoKana(214, 35, 580, 303, 192, "しゃ"),
        twoKana(215, 36, 616, 304, 193, "しぃ"),
        twoKana(216, 37, 652, 304, 194, "しゅ"),
        twoKana(217, 38, 687, 304, 195, "しぇ"),
        twoKana(218, 39, 723, 304, 196, "しょ"),
        twoKana(219, 40, 580, 324, 197, "じゃ"),
        twoKana(220, 41, 616, 325, 198, "じぃ"),
        twoKana(221, 42, 652, 325, 199, "じゅ"),
        twoKana(222, 43, 687, 325, 200, "じぇ"),
        twoKana(223, 44, 723, 325, 201, "じょ"),
        twoKana(224, 45, 580, 345, 202, "すぁ"),
        twoKana(225, 46, 616, 346, 203, "すぃ"),
        twoKana(226, 47, 652, 346, 204, "すぅ"),
        twoKana(227, 48, 687, 346, 205, "すぇ"),
        twoKana(228, 49, 723, 346, 206, "すぉ"),
        twoKana(229, 50, 580, 366, 207, "ちゃ"),
        twoKana(230, 51, 616, 367, 208, "ちぃ"),
        twoKana(231, 52, 652, 367, 209, "ちゅ"),
        twoKana(232, 53, 687, 367, 210, "ちぇ"),
        twoKana(233, 54, 723, 367, 211, "ちょ"),
        twoKana(234, 55, 580, 387, 212, "ぢゃ"),
        twoKana(235, 56, 616, 388, 213, "ぢぃ"),
        twoKana(236, 57, 652, 388, 214, "ぢゅ"),
        twoKana(237, 58, 687, 388, 215, "ぢぇ"),
        twoKana(238, 59, 723, 388, 216, "ぢょ"),
        twoKana(239, 60, 771, 157, 217, "つぁ"),
        twoKana(240, 61, 807, 157, 218, "つぃ"),

        // ---- layout chunk 8: two-kana keys つぅ to ひぃ ----
        twoKana(241, 62, 843, 157, 219, "つぅ", Off),
        twoKana(242, 63, 879, 157, 220, "つぇ"),
        twoKana(243, 64, 914, 157, 221, "つぉ"),
        twoKana(244, 65, 771, 177, 222, "てゃ"),
        twoKana(245, 66, 807, 178, 223, "てぃ"),
        twoKana(246, 67, 843, 178, 224, "てゅ"),
        twoKana(247, 68, 879, 178, 225, "てぇ"),
        twoKana(248, 69, 914, 178, 226, "てょ"),
        twoKana2(249, 0, 772, 198, 227, "でゃ"),
        twoKana2(250, 1, 808, 198, 228, "でぃ"),
        twoKana2(251, 2, 844, 198, 229, "でゅ"),
        twoKana2(252, 3, 879, 198, 230, "でぇ"),
        twoKana2(253, 4, 914, 198, 231, "でょ"),
        twoKana2(254, 5, 772, 219, 232, "とぁ"),
        twoKana2(255, 6, 808, 219, 233, "とぃ"),
        twoKana2(256, 7, 844, 219, 234, "とぅ"),
        twoKana2(257, 8, 879, 219, 235, "とぇ"),
        twoKana2(258, 9, 914, 219, 236, "とぉ"),
        twoKana2(259, 10, 772, 240, 237, "どぁ"),
        twoKana2(260, 11, 807, 240, 238, "どぃ"),
        twoKana2(261, 12, 843, 240, 239, "どぅ"),
        twoKana2(262, 13, 879, 240, 240, "どぇ"),
        twoKana2(263, 14, 914, 240, 241, "どぉ"),
        twoKana2(264, 15, 772, 261, 242, "にゃ"),
        twoKana2(265, 16, 807, 261, 243, "にぃ"),
        twoKana2(266, 17, 843, 261, 244, "にゅ"),
        twoKana2(267, 18, 879, 261, 245, "にぇ"),
        twoKana2(268, 19, 914, 261, 246, "にょ"),
        twoKana2(269, 20, 772, 282, 247, "ひゃ"),
        twoKana2(270, 21, 807, 282, 248, "ひぃ"),

        // ---- layout chunk 9: two-kana keys ひゅ to りょ, the voiced-kana title and its first key ----
        twoKana2(271, 22, 843, 282, 249, "ひゅ"),
        twoKana2(272, 23, 879, 282, 250, "ひぇ"),
        twoKana2(273, 24, 914, 282, 251, "ひょ"),
        twoKana2(274, 25, 772, 303, 252, "ふぁ"),
        twoKana2(275, 26, 807, 303, 253, "ふぃ"),
        twoKana2(276, 27, 843, 303, 254, "ふぅ"),
        twoKana2(277, 28, 879, 303, 255, "ふぇ"),
        twoKana2(278, 29, 914, 303, 256, "ふぉ"),
        twoKana2(279, 30, 772, 324, 257, "びゃ"),
        twoKana2(280, 31, 807, 324, 258, "びぃ"),
        twoKana2(281, 32, 843, 324, 259, "びゅ"),
        twoKana2(282, 33, 879, 324, 260, "びぇ"),
        twoKana2(283, 34, 914, 324, 261, "びょ"),
        twoKana2(284, 35, 772, 345, 262, "ぴゃ"),
        twoKana2(285, 36, 807, 345, 263, "ぴぃ"),
        twoKana2(286, 37, 843, 345, 264, "ぴゅ"),
        twoKana2(287, 38, 879, 345, 265, "ぴぇ"),
        twoKana2(288, 39, 914, 345, 266, "ぴょ"),
        twoKana2(289, 40, 772, 366, 267, "みゃ"),
        twoKana2(290, 41, 807, 366, 268, "みぃ"),
        twoKana2(291, 42, 843, 366, 269, "みゅ"),
        twoKana2(292, 43, 879, 366, 270, "みぇ"),
        twoKana2(293, 44, 914, 366, 271, "みょ"),
        twoKana2(294, 45, 772, 386, 272, "りゃ"),
        twoKana2(295, 46, 808, 386, 273, "りぃ"),
        twoKana2(296, 47, 844, 387, 274, "りゅ"),
        twoKana2(297, 48, 879, 387, 275, "りぇ"),
        twoKana2(298, 49, 914, 387, 276, "りょ"),
        title(LyricPage, {.no = 299, .index = 13, .geo = {310, 156, 120, 20}, .tabIndex = 277, .text = "濁音、半濁音"}),
        voiced(300, 0, 328, 177, 278, "", Off),

        // ---- layout chunk 10: the voiced and semi-voiced kana and the small tsu ----
        voiced(301, 1, 364, 178, 279, "", Off),
        voiced(302, 2, 399, 178, 280, "ゔ"),
        voiced(303, 3, 435, 177, 281, "", Off),
        voiced(304, 4, 468, 177, 282, "", Off),
        voiced(305, 5, 328, 199, 283, "が"),
        voiced(306, 6, 363, 199, 284, "ぎ"),
        voiced(307, 7, 399, 199, 285, "ぐ"),
        voiced(308, 8, 434, 200, 286, "げ"),
        voiced(309, 9, 470, 199, 287, "ご"),
        voiced(310, 10, 328, 221, 288, "ざ"),
        voiced(311, 11, 363, 221, 289, "じ"),
        voiced(312, 12, 399, 221, 290, "ず"),
        voiced(313, 13, 435, 221, 291, "ぜ"),
        voiced(314, 14, 470, 221, 292, "ぞ"),
        voiced(315, 15, 328, 242, 293, "だ"),
        voiced(316, 16, 363, 242, 294, "ぢ"),
        voiced(317, 17, 399, 242, 295, "づ"),
        voiced(318, 18, 435, 242, 296, "で"),
        voiced(319, 19, 471, 242, 297, "ど"),
        voiced(320, 20, 328, 264, 298, "ば"),
        voiced(321, 21, 363, 264, 299, "び"),
        voiced(322, 22, 399, 264, 300, "ぶ"),
        voiced(323, 23, 435, 264, 301, "べ"),
        voiced(324, 24, 470, 264, 302, "ぼ"),
        voiced(325, 25, 328, 286, 303, "ぱ"),
        voiced(326, 26, 363, 286, 304, "ぴ"),
        voiced(327, 27, 399, 286, 305, "ぷ"),
        voiced(328, 28, 435, 286, 306, "ぺ"),
        voiced(329, 29, 470, 286, 307, "ぽ"),
        voiced(330, 30, 331, 324, 308, "っ"),
    };
}
