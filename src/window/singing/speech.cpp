/*
 * Passes text to the speech port in two ways: ShellSay reports back when a syllable has been sung,
 * ShellSpeakText does not. The voice menu's handlers keep the chosen voice in voiceName, which
 * playback and preview read.
 */
#include "window/mw.h"
#include "singing/speechport.h"
#include "singing/tables.h"
#include "score/notecodes.h"

bool MW::ShellSay(const QString& phonemes, const QString& pbas, const QString& volm,
                  const QString& voice, const QString& rate, std::function<void()> sung)
{
    // prepareNext builds its text with the same call, so a change here has to be made there too.
    return speechPort().sayThen(voice, singing::sayCommandText(pbas, volm, rate, phonemes),
                                std::move(sung));
}

void MW::ShellSpeakText(const QString& text, const QString& voice)
{
    speechPort().sayBackground(voice, text);
}

QString MW::ChangeDraToRate(const QString& dr)
{
    // The code must match exactly, including case; an unknown or empty one falls through to the
    // default rate.
    for (const auto& [code, rate] : singing::DraRateTable)
        if (dr == QLatin1String(code))
            return QString::fromLatin1(rate);
    return QString::fromLatin1(singing::DefaultRate);
}

void MW::VoicePM_Open(PopupMenu& pm)
{
    Q_UNUSED(pm);
    voiceName = QStringLiteral("Agnes");
}

void MW::VoicePM_Change(PopupMenu& pm)
{
    // The row's position chooses the voice; its caption is never read.
    voiceName = notecodes::Field(QString::fromLatin1(singing::VoiceNameList), QChar(','),
                               qint64(pm.listIndex()) + 1);
}
