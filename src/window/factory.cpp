/*
 * Builds live controls from stored records. create takes one record through making, registering,
 * picture, properties and events, and createAll does so for a list, turning the first thrown
 * LayoutFailure into a return value. createMember runs the same helpers for a control added later,
 * but registers it only after its properties are set. Parents are found by name in the registry,
 * so a record must come after the one for its parent. The factory also keeps the list of controls
 * that create made, which raiseOpenEvents walks once the layout is complete.
 */
#include "window/factory.h"

#include "window/arrays.h"
#include "window/pictures.h"
#include "window/registry.h"

#include <QDebug>

#include <cmath>

QString LayoutFailure::text() const
{
    // The three texts go in with one arg call, so a "%1" inside a label or message is not taken
    // for a placeholder. A result reads "control 12 La(5): make failed: ...".
    return QStringLiteral("control %1 %2: %3 failed: %4").arg(number).arg(control, step, message);
}

// Being noreturn, it lets callers use a pointer straight after the null check that leads here.
[[noreturn]] static void fail(const ControlRecord& rec, const char* step, const QString& msg)
{
    throw LayoutFailure{rec.number, rec.label(), QString::fromLatin1(step), msg};
}

// For places that hold a control but no record. It relies on make having stored the number and the
// name already.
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
    // A named family keeps the Japanese face behind it as a fallback for glyphs it lacks. Sizes
    // are rounded to whole pixels, so 11.5 gives 12, while 0 or less gives 13.
    QFont f;
    // The stored font names are not installed here; a Japanese face stands in for them.
    static const QStringList standIn = {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")};
    if (family.isEmpty() || family == QLatin1String("System") || family == QLatin1String("Osaka")
        || family == QLatin1String("SmallSystem"))
        f.setFamilies(standIn);
    else
        f.setFamilies({family, QStringLiteral("Noto Sans CJK JP")});
    // Size 0 is the platform's default size.
    f.setPixelSize(pixelSize > 0 ? int(std::lround(pixelSize)) : 13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

// Finds the Qt parent for a new control: the owner for kinds without a widget, the content root
// when no parent is named, a page of a tab panel, or else the parent's own widget.
QObject* ControlFactory::parentFor(const ControlRecord& rec)
{
    const bool isWidget = rec.kind != Kind::Timer && rec.kind != Kind::NotePlayer;
    if (!isWidget)
        return m_owner;
    const PropValue* parent = rec.prop(propkey::InitialParent);
    const PropValue* page = rec.prop(propkey::TabPanelIndex);
    // A parent value that is not a string counts as no parent, and the control goes on the content
    // root.
    const QString parentName = parent && parent->type == PropValue::String ? parent->s : QString();
    if (parentName.isEmpty())
        return m_root;
    // Looked up without an index, so the parent is named as a single control and must be
    // registered by now.
    Control* pc = m_registry.find(parentName);
    if (!pc || !pc->widget())
        fail(rec, "make", QStringLiteral("parent %1 does not exist").arg(parentName));
    // A tab panel's children belong to one of its pages, not to the panel itself. Without a stored
    // page number they go on page 0.
    if (auto* tp = dynamic_cast<TabPanel*>(pc)) {
        const int pageNo = page ? int(page->i) : 0;
        QWidget* w = tp->page(pageNo);
        if (!w)
            fail(rec, "make", QStringLiteral("%1 has no page %2").arg(parentName).arg(pageNo));
        return w;
    }
    return pc->widget();
}

// Returns a control that has its name and number but is not registered yet; until it is, the
// caller must delete it on failure.
Control* ControlFactory::make(const ControlRecord& rec, qint64 index)
{
    // Step 1: the class of the kind (an array member's is its array's own class).
    const mw::ArrayClass* array = nullptr;
    if (index != NoIndex) {
        array = mw::arrayClass(rec.name);
        if (!array)
            fail(rec, "class lookup", QStringLiteral("no array class for %1").arg(rec.name));
        // The member is built by the array's class whatever the record says, so a record of
        // another kind is refused here, before its properties meet the wrong class.
        if (array->baseKind != rec.kind)
            fail(rec, "class lookup", QStringLiteral("%1 is a %2, not a %3")
                                          .arg(QString::fromLatin1(array->className),
                                               kindName(array->baseKind), kindName(rec.kind)));
    }
    // Steps 2 and 3: make it under its real parent (creation order is stacking order)
    // and give a member its index before anything else.
    QObject* parent = parentFor(rec);
    // Widget kinds take this pointer. Timer and NotePlayer take the plain parent, which need not
    // be a widget.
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
    // Set before any picture or property is applied, because failOn reads number and label from
    // the control to name it in a failure.
    c->setStoredNumber(rec.number);
    if (QObject* o = c->object())
        o->setObjectName(c->label());
    return c;
}

// NoIndex selects the lookup by name alone; any other value, 0 included, asks for a member of an
// array.
Control* ControlFactory::lookup(const ControlRecord& rec, qint64 index) const
{
    return index == NoIndex ? m_registry.find(rec.name) : m_registry.find(rec.name, index);
}

// Only canvases and bevel buttons take a picture. A record without one passes for any kind, but a
// picture on another kind stops the layout.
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
bool isInert(int keyId)
{
    // Built once, as a table indexed by property id, so the test made for each stored property is
    // a single array read and not a search through names.
    static const std::vector<char> inert = [] {
        std::vector<char> v;
        for (const char* k : {"TabIndex", "TabStop", "AutoDeactivate", "UseFocusRing", "DoubleBuffer",
                              "TextUnit", "DataField", "DataSource",
                              "CaptionAlign", "CaptionDelta", "CaptionPlacement", "HasMenu",
                              "IconAlign", "IconDX", "IconDY", "MenuValue", "Controller",
                              "PlayerType", "AutoPlay", "AutoResize", "Looping", "Palindrome",
                              "Speaker", "HasStep", "LineHeight", "LineSpacing", "Styled",
                              "HideSelection", "AutomaticallyCheckSpelling", "Format", "Mask",
                              "SmallTabs", "PanelIndex", "_mInitialParent", "_mName", "_mIndex",
                              "_mPanelIndex", "Composite", "Selectable", "Password"}) {
            // Ids come in no assumed order, so the table grows as needed: id 7 met at size 5
            // resizes it to 8, the new entries being 0.
            const size_t id = size_t(propkey::id(QString::fromLatin1(k)));
            if (id >= v.size())
                v.resize(id + 1, 0);
            v[id] = 1;
        }
        return v;
    }();
    // An id past the end of the table is not inert. A negative one turns into a huge unsigned
    // number and fails the same bound check.
    return size_t(keyId) < inert.size() && inert[size_t(keyId)] != 0;
}

// Values gathered while the property list is read, since bounds, font and back colour each need
// several keys before they can be set. hasFont tells a record with no font keys from one whose
// values equal the defaults.
struct Pending {
    int left = 0, top = 0, width = 0, height = 0;
    QString family;
    double size = 0;
    bool bold = false, italic = false, underline = false, hasFont = false;
    bool hasBack = false;
    std::optional<Rgb> back;
};

// The stored colour is that of an enabled control; a disabled one keeps the style's
// greyed text, so a key that cannot be pressed looks it.
void setTextColor(QWidget* w, const QColor& c)
{
    // Most controls put one colour over the palette they inherit: the palette made for
    // the last one is given again, shared, rather than copied and changed once more.
    static QPalette lastFrom, lastMade;
    // Starts as an invalid colour, which equals no valid one, so the first real colour does not
    // match the empty palettes.
    static QColor lastColor;
    QPalette pal = w->palette();
    // The mask tells which roles were set on the palette itself. Comparing it too keeps palettes
    // with equal colours but different set roles from sharing one result. isCopyOf is the quick
    // test, tried before the full comparison.
    if (c == lastColor && pal.resolveMask() == lastFrom.resolveMask()
        && (pal.isCopyOf(lastFrom) || pal == lastFrom)) {
        w->setPalette(lastMade);
        return;
    }
    // Saved before the loop below changes pal; it must hold the palette as it was found, or the
    // next widget would not match it.
    lastFrom = pal;
    lastColor = c;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        // Three roles, because labels draw with WindowText, entry fields with Text and buttons
        // with ButtonText.
        pal.setColor(g, QPalette::WindowText, c);
        pal.setColor(g, QPalette::Text, c);
        pal.setColor(g, QPalette::ButtonText, c);
    }
    lastMade = pal;
    w->setPalette(pal);
}

} // namespace

