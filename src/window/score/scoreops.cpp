#include "window/mw.h"

#include "window/notecv.h"
#include "score/notecodes.h"
#include "score/phonemelyric.h"
#include "score/phonfile.h"
#include "window/dialogs.h"
#include "window/score/scoreedit.h"

#include <QSet>

// Operations on the whole score: clearing, doubling, notes from the phoneme lyric.

namespace {

void scrollBack(MW& w)
{
    if (ScrollBar* bar = w.MSB())
        bar->setValue(0);
}

// The cells in the order their deletions cost least: a widget's deletion looks for it
// in its parent's list of children from the front and closes the gap behind it, which
// is free only for the first. The other children of the staff and of its layer of cells
// (the hidden template cell) go to the back, keeping their own order.
QList<NoteCV*> inDeletionOrder(QWidget* staff, const QList<Control*>& cells)
{
    QSet<const QObject*> going;
    going.reserve(cells.size());
    for (Control* c : cells)
        going.insert(c->object());
    QList<NoteCV*> order;
    order.reserve(cells.size());
    auto sortOn = [&](QWidget* parent) {
        const QObjectList children = parent->children();
        for (QObject* o : children)
            if (auto* w = qobject_cast<QWidget*>(o); w && !going.contains(o))
                w->raise();
        for (QObject* o : children)
            if (going.remove(o))
                if (auto* cell = dynamic_cast<NoteCV*>(o))
                    order.append(cell);
    };
    if (staff) {
        sortOn(staff);
        if (CellLayer* layer = CellLayer::of(*staff))
            sortOn(layer);
    }
    // Cells somewhere else, if any: in index order.
    for (Control* c : cells)
        if (going.contains(c->object()))
            if (auto* cell = dynamic_cast<NoteCV*>(c))
                order.append(cell);
    return order;
}

} // namespace

void MW::ClearNotes()
{
    // Every cell leaves the array in one step, then each is closed, the staff's first
    // child first. Taken out one by one, each would renumber the cells above it.
    const score::CellBatch batch(*this, score::cellCount(*this));
    scrollBack(*this);
    EndAudition();
    const QList<Control*> cells = m_reg.takeMembersFrom(QStringLiteral("ICV"), 1);
    // Deleted at once where no cell is amid an event: hiding each first and deleting it
    // later costs more than the deletion itself.
    for (NoteCV* c : inDeletionOrder(MCV(), cells))
        c->closeNow();
}

void MW::BarDouble()
{
    // The message waits for the batch: while it is open the staff shows the song.
    QString said;
    {
        const score::CellBatch batch(*this, score::cellCount(*this));
        scrollBack(*this);
        qint64 largest = 0;
        qint64 n = 0;
        for (qint64 i = 1; NoteCV* c = ICV(i); ++i) {
            largest = qMax(largest, score::songLeft(c));
            n = i;
        }
        const qint64 bars = largest / 144;
        if (bars > 36)
            return;
        const qint64 shift = bars * 144;
        // The copies stop where a song file's cells end.
        const qint64 copies = qMin(n, phonfile::MaxRecords - n);
        for (qint64 i = 1; i <= copies; ++i) {
            NoteCV* c = ICV(i);
            if (!c)
                break;
            CopyNote(score::songLeft(c) + shift, score::songTop(c), c->position, c->noteNo, c->nline,
                     c->sf, c->sib, c->ks, c->ve, c->dr, c->note);
        }
        if (copies < n)
            said = score::songFullText()
                + (copies > 0 ? QStringLiteral("はじめの %1 個だけを写しました。").arg(copies)
                              : QStringLiteral("写せませんでした。"));
    }
    if (!said.isEmpty())
        dialogs::hooks().message(this, said);
}

void MW::CopyNote(qint64 left, qint64 top, bool position, qint64 noteNo, qint64 nline, qint64 sf,
                  qint64 sib, qint64 ks, const QString& ve, const QString& dr, const QString& note)
{
    NoteCV* c = NewICV();
    if (!c)
        return;
    phonfile::NoteRecord r;
    r.left = left;
    r.top = top;
    r.position = position;
    r.noteNo = noteNo;
    r.nline = nline;
    r.sf = sf;
    r.sib = sib;
    r.ks = ks;
    r.ve = ve;
    r.dr = dr;
    r.note = note;
    // A copy keeps the new cell's own syllable.
    score::fillCell(c, r, false);
}

void MW::PhoneToNote()
{
    TextArea* efc = EFC();
    const QString text = efc ? efc->text() : QString();
    // No more cells than a song file holds: a lyric of many thousand syllables would
    // otherwise hold up the window for minutes.
    const phonemelyric::Syllables s = phonemelyric::noteSyllables(text, phonfile::MaxRecords);
    const qint64 m = s.syllables.size();
    qint64 cut = 0;
    // The message waits for the batch: while it is open the staff shows the song.
    {
        const score::CellBatch batch(*this, qMax(m, score::cellCount(*this)));
        ClearNotes();
        for (qint64 k = 1; k <= m; ++k) {
            NoteCV* c = NewICV();
            if (!c)
                return;
            score::placeCell(c, 72 * k + 80, 180);
            c->noteNo = 60;
            c->ve = QStringLiteral("4");
            c->dr = QStringLiteral("3");
            c->note = QLatin1String(notecodes::NewCellLabel);
            c->sib = 0;
            c->sf = 0;
            const QString& syllable = s.syllables[k - 1];
            if (syllable.size() > phonfile::MaxWordsLength)
                ++cut;
            c->words = phonfile::boundedText(syllable, phonfile::MaxWordsLength);
            c->setBackdrop(QStringLiteral("n4"));
            // Showing it draws it; one more repaint request per cell would cost a
            // look at every other cell when the window paints.
            c->SetVisible(true);
        }
    }
    QStringList said;
    if (s.total > s.syllables.size())
        said << QStringLiteral("音素歌詞の音節は %1 個ありますが、音符は %2 個までです。はじめの %2 個を作りました。")
                    .arg(s.total)
                    .arg(s.syllables.size());
    if (cut > 0)
        said << QStringLiteral("%1 個の音節が長すぎるため、%2 文字で切りました。").arg(cut).arg(phonfile::MaxWordsLength);
    if (!said.isEmpty())
        dialogs::hooks().message(this, said.join(QLatin1Char('\n')));
}
