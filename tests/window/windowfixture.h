#pragma once
// What several window tests share: a control made from its stored record when the
// window lacks it, and a recorder for the script runner.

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
