/*
 * Fills the popup menus of the staff and the time signature and acts on the item chosen. The link
 * between the two steps is the item's text, not a pointer or id, so a staff caption changed where
 * the menu is filled must change where it is compared too. The time-signature menu takes both from
 * the same table.
 */
#include "window/mw.h"

#include "score/notecodes.h"

#include <QAction>
#include <QMenu>

// The staff's edit menu and the time-signature menu.

namespace {

void fill(QMenu* base, std::initializer_list<const char*> items)
{
    if (!base)
        return;
    for (const char* t : items) {
        const QString text = QString::fromUtf8(t);
        if (text == QLatin1String("-"))
            base->addSeparator();
        else
            base->addAction(text);
    }
}

} // namespace

bool MW::MCV_ConstructContextualMenu(Canvas&, QMenu* base, int, int)
{
    fill(base, {"(編集)", "-", "0:全音符を2倍にする", "1:全音符を削除", "-", "2:楽譜を開く",
                "3:楽譜を保存"});
    return true;
}

bool MW::MCV_ContextualMenuAction(Canvas&, QAction* item)
{
    if (!item)
        return true;
    // The heading "(編集)" matches no branch, so choosing it does nothing.
    const QString t = item->text();
    if (t == QStringLiteral("0:全音符を2倍にする"))
        BarDouble();
    else if (t == QStringLiteral("1:全音符を削除"))
        ClearNotes();
    else if (t == QStringLiteral("2:楽譜を開く"))
        OpenFile();
    else if (t == QStringLiteral("3:楽譜を保存"))
        SaveFile();
    return true;
}

bool MW::TCV_ConstructContextualMenu(Canvas&, QMenu* base, int, int)
{
    fill(base, {"(拍子の選択)", "-"});
    // fill checks base for its own items only, so it is checked again here.
    if (base)
        for (const notecodes::TimeSignature& t : notecodes::TimeSignatures)
            base->addAction(QString::fromUtf8(t.caption));
    return true;
}

bool MW::TCV_ContextualMenuAction(Canvas& canvas, QAction* item)
{
    const QString t = item ? item->text() : QString();
    // Without a match, timeN and the picture stay as they were.
    for (const notecodes::TimeSignature& c : notecodes::TimeSignatures) {
        if (t == QString::fromUtf8(c.caption)) {
            canvas.setBackdrop(QString::fromLatin1(c.picture));
            timeN = c.code;
            break;
        }
    }
    if (Canvas* mcv = MCV())
        mcv->update();
    return true;
}

bool MW::TCV_MouseDown(Canvas&, int, int) { return false; }
void MW::TCV_MouseDrag(Canvas&, int, int) {}
