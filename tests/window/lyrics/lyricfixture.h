#pragma once
// The window's controls the lyric page's handlers act on, looked up by name (the test
// fails when one is missing), and a recorder for the input-source switch.

#include "../windowfixture.h"
#include "window/mw.h"
#include "platform/inputsource.h"

#include <QStringList>

struct RecordingInputSource : platform::InputSource {
    QStringList calls; // "ja" or "ascii", in order
    void selectJapanese() override { calls << QStringLiteral("ja"); }
    void selectAsciiCapable() override { calls << QStringLiteral("ascii"); }
};

namespace lyricfx {

inline TextArea* textEF(MW* m) { return need<TextArea>(m, QStringLiteral("TextEF")); }
inline TextArea* phoneEF(MW* m) { return need<TextArea>(m, QStringLiteral("PhoneEF")); }
// The score page's phoneme area.
inline TextArea* efc(MW* m) { return need<TextArea>(m, QStringLiteral("EFC")); }

// A key of the lyric page (or the score page's hand-off button).
inline BevelButton* key(MW* m, const char* name, qint64 index = NoIndex)
{
    return need<BevelButton>(m, QString::fromLatin1(name), index);
}

inline RadioButton* readingMode(MW* m, qint64 index) { return need<RadioButton>(m, QStringLiteral("RBR"), index); }

inline bool fire(Control* c, Event e, const QString& key = QString())
{
    EventArgs a;
    a.key = key;
    return c->fire(e, a);
}

} // namespace lyricfx
