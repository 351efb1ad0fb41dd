#include "window/mw.h"

#include "score/notecodes.h"
#include "window/notecv.h"
#include "window/score/scoreedit.h"

#include <QContextMenuEvent>
#include <QTimer>

// Pointing at a cell sounds its pitch on NP(0). The note that sounds is remembered,
// so it is the one ended, whatever happens to the cell meanwhile.

namespace {

// Watches the sounding cell: its menu ends the note, and so does a release that left
// it on another pitch (the cell settles its pitch in its own release handler).
class AuditionWatch : public QObject {
public:
    explicit AuditionWatch(MW* w) : QObject(w), m_w(w) { setObjectName(kName); }
    static constexpr const char* kName = "velmoraAuditionWatch";

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_w->auditionCell.data()) {
            if (e->type() == QEvent::ContextMenu) {
                m_w->EndAudition();
            } else if (e->type() == QEvent::MouseButtonRelease) {
                QPointer<MW> w(m_w);
                QTimer::singleShot(0, this, [w] {
                    if (w && w->auditionCell
                        && notecodes::PlayableNote(w->auditionCell->noteNo) != w->auditionNote)
                        w->EndAudition();
                });
            }
        }
        return false;
    }

private:
    MW* m_w;
};

AuditionWatch* watch(MW* w)
{
    // Without a meta-object of its own it is found by name, not by class.
    QObject* o = w->findChild<QObject*>(QLatin1String(AuditionWatch::kName), Qt::FindDirectChildrenOnly);
    auto* a = dynamic_cast<AuditionWatch*>(o);
    return a ? a : new AuditionWatch(w);
}

} // namespace

void MW::EndAudition()
{
    if (auditionCell) {
        auditionCell->removeEventFilter(watch(this));
        disconnect(auditionCell, &QObject::destroyed, this, nullptr);
    }
    auditionCell = nullptr;
    if (auditionNote < 0)
        return;
    const int n = auditionNote;
    auditionNote = -1;
    if (NotePlayer* np = NP(0))
        np->PlayNote(n, 0);
}

void MW::ICV_MouseEnter(NoteCV& cell)
{
    EndAudition();
    NotePlayer* np = NP(0);
    if (!np)
        return;
    auditionNote = notecodes::PlayableNote(cell.noteNo);
    auditionCell = &cell;
    cell.installEventFilter(watch(this));
    // A cell closed under the pointer (double click, Backspace, clearing) ends it too.
    connect(&cell, &QObject::destroyed, this, [this] {
        auditionCell = nullptr;
        EndAudition();
    });
    np->PlayNote(auditionNote, 100);
}

void MW::ICV_MouseExit(NoteCV& cell)
{
    // The exit of a cell already left behind must not end its neighbour's note.
    if (auditionCell == &cell)
        EndAudition();
}

void MW::NP_Open(NotePlayer& player)
{
    player.setInstrument(1);
}
