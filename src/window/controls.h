#pragma once
// The window's control kinds on Qt widgets. Every control carries its name, its index
// in its control array and the handlers the window connected to its events.

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <limits>
#include <optional>

class Picture;
class QMenu;
class QAction;
class QPainter;
class ControlRegistry;
class PropIn;

// Stored index of a control that belongs to no control array.
constexpr qint64 NoIndex = std::numeric_limits<qint32>::min();

enum class Kind {
    TabPanel, PopupMenu, Canvas, NoteCell, Label, TextField, TextArea, Slider,
    BevelButton, ScrollBar, RadioButton, GroupBox, Rectangle, MoviePlayer, Timer, NotePlayer
};
QString kindName(Kind k);

enum class Event {
    Open, Action, Change, ValueChanged,
    MouseDown, MouseDrag, MouseUp, MouseEnter, MouseExit, Paint,
    KeyDown, KeyUp, GotFocus, LostFocus, TextChange,
    ConstructContextualMenu, ContextualMenuAction,
    Count
};
QString eventName(Event e);
bool eventFromName(const QString& name, Event* out);

// What an event hands its handler beside the sender. Mouse positions are relative to
// the control that raised the event, as the handlers expect.
struct EventArgs {
    int x = 0;
    int y = 0;
    QPainter* g = nullptr;
    QMenu* menu = nullptr;
    QAction* item = nullptr;
    QString key;
};

class Control {
public:
    using Handler = std::function<bool(Control&, EventArgs&)>;

    explicit Control(Kind kind) : m_kind(kind) {}
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Kind kind() const { return m_kind; }
    QString name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }
    qint64 index() const { return m_index; }
    void setIndex(qint64 i) { m_index = i; }
    bool isMember() const { return m_index != NoIndex; }
    int storedNumber() const { return m_storedNumber; }
    void setStoredNumber(int n) { m_storedNumber = n; }
    // "NBB(3)" or "MCV", for logs and messages.
    QString label() const;

    virtual QObject* object() = 0;
    const QObject* object() const { return const_cast<Control*>(this)->object(); }
    QWidget* widget() { return qobject_cast<QWidget*>(object()); }
    const QWidget* widget() const { return const_cast<Control*>(this)->widget(); }

    void setHandler(Event e, Handler h) { m_handlers[size_t(e)] = std::move(h); }
    bool hasHandler(Event e) const { return bool(m_handlers[size_t(e)]); }
    // Whether anything answers the event: a connected handler or the class itself.
    bool handles(Event e) const { return hasHandler(e) || handlesOwn(e); }
    // Runs the connected handler; without one, the control's own class handles the
    // event (a note cell's Open, say).
    bool fire(Event e, EventArgs& args);
    bool fire(Event e) { EventArgs a; return fire(e, a); }

    // Geometry in window coordinates (the content area's origin), whatever the parent.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int x);
    void SetTop(int y);
    void SetBounds(int x, int y, int w, int h);
    bool Visible() const;
    void SetVisible(bool v);
    bool Enabled() const;
    void SetEnabled(bool e);
    QString HelpTag() const;
    void SetHelpTag(const QString& t);

    // Sets a stored property of the control's own kind from the key -> setter table
    // beside its class; false when the kind has no such key. The keys all kinds share
    // (geometry, font, colours, visibility, locks, help tag) are the factory's.
    virtual bool applyKindProperty(const PropIn& value) = 0;

    ControlRegistry* registry() const { return m_registry; }

    // The place it was laid out at, in window coordinates, and the content area's
    // edges it keeps its distance to when the window is resized.
    struct Anchoring {
        QRect design;
        bool left = false, top = false, right = false, bottom = false;
    };
    const Anchoring& anchoring() const { return m_anchoring; }
    void setAnchoring(const Anchoring& a) { m_anchoring = a; }

protected:
    virtual bool handleOwn(Event e, EventArgs& args)
    {
        Q_UNUSED(e); Q_UNUSED(args);
        return false;
    }
    virtual bool handlesOwn(Event e) const
    {
        Q_UNUSED(e);
        return false;
    }

public:
    void setRegistry(ControlRegistry* r) { m_registry = r; }

