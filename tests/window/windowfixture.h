#pragma once
// What several window tests share: a control looked up or made from its stored record,
// what a control shows as text or picture, and a recorder for the script runner.

#include "window/mw.h"
#include "singing/speechport.h"

#include <QList>
#include <QVariantList>

// The control under that record's name (and index), made from the record when missing.
template <class T>
T* ensure(MW* m, const ControlRecord& rec)
{
    Control* c = rec.index == NoIndex ? m->registry().find(rec.name) : m->registry().find(rec.name, rec.index);
    if (!c)
        c = m->factory().create(rec);
    return dynamic_cast<T*>(c);
}

struct RecordingScripts : ScriptPort {
    struct Call {
        QString file;
        QVariantList params;
    };
    QList<Call> calls;
    void run(const QString& scriptFile, const QVariantList& params) override
    {
        calls.append({scriptFile, params});
    }
};

// The control under that name, or that member of its array.
inline Control* find(const ControlRegistry& reg, const QString& name, qint64 index)
{
    return index == NoIndex ? reg.find(name) : reg.find(name, index);
}

// How a test row names a control: "La(4)" for an array member, else its name.
inline QString labelOf(const QString& name, qint64 index)
{
    return index == NoIndex ? name : QStringLiteral("%1(%2)").arg(name).arg(index);
}

// A control's caption, text or title, whichever its kind shows.
inline QString textOf(Control* c)
{
    if (auto* b = dynamic_cast<BevelButton*>(c)) return b->caption();
    if (auto* l = dynamic_cast<Label*>(c)) return l->text();
    if (auto* f = dynamic_cast<TextField*>(c)) return f->text();
    if (auto* a = dynamic_cast<TextArea*>(c)) return a->text();
    if (auto* p = dynamic_cast<PopupMenu*>(c)) return p->text();
    if (auto* g = dynamic_cast<GroupBox*>(c)) return g->title();
    if (auto* r = dynamic_cast<RadioButton*>(c)) return r->text();
    return {};
}

inline QString pictureOf(Control* c)
{
    if (auto* cv = dynamic_cast<Canvas*>(c)) return cv->backdropName();
    if (auto* b = dynamic_cast<BevelButton*>(c)) return b->iconName();
    return {};
}
