// Containers: the tab panel, group boxes, rectangles and the movie player.

#include "window/controls.h"

#include "window/controls/controlkeys.h"

using namespace controlkeys;

TabPanel::TabPanel(QWidget* parent) : QWidget(parent), Control(Kind::TabPanel), m_bar(new QTabBar(this))
{
    // The pages fill the whole panel, so the bar's own base line and stretched tabs are switched
    // off.
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    // Runs for a click and for a program's change alike. The page is switched before Change fires,
    // so a handler already finds the new page shown.
    connect(m_bar, &QTabBar::currentChanged, this, [this](int v) {
        showPage(v);
        fire(Event::Change);
    });
}

void TabPanel::setTabDefinition(const QStringList& captions)
{
    // Removing and adding tabs moves the current index. With the bar's signals blocked, a rebuild
    // fires no Change, which is why showPage is called by hand below.
    QSignalBlocker block(m_bar);
    while (m_bar->count())
        m_bar->removeTab(0);
    for (const QString& c : captions)
        m_bar->addTab(c);
    // Pages are added but not removed. Going from three captions to two keeps the third page and
    // its controls, hidden, ready for a later definition with three.
    while (m_pages.size() < captions.size()) {
        auto* page = new QWidget(this);
        page->setGeometry(rect());
        m_pages.append(page);
    }
    m_bar->raise();
    showPage(m_bar->currentIndex());
    // New captions change the bar's width, so it has to be centred again. The handler doesn't read
    // its event, so null will do.
    resizeEvent(nullptr);
}

QWidget* TabPanel::page(int panelIndex) const
{
    // Counts from 1, while value() and setValue() count from 0: page(1) is the page shown at value
    // 0. An index outside the pages gives null.
    return panelIndex >= 1 && panelIndex <= m_pages.size() ? m_pages[panelIndex - 1] : nullptr;
}

int TabPanel::value() const { return m_bar->currentIndex(); }
// The bar signals only a real change of index, so setting the current value again shows its page
// without firing Change.
void TabPanel::setValue(int v) { m_bar->setCurrentIndex(v); showPage(v); }

void TabPanel::showPage(int v)
{
    // The focus on a page being hidden would move along the focus chain to whatever
    // control comes next; as in a tab widget, it goes back to where it was on the page shown.
    QWidget* shown = v >= 0 && v < m_pages.size() ? m_pages[v] : nullptr;
    // Read before any page is hidden, since hiding the page that holds the focus would already
    // have moved it.
    QWidget* had = window()->focusWidget();
    QWidget* back = nullptr;
    for (QWidget* p : m_pages)
        if (shown && had && p != shown && p->isAncestorOf(had))
            back = shown->focusWidget();
    // The order matters: the new page is shown first so that its control can take the focus, and
    // the old one is hidden last, when the focus has left it.
    if (shown)
        shown->setVisible(true);
    if (back)
        back->setFocus(Qt::OtherFocusReason);
    for (QWidget* p : m_pages)
        if (p != shown)
            p->setVisible(false);
    m_bar->raise();
}

void TabPanel::resizeEvent(QResizeEvent*)
{
    for (QWidget* p : m_pages)
        p->setGeometry(rect());
    // The width comes from the captions. With a panel 300 wide and a hint of 120, the bar starts
    // at x = 90.
    const QSize hint = m_bar->sizeHint();
    // Centred over the pages, as a tab panel's small tabs sit.
    m_bar->setGeometry((width() - hint.width()) / 2, 0, hint.width(), hint.height());
    m_bar->raise();
}

bool TabPanel::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<TabPanel> keys = {
        {"TabDefinition", [](TabPanel& t, const PropIn& v) {
             // A list is taken as it is, and a string is split at carriage returns: "A\rB" makes
             // two tabs. Empty parts are kept, so an empty string makes one tab without a caption.
             t.setTabDefinition(v.value().type == PropValue::List ? v.value().list
                                                                  : v.toString().split(QChar('\r')));
         }},
        {"Value", [](TabPanel& t, const PropIn& v) { t.setValue(int(v.toInt())); }},
        {"Transparent", &acceptBool<TabPanel>},
    };
    return keys.apply(*this, value);
}

GroupBox::GroupBox(QWidget* parent) : QGroupBox(parent), Control(Kind::GroupBox) {}
Rectangle::Rectangle(QWidget* parent) : QFrame(parent), Control(Kind::Rectangle)
{
    setFrameShape(QFrame::Box);
}

MoviePlayer::MoviePlayer(QWidget* parent) : QWidget(parent), Control(Kind::MoviePlayer)
{
    // An explicit hide also keeps the player hidden when its parent is shown.
    hide();
}

bool GroupBox::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<GroupBox> keys = {
        {"Caption", [](GroupBox& g, const PropIn& v) { g.setTitle(v.toString()); }},
        {"Transparent", &acceptBool<GroupBox>},
    };
    return keys.apply(*this, value);
}

// A rectangle and the movie player take their box's keys and show none of them.
static bool applyBoxProperty(QWidget& box, const PropIn& value)
{
    // The table is typed on QWidget so that both classes can share it. Each value is still read
    // through its accept function, then dropped.
    static const PropertyTable<QWidget> keys = {
        {"Transparent", &acceptBool<QWidget>},
        {"Border", &acceptBool<QWidget>},
        {"BorderWidth", &acceptInt<QWidget>},
        {"CornerHeight", &acceptInt<QWidget>},
        {"CornerWidth", &acceptInt<QWidget>},
        {"BorderColor", &acceptColor<QWidget>},
        {"FillColor", &acceptColor<QWidget>},
    };
    return keys.apply(box, value);
}

bool Rectangle::applyKindProperty(const PropIn& value) { return applyBoxProperty(*this, value); }
bool MoviePlayer::applyKindProperty(const PropIn& value) { return applyBoxProperty(*this, value); }