private:
    // The widget's place, and its parent's, in window coordinates.
    QPoint windowPos() const;
    QPoint parentWindowPos() const;

    // Where the last walk up to the origin of window coordinates ended.
    struct OriginWalk {
        QPointer<const QWidget> end;
        bool endsWithNothing = false;
        quint64 generation = 0;
    };
    mutable OriginWalk m_origin;
    Anchoring m_anchoring;

    Kind m_kind;
    QString m_name;
    qint64 m_index = NoIndex;
    int m_storedNumber = 0;
    std::array<Handler, size_t(Event::Count)> m_handlers;
    ControlRegistry* m_registry = nullptr;
};

// A key held with Ctrl is a command, not typing: it goes to the window's menu
// shortcuts (the Edit menu's cut, copy, paste, undo, select all) and never to a text
// control's key handlers, so a key filter cannot swallow it.
bool isCommandKey(const QKeyEvent* e);

// Where window coordinates start: the content area below the menu bar.
QPoint windowOrigin(const QWidget* w);
// Marks a widget as the origin of window coordinates.
void markContentRoot(QWidget* w);

// One line of text laid out to fit a rectangle: the font it is drawn in and where each
// run between ideographic spaces starts.
struct FittedLine {
    QFont font;
    QStringList runs;
    QList<QPointF> at;
    static FittedLine fit(const QRect& r, Qt::Alignment align, const QString& text, QFont f);
    void draw(QPainter& p) const;
};

// A custom-drawn area with an optional backdrop picture.
class Canvas : public QWidget, public Control {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr, Kind kind = Kind::Canvas);
    ~Canvas() override;
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;

    // The backdrop by picture name; a picture that cannot be opened yet is tried
    // again at the next paint.
    const Picture* backdrop() const;
    QString backdropName() const { return m_backdropName; }
    void setBackdrop(const QString& pictureName);
    void setBackdrop(const Picture* p);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool t);
    void setEraseBackground(bool e) { m_eraseBackground = e; }
    void setAcceptFocus(bool a);
    // Opens the context menu at a position relative to the canvas, as a right click does.
    void openContextMenu(const QPoint& local);

    // A canvas that keeps its drawing, in strips, draws from them until told what has
    // changed: for a canvas whose own drawing changes only by scrolling as a whole (the
    // staff, under a thousand cells at a time).
    void setKeepsDrawing(bool keep);
    bool keepsDrawing() const { return m_strips != nullptr; }
    // The one way to have the canvas drawn again: what it draws has changed within area
    // (its own coordinates), or all of it. The strips holding any of it are forgotten
    // and a paint is scheduled, which the toolkit makes one.
    void redraw(const QRect& area);
    void redraw();
    // Everything the canvas draws, its children too, moves right by dx.
    void scrollContents(int dx);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    // What the canvas shows has changed (its backdrop, its transparency): all of it is
    // drawn again. A canvas drawn by another canvas tells that one instead.
    virtual void changed();

private:
    // The drawing itself: fill, backdrop, Paint handler, the cells it draws.
    void paintContents(QPainter& p, const QRect& area);
    void paintFromStrips(const QRect& area);

    struct Strips;
    std::unique_ptr<Strips> m_strips;
    mutable const Picture* m_backdrop = nullptr;
    QString m_backdropName;
    bool m_transparent = false;
    bool m_eraseBackground = true;
    bool m_pressed = false;
    bool m_outsideWhilePressed = false;
};

// A bevel button: a tool button whose pressed look only code changes (Value).
class BevelButton : public QToolButton, public Control {
    Q_OBJECT
public:
    explicit BevelButton(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
    bool value() const { return isChecked(); }
    void setValue(bool v) { setChecked(v); }
    QString caption() const { return text(); }
    void setCaption(const QString& c) { setText(c); }
    void setIconPicture(const QString& pictureName);
    void setIconPicture(const Picture* p);
    QString iconName() const { return m_iconName; }
    void setButtonType(int t) { m_buttonType = t; }
    int buttonType() const { return m_buttonType; }
    // The stored bevel code: 3 draws a rounded face, any other the usual square one.
    void setBevel(int b) { m_bevel = b; update(); }
    int bevel() const { return m_bevel; }
    void setBackColor(const QColor& c, bool has);
    // The caption as it is drawn: "&&" shows as one "&".
    QString shownCaption() const;
    // The face a pressed button (Value true) is drawn with.
    QColor pressedFace() const;

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent*) override;

private:
    void paintPressed();
    void paintCaption(QPainter& p, const QRect& face);

