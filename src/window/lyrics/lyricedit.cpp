/*
 * Replaces a text area's content as a single undoable edit and follows the held keys through an
 * event filter on the application. The lyric areas' key handlers ask keypadClearDown(), which
 * reads the set that the filter keeps. Presses made before the first instance() call are unknown,
 * so the focus handlers make that call early.
 */
#include "window/lyrics/lyricedit.h"

#include "window/controls.h"
#include "lyrics/conversion.h"
#include "platform/inputsource.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>

namespace lyricedit {

void replaceAll(TextArea& area, const QString& text)
{
    if (area.text() == text)
        return;
    area.replaceWrapped(text, [&area, &text] {
        QTextCursor c = area.textCursor();
        c.beginEditBlock();
        c.select(QTextCursor::Document);
        if (text.isEmpty())
            c.removeSelectedText();
        else
            c.insertText(text);
        // Closing the block joins the removal and the insertion into one undo step.
        c.endEditBlock();
        area.setTextCursor(c);
    });
}

QString areaText(const TextArea& area)
{
    return lyrics::fromAreaText(area.text());
}

KeyboardState& KeyboardState::instance()
{
    // The state is a child of the application and dies with it; the QPointer then turns null and
    // the next call makes a new one.
    static QPointer<KeyboardState> state;
    if (!state)
        state = new KeyboardState;
    return *state;
}

KeyboardState::KeyboardState() : QObject(QCoreApplication::instance())
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void KeyboardState::setDown(int qtKey, bool down)
{
    if (down)
        m_down.insert(qtKey);
    else
        m_down.remove(qtKey);
}

void KeyboardState::reset()
{
    m_down.clear();
}

bool KeyboardState::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(event);
        // An application filter runs before the receiving widget, so the widget's key handler
        // already finds the key here.
        m_down.insert(k->key());
        break;
    }
    case QEvent::KeyRelease: {
        const auto* k = static_cast<QKeyEvent*>(event);
        // A held key repeats as release and press pairs; it is still down.
        if (!k->isAutoRepeat())
            m_down.remove(k->key());
        break;
    }
    case QEvent::ApplicationDeactivate:
        reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool keypadClearDown()
{
    return KeyboardState::instance().isDown(Qt::Key_Clear);
}

} // namespace lyricedit

namespace Module1 {

void KeyScript(qint64 n)
{
    platform::inputSource().keyScript(n);
}

} // namespace Module1
