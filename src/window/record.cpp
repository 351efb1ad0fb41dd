#include "window/record.h"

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

const PropValue* ControlRecord::prop(const QString& key) const
{
    for (const Prop& p : props)
        if (p.key == key)
            return &p.value;
    return nullptr;
}

QString ControlRecord::label() const
{
    return index != NoIndex ? QStringLiteral("%1(%2)").arg(name).arg(index) : name;
}

void PropIn::want(PropValue::Type t, const char* name) const
{
    if (m_v.type != t)
        throw PropertyError{QStringLiteral("%1 wants a %2 value, got a %3")
                                .arg(m_key, QString::fromLatin1(name), m_v.typeName())};
}
