#include "window/mw.h"

#include "window/notecv.h"
#include "window/dialogs.h"

#include "window/tables/controltable.h"
#include "window/score/scoreedit.h"
#include "score/notecodes.h"

#include <QDebug>

void MW::hookCells()
{
    auto pick = [this](NoteCV& c) {
        selectNNum = c.index();
        selectedCell = &c;
    };
    NoteCV::setHooks({
        pick,
        [this, pick](NoteCV& c) {
            pick(c);
            if (NotePlayer* np = NP(1))
                np->PlayNote(notecodes::PlayableNote(c.noteNo), 0);
        },
        [this](NoteCV& c) {
            if (selectedCell == &c)
                selectedCell = nullptr;
            // Another cell's note goes on.
            if (auditionCell == &c)
                EndAudition();
        },
        // Under the cell's glyph, with its syllable to edit.
        [](NoteCV& c) { dialogs::openWordsWindow(c.Left() - 5, c.Top() + 65, c.words); },
    });
}

NoteCV* MW::NewICV()
{
    // No more cells than a song file takes; the maker that asked says so.
    if (score::songFull(*this))
        return nullptr;
    const ControlRecord* tmpl = templateRecord(QStringLiteral("ICV"));
    if (!tmpl) {
        qWarning("ICV: the window has no note-cell template");
        return nullptr;
    }
    try {
        auto* c = dynamic_cast<NoteCV*>(m_factory->createMember(*tmpl));
        if (c)
            c->joinLayer();
        return c;
    } catch (const LayoutFailure& f) {
        // Nothing may unwind through the event loop: the maker gets no cell instead.
        qWarning().noquote() << "ICV:" << f.text();
        return nullptr;
    }
}
