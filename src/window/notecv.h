#pragma once
// The note cell: one note or rest of the song on the staff canvas.

#include "window/controls.h"

#include <QPixmap>

#include <functional>

class Picture;

// The layer of cells over a canvas that keeps its drawing: wide and high enough for any
// place a cell may have, moved as a whole by the canvas's scrolls and passing the
// presses on empty places to the canvas. The toolkit draws nothing in it (its updates
// are off, and so its cells' too): the canvas draws the cells.
class CellLayer : public QWidget {
    Q_OBJECT
public:
    explicit CellLayer(Canvas* canvas);
    static CellLayer* of(const QWidget& canvas);
    static constexpr int kReach = 2000000;
};

class NoteCV : public Canvas {
    Q_OBJECT
public:
    explicit NoteCV(QWidget* parent = nullptr);

    bool applyKindProperty(const PropIn& value) override;

    qint64 mX = 0;
    qint64 mY = 0;
    QString dr = QStringLiteral("3");     // duration code "0".."7"
    QString ve = QStringLiteral("4");     // velocity code, "0" a rest
    qint64 doubleCT = 0;
    qint64 sib = 0;      // accidental shown: 0 none, 1 sharp, 2 flat
    QString note;        // note label, e.g. "C434"
    qint64 noteNo = 0;   // MIDI note number with the accidental
    qint64 oldNoteNo = 0;
    qint64 sf = 0;       // semitone offset
    bool position = false;
    qint64 nline = 0;    // MIDI number of the staff row's natural pitch
    QString words = QStringLiteral("あ"); // the syllable in phoneme codes
    qint64 ks = 0;
    // A new syllable from outside the cell's own handlers: shown at once.
    void setWords(const QString& w);

    // ---- the cell's own event handlers, run by handleOwn -----------------------------
    // Backspace deletes the cell (true: the key is consumed).
    bool Event_KeyDown(const QString& key);
    // Accidental, velocity digit and syllable over the glyph.
    void Event_Paint(QPainter& g);
    // Starting values of a new cell.
    void Event_Open();
    // Placement: snap to the grid, keep on the staff, step off taken places, take the
    // row's pitch, label and glyph. x and y are not used.
    void Event_MouseUp(int x, int y);
    void Event_MouseDrag(int x, int y);
    // A second press within 30 ticks deletes; a plain press selects the cell and
    // anchors the drag (true: drag and release follow). contextual: the press that
    // opens the context menu.
    bool Event_MouseDown(int x, int y, bool contextual = false);
    bool Event_ConstructContextualMenu(QMenu* base, int x, int y);
    bool Event_ContextualMenuAction(QAction* item);

    // Pitch name of n, with flat names when this cell's sf is -1.
    QString NoteStr(qint64 n) const;
    // Makes the label again from the cell's pitch, accidental, velocity and duration.
    void relabel();
    // Glyphs of the upper (n) and lower (u) set for a duration code; nullptr for any
    // other code or while the picture cannot be opened.
    const Picture* nNotePicture(const QString& code) const;
    const Picture* uNotePicture(const QString& code) const;

    // Deletes the cell: out of the song (the ICV array) and hidden at once, its
    // auditioned note ended, the object destroyed once the event at hand is over.
    void Close();
    // The same, deleting it at once, unless the cell is amid an event of its own.
    void closeNow();
    bool isClosing() const { return m_closing; }

    // A transparent cell in a canvas's layer is drawn by that canvas, with the canvas's
    // own painter, not as a widget of its own: a screenful of the staff holds a thousand
    // cells or more, and a painter per cell cost most of a scroll. The canvas calls
    // this after drawing itself; the cells are drawn in their stacking order.
    static void drawCellsOn(QPainter& p, const QWidget& canvas, const QRect& area);
    // A transparent cell on a canvas that keeps its drawing moves into the canvas's
    // layer of cells, keeping its place: a scroll then moves the layer, one widget, and
    // the toolkit's bookkeeping of each cell's move and drawing is left out.
    void joinLayer();
    // The canvas the cell is on, through its layer or directly; nullptr if none.
    Canvas* canvas() const;

    // What a cell tells the window, which sets these once: the cell needs nothing of
    // the window itself. Each may be empty.
    struct Hooks {
        std::function<void(NoteCV&)> picked;     // pressed: the one the window edits
        std::function<void(NoteCV&)> menuOpened; // its menu opens: picked, its note heard
        std::function<void(NoteCV&)> leaving;    // out of the song: neither picked nor heard
        std::function<void(NoteCV&)> wordsAsked; // its menu's "ウインドウを開く"
    };
    static void setHooks(Hooks h) { s_hooks = std::move(h); }

protected:
    bool handleOwn(Event e, EventArgs& args) override;
    bool handlesOwn(Event e) const override;
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changed() override;

private:
    // The cell's drawing, made again only where what it is made from has changed.
    const QPixmap& drawing();
    // Whether its canvas draws the cell, set from its parent and transparency.
    void followCanvas();
    // The one way a cell drawn by its canvas has the screen follow it: place (the
    // cell's parent's coordinates) no longer shows what it did.
    void dirtied(const QRect& place);
    // Into another parent at a place of its, shown as before.
    void moveInto(QWidget* parent, const QPoint& at);
    void setGlyph(const QString& pictureName);
    void toggleRestToNote();
    void toggleNoteToRest();

    // What the cell's drawing was made from, and the drawing: a scroll draws every
    // cell on the screen again, mostly unchanged.
    struct Drawn {
        QString glyph, ve, words;
        qint64 sib = 0;
        bool position = false;
        qreal dpr = 0;
        QSize size;
        QPixmap pixmap;
    };
    Drawn m_drawn;

    // Leaves the window's notice: the array, the selection, the audition.
    void leave();

    static inline Hooks s_hooks;
    int m_inEvent = 0;
    bool m_byCanvas = false;
    bool m_closing = false;
    bool m_contextualPress = false;
};
