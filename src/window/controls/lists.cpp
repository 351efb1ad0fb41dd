// Lists and ranges: the popup menu, scroll bars and sliders.

#include "window/controls.h"

#include "window/controls/controlkeys.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

using namespace controlkeys;

PopupMenu::PopupMenu(QWidget* parent) : QComboBox(parent), Control(Kind::PopupMenu)
{
    // Fires for a program's change of row as well as for the user's choice, and so also while
    // InitialValue refills the menu.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { fire(Event::Change); });
}

bool PopupMenu::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<PopupMenu> keys = {
        {"InitialValue", [](PopupMenu& p, const PropIn& v) {
             // The old rows go first. Adding to the emptied menu makes its first row current, so a
             // ListIndex meant to last has to be applied after InitialValue.
             p.clear();
             // A list keeps its empty entries, but a string loses them: "A\r\rB" gives two rows.
             if (v.value().type == PropValue::List)
                 p.addItems(v.value().list);
             else
                 p.addItems(v.toString().split(QChar('\r'), Qt::SkipEmptyParts));
         }},
        {"ListIndex", [](PopupMenu& p, const PropIn& v) { p.setCurrentIndex(int(v.toInt())); }},
        {"Transparent", &acceptBool<PopupMenu>},
    };
    return keys.apply(*this, value);
}

// Scroll bars and sliders share their range keys.

int PopupMenu::textRoom() const
{
    // Asks the style for the text field inside the frame and arrow, so the result follows the
    // widget's present size and style.
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn one pixel in from each side of the field.
    return field.width() - 2;
}

// Picks the text and font that fit the closed popup, in three steps: whole text in the normal
// font, whole text one step smaller, then text cut with an ellipsis. The font goes out through the
// pointer when one is given; toolTipText() needs just the text and passes none.
QString PopupMenu::shownText(QFont* font) const
{
    const QString whole = currentText();
    const int room = textRoom();
    QFont f = this->font();
    if (QFontMetrics(f).horizontalAdvance(whole) > room) {
        // A font set in points reports a pixel size of -1, so it is reduced in points instead. A
        // 12 pixel font is tried at 11.
        QFont smaller = f;
        if (f.pixelSize() > 1)
            smaller.setPixelSize(f.pixelSize() - 1);
        else
            smaller.setPointSizeF(f.pointSizeF() - 0.75);
        // With room for 78 pixels, a text 82 wide at full size and 77 wide in the smaller font is
        // shown whole in the smaller one.
        if (QFontMetrics(smaller).horizontalAdvance(whole) <= room) {
            if (font)
                *font = smaller;
            return whole;
        }
        if (font)
            *font = f;
        // When the smaller font doesn't help either, the text is cut at the normal size.
        return QFontMetrics(f).elidedText(whole, Qt::ElideRight, room);
    }
    if (font)
        *font = f;
    return whole;
}

QString PopupMenu::toolTipText() const
{
    const QString tag = toolTip();
    // Compares the texts and not the fonts: a row that fits by shrinking can be read in full and
    // adds nothing to the tip. A shortened row adds its whole text, on a line below the control's
    // own tip if it has one.
    if (shownText() == currentText())
        return tag;
    return tag.isEmpty() ? currentText() : tag + QChar('\n') + currentText();
}

bool PopupMenu::event(QEvent* e)
{
    // Answered here, since the base class would show the plain tip without the shortened row's
    // text. An empty tip also takes down one still showing.
    if (e->type() == QEvent::ToolTip) {
        const QString tip = toolTipText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tip, this);
        return true;
    }
    return QComboBox::event(e);
}

void PopupMenu::paintEvent(QPaintEvent*)
{
    // As the toolkit draws a closed popup, with the row's text made to fit.
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The frame and arrow come first and the label goes over them. The option's text and the
    // painter's font are both replaced before the label is drawn, so that they match what was
    // measured.
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    QFont f;
    opt.currentText = shownText(&f);
    p.setFont(f);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

// The keys that scroll bars and sliders share. Qt holds a value to the range in force when it is
// set, so the order of keys counts: with the default maximum of 99, a Value of 200 applied before
// a Maximum of 300 stays at 99. With LiveScroll off, dragging reports the new value on release.
static bool applySliderProperty(QAbstractSlider& slider, const PropIn& value)
{
    static const PropertyTable<QAbstractSlider> keys = {
        {"Minimum", [](QAbstractSlider& s, const PropIn& v) { s.setMinimum(int(v.toInt())); }},
        {"Maximum", [](QAbstractSlider& s, const PropIn& v) { s.setMaximum(int(v.toInt())); }},
        {"Value", [](QAbstractSlider& s, const PropIn& v) { s.setValue(int(v.toInt())); }},
        {"LineStep", [](QAbstractSlider& s, const PropIn& v) { s.setSingleStep(int(v.toInt())); }},
        {"PageStep", [](QAbstractSlider& s, const PropIn& v) { s.setPageStep(int(v.toInt())); }},
        {"LiveScroll", [](QAbstractSlider& s, const PropIn& v) { s.setTracking(v.toBool()); }},
        {"Transparent", &acceptBool<QAbstractSlider>},
    };
    return keys.apply(slider, value);
}

bool ScrollBar::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<ScrollBar> keys = {
        {"AcceptFocus", [](ScrollBar& s, const PropIn& v) {
             // StrongFocus takes the focus by Tab and by click.
             s.setFocusPolicy(v.toBool() ? Qt::StrongFocus : Qt::NoFocus);
         }},
    };
    // The bar's own keys are tried first, and the shared ones when they return false.
    return keys.apply(*this, value) || applySliderProperty(*this, value);
}

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent), Control(Kind::ScrollBar)
{
    // A value set by a program fires this too, when it differs from the old one.
    connect(this, &QScrollBar::valueChanged, this, [this] { fire(Event::ValueChanged); });
}

void ScrollBar::mousePressEvent(QMouseEvent* e)
{
    EventArgs a;
    a.x = int(e->position().x());
    a.y = int(e->position().y());
    // A handler that returns true keeps the press from the bar, so nothing scrolls.
    if (fire(Event::MouseDown, a))
        return;
    QScrollBar::mousePressEvent(e);
}

void ScrollBar::enterEvent(QEnterEvent* e)
{
    // The base class updates its hover state before the handler runs.
    QScrollBar::enterEvent(e);
    fire(Event::MouseEnter);
}

void ScrollBar::leaveEvent(QEvent* e)
{
    QScrollBar::leaveEvent(e);
    fire(Event::MouseExit);
}

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent), Control(Kind::Slider)
{
    // As with the scroll bar, a program's change of value fires this as well as the user's.
    connect(this, &QSlider::valueChanged, this, [this] { fire(Event::ValueChanged); });
}

bool Slider::applyKindProperty(const PropIn& value)
{
    // TickStyle is read but draws no ticks.
    static const PropertyTable<Slider> keys = {
        {"TickStyle", &acceptInt<Slider>},
    };
    return keys.apply(*this, value) || applySliderProperty(*this, value);
}
