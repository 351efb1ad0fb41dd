#include "window/mw.h"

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
    fill(base, {"(拍子の選択)", "-", "0:4/4", "1:6/8", "2:3/4", "3:なし"});
    return true;
}

bool MW::TCV_ContextualMenuAction(Canvas& canvas, QAction* item)
{
    struct Choice { const char* text; const char* picture; qint64 code; };
    static const Choice choices[] = {
        {"0:4/4", "T4", 0}, {"1:6/8", "T7", 1}, {"2:3/4", "T3", 2}, {"3:なし", "T0", 3}};
    const QString t = item ? item->text() : QString();
    for (const Choice& c : choices) {
        if (t == QString::fromUtf8(c.text)) {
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
