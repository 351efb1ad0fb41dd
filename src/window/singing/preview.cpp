#include "window/mw.h"
#include "singing/scriptrunners.h"
#include "singing/tables.h"

// ---- speaker buttons ---------------------------------------------------------------

bool MW::SpeakCV_MouseDown(mw::SpeakCV& member, qint64 x, qint64 y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    const qint64 k = member.index();
    // A missing control or a failed call ends the press here: Ti1 is not armed.
    auto light = [this, k] {
        Canvas* cv = SpeakCV(k);
        if (cv)
            cv->setBackdrop(QStringLiteral("Speaker2B"));
        return cv != nullptr;
    };
    switch (k) {
    case 0: {
        TextField* word = WordText();
        if (!light() || !word)
            return false;
        speaktext = headString + word->text();
        if (!scripts::Speach({speaktext, qint64(69), 0.5, voiceName, qint64(160), qint64(0)}))
            return false;
        break;
    }
    case 1: {
        TextArea* efc = EFC();
        if (!light() || !efc)
            return false;
        speaktext = headString + efc->text();
        if (!scripts::Say2({speaktext, voiceName}))
            return false;
        break;
    }
    case 2: {
        TextArea* kana = TextEF();
        if (!kana)
            return false;
        // The kana lyric is always read as text by the Japanese voice.
        speaktext = QStringLiteral("[[inpt TEXT]]") + kana->text();
        ShellSpeakText(speaktext, QStringLiteral("Kyoko"));
        break;
    }
    case 3: {
        TextArea* phone = PhoneEF();
        if (!phone)
            return false;
        speaktext = headString + phone->text();
        if (!scripts::Say2({speaktext, voiceName}))
            return false;
        break;
    }
    default:
        break;
    }
    if (Timer* t = Ti1())
        t->setMode(Timer::ModeSingle);
    return false;
}

void MW::SpeakCV_MouseUp(mw::SpeakCV& member, qint64 x, qint64 y)
{
    Q_UNUSED(member);
    Q_UNUSED(x);
    Q_UNUSED(y);
}

void MW::SpeakCV_MouseEnter(mw::SpeakCV& member)
{
    if (Canvas* cv = SpeakCV(member.index()))
        cv->setBackdrop(QStringLiteral("Speaker2B"));
}

void MW::SpeakCV_MouseExit(mw::SpeakCV& member)
{
    if (Canvas* cv = SpeakCV(member.index()))
        cv->setBackdrop(QStringLiteral("Speaker2"));
}

void MW::Ti1_Action(Timer& timer)
{
    Q_UNUSED(timer);
    for (qint64 k = 0; k <= 3; ++k) {
        Canvas* cv = SpeakCV(k);
        if (!cv)
            return;
        cv->setBackdrop(QStringLiteral("Speaker2"));
    }
}

// ---- output volume -----------------------------------------------------------------

void MW::VolumeSL_Open(Slider& sender)
{
    // Every start sets the system to full volume, whatever the slider shows.
    Q_UNUSED(sender);
    scripts::SetVolume({qint64(100)});
}

void MW::VolumeSL_ValueChanged(Slider& sender)
{
    const qint64 v = sender.value();
    if (!scripts::SetVolume({v}))
        return;
    const char* icon = v < 20 ? "Speaker0" : v < 40 ? "Speaker1" : v < 70 ? "Speaker2" : v <= 100 ? "Speaker3" : nullptr;
    if (!icon)
        return;
    if (Canvas* cv = SpeakerCV())
        cv->setBackdrop(QString::fromLatin1(icon));
}

// ---- save as AIFF ------------------------------------------------------------------

void MW::BBF_Action(BevelButton& sender)
{
    Q_UNUSED(sender);
    TextArea* phone = PhoneEF();
    if (!phone)
        return;
    speaktext = headString + phone->text();
    TextArea* title = EF(0);
    if (!title)
        return;
    // The name goes to the script as typed; the script decides the folder.
    fileName = title->text() + QStringLiteral(".aiff");
    scripts::SaveAiff({speaktext, voiceName, fileName});
}

// ---- score page phoneme area, title field, movie player ------------------------------

bool MW::EFC_KeyDown(TextArea& sender, const QString& key)
{
    Q_UNUSED(sender);
    // Only the keys of the phoneme codes, and the keys that move or delete, get in.
    if (!key.isEmpty() && QString::fromLatin1(singing::EFCKeyList).contains(key, Qt::CaseSensitive))
        return false;
    const uint code = key.isEmpty() ? 0 : key.at(0).unicode();
    return !(code == 8 || code == 28 || code == 29);
}

void MW::EFC_GotFocus(TextArea& sender) { Q_UNUSED(sender); }
void MW::EFC_TextChange(TextArea& sender) { Q_UNUSED(sender); }
void MW::EF_LostFocus(mw::EF& member) { Q_UNUSED(member); }
void MW::EF_Open(mw::EF& member) { Q_UNUSED(member); }
void MW::EF_GotFocus(mw::EF& member) { Q_UNUSED(member); }
void MW::EF_TextChange(mw::EF& member) { Q_UNUSED(member); }

void MW::MP_Open(MoviePlayer& sender)
{
    sender.SetVisible(false);
}
