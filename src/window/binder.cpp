/*
 * Joins the features' binding rows into one table, checks it, and turns a row into the handler for
 * a given control and event. handlerFor looks the row up with find, which indexes windowBindings
 * on first use; building that table checks each row against argsOf. Faults of either sort go
 * through reportFault.
 */
#include "window/binder.h"

#include "window/mw.h"

#include <QDebug>
#include <QHash>
#include <QSet>

namespace binder {

Args argsOf(const QString& event)
{
    if (event == QLatin1String("MouseDown") || event == QLatin1String("MouseUp")
        || event == QLatin1String("MouseDrag"))
        return Args::Point;
    if (event == QLatin1String("Paint"))
        return Args::Painter;
    if (event == QLatin1String("ConstructContextualMenu"))
        return Args::Menu;
    if (event == QLatin1String("ContextualMenuAction"))
        return Args::MenuItem;
    if (event == QLatin1String("KeyDown") || event == QLatin1String("KeyUp"))
        return Args::Key;
    // Any other event, such as Action, hands over nothing beside the sender.
    return Args::None;
}

const char* argsName(Args a)
{
    switch (a) {
    case Args::None: return "no arguments";
    case Args::Point: return "(x, y)";
    case Args::Painter: return "a painter";
    case Args::Menu: return "(menu, x, y)";
    case Args::MenuItem: return "a menu item";
    case Args::Key: return "a key";
    }
    return "";
}

// The test is a dynamic cast, so a derived class fits too: a method taking Canvas& accepts a
// PlayCV, but one taking PlayCV& refuses a plain Canvas.
std::optional<QString> Binding::faultWith(Control& sender) const
{
    if (accepts(sender))
        return std::nullopt;
    return QStringLiteral("%1.%2: the handler takes a %3, but %4 is a %5")
        .arg(QLatin1String(control), QLatin1String(event), QLatin1String(senderClass),
             sender.label(), QLatin1String(sender.object()->metaObject()->className()));
}

// With NDEBUG this returns, so each caller must be able to go on after it.
void reportFault(const QString& text)
{
#ifdef NDEBUG
    qWarning().noquote() << "binding:" << text;
#else
    qFatal("binding: %s", qPrintable(text));
#endif
}

const std::vector<Binding>& windowBindings()
{
    // find keeps pointers to these rows, so the vector must not change once it is built.
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (auto&& part : {scoreBindings(), singingBindings(), lyricBindings()})
            rows.insert(rows.end(), part.begin(), part.end());
        // The table's own faults show at start-up, before any control is made.
        QSet<QString> seen;
        // A faulty row is reported but stays in the table.
        for (const Binding& b : rows) {
            const QString key = QLatin1String(b.control) + QChar('.') + QLatin1String(b.event);
            if (seen.contains(key))
                reportFault(QStringLiteral("%1 is bound twice").arg(key));
            seen.insert(key);
            const Args want = argsOf(QLatin1String(b.event));
            if (b.args != want)
                reportFault(QStringLiteral("%1: the handler takes %2, the event hands over %3")
                                .arg(key, QLatin1String(argsName(b.args)), QLatin1String(argsName(want))));
        }
        return rows;
    }();
    return all;
}

const Binding* find(const QString& control, const QString& event)
{
    // Keyed by the pair, so that a look-up builds no string.
    using Key = std::pair<QString, QString>;
    static const QHash<Key, const Binding*> byKey = [] {
        QHash<Key, const Binding*> h;
        // A later row with the same pair replaces the earlier one in the index.
        for (const Binding& b : windowBindings())
            h.insert(Key(QLatin1String(b.control), QLatin1String(b.event)), &b);
        return h;
    }();
    return byKey.value(Key(control, event), nullptr);
}

// The look-up uses the name without the index, so all members of an array share one row, yet each
// member is tested against it.
Control::Handler handlerFor(MW& w, Control& sender, const QString& event)
{
    const Binding* b = find(sender.name(), event);
    if (!b)
        return {};
    if (const std::optional<QString> fault = b->faultWith(sender)) {
        reportFault(*fault);
        return {};
    }
    // The handler may outlive the window; the guarded pointer then reads null and the event counts
    // as unhandled. The row itself needs no guard, since the table is static.
    QPointer<MW> self(&w);
    return [self, b](Control& s, EventArgs& e) -> bool { return self ? b->call(*self, s, e) : false; };
}

} // namespace binder
