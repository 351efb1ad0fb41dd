// The two lyric areas: a focus gain switches typing to Japanese and makes the area the
// edit keys' target; Backspace, Return and Enter light their edit key while held; the
// keypad Clear key empties the area.

#include "window/lyrics/lyricedit.h"
#include "window/mw.h"

namespace {

enum : char16_t { Backspace = 8, Enter = 3, Return = 13 };

void gotFocus(MW& w, qint64 which)
{
    lyricedit::KeyboardState::instance();
    Module1::KeyScript(1);
    w.selectTF = which;
}

void keyDown(MW& w, TextArea& area, const QString& key)
{
    const char16_t c = key.isEmpty() ? 0 : key.at(0).unicode();
    if (c == Backspace) {
        if (BevelButton* b = w.BBB(0))
            b->setValue(true);
    } else if (c == Return || c == Enter) {
        if (BevelButton* b = w.BBB(1))
            b->setValue(true);
    } else if (lyricedit::keypadClearDown()) {
        if (BevelButton* b = w.BBB(2))
            b->setValue(true);
        lyricedit::replaceAll(area, QString());
    }
}

void keyUp(MW& w, const QString& key)
{
    const char16_t c = key.isEmpty() ? 0 : key.at(0).unicode();
    const qint64 k = c == Backspace ? 0 : (c == Return || c == Enter) ? 1 : 2;
    if (BevelButton* b = w.BBB(k))
        b->setValue(false);
}

} // namespace

void MW::TextEF_GotFocus(TextArea& area)
{
    Q_UNUSED(area);
    gotFocus(*this, 0);
}

void MW::PhoneEF_GotFocus(TextArea& area)
{
    Q_UNUSED(area);
    gotFocus(*this, 1);
}

bool MW::TextEF_KeyDown(TextArea& area, const QString& key)
{
    keyDown(*this, area, key);
    return false;
}

bool MW::PhoneEF_KeyDown(TextArea& area, const QString& key)
{
    keyDown(*this, area, key);
    return false;
}

void MW::TextEF_KeyUp(TextArea& area, const QString& key)
{
    Q_UNUSED(area);
    keyUp(*this, key);
}

void MW::PhoneEF_KeyUp(TextArea& area, const QString& key)
{
    Q_UNUSED(area);
    keyUp(*this, key);
}