static void markLock(QWidget& w, const char* key, bool locked)
{
    if (locked)
        w.setProperty(key, true);
}

// Keys every widget kind shares, handled here once; false for any other key.
static bool applySharedProperty(QWidget& w, const PropIn& v)
{
    static const PropertyTable<QWidget> keys = {
        // Geometry, fonts and back colours are gathered by applyProperties and set in one step.
        {"Left", [](QWidget&, const PropIn& in) { in.toInt(); }},
        {"Top", [](QWidget&, const PropIn& in) { in.toInt(); }},
        {"Width", [](QWidget&, const PropIn& in) { in.toInt(); }},
        {"Height", [](QWidget&, const PropIn& in) { in.toInt(); }},
        {"TextFont", [](QWidget&, const PropIn&) {}},
        {"TextSize", [](QWidget&, const PropIn&) {}},
        {"Bold", [](QWidget&, const PropIn&) {}},
        {"Italic", [](QWidget&, const PropIn&) {}},
        {"Underline", [](QWidget&, const PropIn&) {}},
        {"BackColor", [](QWidget&, const PropIn&) {}},
        {"HasBackColor", [](QWidget&, const PropIn&) {}},
        {"Visible", [](QWidget& w, const PropIn& in) { w.setVisible(in.toBool()); }},
        // What a new control has already is not set again: most are enabled and have no
        // help tag, and each setting sends the widget an event.
        {"Enabled", [](QWidget& w, const PropIn& in) {
             // WA_ForceDisabled is set on a widget that was disabled explicitly, so enabling does
             // something only then. A stored true on a new control makes no call, a stored false
             // does.
             if (const bool e = in.toBool(); !e || w.testAttribute(Qt::WA_ForceDisabled))
                 w.setEnabled(e);
         }},
        {"HelpTag", [](QWidget& w, const PropIn& in) {
             if (const QString t = in.toString(); t != w.toolTip())
                 w.setToolTip(t);
         }},
        // The window reads the locks from the control; the widget shows only those set,
        // an unset one reading false alike.
        {"LockLeft", [](QWidget& w, const PropIn& in) { markLock(w, "LockLeft", in.toBool()); }},
        {"LockTop", [](QWidget& w, const PropIn& in) { markLock(w, "LockTop", in.toBool()); }},
        {"LockRight", [](QWidget& w, const PropIn& in) { markLock(w, "LockRight", in.toBool()); }},
        {"LockBottom", [](QWidget& w, const PropIn& in) { markLock(w, "LockBottom", in.toBool()); }},
        {"TextColor", [](QWidget& w, const PropIn& in) { setTextColor(&w, in.toColor()); }},
    };
    return keys.apply(w, v);
}

