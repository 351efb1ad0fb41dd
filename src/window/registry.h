#pragma once
// Controls of one window by name, and members of a control array by name and index.

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

class Control;

class ControlRegistry {
public:
    ControlRegistry() = default;
    ~ControlRegistry();
    ControlRegistry(const ControlRegistry&) = delete;
    ControlRegistry& operator=(const ControlRegistry&) = delete;

    // A plain control (no index) under its name; a member under its name and index.
    // Returns false when the place is taken.
    bool add(Control* c);
    // A member made at run time: it becomes the array's member one above the highest.
    void addNextMember(Control* c);
    // Takes a control out; members above a removed one move down by one, so an array
    // made at run time stays without gaps.
    void remove(Control* c);
    // Takes every member of the array from index `first` on out at once, in index
    // order; the members below it stay as they are.
    QList<Control*> takeMembersFrom(const QString& name, qint64 first);
    // Called by a control that is being destroyed.
    void forget(Control* c);

    Control* find(const QString& name) const;
    Control* find(const QString& name, qint64 index) const;
    template <class T> T* get(const QString& name) const { return dynamic_cast<T*>(find(name)); }
    template <class T> T* get(const QString& name, qint64 index) const
    {
        return dynamic_cast<T*>(find(name, index));
    }
    // Members of an array in index order.
    QList<Control*> members(const QString& name) const;
    // Every control in the order it was registered (creation order).
    const QList<Control*>& all() const { return m_order; }
    int count() const { return int(m_order.size()); }

private:
    QHash<QString, Control*> m_single;
    QHash<QString, QMap<qint64, Control*>> m_arrays;
    QList<Control*> m_order;
};
