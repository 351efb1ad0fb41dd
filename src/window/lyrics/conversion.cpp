// The conversion button, the reading mode, the hand-off of the phoneme lyric to the
// score page and the button that makes the score from it.

#include "window/lyrics/lyricedit.h"
#include "window/mw.h"
#include "window/dialogs.h"
#include "lyrics/conversion.h"
#include "lyrics/kanatables.h"

#include <QClipboard>
#include <QGuiApplication>

QString MW::ChangePhone1(const QString& syllable) { return lyrics::ChangePhone1(syllable); }
QString MW::ChangePhone2(const QString& syllable) { return lyrics::ChangePhone2(syllable); }
QString MW::ReplaceWord(const QString& text) { return lyrics::ReplaceWord(text); }

void MW::BBC_Action(BevelButton& button)
{
    Q_UNUSED(button);
    // The text mode reads the lyric as it stands; there is nothing to convert.
    if (RadioButton* text = RBR(1); text && text->value())
        return;
    TextArea* kana = TextEF();
    const lyrics::Conversion c = lyrics::convertLyric(kana ? lyricedit::areaText(*kana) : QString());
    if (!c.ok)
        dialogs::hooks().message(this, QString::fromUtf16(lyrics::UnknownCharacterMessage));
    // What converted before a failing syllable is still written and copied.
    if (TextArea* phone = PhoneEF())
        lyricedit::replaceAll(*phone, c.phonemes);
    if (QClipboard* board = QGuiApplication::clipboard())
        board->setText(c.phonemes);
}

void MW::RBR_Open(mw::RBR& member)
{
    Q_UNUSED(member);
    headString = lyrics::headString(0);
}

void MW::RBR_Action(mw::RBR& member)
{
    if (member.index() == 0 || member.index() == 1)
        headString = lyrics::headString(int(member.index()));
}

void MW::MainTP_Open(TabPanel& panel) { Q_UNUSED(panel); }

void MW::MainTP_Change(TabPanel& panel)
{
    Q_UNUSED(panel);
    TextArea* phone = PhoneEF();
    TextArea* efc = EFC();
    if (phone && efc)
        lyricedit::replaceAll(*efc, phone->text());
}

void MW::MakeMusicPB_Action(BevelButton& button)
{
    Q_UNUSED(button);
    PhoneToNote();
}
