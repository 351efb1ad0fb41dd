#include "window/factory.h"

#include "window/arrays.h"
#include "window/picture.h"
#include "window/registry.h"

#include <QDebug>
#include <QSet>

QString LayoutFailure::text() const
{
    return QStringLiteral("control %1 %2: %3 failed: %4").arg(number).arg(control, step, message);
}

[[noreturn]] static void fail(const ControlRecord& rec, const char* step, const QString& msg)
{
    throw LayoutFailure{rec.number, rec.label(), QString::fromLatin1(step), msg};
}

[[noreturn]] static void failOn(const Control& c, const QString& msg)
{
    throw LayoutFailure{c.storedNumber(), c.label(), QStringLiteral("properties"), msg};
}

ControlFactory::ControlFactory(ControlRegistry& registry, QWidget* contentRoot, QObject* owner,
                               HandlerResolver handlers)
    : m_registry(registry), m_root(contentRoot), m_owner(owner), m_handlers(std::move(handlers))
{
}

QFont ControlFactory::fontFor(const QString& family, double pixelSize, bool bold, bool italic,
                              bool underline)
{
    QFont f;
    // The stored font names are not installed here; a Japanese face stands in for them.
    if (family.isEmpty() || family == QLatin1String("System") || family == QLatin1String("Osaka")
        || family == QLatin1String("SmallSystem"))
        f.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")});
    else
        f.setFamilies({family, QStringLiteral("Noto Sans CJK JP")});
    // Size 0 is the platform's default size.
    f.setPixelSize(pixelSize > 0 ? int(pixelSize + 0.5) : 13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

QObject* ControlFactory::parentFor(const ControlRecord& rec)
{
    const bool isWidget = rec.kind != Kind::Timer && rec.kind != Kind::NotePlayer;
    if (!isWidget)
        return m_owner;
    const PropValue* parent = rec.prop(QStringLiteral("InitialParent"));
    const PropValue* page = rec.prop(QStringLiteral("TabPanelIndex"));
    const QString parentName = parent && parent->type == PropValue::String ? parent->s : QString();
    if (parentName.isEmpty())
        return m_root;
    Control* pc = m_registry.find(parentName);
    if (!pc || !pc->widget())
        fail(rec, "make", QStringLiteral("parent %1 does not exist").arg(parentName));
    if (auto* tp = dynamic_cast<TabPanel*>(pc)) {
        const int pageNo = page ? int(page->i) : 0;
        QWidget* w = tp->page(pageNo);
        if (!w)
            fail(rec, "make", QStringLiteral("%1 has no page %2").arg(parentName).arg(pageNo));
        return w;
    }
    return pc->widget();
}

Control* ControlFactory::make(const ControlRecord& rec, qint64 index)
{
    // Step 1: the class of the kind (an array member's is its array's own class).
    const mw::ArrayClass* array = nullptr;
    if (index != NoIndex) {
        array = mw::arrayClass(rec.name);
        if (!array)
            fail(rec, "class lookup", QStringLiteral("no array class for %1").arg(rec.name));
        if (array->baseKind != rec.kind)
            fail(rec, "class lookup", QStringLiteral("%1 is a %2, not a %3")
                                          .arg(QString::fromLatin1(array->className),
                                               kindName(array->baseKind), kindName(rec.kind)));
    }
    // Steps 2 and 3: make it under its real parent (creation order is stacking order)
    // and give a member its index before anything else.
    QObject* parent = parentFor(rec);
    QWidget* pw = qobject_cast<QWidget*>(parent);
    Control* c = nullptr;
    if (array) {
        c = array->make(index, parent);
    } else {
        switch (rec.kind) {
        case Kind::TabPanel: c = new TabPanel(pw); break;
        case Kind::PopupMenu: c = new PopupMenu(pw); break;
        case Kind::Canvas: c = new Canvas(pw); break;
        case Kind::NoteCell: c = new NoteCV(pw); break;
        case Kind::Label: c = new Label(pw); break;
        case Kind::TextField: c = new TextField(pw); break;
        case Kind::TextArea: c = new TextArea(pw); break;
        case Kind::Slider: c = new Slider(pw); break;
        case Kind::BevelButton: c = new BevelButton(pw); break;
        case Kind::ScrollBar: c = new ScrollBar(pw); break;
        case Kind::RadioButton: c = new RadioButton(pw); break;
        case Kind::GroupBox: c = new GroupBox(pw); break;
        case Kind::Rectangle: c = new Rectangle(pw); break;
        case Kind::MoviePlayer: c = new MoviePlayer(pw); break;
        case Kind::Timer: c = new Timer(parent); break;
        case Kind::NotePlayer: c = new NotePlayer(parent); break;
        }
    }
    c->setName(rec.name);
    c->setStoredNumber(rec.number);
    if (QObject* o = c->object())
        o->setObjectName(c->label());
    return c;
}

Control* ControlFactory::lookup(const ControlRecord& rec, qint64 index) const
{
    return index == NoIndex ? m_registry.find(rec.name) : m_registry.find(rec.name, index);
}

void ControlFactory::setPicture(const ControlRecord& rec, Control& c)
{
    if (rec.picture.isEmpty())
        return;
    if (auto* cv = dynamic_cast<Canvas*>(&c))
        cv->setBackdrop(rec.picture);
    else if (auto* bb = dynamic_cast<BevelButton*>(&c))
        bb->setIconPicture(rec.picture);
    else
        fail(rec, "picture", QStringLiteral("a %1 takes no picture").arg(kindName(c.kind())));
}

namespace {

// Keys of the stored lists that have no effect on Qt widgets; they are accepted and
// left alone.
const QSet<QString>& inertKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> s;
        for (const char* k : {"TabIndex", "TabStop", "AutoDeactivate", "UseFocusRing", "DoubleBuffer",
                              "AcceptTabs", "TextUnit", "DataField", "DataSource", "Bevel",
                              "CaptionAlign", "CaptionDelta", "CaptionPlacement", "HasMenu",
                              "IconAlign", "IconDX", "IconDY", "MenuValue", "Controller",
                              "PlayerType", "AutoPlay", "AutoResize", "Looping", "Palindrome",
                              "Speaker", "HasStep", "LineHeight", "LineSpacing", "Styled",
                              "HideSelection", "AutomaticallyCheckSpelling", "Format", "Mask",
                              "SmallTabs", "PanelIndex", "_mInitialParent", "_mName", "_mIndex",
                              "_mPanelIndex", "Composite", "Selectable", "Password"})
            s.insert(QString::fromLatin1(k));
        return s;
    }();
    return keys;
}

struct Pending {
    int left = 0, top = 0, width = 0, height = 0;
    QString family;
    double size = 0;
    bool bold = false, italic = false, underline = false, hasFont = false;
    bool hasBack = false;
    std::optional<Rgb> back;
};

Qt::Alignment alignment(qint64 code)
{
    switch (code) {
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void setTextColor(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    w->setPalette(pal);
}

} // namespace

void ControlFactory::applyProperty(Control& c, const QString& key, const PropValue& v)
{
    auto wrong = [&](const char* want) {
        failOn(c, QStringLiteral("%1 wants a %2 value, got a %3").arg(key, QString::fromLatin1(want), v.typeName()));
    };
    auto wantInt = [&] { if (v.type != PropValue::Int) wrong("integer"); return v.i; };
    auto wantBool = [&] { if (v.type != PropValue::Bool) wrong("boolean"); return v.b; };
    auto wantStr = [&] { if (v.type != PropValue::String) wrong("string"); return v.s; };
    auto wantColor = [&] { if (v.type != PropValue::Color) wrong("colour"); return v.c.color(); };
    auto unknown = [&] { failOn(c, QStringLiteral("a %1 has no property %2").arg(kindName(c.kind()), key)); };

    if (c.applyOwnProperty(key, v))
        return;
    if (inertKeys().contains(key))
        return;
    QWidget* w = c.widget();

    if (key == QLatin1String("Name")) {
        if (wantStr() != c.name())
            failOn(c, QStringLiteral("Name %1 differs from the registered name").arg(v.s));
        return;
    }
    if (key == QLatin1String("Index")) {
        const qint64 i = wantInt();
        if (i != c.index() && !(i == NoIndex && !c.isMember()))
            failOn(c, QStringLiteral("Index %1 differs from the member's index").arg(i));
        return;
    }
    if (key == QLatin1String("InitialParent") || key == QLatin1String("TabPanelIndex")) {
        return; // used when the control was made
    }

    // Controls that are not widgets.
    if (auto* t = dynamic_cast<Timer*>(&c)) {
        if (key == QLatin1String("Mode")) t->setMode(int(wantInt()));
        else if (key == QLatin1String("Period")) t->setPeriod(int(wantInt()));
        else unknown();
        return;
    }
    if (auto* np = dynamic_cast<NotePlayer*>(&c)) {
        if (key == QLatin1String("Instrument")) np->setInstrument(int(wantInt()));
        else if (key == QLatin1String("Left") || key == QLatin1String("Top")) wantInt();
        else unknown();
        return;
    }
    if (!w)
        unknown();

    // Geometry is gathered by applyProperties and set in one step.
    if (key == QLatin1String("Left") || key == QLatin1String("Top") || key == QLatin1String("Width")
        || key == QLatin1String("Height")) {
        wantInt();
        return;
    }
    if (key == QLatin1String("Visible")) { w->setVisible(wantBool()); return; }
    if (key == QLatin1String("Enabled")) { w->setEnabled(wantBool()); return; }
    if (key == QLatin1String("HelpTag")) { w->setToolTip(wantStr()); return; }
    if (key.startsWith(QLatin1String("Lock"))) {
        static const QStringList locks{"LockLeft", "LockTop", "LockRight", "LockBottom"};
        if (!locks.contains(key))
            unknown();
        w->setProperty(key.toLatin1().constData(), wantBool());
        return;
    }
    if (key == QLatin1String("TextFont") || key == QLatin1String("TextSize") || key == QLatin1String("Bold")
        || key == QLatin1String("Italic") || key == QLatin1String("Underline")) {
        return; // gathered by applyProperties
    }
    if (key == QLatin1String("TextColor")) { setTextColor(w, wantColor()); return; }
    if (key == QLatin1String("BackColor") || key == QLatin1String("HasBackColor")) {
        return; // gathered by applyProperties
    }

    if (auto* cv = dynamic_cast<Canvas*>(&c)) {
        if (key == QLatin1String("Transparent")) cv->setTransparent(wantBool());
        else if (key == QLatin1String("EraseBackground")) cv->setEraseBackground(wantBool());
        else if (key == QLatin1String("AcceptFocus")) cv->setAcceptFocus(wantBool());
        else if (key == QLatin1String("Backdrop")) cv->setBackdrop(wantStr());
        else unknown();
        return;
    }
    if (auto* bb = dynamic_cast<BevelButton*>(&c)) {
        if (key == QLatin1String("Caption")) bb->setCaption(wantStr());
        else if (key == QLatin1String("Value")) bb->setValue(wantBool());
        else if (key == QLatin1String("ButtonType")) bb->setButtonType(int(wantInt()));
        else if (key == QLatin1String("Icon")) bb->setIconPicture(wantStr());
        else if (key == QLatin1String("TextAlign")) wantInt();
        else if (key == QLatin1String("Transparent")) wantBool();
        else if (key == QLatin1String("AcceptFocus")) bb->setFocusPolicy(wantBool() ? Qt::StrongFocus : Qt::NoFocus);
        else unknown();
        return;
    }
    if (auto* ta = dynamic_cast<TextArea*>(&c)) {
        if (key == QLatin1String("Text")) ta->setText(wantStr());
        else if (key == QLatin1String("ReadOnly")) ta->setReadOnly(wantBool());
        else if (key == QLatin1String("Multiline")) ta->setLineWrapMode(wantBool() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        else if (key == QLatin1String("Border")) ta->setFrameShape(wantBool() ? QFrame::StyledPanel : QFrame::NoFrame);
        else if (key == QLatin1String("ScrollbarVertical")) ta->setVerticalScrollBarPolicy(wantBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        else if (key == QLatin1String("ScrollbarHorizontal")) ta->setHorizontalScrollBarPolicy(wantBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        else if (key == QLatin1String("Alignment") || key == QLatin1String("LimitText")) wantInt();
        else if (key == QLatin1String("AcceptFocus") || key == QLatin1String("Transparent")) wantBool();
        else if (key == QLatin1String("CueText")) ta->setPlaceholderText(wantStr());
        else unknown();
        return;
    }
    if (auto* tf = dynamic_cast<TextField*>(&c)) {
        if (key == QLatin1String("Text")) tf->setText(wantStr());
        else if (key == QLatin1String("ReadOnly")) tf->setReadOnly(wantBool());
        else if (key == QLatin1String("Border")) tf->setFrame(wantBool());
        else if (key == QLatin1String("Alignment")) tf->setAlignment(alignment(wantInt()));
        else if (key == QLatin1String("LimitText")) { const qint64 n = wantInt(); tf->setMaxLength(n > 0 ? int(qMin<qint64>(n, 32767)) : 32767); }
        else if (key == QLatin1String("CueText")) tf->setPlaceholderText(wantStr());
        else if (key == QLatin1String("Transparent") || key == QLatin1String("AcceptFocus")) wantBool();
        else unknown();
        return;
    }
    if (auto* la = dynamic_cast<Label*>(&c)) {
        if (key == QLatin1String("Text")) la->setText(wantStr());
        else if (key == QLatin1String("TextAlign")) la->setAlignment(alignment(wantInt()) & ~Qt::AlignVCenter);
        else if (key == QLatin1String("Multiline")) la->setWordWrap(wantBool());
        // Labels always draw over their parent, so the staff head shows through them.
        else if (key == QLatin1String("Transparent")) wantBool();
        else unknown();
        return;
    }
    if (auto* rb = dynamic_cast<RadioButton*>(&c)) {
        if (key == QLatin1String("Caption")) rb->setText(wantStr());
        else if (key == QLatin1String("Value")) rb->setValue(wantBool());
        else if (key == QLatin1String("Transparent")) wantBool();
        else unknown();
        return;
    }
    if (auto* pm = dynamic_cast<PopupMenu*>(&c)) {
        if (key == QLatin1String("InitialValue")) {
            pm->clear();
            if (v.type == PropValue::List)
                pm->addItems(v.list);
            else
                pm->addItems(wantStr().split(QChar('\r'), Qt::SkipEmptyParts));
        } else if (key == QLatin1String("ListIndex")) {
            pm->setCurrentIndex(int(wantInt()));
        } else if (key == QLatin1String("Transparent")) {
            wantBool();
        } else {
            unknown();
        }
        return;
    }
    if (auto* sb = dynamic_cast<ScrollBar*>(&c)) {
        if (key == QLatin1String("Minimum")) sb->setMinimum(int(wantInt()));
        else if (key == QLatin1String("Maximum")) sb->setMaximum(int(wantInt()));
        else if (key == QLatin1String("Value")) sb->setValue(int(wantInt()));
        else if (key == QLatin1String("LineStep")) sb->setSingleStep(int(wantInt()));
        else if (key == QLatin1String("PageStep")) sb->setPageStep(int(wantInt()));
        else if (key == QLatin1String("LiveScroll")) sb->setTracking(wantBool());
        else if (key == QLatin1String("AcceptFocus")) sb->setFocusPolicy(wantBool() ? Qt::StrongFocus : Qt::NoFocus);
        else if (key == QLatin1String("Transparent")) wantBool();
        else unknown();
        return;
    }
    if (auto* sl = dynamic_cast<Slider*>(&c)) {
        if (key == QLatin1String("Minimum")) sl->setMinimum(int(wantInt()));
        else if (key == QLatin1String("Maximum")) sl->setMaximum(int(wantInt()));
        else if (key == QLatin1String("Value")) sl->setValue(int(wantInt()));
        else if (key == QLatin1String("LineStep")) sl->setSingleStep(int(wantInt()));
        else if (key == QLatin1String("PageStep")) sl->setPageStep(int(wantInt()));
        else if (key == QLatin1String("LiveScroll")) sl->setTracking(wantBool());
        else if (key == QLatin1String("TickStyle")) wantInt();
        else if (key == QLatin1String("Transparent")) wantBool();
        else unknown();
        return;
    }
    if (auto* tp = dynamic_cast<TabPanel*>(&c)) {
        if (key == QLatin1String("TabDefinition")) {
            tp->setTabDefinition(v.type == PropValue::List ? v.list : wantStr().split(QChar('\r')));
        } else if (key == QLatin1String("Value")) {
            tp->setValue(int(wantInt()));
        } else if (key == QLatin1String("Transparent")) {
            wantBool();
        } else {
            unknown();
        }
        return;
    }
    if (auto* gb = dynamic_cast<GroupBox*>(&c)) {
        if (key == QLatin1String("Caption")) gb->setTitle(wantStr());
        else if (key == QLatin1String("Transparent")) wantBool();
        else unknown();
        return;
    }
    if (dynamic_cast<Rectangle*>(&c) || dynamic_cast<MoviePlayer*>(&c)) {
        if (key == QLatin1String("Transparent") || key == QLatin1String("Border")) wantBool();
        else if (key == QLatin1String("BorderWidth") || key == QLatin1String("CornerHeight") || key == QLatin1String("CornerWidth")) wantInt();
        else if (key == QLatin1String("BorderColor") || key == QLatin1String("FillColor")) wantColor();
        else unknown();
        return;
    }
    unknown();
}

void ControlFactory::applyProperties(const ControlRecord& rec, Control& c)
{
    Pending p;
    for (const Prop& prop : rec.props) {
        applyProperty(c, prop.key, prop.value);
        const PropValue& v = prop.value;
        if (prop.key == QLatin1String("Left")) p.left = int(v.i);
        else if (prop.key == QLatin1String("Top")) p.top = int(v.i);
        else if (prop.key == QLatin1String("Width")) p.width = int(v.i);
        else if (prop.key == QLatin1String("Height")) p.height = int(v.i);
        else if (prop.key == QLatin1String("TextFont")) { p.family = v.s; p.hasFont = true; }
        else if (prop.key == QLatin1String("TextSize")) { p.size = v.type == PropValue::Int ? double(v.i) : v.f; p.hasFont = true; }
        else if (prop.key == QLatin1String("Bold")) { p.bold = v.b; p.hasFont = true; }
        else if (prop.key == QLatin1String("Italic")) { p.italic = v.b; p.hasFont = true; }
        else if (prop.key == QLatin1String("Underline")) { p.underline = v.b; p.hasFont = true; }
        else if (prop.key == QLatin1String("BackColor")) p.back = v.c;
        else if (prop.key == QLatin1String("HasBackColor")) p.hasBack = v.b;
    }
    QWidget* w = c.widget();
    if (!w)
        return;
    c.SetBounds(p.left, p.top, p.width, p.height);
    w->setProperty("designGeom", QRect(p.left, p.top, p.width, p.height));
    if (p.hasFont)
        w->setFont(fontFor(p.family, p.size, p.bold, p.italic, p.underline));
    const bool hasBackKey = rec.prop(QStringLiteral("HasBackColor")) != nullptr;
    if (p.back && (p.hasBack || !hasBackKey)) {
        if (auto* bb = dynamic_cast<BevelButton*>(&c)) {
            // A picture button keeps its face: a dark fill would hide its black glyph.
            if (rec.picture.isEmpty())
                bb->setBackColor(p.back->color(), true);
        } else {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Base, p.back->color());
            pal.setColor(QPalette::Window, p.back->color());
            w->setPalette(pal);
        }
    }
}

void ControlFactory::connectEvents(const ControlRecord& rec, qint64 index)
{
    for (const QString& ev : rec.events) {
        Event e;
        if (!eventFromName(ev, &e))
            fail(rec, "events", QStringLiteral("unknown event %1").arg(ev));
        Control* c = lookup(rec, index);
        if (!c)
            fail(rec, "events", QStringLiteral("lookup gave nothing"));
        Control::Handler h = m_handlers ? m_handlers(*c, ev) : Control::Handler();
        if (!h) {
            // Left unconnected, and named, so a control that does nothing is seen.
            ++m_unconnected;
            const QString name = rec.name + QChar('.') + ev;
            if (!m_unbound.contains(name)) {
                m_unbound << name;
                qInfo().noquote() << "no handler for" << name;
            }
            continue;
        }
        c->setHandler(e, std::move(h));
        ++m_connections;
    }
}

Control* ControlFactory::create(const ControlRecord& rec)
{
    Control* made = make(rec, rec.index);
    // Step 4: register; from here on the control is reached through the registry only.
    if (!m_registry.add(made)) {
        delete made->object();
        fail(rec, "register", QStringLiteral("%1 is registered already").arg(rec.label()));
    }
    m_made.emplace_back(made->object());

    Control* c = lookup(rec, rec.index);
    if (!c)
        fail(rec, "picture", QStringLiteral("lookup gave nothing"));
    setPicture(rec, *c);

    c = lookup(rec, rec.index);
    try {
        applyProperties(rec, *c);
    } catch (LayoutFailure& f) {
        f.number = rec.number;
        f.control = rec.label();
        throw;
    }
    connectEvents(rec, rec.index);
    return lookup(rec, rec.index);
}

std::optional<LayoutFailure> ControlFactory::createAll(const std::vector<ControlRecord>& records)
{
    for (const ControlRecord& rec : records) {
        try {
            create(rec);
        } catch (const LayoutFailure& f) {
            qWarning().noquote() << "layout:" << f.text();
            return f;
        }
    }
    return std::nullopt;
}

Control* ControlFactory::createMember(const ControlRecord& tmpl)
{
    // The copy takes the template's stored list, with Index 0 as stored there.
    Control* c = make(tmpl, 0);
    setPicture(tmpl, *c);
    try {
        applyProperties(tmpl, *c);
    } catch (LayoutFailure&) {
        delete c->object();
        throw;
    }
    m_registry.addNextMember(c);
    connectEvents(tmpl, c->index());
    c->fire(Event::Open);
    return c;
}

void ControlFactory::raiseOpenEvents()
{
    for (const QPointer<QObject>& o : m_made) {
        if (!o)
            continue;
        if (auto* c = dynamic_cast<Control*>(o.data()))
            c->fire(Event::Open);
    }
}
