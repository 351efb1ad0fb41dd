// The kana keyboard: every key writes its syllable and "," at the kana lyric's
// selection, whichever control has the focus; the two-kana and voiced keys also speak
// the syllable.

#include "window/mw.h"
#include "lyrics/keylists.h"
#include "singing/scriptrunners.h"

namespace {

void writeKana(MW& w, lyrics::KanaFamily family, qint64 index)
{
    const QString syllable = lyrics::kanaKeySyllable(family, index);
    if (TextArea* kana = w.TextEF())
        kana->setSelText(syllable + QChar(','));
    if (lyrics::kanaKeySpeaks(family))
        scripts::Say2({syllable, QString::fromUtf16(lyrics::KanaVoice)});
}

} // namespace

void MW::KBB_Open(mw::KBB& key) { Q_UNUSED(key); }
void MW::YBB_Open(mw::YBB& key) { Q_UNUSED(key); }
void MW::YBB2_Open(mw::YBB2& key) { Q_UNUSED(key); }
void MW::DBB_Open(mw::DBB& key) { Q_UNUSED(key); }

void MW::KBB_Action(mw::KBB& key) { writeKana(*this, lyrics::KanaFamily::KBB, key.index()); }
void MW::YBB_Action(mw::YBB& key) { writeKana(*this, lyrics::KanaFamily::YBB, key.index()); }
void MW::YBB2_Action(mw::YBB2& key) { writeKana(*this, lyrics::KanaFamily::YBB2, key.index()); }
void MW::DBB_Action(mw::DBB& key) { writeKana(*this, lyrics::KanaFamily::DBB, key.index()); }
