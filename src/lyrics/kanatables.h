#pragma once
// The four fixed tables that turn one kana syllable into the synthesizer's phoneme
// codes. Kana sides are plain strings searched for the syllable; phoneme sides are
// "*"-separated lists read by field number, the first field being 1.

#include <QStringView>

namespace lyrics {

// Syllables of two characters, a kana and a small kana: 120 entries. Entry k is
// characters 2k-1 and 2k of either kana string and field k of the phoneme list.
inline constexpr char16_t KanaPairHiragana[] =
    u"きゃきぃきゅきぇきょしゃしぃしゅしぇしょちゃちぃちゅちぇちょにゃにぃにゅにぇにょ"
    u"ひゃひぃひゅひぇひょみゃみぃみゅみぇみょりゃりぃりゅりぇりょぎゃぎぃぎゅぎぇぎょ"
    u"じゃじぃじゅじぇじょびゃびぃびゅびぇびょぴゃぴぃぴゅぴぇぴょゔぁゔぃゔゅゔぇゔょ"
    u"いぃいぇうぁうぃうぅうぇうぉぐぁぐぃぐぅぐぇぐぉくぁくぃくぅくぇくぉすぁすぃすぅすぇすぉ"
    u"つぁつぃつぅつぇつぉてゃてぃてゅてぇてょとぁとぃとぅとぇとぉでゃでぃでゅでぇでょ"
    u"どぁどぃどぅどぇどぉぢゃぢぃぢゅぢぇぢょふぁふぃふぅふぇふぉふゃふゅふょ";
inline constexpr char16_t KanaPairKatakana[] =
    u"キャキィキュキェキョシャシィシュシェショチャチィチュチェチョニャニィニュニェニョ"
    u"ヒャヒィヒュヒェヒョミャミィミュミェミョリャリィリュリェリョギャギィギュギェギョ"
    u"ジャジィジュジェジョビャビィビュビェビョピャピィピュピェピョヴァヴィヴュヴェヴョ"
    u"イィイェウァウィウゥウェウォグァグィグゥグェグォクァクィクゥクェクォスァスィスゥスェスォ"
    u"ツァツィツゥツェツォテャティテュテェテョトァトィトゥトェトォデャディデュデェデョ"
    u"ドァドィドゥドェドォヂャヂィヂュヂェヂョファフィフゥフェフォフャフュフョ";
inline constexpr char16_t KanaPairPhonemes[] =
    u"kyAA*kyIY*kyUW*kyEH*kyOW*SAA*SIY*SUW*SAE*SOW*CAA*CIY*CUW*CEH*CAO*"
    u"nyAA*nyIY*nyUW*nyEH*nyAO*hyAA*hyIY*hyUW*hyEH*hyAO*myAA*myIY*myUW*myEH*myAO*"
    u"ryAA*ryIY*ryUW*ryEH*ryAO*gyAA*gyIY*gyUW*gyEH*gyOW*ZAA*ZIY*ZUW*ZAE*ZOW*"
    u"vyAA*vyIY*vyUW*vyEH*vyAO*pyAA*pyIY*pyUW*pyEH*pyAO*bwAA*bwIY*bwUW*bwEH*bwAO*"
    u"yIY*yEH*wvAA*wvIY*wvUW*wvAE*wvOW*gwAX*gwIX*gwUW*gwEY*gwOW*kwAX*kwIX*kwUW*"
    u"kwEY*kwOW*swAA*swIY*swUW*swAE*swOW*tyAA*tyIY*tyUW*tyEH*tyAO*TyAA*TyIY*TyUW*"
    u"TyEH*TyAO*TwAA*TwIY*TwUW*TwEH*TwAO*DyAA*DyIY*DyUW*DyEH*DyAO*dyAA*dyIY*dyUW*"
    u"dyEH*dyAO*ZyAA*ZyIY*ZyUW*ZyEH*ZyAO*fAO*fIH*fUW*fEH*fOW*fyAA*fyUW*fyAO";

// Syllables of one character: 82 entries. Entry k is character k of a kana string and
// field k of the phoneme list. Entry 1 is the ideographic space (hiragana string) and
// the blank (katakana string); entries 75 to 82 stand in the hiragana string only.
inline constexpr char16_t KanaSingleHiragana[] =
    u"\u3000あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"
    u"やゆよらりるれろわをんがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽゔっ"
    u"ー、。ヵヶゎ？！";
inline constexpr char16_t KanaSingleKatakana[] =
    u" アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモ"
    u"ヤユヨラリルレロワヲンガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴッ";
inline constexpr char16_t KanaSinglePhonemes[] =
    u" *AA*IY*UW*EH*OW*kAA*kIY*kUW*kAE*kOW*sAA*sIY*sUW*sEH*sAO*tAA*tIY*tUH*tEH*tAO*"
    u"nAA*nIY*nUW*nEH*nAO*hAA*hIY*hUW*hEH*hOW*mAA*mIY*mUW*mEH*mOW*yAA*yUW*yAO*"
    u"lAA*lIY*lUW*lEH*lOW*wAA*wOW*UHn*gAA*gIY*gUW*gEH*gOW*zAA*zIY*zUW*zEH*zOW*"
    u"dAA*dIY*dUW*dEH*dOW*bAA*bIY*bUW*bEH*bOW*pAA*pIY*pUW*pEH*pAO*pwU*tIX*"
    u"@@*,*.*kr*rg*wAX*?*!";

// Digits, the fallback of the single table: ASCII then full-width, the same ten words
// twice so both forms of a digit give the same word.
inline constexpr char16_t DigitString[] = u"0123456789０１２３４５６７８９";
inline constexpr char16_t DigitPhonemes[] =
    u"zEHlOW*IYC*nIY*sAAn*yAOn*gOW*lOWk*nAAm*hAACh*kyUW*"
    u"zEHlOW*IYC*nIY*sAAn*yAOn*gOW*lOWk*nAAm*hAACh*kyUW";

// The characters that belong to the syllable before them. ぃぇィェ stand in it twice.
inline constexpr char16_t SmallKanaList[] = u"ぁぃぅぇぉゃぃゅぇょァィゥェォャィュェョ";

// Field n (from 1) of a list split at sep; the empty text past the last field or for
// n < 1.
QStringView field(QStringView list, QChar sep, qsizetype n);

bool isSmallKana(QChar c);

// Phonemes of a two-character syllable, or the empty text.
QString ChangePhone2(QStringView syllable);
// Phonemes of a one-character syllable (kana, punctuation, then digits), or the empty
// text.
QString ChangePhone1(QStringView syllable);

} // namespace lyrics
