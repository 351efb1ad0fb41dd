// The rules every row of the window's control table keeps, checked over the whole
// table (every page and keyboard) and over the window built from it: every stored
// event has its handler and every handler its stored event.

#include "window/arrays.h"
#include "window/binder.h"
#include "window/mw.h"
#include "window/pictures.h"
#include "window/tables/controltable.h"

#include <QSet>
#include <QtTest>

namespace {

QString key(const QString& control, const QString& event)
{
    return control + QChar('.') + event;
}

const std::vector<ControlRecord>& table()
{
    static const std::vector<ControlRecord> t = controlTable();
    return t;
}

// The record of a plain control, or of an array's member 0 (its template).
const ControlRecord* firstOf(const QString& name)
{
    for (const ControlRecord& r : table())
        if (r.name == name && (r.index == NoIndex || r.index == 0))
            return &r;
    return nullptr;
}

QString stringProp(const ControlRecord& r, const char* k)
{
    const PropValue* v = r.prop(QString::fromLatin1(k));
    return v && v->type == PropValue::String ? v->s : QString();
}

} // namespace

class TestControlTable : public QObject {
    Q_OBJECT

private:
    MW* w = nullptr;

private slots:
    void initTestCase();

    // Rules of the table itself.
    void numbersUniqueAndInOrder();
    void eventsKnownAndBound();
    void handlerRowsNameRecordedEvents();
    void picturesKnown();
    void parentsMadeBeforeChildren();
    void membersMatchTheirArrayClass();

    // Rules of the window built from it.
    void everyRecordMadeAsStored();
    void noEventLeftUnbound();
    void everyStoredEventConnected();
    void bindingsFitTheirSenders();
};

void TestControlTable::initTestCase()
{
    w = MW::instance();
    QVERIFY(w);
    if (w->layoutFailure())
        QFAIL(qPrintable(w->layoutFailure()->text()));
}

void TestControlTable::numbersUniqueAndInOrder()
{
    // Each table file lists its controls in stored order; together each number once.
    QSet<int> seen;
    for (const auto& part : {scorePageRecords(), lyricPageRecords(), kanaKeyboardRecords()}) {
        int last = 0;
        for (const ControlRecord& r : part) {
            QVERIFY2(r.number > last, qPrintable(QStringLiteral("%1 after %2").arg(r.number).arg(last)));
            last = r.number;
            QVERIFY2(!seen.contains(r.number), qPrintable(QString::number(r.number)));
            seen.insert(r.number);
        }
    }
    QCOMPARE(size_t(seen.size()), table().size());
    // A name and index stand for one control only.
    QSet<QString> labels;
    for (const ControlRecord& r : table()) {
        QVERIFY2(!labels.contains(r.label()), qPrintable(r.label()));
        labels.insert(r.label());
    }
}

void TestControlTable::eventsKnownAndBound()
{
    for (const ControlRecord& r : table()) {
        QSet<QString> own;
        for (const QString& ev : r.events) {
            Event e;
            QVERIFY2(eventFromName(ev, &e), qPrintable(key(r.label(), ev)));
            QVERIFY2(!own.contains(ev), qPrintable(key(r.label(), ev) + " twice"));
            own.insert(ev);
            QVERIFY2(binder::find(r.name, ev), qPrintable(key(r.name, ev) + " has no handler"));
        }
    }
}

void TestControlTable::handlerRowsNameRecordedEvents()
{
    for (const binder::Binding& b : binder::windowBindings()) {
        const QString control = QString::fromLatin1(b.control), event = QString::fromLatin1(b.event);
        bool recorded = false;
        for (const ControlRecord& r : table())
            recorded = recorded || (r.name == control && r.events.contains(event));
        QVERIFY2(recorded, qPrintable(key(control, event) + " is bound but no record has it"));
        QCOMPARE(int(b.args), int(binder::argsOf(event)));
    }
}

