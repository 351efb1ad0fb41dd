#include "window/mw.h"
#include "singing/speechport.h"
#include "singing/tables.h"

#include <QTimer>

#include <QDebug>
#include <QPointer>

#include <algorithm>

// Past the last cell of the order the song starts again from the top of the score.
static void advanceCursor(MW& w)
{
    ++w.noteNo;
    if (w.noteNo > w.noteCount) {
        w.noteNo = 0;
        if (ScrollBar* msb = w.MSB())
            msb->setValue(0);
    }
}

// While one syllable is sung, the next few in the order are made ready, so that each
// follows without a wait of its own: a short note alone is over before a long low one
// after it could be rendered. At the play click the first is among them (`from` 0), made
// ready during the timer's first period.
static void prepareNext(MW& w, qsizetype from = 1)
{
    constexpr int kAhead = 5;
    const qsizetype n = w.noteOrder.size();
    int named = 0;
    for (qsizetype step = from; step < n && named < kAhead; ++step) {
        const qint64 at = (w.noteNo + step) % n; // past the last cell the song starts again
        const qint64 k = at >= 0 ? w.noteOrder.at(at) : 0;
        if (NoteCV* c = k > 0 ? w.ICV(k) : nullptr) {
            speechPort().prepare(w.voiceName, singing::sayCommandText(QString::number(c->noteNo), c->ve,
                                                                      w.ChangeDraToRate(c->dr), c->words));
            ++named;
        }
    }
}

// The play and stop buttons. Only the press matters; the stop button shows its pressed
// picture until it is released or the pointer leaves it.
bool MW::PlayCV_MouseDown(mw::PlayCV& member, qint64 x, qint64 y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    if (member.index() == 1) {
        const bool complete = PlayCV(0) && PlayCV(1) && Ti0();
        stopSinging(true);
        return complete;
    }
    if (member.index() != 0)
        return false;

    if (!ICV(1) || playflag)
        return false;
    ScrollBar* msb = MSB();
    Canvas* play = PlayCV(0);
    Timer* ti0 = Ti0();
    try {
        if (!msb || !play || !ti0)
            throw std::runtime_error("a playback control is missing");
        // Cell positions count from the start of the score only when it is not scrolled.
        msb->setValue(0);
        playflag = true;
        ++m_playRun;
        play->setBackdrop(QStringLiteral("PlayButtonB"));
        PlayNotes();
        prepareNext(*this, 0);
        ti0->setMode(Timer::ModeMultiple);
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "playback did not start:" << e.what();
    } catch (...) {
        qWarning().noquote() << "playback did not start";
    }
    // Never look as if playing while nothing plays, and never refuse the next press.
    playflag = false;
    ++m_playRun;
    if (Timer* t = Ti0())
        t->setMode(Timer::ModeOff);
    if (Canvas* p = PlayCV(0))
        p->setBackdrop(QStringLiteral("PlayButton"));
    return false;
}

void MW::PlayCV_MouseUp(mw::PlayCV& member, qint64 x, qint64 y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    if (member.index() == 1)
        if (Canvas* stop = PlayCV(1))
            stop->setBackdrop(QStringLiteral("StopButton"));
}

void MW::PlayCV_MouseExit(mw::PlayCV& member)
{
    if (member.index() == 1)
        if (Canvas* stop = PlayCV(1))
            stop->setBackdrop(QStringLiteral("StopButton"));
}

void MW::PlayCV_MouseEnter(mw::PlayCV& member)
{
    Q_UNUSED(member);
}

void MW::stopSinging(bool stopPressed)
{
    playflag = false;
    // A syllable still being sung finishes, but nothing follows it: what was made ready
    // ahead, and one not sounding yet, are dropped.
    ++m_playRun;
    speechPort().dropPending();
    if (Canvas* play = PlayCV(0))
        play->setBackdrop(QStringLiteral("PlayButton"));
    if (stopPressed)
        if (Canvas* stop = PlayCV(1))
            stop->setBackdrop(QStringLiteral("StopButtonB"));
    if (Timer* t = Ti0())
        t->setMode(Timer::ModeOff);
    noteNo = 0;
}

void MW::Ti0_Action(Timer& timer)
{
    Q_UNUSED(timer);
    // One syllable at a time: the song moves at the pace of the speech, not the timer.
    if (m_sayInFlight)
        return;

    // Entries whose cell has gone since the start are passed over.
    NoteCV* cell = nullptr;
    for (qsizetype tried = 0; tried < noteCells.size() && !cell; ++tried) {
        if (noteNo < 0 || noteNo >= noteCells.size())
            noteNo = 0;
        cell = noteCells.at(noteNo);
        if (cell && cell->isClosing())
            cell = nullptr;
        if (!cell)
            advanceCursor(*this);
    }
    if (!cell) {
        stopSinging(false);
        return;
    }

    const quint64 run = m_playRun;
    QPointer<MW> self(this);
    m_sayInFlight = true;
    const bool started = ShellSay(cell->words, QString::number(cell->noteNo), cell->ve, voiceName,
                                  ChangeDraToRate(cell->dr), [self, run] {
                                      if (self)
                                          self->syllableSung(run);
                                  });
    // Not started: this tick ends here and the next one tries the same cell again.
    if (!started)
        m_sayInFlight = false;
    else
        prepareNext(*this);
}

void MW::syllableSung(quint64 run)
{
    m_sayInFlight = false;
    // Stopped (or stopped and started again) while it was sung: the cursor stays put.
    if (run != m_playRun)
        return;
    advanceCursor(*this);
    // A syllable outlasts the timer's period, so its tick is overdue: the next syllable
    // follows at once, keeping the pace of the speech.
    QTimer::singleShot(0, this, [this, run] {
        Timer* t = Ti0();
        if (run != m_playRun || m_sayInFlight || !t || t->mode() == Timer::ModeOff)
            return;
        t->reset();
        t->fire(Event::Action);
    });
}

void MW::PlayNotes()
{
    struct Entry {
        qint64 index;
        int left;
        NoteCV* cell;
    };
    std::vector<Entry> cells;
    for (qint64 i = 1; NoteCV* c = ICV(i); ++i)
        cells.push_back({i, c->Left(), c});
    // Left to right; cells stacked at one Left keep their index order. A cell left of
    // the template (a click at the staff's very edge) simply comes first.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Entry& a, const Entry& b) { return a.left < b.left; });
    noteOrder.clear();
    noteOrder.reserve(qsizetype(cells.size()));
    noteCells.clear();
    noteCells.reserve(qsizetype(cells.size()));
    for (const Entry& e : cells) {
        noteOrder.append(e.index);
        noteCells.append(e.cell);
    }
    noteCount = noteOrder.size() - 1;
}
