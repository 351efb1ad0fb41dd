#include "window/dialogs.h"
#include "window/score/scoreedit.h"

#include "window/mw.h"
#include "score/phonfile.h"

// The song's bounds in the window: every field that a song is made of takes no more than
// the song file holds, so whatever the user makes is saved and opens again.

namespace score {

bool songFull(const MW& w)
{
    // The cells are numbered 1..n without gaps.
    return w.ICV(phonfile::MaxRecords) != nullptr;
}

QString songFullText()
{
    return QStringLiteral("音符は %1 個までです。").arg(phonfile::MaxRecords);
}

} // namespace score

void MW::boundSongTexts()
{
    dialogs::boundArea(EF(0), phonfile::MaxTitleLength, QStringLiteral("曲名"));
    dialogs::boundArea(EFC(), phonfile::MaxLyricLength, QStringLiteral("音素歌詞"));
    // The lyric page's phoneme lyric becomes the score's.
    dialogs::boundArea(PhoneEF(), phonfile::MaxLyricLength, QStringLiteral("音素歌詞"));
    dialogs::boundArea(TextEF(), phonfile::MaxLyricLength, QStringLiteral("かな歌詞"));
    dialogs::boundField(WordText(), phonfile::MaxWordsLength, QStringLiteral("音素"));
}