void TestControlTable::picturesKnown()
{
    for (const ControlRecord& r : table()) {
        QStringList names;
        if (!r.picture.isEmpty())
            names << r.picture;
        for (const char* k : {"Backdrop", "Icon"})
            if (!stringProp(r, k).isEmpty())
                names << stringProp(r, k);
        for (const QString& n : names) {
            QVERIFY2(pictures::names().contains(n), qPrintable(r.label() + ": " + n));
            QVERIFY2(namedPicture(n), qPrintable(r.label() + ": " + n + " does not open"));
        }
    }
}

void TestControlTable::parentsMadeBeforeChildren()
{
    QHash<QString, int> madeAt; // name -> number of its first record
    for (const ControlRecord& r : table()) {
        const QString parent = stringProp(r, "InitialParent");
        if (!parent.isEmpty()) {
            QVERIFY2(madeAt.contains(parent),
                     qPrintable(QStringLiteral("%1 (%2) before its parent %3").arg(r.label()).arg(r.number).arg(parent)));
            const ControlRecord* p = firstOf(parent);
            QVERIFY(p);
            if (p->kind == Kind::TabPanel) {
                // A page of the panel: its tabs are counted from 1.
                const PropValue* page = r.prop(QStringLiteral("TabPanelIndex"));
                const QStringList tabs = stringProp(*p, "TabDefinition").split(QChar('\r'));
                QVERIFY2(page && page->i >= 1 && page->i <= tabs.size(), qPrintable(r.label()));
            }
        }
        if (!madeAt.contains(r.name))
            madeAt.insert(r.name, r.number);
    }
}

void TestControlTable::membersMatchTheirArrayClass()
{
    for (const ControlRecord& r : table()) {
        if (r.index == NoIndex)
            continue;
        const mw::ArrayClass* a = mw::arrayClass(r.name);
        QVERIFY2(a, qPrintable(r.label()));
        QCOMPARE(kindName(a->baseKind), kindName(r.kind));
    }
}

void TestControlTable::everyRecordMadeAsStored()
{
    QCOMPARE(size_t(w->registry().count()), table().size());
    for (const ControlRecord& r : table()) {
        Control* c = r.index == NoIndex ? w->registry().find(r.name) : w->registry().find(r.name, r.index);
        QVERIFY2(c, qPrintable(r.label()));
        QCOMPARE(c->storedNumber(), r.number);
        QCOMPARE(c->kind(), r.kind);
        QCOMPARE(c->label(), r.label());
        const PropValue* left = r.prop(QStringLiteral("Left"));
        const PropValue* top = r.prop(QStringLiteral("Top"));
        // A note cell's own Open places it; a player has no place.
        if (c->widget() && r.kind != Kind::NoteCell && left && top)
            QCOMPARE(QPoint(c->Left(), c->Top()), QPoint(int(left->i), int(top->i)));
    }
}

void TestControlTable::noEventLeftUnbound()
{
    // The window logs every stored event it met without a handler: none.
    QCOMPARE(w->factory().unboundEvents(), QStringList());
}

void TestControlTable::everyStoredEventConnected()
{
    // Each stored event of each control is one connection.
    int stored = 0;
    for (const ControlRecord& r : table())
        stored += int(r.events.size());
    QCOMPARE(w->factory().connections(), stored);
    QCOMPARE(w->factory().unconnected(), 0);
    // The window as designed: 626 events over its 359 controls.
    QCOMPARE(stored, 626);
}

void TestControlTable::bindingsFitTheirSenders()
{
    // Every row's sender class is the class of the control it binds.
    for (const binder::Binding& b : binder::windowBindings()) {
        const QString name = QString::fromLatin1(b.control);
        Control* c = w->registry().find(name);
        // Any member will do: an array need not start at 0 (DBB's first is 31).
        if (!c)
            c = w->registry().members(name).value(0);
        QVERIFY2(c, qPrintable(name));
        const std::optional<QString> fault = b.faultWith(*c);
        QVERIFY2(!fault, fault ? qPrintable(*fault) : "");
    }
}

QTEST_MAIN(TestControlTable)
#include "tst_controltable.moc"