// Tries a key in a fixed order: inert keys, keys settled when the control was made, keys shared by
// widgets, then those of the kind. A key that none of them takes is an error.
void ControlFactory::applyProperty(Control& c, const Prop& prop)
{
    if (isInert(prop.id))
        return;
    const PropIn in(prop);
    try {
        switch (prop.id) {
        case propkey::Name:
            // The name is only checked, never set: the control is registered under it, and a
            // change here would part the two.
            if (in.toString() != c.name())
                failOn(c, QStringLiteral("Name %1 differs from the registered name").arg(prop.value.s));
            return;
        case propkey::Index: {
            const qint64 i = in.toInt();
            // A stored NoIndex is accepted for any control that is not a member. For a member the
            // numbers must agree, which is why createMember applies the template's Index 0 while
            // its control still has index 0.
            if (i != c.index() && !(i == NoIndex && !c.isMember()))
                failOn(c, QStringLiteral("Index %1 differs from the member's index").arg(i));
            return;
        }
        case propkey::InitialParent:
        case propkey::TabPanelIndex:
            return; // used when the control was made
        default:
            break;
        }
        if (QWidget* w = c.widget(); w && applySharedProperty(*w, in))
            return;
        if (c.applyKindProperty(in))
            return;
    } catch (const PropertyError& e) {
        // Gives a conversion error the control's name and number. The failures thrown by failOn
        // inside the try are of another type and pass through untouched.
        failOn(c, e.message);
    }
    failOn(c, QStringLiteral("a %1 has no property %2").arg(kindName(c.kind()), prop.key));
}

