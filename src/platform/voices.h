#pragma once
// The 18 voice names the window offers and the engine voice behind each.
#include <QString>
#include <QStringList>

namespace platform {

struct VoiceInfo {
    QString name;       // as the window passes it ("Bad News")
    QString key;        // file-name form ("badnews")
    QString language;   // espeak-ng language of text mode ("en-us", "ja")
    QString variant;    // espeak-ng variant whose character the voice takes ("f2")
    QString extra;      // voice-file lines added to the variant's (echo, formants ...)
    int speakingHz;     // pitch of plain speech, when no pitch base is given
};

// The voices in the order of the window's voice list.
const QList<VoiceInfo>& voiceTable();
// The voice of a name; an unknown name gives the default voice (the first).
const VoiceInfo& voiceFor(const QString& name);

} // namespace platform
