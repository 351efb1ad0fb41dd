/*
 * Numbers property keys, finds stored properties in a control's record and checks a value's type
 * as it is read. A Prop and a PropertyTable row both take their number from propkey::id, so a
 * setter is found by index. That number table is the one state shared between threads here, and it
 * only grows.
 */
#include "window/record.h"

#include <QMutex>

#include <iterator>

QString PropValue::typeName() const
{
    switch (type) {
    case Int: return QStringLiteral("integer");
    case Float: return QStringLiteral("float");
    case Bool: return QStringLiteral("boolean");
    case String: return QStringLiteral("string");
    case Color: return QStringLiteral("colour");
    case List: return QStringLiteral("list");
    }
    return {};
}

// The shared keys in the order of propkey::Shared.
static constexpr const char* kSharedKeys[] = {
    "Name", "Index", "InitialParent", "TabPanelIndex", "Left", "Top", "Width", "Height",
    "TextFont", "TextSize", "Bold", "Italic", "Underline", "BackColor", "HasBackColor",
    "Visible", "Enabled", "HelpTag", "LockLeft", "LockTop", "LockRight", "LockBottom",
    "TextColor",
};
// Catches a key missing or added on one side only; two keys swapped still compile and would get
// each other's setters.
static_assert(std::size(kSharedKeys) == propkey::SharedCount);

int propkey::id(const QString& key)
{
    // Numbered while the tables are built, not while a list is applied; locked, since
    // a record may be built on any thread.
    static QMutex lock;
    static QHash<QString, int> ids = [] {
        QHash<QString, int> h;
        // The size before each insert is the number: "Name" gets 0, "TextColor" 22, and the first
        // other key 23, SharedCount.
        for (const char* k : kSharedKeys)
            h.insert(QString::fromLatin1(k), int(h.size()));
        return h;
    }();
    const QMutexLocker locked(&lock);
    if (auto it = ids.constFind(key); it != ids.cend())
        return *it;
    const int next = int(ids.size());
    ids.insert(key, next);
    return next;
}

const PropValue* ControlRecord::prop(int keyId) const
{
    // With a key stored twice, the first one is found.
    for (const Prop& p : props)
        if (p.id == keyId)
            return &p.value;
    return nullptr;
}

const PropValue* ControlRecord::prop(const QString& key) const
{
    for (const Prop& p : props)
        if (p.key == key)
            return &p.value;
    return nullptr;
}

QString ControlRecord::label() const
{
    return index != NoIndex ? name + QLatin1Char('(') + QString::number(index) + QLatin1Char(')') : name;
}

void PropIn::want(PropValue::Type t, const char* name) const
{
    // Nothing is converted: an Int read through toBool throws, even 0 or 1.
    if (m_v.type != t)
        throw PropertyError{QStringLiteral("%1 wants a %2 value, got a %3")
                                .arg(m_key, QString::fromLatin1(name), m_v.typeName())};
}