// Works in two passes: the loop applies or checks each key and collects the grouped values, then
// bounds, anchoring, visibility, font and back colour are set in that order.
void ControlFactory::applyProperties(const ControlRecord& rec, Control& c)
{
    Pending p;
    Control::Anchoring anchors;
    const Prop* visible = nullptr;
    bool hasBackKey = false;
    for (const Prop& prop : rec.props) {
        const PropValue& v = prop.value;
        // Shown once it has its size: a widget shown unsized first sizes itself to
        // its contents, measuring text only to be resized again.
        if (prop.id == propkey::Visible) {
            visible = &prop;
            continue;
        }
        // Runs before the switch reads the raw value, so a key that is refused throws before
        // anything is gathered from it.
        applyProperty(c, prop);
        switch (prop.id) {
        case propkey::Left: p.left = int(v.i); break;
        case propkey::Top: p.top = int(v.i); break;
        case propkey::Width: p.width = int(v.i); break;
        case propkey::Height: p.height = int(v.i); break;
        case propkey::TextFont: p.family = v.s; p.hasFont = true; break;
        // The size may be stored as a whole number or a fraction, and only the field matching its
        // type is read.
        case propkey::TextSize: p.size = v.type == PropValue::Int ? double(v.i) : v.f; p.hasFont = true; break;
        case propkey::Bold: p.bold = v.b; p.hasFont = true; break;
        case propkey::Italic: p.italic = v.b; p.hasFont = true; break;
        case propkey::Underline: p.underline = v.b; p.hasFont = true; break;
        case propkey::BackColor: p.back = v.c; break;
        case propkey::HasBackColor: p.hasBack = v.b; hasBackKey = true; break;
        case propkey::LockLeft: anchors.left = v.b; break;
        case propkey::LockTop: anchors.top = v.b; break;
        case propkey::LockRight: anchors.right = v.b; break;
        case propkey::LockBottom: anchors.bottom = v.b; break;
        default: break;
        }
    }
    QWidget* w = c.widget();
    // Timers and note players end here: they have no bounds, font or colour to set, and a
    // held-back Visible still goes through the normal checks.
    if (!w) {
        if (visible)
            applyProperty(c, *visible);
        return;
    }
    c.SetBounds(p.left, p.top, p.width, p.height);
    // The stored bounds are kept beside the locks as the design rectangle. Geometry keys absent
    // from the record count as 0.
    anchors.design = QRect(p.left, p.top, p.width, p.height);
    c.setAnchoring(anchors);
    if (visible)
        applyProperty(c, *visible);
    if (p.hasFont)
        w->setFont(fontFor(p.family, p.size, p.bold, p.italic, p.underline));
    // BackColor alone paints, BackColor with HasBackColor false does not, and HasBackColor true
    // without a colour has nothing to paint.
    if (p.back && (p.hasBack || !hasBackKey)) {
        if (auto* bb = dynamic_cast<BevelButton*>(&c)) {
            // A picture button keeps its face: a dark fill would hide its black glyph.
            if (rec.picture.isEmpty())
                bb->setBackColor(p.back->color(), true);
        } else {
            QPalette pal = w->palette();
            // Base is the background of entry fields and Window that of most other widgets, so
            // both are set.
            pal.setColor(QPalette::Base, p.back->color());
            pal.setColor(QPalette::Window, p.back->color());
            w->setPalette(pal);
        }
    }
}

void ControlFactory::connectEvents(const ControlRecord& rec, qint64 index)
{
    Control* c = nullptr;
    for (const QString& ev : rec.events) {
        Event e;
        if (!eventFromName(ev, &e))
            fail(rec, "events", QStringLiteral("unknown event %1").arg(ev));
        // Looked up once, at the first event; a record without events needs no lookup.
        if (!c)
            c = lookup(rec, index);
        if (!c)
            fail(rec, "events", QStringLiteral("lookup gave nothing"));
        Control::Handler h = m_handlers ? m_handlers(*c, ev) : Control::Handler();
        if (!h) {
            // Left unconnected, and named, so a control that does nothing is seen.
            ++m_unconnected;
            // Built from the plain name, without the index, so array members share one entry.
            // Twelve members lacking the same handler add 12 to m_unconnected but one line to
            // m_unbound and the log.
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
        // The registry did not take the control, so it is still the factory's to delete.
        delete made->object();
        fail(rec, "register", QStringLiteral("%1 is registered already").arg(rec.label()));
    }
    // Listed before picture and properties are applied, so a control that fails later is in the
    // list too.
    m_made.push_back({made->object(), made});

    Control* c = lookup(rec, rec.index);
    if (!c)
        fail(rec, "picture", QStringLiteral("lookup gave nothing"));
    setPicture(rec, *c);

    c = lookup(rec, rec.index);
    try {
        applyProperties(rec, *c);
    } catch (LayoutFailure& f) {
        // The record's number and label replace those in the failure; step and message stay as
        // thrown.
        f.number = rec.number;
        f.control = rec.label();
        throw;
    }
    connectEvents(rec, rec.index);
    return lookup(rec, rec.index);
}

std::optional<LayoutFailure> ControlFactory::createAll(const std::vector<ControlRecord>& records)
{
    return createAll(std::span<const ControlRecord>(records));
}

// Controls made before the failure stay made and registered; nothing is rolled back.
std::optional<LayoutFailure> ControlFactory::createAll(std::span<const ControlRecord> records)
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
        // Not registered yet, so deleting the object leaves no entry behind in the registry.
        delete c->object();
        throw;
    }
    // Gives the member its real index, one after the last: with members 0 to 4 it becomes 5.
    // Events are connected afterwards because connectEvents finds the control in the registry by
    // that index.
    m_registry.addNextMember(c);
    connectEvents(tmpl, c->index());
    // Fired here because the member is not added to m_made, so raiseOpenEvents would not reach it.
    c->fire(Event::Open);
    return c;
}

void ControlFactory::raiseOpenEvents()
{
    // An Open handler may delete controls further on, so the guarded object is tested before the
    // bare control pointer is used. Handlers may call createMember, which leaves m_made alone, but
    // not create, which appends to the list being walked.
    for (const Made& m : m_made)
        if (m.object)
            m.control->fire(Event::Open);
}
