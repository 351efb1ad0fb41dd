#include "window/registry.h"

#include "window/controls.h"

namespace {

// A member's object name is its label, "ICV(3)", and follows its index.
void renumber(Control* c, qint64 index)
{
    c->setIndex(index);
    if (QObject* o = c->object())
        o->setObjectName(c->label());
}

} // namespace

ControlRegistry::~ControlRegistry()
{
    for (Control* c : std::as_const(m_order))
        c->setRegistry(nullptr);
}

bool ControlRegistry::add(Control* c)
{
    if (!c || c->name().isEmpty())
        return false;
    if (c->isMember()) {
        auto& arr = m_arrays[c->name()];
        if (arr.contains(c->index()))
            return false;
        arr.insert(c->index(), c);
    } else {
        if (m_single.contains(c->name()))
            return false;
        m_single.insert(c->name(), c);
    }
    m_order.append(c);
    c->setRegistry(this);
    return true;
}

void ControlRegistry::addNextMember(Control* c)
{
    auto& arr = m_arrays[c->name()];
    renumber(c, arr.isEmpty() ? 0 : arr.lastKey() + 1);
    arr.insert(c->index(), c);
    m_order.append(c);
    c->setRegistry(this);
}

void ControlRegistry::remove(Control* c)
{
    if (!c || c->registry() != this)
        return;
    if (c->isMember()) {
        auto it = m_arrays.find(c->name());
        if (it != m_arrays.end() && it->value(c->index()) == c) {
            QMap<qint64, Control*>& arr = *it;
            const qint64 gone = c->index();
            arr.remove(gone);
            // Close the gap: every member above moves down by one.
            QList<Control*> above;
            for (auto m = arr.upperBound(gone); m != arr.end();)
                above.append(m.value()), m = arr.erase(m);
            for (Control* m : above) {
                renumber(m, m->index() - 1);
                arr.insert(m->index(), m);
            }
        }
    } else if (m_single.value(c->name()) == c) {
        m_single.remove(c->name());
    }
    // Cells made at run time stand at the end and are mostly closed from the last:
    // looked for from the back, clearing a long score takes no square of its length.
    if (const qsizetype at = m_order.lastIndexOf(c); at >= 0)
        m_order.remove(at);
    c->setRegistry(nullptr);
}

QList<Control*> ControlRegistry::takeMembersFrom(const QString& name, qint64 first)
{
    QList<Control*> taken;
    auto it = m_arrays.find(name);
    if (it == m_arrays.end())
        return taken;
    QMap<qint64, Control*>& arr = *it;
    for (auto m = arr.lowerBound(first); m != arr.end();) {
        taken.append(m.value());
        m.value()->setRegistry(nullptr);
        m = arr.erase(m);
    }
    // One pass over the creation order, not one search for each member.
    m_order.removeIf([](const Control* c) { return !c->registry(); });
    return taken;
}

void ControlRegistry::forget(Control* c)
{
    remove(c);
}

Control* ControlRegistry::find(const QString& name) const
{
    return m_single.value(name, nullptr);
}

Control* ControlRegistry::find(const QString& name, qint64 index) const
{
    auto it = m_arrays.constFind(name);
    return it == m_arrays.cend() ? nullptr : it->value(index, nullptr);
}

QList<Control*> ControlRegistry::members(const QString& name) const
{
    auto it = m_arrays.constFind(name);
    return it == m_arrays.cend() ? QList<Control*>() : it->values();
}
