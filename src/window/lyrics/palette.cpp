// The phoneme palette and the edit keys. Palette keys insert at the phoneme lyric's
// selection; the edit keys act on the lyric area that had the focus last.

#include "window/lyrics/lyricedit.h"
#include "window/mw.h"
#include "lyrics/keylists.h"
#include "singing/scriptrunners.h"

namespace {

void insertPhonemes(MW& w, lyrics::PaletteFamily family, qint64 index)
{
    if (TextArea* phone = w.PhoneEF())
        phone->setSelText(lyrics::paletteInsert(family, index));
    if (lyrics::paletteKeyPreviews(family))
        scripts::macsay2({lyrics::palettePreviewText(family, index), w.voiceName, QString()});
}

} // namespace

void MW::VoBB_Open(mw::VoBB& key) { Q_UNUSED(key); }
void MW::VoBB_Action(mw::VoBB& key) { insertPhonemes(*this, lyrics::PaletteFamily::VoBB, key.index()); }
void MW::CBB_Action(mw::CBB& key) { insertPhonemes(*this, lyrics::PaletteFamily::CBB, key.index()); }
void MW::MBB_Action(mw::MBB& key) { insertPhonemes(*this, lyrics::PaletteFamily::MBB, key.index()); }
void MW::PBB_Action(mw::PBB& key) { insertPhonemes(*this, lyrics::PaletteFamily::PBB, key.index()); }
void MW::FBB_Action(mw::FBB& key) { insertPhonemes(*this, lyrics::PaletteFamily::FBB, key.index()); }

void MW::BBB_Action(mw::BBB& key)
{
    TextArea* area = selectTF == 0 ? TextEF() : selectTF == 1 ? PhoneEF() : nullptr;
    if (!area)
        return;
    switch (key.index()) {
    case 0: {
        // The character before the selection goes; the selection itself stays, no
        // longer selected. At the very start there is nothing before it.
        const int start = area->selStart();
        if (start <= 0)
            return;
        const QString text = area->text();
        // Both halves of a character outside the basic plane.
        const int width = start >= 2 && text.at(start - 1).isLowSurrogate()
                && text.at(start - 2).isHighSurrogate() ? 2 : 1;
        area->setSelStart(start - width);
        area->setSelLength(width);
        area->setSelText(QString());
        break;
    }
    case 1:
        area->setSelText(QString(QChar('\r')));
        break;
    case 2:
        lyricedit::replaceAll(*area, QString());
        break;
    default:
        break;
    }
}
