#pragma once
// A recorder for the speech engine, and the few controls the singing handlers act on,
// made from their stored records when the window lacks them.

#include "../windowfixture.h"
#include "window/mw.h"
#include "singing/speechport.h"

#include <QList>

#include <functional>

struct RecordingSpeech : SpeechPort {
    struct Call {
        QString voice;
        QString text;
        bool background = false;
    };
    QList<Call> calls;
    QList<std::function<void()>> pending; // syllables being sung, oldest first
    bool refuse = false;                  // as if `say` could not be started

    bool sayThen(const QString& voice, const QString& text, std::function<void()> sung) override
    {
        if (refuse)
            return false;
        calls.append({voice, text, false});
        pending.append(std::move(sung));
        return true;
    }
    void sayBackground(const QString& voice, const QString& text) override
    {
        calls.append({voice, text, true});
    }
    // The oldest syllable has been sung.
    void finish()
    {
        if (!pending.isEmpty())
            pending.takeFirst()();
    }
    void finishAll()
    {
        while (!pending.isEmpty())
            finish();
    }
    void clear()
    {
        finishAll();
        calls.clear();
        refuse = false;
    }
};

namespace fx {

inline Canvas* playButton(MW* m, qint64 i)
{
    return ensure<Canvas>(m, record(912 + int(i), Kind::Canvas, "PlayCV", i, i == 0 ? "PlayButton" : "StopButton",
                                    {{"Left", i == 0 ? 743 : 703}, {"Top", 583}, {"Width", 38}, {"Height", 38},
                                     {"HelpTag", i == 0 ? "楽譜演奏を再生" : "楽譜演奏を中止"},
                                     {"Transparent", true}, {"AcceptFocus", false}},
                                    {"MouseExit", "MouseEnter", "MouseUp", "MouseDown"}));
}

inline ScrollBar* scrollBar(MW* m)
{
    return ensure<ScrollBar>(m, record(930, Kind::ScrollBar, "MSB", NoIndex, nullptr,
                                       {{"Left", 119}, {"Top", 340}, {"Width", 870}, {"Height", 10},
                                        {"Minimum", 0}, {"Maximum", 3820}, {"Value", 0},
                                        {"LineStep", 144}, {"PageStep", 288}, {"LiveScroll", true}}));
}

inline Timer* timer(MW* m, const char* name, int period)
{
    return ensure<Timer>(m, record(940, Kind::Timer, name, NoIndex, nullptr,
                                   {{"Period", period}, {"Mode", 0}}, {"Action"}));
}

inline Canvas* speaker(MW* m, qint64 i)
{
    static const int at[4][2] = {{444, 543}, {995, 444}, {994, 64}, {995, 459}};
    return ensure<Canvas>(m, record(950 + int(i), Kind::Canvas, "SpeakCV", i, "Speaker2",
                                    {{"Left", at[i][0]}, {"Top", at[i][1]}, {"Width", 23}, {"Height", 25},
                                     {"Transparent", true}, {"AcceptFocus", false}},
                                    {"MouseDown", "MouseUp", "MouseExit", "MouseEnter"}));
}

inline TextArea* textArea(MW* m, const char* name, qint64 index, int left, int top, int w, int h,
                          std::initializer_list<const char*> events = {})
{
    return ensure<TextArea>(m, record(960, Kind::TextArea, name, index, nullptr,
                                      {{"Left", left}, {"Top", top}, {"Width", w}, {"Height", h},
                                       {"Multiline", true}},
                                      events));
}

// A note cell of the score at that index.
inline NoteCV* cell(MW* m, qint64 index, int left, const char* words = "lAA", qint64 noteNo = 60,
                    const char* ve = "4", const char* dr = "3")
{
    return dynamic_cast<NoteCV*>(m->factory().create(
        record(970, Kind::NoteCell, "ICV", index, nullptr,
               {{"Left", left}, {"Top", 180}, {"Width", 30}, {"Height", 70}, {"words", words},
                {"noteNo", noteNo}, {"ve", ve}, {"dr", dr}})));
}

// Closes every note cell of the score; the template stays.
inline void clearCells(MW* m)
{
    while (NoteCV* c = m->ICV(1))
        delete c;
}

inline bool press(Control* c, Event e)
{
    EventArgs a;
    return c->fire(e, a);
}

} // namespace fx
