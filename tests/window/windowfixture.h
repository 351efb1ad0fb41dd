#pragma once
// What several window tests share: a control of the window looked up by name, a page
// test's spot row checked against the control, what a control shows as text or
// picture, and recorders for the script runner and the note players.

#include "window/mw.h"
#include "window/tables/controltable.h"
#include "singing/speechport.h"

#include <QList>
#include <QMetaType>
#include <QRect>
#include <QTest>
#include <QVariantList>

#include <optional>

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

// The window's control under that name (or that member of its array) as a T. When the
// window lacks it or it is of another class, the running test fails under the control's
// name and this gives nullptr: a row lost from the table must fail, not be made here.
// The caller's place comes from the builtins: clang 14 has no std::source_location.
template <class T>
T* need(MW* m, const QString& name, qint64 index = NoIndex, const char* file = __builtin_FILE(),
        int line = __builtin_LINE())
{
    Control* c = find(m->registry(), name, index);
    T* t = dynamic_cast<T*>(c);
    if (!t) {
        const QString why = c ? QStringLiteral("%1 is not of the class the test needs")
                              : QStringLiteral("the window has no %1");
        QTest::qFail(qPrintable(why.arg(labelOf(name, index))), file, line);
    }
    return t;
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

// A note a note player sent: on at its velocity, off at velocity 0.
struct NoteEvent {
    int channel, note, velocity;
    bool operator==(const NoteEvent&) const = default;
};

// From now on every note the players send is appended to `out`.
inline void recordNotesInto(QList<NoteEvent>& out)
{
    NotePlayer::setSink([&out](int ch, int, int note, int vel) { out.append({ch, note, vel}); });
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

// One control of a page as designed, as a page test names it; what a row leaves unset
// is not checked there.
struct SpotRow {
    SpotRow() = default;
    SpotRow(int no, const char* name, qint64 index, QRect geometry)
        : no(no), name(QString::fromUtf8(name)), index(index), geometry(geometry) {}

    int no = 0; // stored number
    QString name;
    qint64 index = NoIndex;
    QRect geometry; // in window coordinates
    std::optional<QString> kind;
    std::optional<QString> text; // as textOf shows it
    std::optional<int> pixelSize;
    std::optional<bool> bold;
    std::optional<bool> enabled;
    std::optional<QString> events; // the stored events in order, blank-separated

    QString tag() const { return QStringLiteral("%1 %2").arg(no).arg(labelOf(name, index)); }
};
Q_DECLARE_METATYPE(SpotRow)

// Checks the window's control against a spot row: it is there, under its stored number,
// and shows what the row says. Callers go on with QTest::currentTestFailed() false only.
inline void checkSpotRow(MW* w, const SpotRow& s)
{
    Control* c = need<Control>(w, s.name, s.index);
    if (!c)
        return;
    QCOMPARE(c->storedNumber(), s.no);
    if (s.kind)
        QCOMPARE(kindName(c->kind()), *s.kind);
    QCOMPARE(QRect(c->Left(), c->Top(), c->Width(), c->Height()), s.geometry);
    if (s.text)
        QCOMPARE(textOf(c), *s.text);
    if (s.pixelSize)
        QCOMPARE(c->widget()->font().pixelSize(), *s.pixelSize);
    if (s.bold)
        QCOMPARE(c->widget()->font().bold(), *s.bold);
    if (s.enabled)
        QCOMPARE(c->Enabled(), *s.enabled);
    if (s.events) {
        // The stored record under that number, so that a row moved in the table shows.
        static const std::vector<ControlRecord> table = controlTable();
        const ControlRecord* rec = nullptr;
        for (const ControlRecord& r : table)
            if (r.number == s.no)
                rec = &r;
        QVERIFY2(rec, qPrintable(s.tag()));
        QCOMPARE(rec->label(), c->label());
        QCOMPARE(rec->events.join(QChar(' ')), *s.events);
    }
}
