#pragma once
// What the on-screen keys of the lyric page write: the kana keyboard's four families
// and the phoneme palette's five. Key i of a family reads field i + 1 of its list.

#include <QString>
#include <QStringView>

namespace lyrics {

// Kana keys: each writes its syllable and ",". Field 48 is "う'" (a disabled key).
inline constexpr char16_t FiftySoundKeyList[] =
    u"あ,い,う,え,お,か,き,く,け,こ,さ,し,す,せ,そ,た,ち,つ,て,と,な,に,ぬ,ね,の,"
    u"は,ひ,ふ,へ,ほ,ま,み,む,め,も,や,い,ゆ,え,よ,ら,り,る,れ,ろ,わ,ゐ,う',ゑ,を,ん";
inline constexpr char16_t TwoKanaKeyList[] =
    u"いぁ,いぃ,いゅ,いぇ,いょ,うぁ,うぃ,うぅ,うぇ,うぉ,ゔぁ,ゔぃ,ゔぅ,ゔぇ,ゔょ,"
    u"きゃ,きぃ,きゅ,きぇ,きょ,ぎゃ,ぎぃ,ぎゅ,ぎぇ,ぎょ,くぁ,くぃ,くぅ,くぇ,くぉ,"
    u"ぐぁ,ぐぃ,ぐぅ,ぐぇ,ぐぉ,しゃ,しぃ,しゅ,しぇ,しょ,じゃ,じぃ,じゅ,じぇ,じょ,"
    u"すぁ,すぃ,すぅ,すぇ,すぉ,ちゃ,ちぃ,ちゅ,ちぇ,ちょ,ぢゃ,ぢぃ,ぢゅ,ぢぇ,ぢょ,"
    u"つぁ,つぃ,つぅ,つぇ,つぉ,てゃ,てぃ,てゅ,てぇ,てょ,";
// Keys 30 to 34 are the び row and 35 to 39 the ぴ row, as their captions say.
inline constexpr char16_t TwoKanaKeyList2[] =
    u"でゃ,でぃ,でゅ,でぇ,でょ,とぁ,とぃ,とぅ,とぇ,とぉ,どぁ,どぃ,どぅ,どぇ,どぉ,"
    u"にゃ,にぃ,にゅ,にぇ,にょ,ひゃ,ひぃ,ひゅ,ひぇ,ひょ,ふぁ,ふぃ,ふぅ,ふぇ,ふぉ,"
    u"びゃ,びぃ,びゅ,びぇ,びょ,ぴゃ,ぴぃ,ぴゅ,ぴぇ,ぴょ,"
    u"みゃ,みぃ,みゅ,みぇ,みょ,りゃ,りぃ,りゅ,りぇ,りょ, ";
// Fields 1, 2, 4 and 5 belong to keys without a caption, which are disabled.
inline constexpr char16_t VoicedKanaKeyList[] =
    u",,ゔ,,,が,ぎ,ぐ,げ,ご,ざ,じ,ず,ぜ,ぞ,だ,ぢ,づ,で,ど,ば,び,ぶ,べ,ぼ,ぱ,ぴ,ぷ,ぺ,ぽ,っ,ー";

enum class KanaFamily { KBB, YBB, YBB2, DBB };

// The syllable key `index` of the family writes (without its ",").
QString kanaKeySyllable(KanaFamily family, qint64 index);
// Whether the family's keys also speak their syllable.
bool kanaKeySpeaks(KanaFamily family);
// The voice the kana keys speak with.
inline constexpr char16_t KanaVoice[] = u"Kyoko";

// Phoneme palette. The ninth modifier is one backslash (its key shows "¥"); the
// punctuation field "#" stands for a double quote.
inline constexpr char16_t VowelCodeList[] = u"AA,AO,AW,AX,AY,IH,IY,IX,UW,UH,UX,AE,EH,EY,OW,OY";
// The 27th key is the blank key.
inline constexpr char16_t ConsonantCodeList[] =
    u"C,D,J,N,S,T,Z,b,d,f,g,h,k,l,m,n,p,r,s,t,v,w,y,z,%,@, ";
inline constexpr char16_t ModifierList[] = u"1,2,=,~,_,+,-,/,\\,>,<";
inline constexpr char16_t PunctuationList[] = u",*.*?*!*;*:*()*#*'*...*-*&";
// Keys 5 ("rate") and 6 ("volm") insert the template their caption names.
inline constexpr char16_t CommandTemplateList[] =
    u"[[inpt TEXT]]~,[[inpt PHON]]~,[[emph +/-]],[[pmod 0-100]],[[pbas 1-127]],"
    u"[[rate 50-500]],[[volm 0.00-1.00]],[[pbas 60;volm 1.0;rate 80]]";

enum class PaletteFamily { VoBB, CBB, MBB, PBB, FBB };

// The field key `index` of the family reads.
QString paletteField(PaletteFamily family, qint64 index);
// What the key inserts into the phoneme lyric.
QString paletteInsert(PaletteFamily family, qint64 index);
// Whether the family's keys preview their code, and the text they preview.
bool paletteKeyPreviews(PaletteFamily family);
inline constexpr char16_t PreviewPrefix[] = u"[[inpt PHON]]~";
QString palettePreviewText(PaletteFamily family, qint64 index);

} // namespace lyrics
