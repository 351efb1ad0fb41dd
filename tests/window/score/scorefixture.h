#pragma once
// The window with the score page's controls, the dialogs and the note player replaced
// and the tick counter held, so that nothing blocks, sounds or depends on time. The
// few lyric-page controls the song file reads are made from records when the window's
// own table does not hold them yet.

#include "window/mw.h"
#include "window/record.h"
#include "window/registry.h"
#include "window/tables/controltable.h"
#include "window/notecv.h"
#include "window/dialogs.h"
#include "window/score/scoreedit.h"
#include "score/ticks.h"

#include <QList>
#include <QStringList>

struct NoteEvent {
    int channel, note, velocity;
    bool operator==(const NoteEvent&) const = default;
};

class ScoreFixture {
public:
    MW* w = nullptr;
    QList<NoteEvent> notes;
    QStringList messages;
    QStringList questions;
    bool answer = true;
    QString openName;
    QString saveName;
    QStringList saveDefaults;

    void setUp()
    {
        w = MW::instance();
        for (const ControlRecord& r : records())
            ensure(r);
        ticks::hold();
        dialogs::Hooks& h = dialogs::hooks();
        h.openFileName = [this](QWidget*) { return openName; };
        h.saveFileName = [this](QWidget*, const QString& d) { saveDefaults << d; return saveName; };
        h.message = [this](QWidget*, const QString& t) { messages << t; };
        h.question = [this](QWidget*, const QString& t) { questions << t; return answer; };
        NotePlayer::setSink([this](int ch, int, int note, int vel) { notes.append({ch, note, vel}); });
        reset();
    }

    // An empty score at the start, palettes as after opening, nothing recorded.
    void reset()
    {
        w->ClearNotes();
        w->playflag = false;
        w->timeN = 0;
        if (BevelButton* b = w->NBB(3)) w->NBB_Action(*b);
        if (BevelButton* b = w->VBB(4)) w->VBB_Action(*b);
        w->MSB()->SetEnabled(true);
        w->WordText()->setText(QStringLiteral("lAA"));
        w->EF(0)->setText(QStringLiteral("名称未決定"));
        w->EFC()->setText(QString());
        w->PhoneEF()->setText(QString());
        w->TextEF()->setText(QString());
        tick(1000);
        w->dCT = 0;
        notes.clear();
        messages.clear();
        questions.clear();
        saveDefaults.clear();
        answer = true;
        openName.clear();
        saveName.clear();
    }

    static qint64 now() { return ticks::Ticks(); }
    static void tick(qint64 n) { ticks::advance(n); }

    // Two presses 10 ticks apart at a canvas position; the cell made, or nullptr.
    NoteCV* doubleClick(int x, int y)
    {
        tick(100);
        w->MCV_MouseDown(*w->MCV(), x, y);
        tick(10);
        if (!w->MCV_MouseDown(*w->MCV(), x, y))
            return nullptr;
        return w->ICV(cellCount());
    }

    int cellCount() const
    {
        int n = 0;
        while (w->ICV(n + 1))
            ++n;
        return n;
    }

    NoteCV* cell(qint64 left, qint64 top, const QString& ve = QStringLiteral("4"),
                 const QString& dr = QStringLiteral("3"), qint64 noteNo = 60)
    {
        NoteCV* c = w->NewICV();
        score::placeCell(c, left, top);
        c->ve = ve;
        c->dr = dr;
        c->noteNo = noteNo;
        c->SetVisible(true);
        return c;
    }

private:
    void ensure(const ControlRecord& r)
    {
        const bool exists = r.index == NoIndex ? w->registry().find(r.name) != nullptr
                                               : w->registry().find(r.name, r.index) != nullptr;
        if (exists)
            return;
        Control* c = w->factory().create(r);
        c->fire(Event::Open);
    }

    static std::vector<ControlRecord> records()
    {
        std::vector<ControlRecord> out;
        int no = 900;
        auto geo = [](int l, int t, int wd, int ht) {
            return std::vector<Prop>{{"Left", l}, {"Top", t}, {"Width", wd}, {"Height", ht}};
        };
        auto with = [](std::vector<Prop> a, std::vector<Prop> b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        out.push_back(record(no++, Kind::Canvas, "MCV", NoIndex, "BigSheet0",
                             with(geo(120, 60, 868, 280), {{"Transparent", true}}),
                             {"MouseDrag", "MouseDown", "Paint", "MouseEnter",
                              "ConstructContextualMenu", "ContextualMenuAction"}));
        out.push_back(record(no++, Kind::Canvas, "KCV", NoIndex, nullptr, geo(135, 172, 30, 76),
                             {"MouseDrag", "MouseDown", "ConstructContextualMenu", "ContextualMenuAction"}));
        out.push_back(record(no++, Kind::Canvas, "RMCV", NoIndex, "Repeat", geo(988, 60, 10, 290),
                             {"MouseDrag", "MouseDown", "ConstructContextualMenu", "ContextualMenuAction"}));
        out.push_back(record(no++, Kind::Canvas, "TCV", NoIndex, "T4", geo(95, 154, 24, 122),
                             {"MouseDrag", "MouseDown", "ConstructContextualMenu", "ContextualMenuAction"}));
        out.push_back(record(no++, Kind::ScrollBar, "MSB", NoIndex, nullptr,
                             with(geo(119, 340, 870, 10),
                                  {{"Minimum", 0}, {"Maximum", 3820}, {"Value", 0}, {"LineStep", 144},
                                   {"PageStep", 288}, {"LiveScroll", true}}),
                             {"MouseDown", "ValueChanged", "MouseEnter", "MouseExit"}));
        static const int nx[] = {243, 275, 308, 342, 375, 409, 443, 477};
        static const int rx[] = {243, 276, 309, 343, 376, 410, 444, 478};
        for (int i = 0; i < 16; ++i)
            out.push_back(record(no++, Kind::BevelButton, "NBB", i, nullptr,
                                 with(geo(i < 8 ? nx[i] : rx[i - 8], i < 8 ? 588 : 637, 32, 48),
                                      {{"Value", i == 3}}),
                                 {"Open", "Action"}));
        static const char* const caps[] = {"0", "pp", "p", "mp", "m", "mf", "f", "ff"};
        for (int i = 0; i < 8; ++i)
            out.push_back(record(no++, Kind::BevelButton, "VBB", i, nullptr,
                                 with(geo(rx[i], 681, 32, 32), {{"Caption", caps[i]}, {"Value", i == 4}}),
                                 {"Open", "Action"}));
        out.push_back(record(no++, Kind::TextField, "WordText", NoIndex, nullptr,
                             with(geo(336, 542, 100, 26), {{"Text", "lAA"}})));
        out.push_back(record(no++, Kind::TextArea, "EFC", NoIndex, nullptr, geo(90, 445, 900, 80)));
        out.push_back(record(no++, Kind::TextArea, "PhoneEF", NoIndex, nullptr, geo(90, 460, 900, 80)));
        out.push_back(record(no++, Kind::TextArea, "TextEF", NoIndex, nullptr, geo(90, 66, 900, 80)));
        out.push_back(record(no++, Kind::TextArea, "EF", 0, nullptr,
                             with(geo(652, 40, 200, 22), {{"Text", "名称未決定"}})));
        for (int i = 0; i < 2; ++i)
            out.push_back(record(no++, Kind::NotePlayer, "NP", i, nullptr, {{"Instrument", 1}}, {"Open"}));
        return out;
    }
};
