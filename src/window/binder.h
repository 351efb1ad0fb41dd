#pragma once
// Which window method handles which event of which control, in one typed table:
//
//     bind("MCV", "MouseDown", &MW::MCV_MouseDown)
//
// The method's first parameter names the sender's class (a kind, or an array's own
// class such as mw::PlayCV); the rest name what the event hands over: (x, y) for the
// mouse events, the painter for Paint, (menu, x, y) for ConstructContextualMenu, the
// item for ContextualMenuAction, the key text for KeyDown. A method without a result
// leaves the event unhandled. A stored event without a row is left unconnected and
// named in the log by the factory.

#include "window/controls.h"

#include <QString>

#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

class MW;

namespace binder {

// What an event hands its handler beside the sender.
enum class Args { None, Point, Painter, Menu, MenuItem, Key };
// The arguments every handler of that event takes.
Args argsOf(const QString& event);
const char* argsName(Args a);

namespace detail {

template <class... A> struct ArgsOf;
template <> struct ArgsOf<> {
    static constexpr Args shape = Args::None;
    static std::tuple<> get(const EventArgs&) { return {}; }
};
template <class X, class Y>
    requires std::is_integral_v<X> && std::is_integral_v<Y>
struct ArgsOf<X, Y> {
    static constexpr Args shape = Args::Point;
    static std::tuple<X, Y> get(const EventArgs& e) { return {X(e.x), Y(e.y)}; }
};
template <> struct ArgsOf<QPainter*> {
    static constexpr Args shape = Args::Painter;
    static std::tuple<QPainter*> get(const EventArgs& e) { return {e.g}; }
};
template <class X, class Y>
    requires std::is_integral_v<X> && std::is_integral_v<Y>
struct ArgsOf<QMenu*, X, Y> {
    static constexpr Args shape = Args::Menu;
    static std::tuple<QMenu*, X, Y> get(const EventArgs& e) { return {e.menu, X(e.x), Y(e.y)}; }
};
template <> struct ArgsOf<QAction*> {
    static constexpr Args shape = Args::MenuItem;
    static std::tuple<QAction*> get(const EventArgs& e) { return {e.item}; }
};
template <> struct ArgsOf<const QString&> {
    static constexpr Args shape = Args::Key;
    static std::tuple<const QString&> get(const EventArgs& e) { return {e.key}; }
};

template <class S> const char* senderName()
{
    if constexpr (requires { S::className; })
        return S::className;
    else
        return S::staticMetaObject.className();
}

} // namespace detail

// One row of the table.
struct Binding {
    const char* control;
    const char* event;
    const char* senderClass;           // the class the method takes
    Args args;
    bool (*accepts)(Control& sender);  // whether a control is of that class
    // Runs the method on a sender that accepts() took.
    std::function<bool(MW&, Control&, EventArgs&)> call;

    // Why this row cannot handle that event of that control, or nothing when it can.
    std::optional<QString> faultWith(Control& sender) const;
};

template <class R, class S, class... A>
Binding bind(const char* control, const char* event, R (MW::*method)(S&, A...))
{
    static_assert(std::is_base_of_v<Control, S>, "a handler's first parameter is its sender");
    using Shape = detail::ArgsOf<A...>;
    static_assert(std::is_void_v<R> || std::is_same_v<R, bool>, "a handler returns bool or nothing");
    Binding b;
    b.control = control;
    b.event = event;
    b.senderClass = detail::senderName<S>();
    b.args = Shape::shape;
    b.accepts = [](Control& c) { return dynamic_cast<S*>(&c) != nullptr; };
    b.call = [method](MW& w, Control& c, EventArgs& e) -> bool {
        auto* s = dynamic_cast<S*>(&c);
        if (!s)
            return false;
        auto all = std::tuple_cat(std::tuple<MW&, S&>(w, *s), Shape::get(e));
        if constexpr (std::is_void_v<R>) {
            std::apply(method, all);
            return false;
        } else {
            return std::apply(method, all);
        }
    };
    return b;
}

// The window's one table: the rows of every feature, in this order.
std::vector<Binding> scoreBindings();
std::vector<Binding> singingBindings();
std::vector<Binding> lyricBindings();
const std::vector<Binding>& windowBindings();

// The row for that event of that control name, or nullptr.
const Binding* find(const QString& control, const QString& event);

// The handler the window connects to that event of that control, nullptr when no row
// names it. A row that does not fit the control is a fault: fatal in a debug build,
// logged (and left unconnected) otherwise.
Control::Handler handlerFor(MW& w, Control& sender, const QString& event);

// A fault of the binding table itself (a row bound twice, arguments that do not fit
// the event): fatal in a debug build, logged otherwise.
void reportFault(const QString& text);

} // namespace binder
