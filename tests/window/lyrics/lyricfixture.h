#pragma once
// The controls the lyric page's handlers act on, made from their stored records when
// the window lacks them, and a recorder for the input-source switch.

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

inline TextArea* area(MW* m, const char* name, int left, int top, std::initializer_list<const char*> events)
{
    return ensure<TextArea>(m, record(800, Kind::TextArea, name, NoIndex, nullptr,
                                      {{"Left", left}, {"Top", top}, {"Width", 900}, {"Height", 80},
                                       {"Multiline", true}, {"Visible", true}, {"TabPanelIndex", 1}, {"InitialParent", "MainTP"}},
                                      events));
}

inline TextArea* textEF(MW* m) { return area(m, "TextEF", 90, 66, {"GotFocus", "KeyDown", "KeyUp"}); }
inline TextArea* phoneEF(MW* m) { return area(m, "PhoneEF", 90, 460, {"GotFocus", "KeyDown", "KeyUp"}); }
// The score page's phoneme area.
inline TextArea* efc(MW* m)
{
    return ensure<TextArea>(m, record(801, Kind::TextArea, "EFC", NoIndex, nullptr,
                                      {{"Left", 90}, {"Top", 445}, {"Width", 900}, {"Height", 80},
                                       {"Multiline", true}, {"Visible", true}, {"TabPanelIndex", 2}, {"InitialParent", "MainTP"}},
                                      {"GotFocus", "KeyDown", "TextChange"}));
}

// A key of the lyric page: a bevel button that takes no focus.
inline BevelButton* key(MW* m, const char* name, qint64 index, const char* caption = "",
                        std::initializer_list<const char*> events = {"Action"})
{
    return ensure<BevelButton>(m, record(802, Kind::BevelButton, name, index, nullptr,
                                         {{"Left", 10 + int(index % 20) * 36}, {"Top", 600}, {"Width", 35},
                                          {"Height", 20}, {"Caption", caption}, {"AcceptFocus", false}, {"Visible", true},
                                          {"TabPanelIndex", 1}, {"InitialParent", "MainTP"}},
                                         events));
}

inline RadioButton* readingMode(MW* m, qint64 index)
{
    return ensure<RadioButton>(m, record(803, Kind::RadioButton, "RBR", index, nullptr,
                                         {{"Left", index == 0 ? 301 : 364}, {"Top", 433}, {"Width", 30},
                                          {"Height", 20}, {"Value", index == 0}, {"TabPanelIndex", 1},
                                          {"InitialParent", "MainTP"}},
                                         {"Open", "Action"}));
}

inline bool fire(Control* c, Event e, const QString& key = QString())
{
    EventArgs a;
    a.key = key;
    return c->fire(e, a);
}

} // namespace lyricfx
