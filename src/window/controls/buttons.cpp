// Buttons: bevel buttons and radio buttons.

#include "window/controls.h"

#include "window/controls/controlkeys.h"
#include "window/pictures.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

using namespace controlkeys;

BevelButton::BevelButton(QWidget* parent) : QToolButton(parent), Control(Kind::BevelButton)
{
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { fire(Event::Action); });
}

void BevelButton::setIconPicture(const QString& pictureName)
{
    m_iconName = pictureName;
    setIconPicture(pictureName.isEmpty() ? nullptr : namedPicture(pictureName));
    m_iconName = pictureName;
}

QColor BevelButton::pressedFace() const
{
    return palette().color(QPalette::Button).darker(150);
}

void BevelButton::paintEvent(QPaintEvent* e)
{
    if (!m_icon && !m_iconName.isEmpty()) {
        if (const Picture* p = namedPicture(m_iconName))
            setIconPicture(p);
    }
    if (value()) {
        paintPressed();
        return;
    }
    if (m_icon || text().isEmpty()) {
        QToolButton::paintEvent(e);
        return;
    }
    // A caption-only button draws its caption itself, over the whole face, so a
    // caption as wide as a small palette key stays whole.
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    if (m_bevel == 3) {
        const bool sunken = opt.state & (QStyle::State_Sunken | QStyle::State_On);
        const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(face.topLeft(), face.bottomLeft());
        const QColor base = palette().color(QPalette::Button);
        fill.setColorAt(0, sunken ? base.darker(118) : base.lighter(106));
        fill.setColorAt(1, sunken ? base.darker(108) : base.darker(104));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::Dark));
        p.setBrush(fill);
        p.drawRoundedRect(face, 8, 8);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        p.drawComplexControl(QStyle::CC_ToolButton, opt);
    }
    paintCaption(p, rect().adjusted(1, 0, -1, 0));
}

void BevelButton::paintPressed()
{
    // The chosen key of a palette must read as pressed at a glance: a clearly darker
    // face inside a dark frame, the caption or icon drawn over it as usual.
    QStylePainter p(this);
    const QColor frame(0x20, 0x20, 0x20);
    if (m_bevel == 3) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(frame, 2));
        p.setBrush(pressedFace());
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        p.fillRect(rect(), pressedFace());
        p.setPen(QPen(frame, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (m_icon || text().isEmpty()) {
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        opt.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver);
        p.drawControl(QStyle::CE_ToolButtonLabel, opt);
    } else {
        paintCaption(p, rect().adjusted(1, 0, -1, 0));
    }
}

QString BevelButton::shownCaption() const
{
    QString shown;
    const QString t = text();
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('&')) {
            if (i + 1 < t.size() && t[i + 1] == QLatin1Char('&'))
                shown += t[++i];
            continue; // a single "&" marks a mnemonic and is not drawn
        }
        shown += t[i];
    }
    return shown;
}

void BevelButton::paintCaption(QPainter& p, const QRect& face)
{
    // Drawn as plain text, so no "&" is taken for a mnemonic. Fitted again only when
    // the caption, the face or the font has changed: measuring every run of every key
    // at each paint was most of what a page cost to draw.
    const QString t = text();
    if (!m_fit || m_fitText != t || m_fitFace != face || m_fitFont != font()) {
        m_fit = FittedLine::fit(face, Qt::AlignCenter, shownCaption(), font());
        m_fitText = t;
        m_fitFace = face;
        m_fitFont = font();
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    m_fit->draw(p);
}

void BevelButton::setIconPicture(const Picture* p)
{
    m_icon = p;
    m_iconName = p ? p->name() : QString();
    if (p) {
        setIcon(p->icon());
        setIconSize(p->size());
        setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    } else {
        setIcon(QIcon());
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}

void BevelButton::setBackColor(const QColor& c, bool has)
{
    QPalette pal = palette();
    if (has)
        pal.setColor(QPalette::Button, c);
    setPalette(pal);
}

void BevelButton::nextCheckState()
{
    // The handlers decide which button looks pressed; a click alone changes nothing.
}

bool BevelButton::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<BevelButton> keys = {
        {"Caption", [](BevelButton& b, const PropIn& v) { b.setCaption(v.toString()); }},
        {"Value", [](BevelButton& b, const PropIn& v) { b.setValue(v.toBool()); }},
        {"ButtonType", [](BevelButton& b, const PropIn& v) { b.setButtonType(int(v.toInt())); }},
        {"Bevel", [](BevelButton& b, const PropIn& v) { b.setBevel(int(v.toInt())); }},
        {"Icon", [](BevelButton& b, const PropIn& v) { b.setIconPicture(v.toString()); }},
        {"AcceptFocus", [](BevelButton& b, const PropIn& v) {
             b.setFocusPolicy(v.toBool() ? Qt::StrongFocus : Qt::NoFocus);
         }},
        {"TextAlign", &acceptInt<BevelButton>},
        {"Transparent", &acceptBool<BevelButton>},
    };
    return keys.apply(*this, value);
}

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent), Control(Kind::RadioButton)
{
    // A click chooses without taking the keyboard from the text being typed.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QRadioButton::clicked, this, [this] { fire(Event::Action); });
}

bool RadioButton::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<RadioButton> keys = {
        {"Caption", [](RadioButton& r, const PropIn& v) { r.setText(v.toString()); }},
        {"Value", [](RadioButton& r, const PropIn& v) { r.setValue(v.toBool()); }},
        {"Transparent", &acceptBool<RadioButton>},
    };
    return keys.apply(*this, value);
}
