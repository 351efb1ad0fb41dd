#pragma once
// A control as stored: kind, name, index, picture, initial properties and events.
// Records are plain data; the factory turns one into a live control.

#include "window/controls.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <vector>

// Stored colour bytes; the first three are red, green and blue, the fourth is unused.
struct Rgb {
    quint8 r = 0, g = 0, b = 0;
    QColor color() const { return QColor(r, g, b); }
};
constexpr Rgb rgb(quint8 r, quint8 g, quint8 b) { return Rgb{r, g, b}; }

struct PropValue {
    enum Type { Int, Float, Bool, String, Color, List };
    Type type;
    qint64 i = 0;
    double f = 0;
    bool b = false;
    QString s;
    Rgb c;
    QStringList list;

    PropValue(int v) : type(Int), i(v) {}
    PropValue(qint64 v) : type(Int), i(v) {}
    PropValue(double v) : type(Float), f(v) {}
    PropValue(bool v) : type(Bool), b(v) {}
    PropValue(const char* v) : type(String), s(QString::fromUtf8(v)) {}
    PropValue(const QString& v) : type(String), s(v) {}
    PropValue(Rgb v) : type(Color), c(v) {}
    PropValue(const QStringList& v) : type(List), list(v) {}
    PropValue(std::initializer_list<const char*> v) : type(List)
    {
        for (const char* x : v)
            list << QString::fromUtf8(x);
    }
    QString typeName() const;
};

// Stored keys by number, so that applying a list compares small numbers, not strings.
// The keys every kind shares come first, in this order; any other key is numbered when
// first met (a record or a kind's table), the same number for the whole run.
namespace propkey {
enum Shared : int {
    Name, Index, InitialParent, TabPanelIndex, Left, Top, Width, Height, TextFont, TextSize,
    Bold, Italic, Underline, BackColor, HasBackColor, Visible, Enabled, HelpTag, LockLeft,
    LockTop, LockRight, LockBottom, TextColor, SharedCount
};
int id(const QString& key);
} // namespace propkey

struct Prop {
    QString key;
    int id;
    PropValue value;
    Prop(const char* k, PropValue v)
        : key(QString::fromLatin1(k)), id(propkey::id(key)), value(std::move(v))
    {
    }
};

// A stored value read as the type its key wants; another type throws PropertyError.
struct PropertyError {
    QString message;
};
class PropIn {
public:
    explicit PropIn(const Prop& p) : m_key(p.key), m_id(p.id), m_v(p.value) {}
    const QString& key() const { return m_key; }
    int id() const { return m_id; }
    const PropValue& value() const { return m_v; }
    qint64 toInt() const { want(PropValue::Int, "integer"); return m_v.i; }
    bool toBool() const { want(PropValue::Bool, "boolean"); return m_v.b; }
    QString toString() const { want(PropValue::String, "string"); return m_v.s; }
    QColor toColor() const { want(PropValue::Color, "colour"); return m_v.c.color(); }

private:
    void want(PropValue::Type t, const char* name) const;
    const QString& m_key;
    int m_id;
    const PropValue& m_v;
};

// The keys of one kind and how each is set: a table beside each control class, read by
// key number.
template <class T>
class PropertyTable {
public:
    using Setter = void (*)(T&, const PropIn&);
    PropertyTable(std::initializer_list<std::pair<const char*, Setter>> rows)
    {
        for (const auto& [key, set] : rows) {
            const size_t id = size_t(propkey::id(QString::fromLatin1(key)));
            if (id >= m_setters.size())
                m_setters.resize(id + 1, nullptr);
            m_setters[id] = set;
        }
    }
    // False when the kind has no such key.
    bool apply(T& control, const PropIn& v) const
    {
        const size_t id = size_t(v.id());
        const Setter set = id < m_setters.size() ? m_setters[id] : nullptr;
        if (!set)
            return false;
        set(control, v);
        return true;
    }

private:
    std::vector<Setter> m_setters;
};

struct ControlRecord {
    int number = 0;          // place in the window's stored order, from 1
    Kind kind = Kind::Canvas;
    QString name;
    qint64 index = NoIndex;  // NoIndex: not an array member
    QString picture;         // backdrop of a canvas, icon of a bevel button
    std::vector<Prop> props; // Left, Top, Width, Height, TabPanelIndex, InitialParent, ...
    QStringList events;      // event names in stored connection order

    const PropValue* prop(const QString& key) const;
    const PropValue* prop(int keyId) const;
    QString label() const;
};

// A few spellings that keep the tables short: one row per control, in stored order,
// with the values the window was laid out with.
inline ControlRecord record(int number, Kind kind, const char* name, qint64 index,
                            const char* picture, std::vector<Prop> props,
                            std::initializer_list<const char*> events = {})
{
    ControlRecord r;
    r.number = number;
    r.kind = kind;
    r.name = QString::fromLatin1(name);
    r.index = index;
    r.picture = picture ? QString::fromLatin1(picture) : QString();
    r.props = std::move(props);
    for (const char* e : events)
        r.events << QString::fromLatin1(e);
    return r;
}
