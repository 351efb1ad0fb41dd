#pragma once
// Shared pieces of the lyric page's handlers: whole-text replacement that Undo can
// take back, the keyboard's state, and the input-source switch.

#include <QObject>
#include <QSet>
#include <QString>

class TextArea;

namespace lyricedit {

// Replaces the whole text of the area as one edit, so Edit > Undo brings the old text
// back (setting the text outright would forget it). Nothing happens when the text is
// already that.
void replaceAll(TextArea& area, const QString& text);

// The area's text with its line breaks as carriage returns, as the conversion reads it.
QString areaText(const TextArea& area);

// Which keys are held down right now, followed from the application's key events. Every key counts as released when the
// application loses the focus, so a release it never saw cannot leave a key held.
class KeyboardState : public QObject {
    Q_OBJECT
public:
    // Watches the application's events from the first call on.
    static KeyboardState& instance();
    bool isDown(int qtKey) const { return m_down.contains(qtKey); }
    // For tests: as if the key were held or released.
    void setDown(int qtKey, bool down);
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardState();
    QSet<int> m_down;
};

// Whether the keypad Clear key is held down at this moment.
bool keypadClearDown();

} // namespace lyricedit

namespace Module1 {
// n other than 0: switches typing to the Japanese input source; 0: to the plain
// keyboard. Nothing happens when there is no such source.
void KeyScript(qint64 n);
} // namespace Module1
