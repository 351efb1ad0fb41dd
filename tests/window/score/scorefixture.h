#pragma once
// The window with the score page's controls, the dialogs and the note player replaced
// and the tick counter held, so that nothing blocks, sounds or depends on time. Set-up
// fails, naming the control, when the window lacks one the score tests act on.

#include "../windowfixture.h"
#include "window/mw.h"
#include "window/record.h"
#include "window/registry.h"
#include "window/tables/controltable.h"
#include "window/notecv.h"
#include "window/score/scoreedit.h"
#include "score/ticks.h"

#include <QList>
#include <QStringList>

class ScoreFixture {
public:
    MW* w = nullptr;
    QList<NoteEvent> notes;
    QStringList messages;
    QStringList questions;
    QStringList hints;
    bool answer = true;
    QString openName;
    QString saveName;
    QStringList saveDefaults;

    void setUp()
    {
        w = MW::instance();
        QVERIFY(w);
        for (const auto& [name, index] : controlsUsed())
            if (!need<Control>(w, name, index))
                return;
        ticks::hold();
        score::Hooks& h = score::hooks();
        h.openFileName = [this](QWidget*) { return openName; };
        h.saveFileName = [this](QWidget*, const QString& d) { saveDefaults << d; return saveName; };
        h.message = [this](QWidget*, const QString& t) { messages << t; };
        h.question = [this](QWidget*, const QString& t) { questions << t; return answer; };
        h.hint = [this](QWidget*, const QString& t) { hints << t; };
        recordNotesInto(notes);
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
        hints.clear();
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
    // The controls the fixture and the score tests act on: the score page's canvases,
    // scroll bar and palettes, the text areas the song file reads, the note players.
    static QList<std::pair<QString, qint64>> controlsUsed()
    {
        QList<std::pair<QString, qint64>> out;
        for (const char* name : {"MCV", "KCV", "RMCV", "TCV", "MSB", "WordText", "EFC", "PhoneEF", "TextEF"})
            out.append({QString::fromLatin1(name), NoIndex});
        for (qint64 i = 0; i < 16; ++i)
            out.append({QStringLiteral("NBB"), i});
        for (qint64 i = 0; i < 8; ++i)
            out.append({QStringLiteral("VBB"), i});
        out.append({QStringLiteral("EF"), 0});
        out.append({QStringLiteral("ICV"), 0});
        for (qint64 i = 0; i < 2; ++i)
            out.append({QStringLiteral("NP"), i});
        return out;
    }
};