    const Picture* m_icon = nullptr;
    QString m_iconName;
    int m_buttonType = 0;
    int m_bevel = 0;
    // The caption as last fitted, and what it was fitted to.
    std::optional<FittedLine> m_fit;
    QString m_fitText;
    QRect m_fitFace;
    QFont m_fitFont;
};

class TextArea : public QPlainTextEdit, public Control {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
    QString text() const { return toPlainText(); }
    void setText(const QString& t);
    // Replaces the whole text by `replace`, wrapped so that a long text shows at once.
    void replaceWrapped(const QString& t, const std::function<void()>& replace);
    int selStart() const;
    int selLength() const;
    void setSelStart(int s);
    void setSelLength(int n);
    QString selText() const;
    void setSelText(const QString& t);

protected:
    bool event(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
};

class TextField : public QLineEdit, public Control {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;

protected:
    bool event(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
};

class Label : public QLabel, public Control {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;

protected:
    void paintEvent(QPaintEvent*) override;
};

class RadioButton : public QRadioButton, public Control {
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
    bool value() const { return isChecked(); }
    void setValue(bool v) { setChecked(v); }
};

class PopupMenu : public QComboBox, public Control {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
    int listIndex() const { return currentIndex(); }
    void setListIndex(int i) { setCurrentIndex(i); }
    QString text() const { return currentText(); }
    // What the closed popup shows of the chosen row: the whole row, in the control's
    // font or one pixel smaller when only that fits, or else the row cut short with
    // "…", the whole row then being in the tooltip.
    QString shownText(QFont* font = nullptr) const;
    // The tooltip: the help tag, and the whole row while it is cut short.
    QString toolTipText() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int textRoom() const;
};

class ScrollBar : public QScrollBar, public Control {
    Q_OBJECT
public:
    explicit ScrollBar(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
};

class Slider : public QSlider, public Control {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
};

// A tab bar over pages; each page covers the whole panel, so a page's own coordinates
// are the panel's (the bar stays on top).
class TabPanel : public QWidget, public Control {
    Q_OBJECT
public:
    explicit TabPanel(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
    void setTabDefinition(const QStringList& captions);
    int pageCount() const { return int(m_pages.size()); }
    // Pages counted from 1, as TabPanelIndex counts them.
    QWidget* page(int panelIndex) const;
    int value() const;
    void setValue(int v);
    QTabBar* tabBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showPage(int v);
    QTabBar* m_bar;
    QList<QWidget*> m_pages;
};

class GroupBox : public QGroupBox, public Control {
    Q_OBJECT
public:
    explicit GroupBox(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
};

class Rectangle : public QFrame, public Control {
    Q_OBJECT
public:
    explicit Rectangle(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
};

// Stands in for the window's hidden movie player: nothing plays through it.
class MoviePlayer : public QWidget, public Control {
    Q_OBJECT
public:
    explicit MoviePlayer(QWidget* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
};

class Timer : public QObject, public Control {
    Q_OBJECT
public:
    enum Mode { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };
    explicit Timer(QObject* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
    int mode() const { return m_mode; }
    void setMode(int m);
    int period() const { return m_timer.interval(); }
    void setPeriod(int ms);
    // Restarts the period when the timer is on.
    void reset();

private:
    QTimer m_timer;
    int m_mode = ModeOff;
};

// Sounds MIDI notes; each window note player is one channel of the shared synthesizer.
class NotePlayer : public QObject, public Control {
    Q_OBJECT
public:
    using Sink = std::function<void(int channel, int program, int note, int velocity)>;
    explicit NotePlayer(QObject* parent = nullptr);
    QObject* object() override { return this; }
    bool applyKindProperty(const PropIn& value) override;
    int instrument() const { return m_instrument; }
    void setInstrument(int i) { m_instrument = i; }
    void PlayNote(int note, int velocity);
    // Where notes go; without one they are dropped (no synthesizer).
    static void setSink(Sink s);

private:
    int m_instrument = 1;
};
