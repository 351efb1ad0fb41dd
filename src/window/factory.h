#pragma once
// Turns control records into live controls: make, register, picture, properties,
// events, always in that order, and always on the control found again by name.

#include "window/record.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class ControlRegistry;

// Why a control could not be made; it stops the layout.
struct LayoutFailure {
    int number = 0;      // stored number of the control
    QString control;     // "La(5)"
    QString step;        // "class lookup", "make", "register", "picture", "properties", "events"
    QString message;
    QString text() const;
};

class ControlFactory {
public:
    // The handler for an event of a control just made; an empty one leaves it unconnected.
    using HandlerResolver = std::function<Control::Handler(Control& sender, const QString& event)>;

    // contentRoot: the widget whose origin is the window's (0, 0); owner: parent of the
    // controls that are not widgets (timers, note players).
    ControlFactory(ControlRegistry& registry, QWidget* contentRoot, QObject* owner,
                   HandlerResolver handlers);

    // Makes one control; throws LayoutFailure. Returns the registered control.
    Control* create(const ControlRecord& rec);
    // Makes the records in order, stopping at the first failure, which it returns.
    std::optional<LayoutFailure> createAll(const std::vector<ControlRecord>& records);
    std::optional<LayoutFailure> createAll(std::span<const ControlRecord> records);
    // A member made while the program runs, from its array's stored template record:
    // same properties and events, registered as the member after the last; its Open
    // event runs before this returns. Throws LayoutFailure.
    Control* createMember(const ControlRecord& templateRecord);
    // Raises Open once on every control the layout made, in stored order.
    void raiseOpenEvents();

    // Sets one stored property; throws LayoutFailure (step "properties") on a key the
    // kind does not have or a value of the wrong type.
    static void applyProperty(Control& c, const Prop& prop);
    static QFont fontFor(const QString& family, double pixelSize, bool bold, bool italic, bool underline);

    int connections() const { return m_connections; }
    int unconnected() const { return m_unconnected; }
    // Every stored event left without a handler, once per control name and event:
    // "MakeMusicPB.Action". Each is logged when first met.
    const QStringList& unboundEvents() const { return m_unbound; }
    // The controls the layout made, in stored order; the object is null once it is gone.
    struct Made {
        QPointer<QObject> object;
        Control* control;
    };
    const std::vector<Made>& made() const { return m_made; }

private:
    Control* make(const ControlRecord& rec, qint64 index);
    QObject* parentFor(const ControlRecord& rec);
    Control* lookup(const ControlRecord& rec, qint64 index) const;
    void setPicture(const ControlRecord& rec, Control& c);
    void applyProperties(const ControlRecord& rec, Control& c);
    void connectEvents(const ControlRecord& rec, qint64 index);

    ControlRegistry& m_registry;
    QWidget* m_root;
    QObject* m_owner;
    HandlerResolver m_handlers;
    int m_connections = 0;
    int m_unconnected = 0;
    QStringList m_unbound;
    std::vector<Made> m_made;
};
