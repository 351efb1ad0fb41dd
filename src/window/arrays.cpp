/*
 * Maps the name of a control array to the record that tells its class name, its members' kind and
 * how to make one member. The table is built on the first look-up and not changed afterwards, so
 * the pointers handed out stay valid until the program's statics are destroyed.
 */
#include "window/arrays.h"

#include <QHash>

namespace mw {

// Fills the record from T, so the class name and the maker cannot disagree. A parent that is null
// or not a widget becomes a null parent, and the member is then made without one.
template <class T>
static ArrayClass widgetArray(const char* name, Kind base)
{
    return {name, T::className, base, [](qint64 index, QObject* parent) -> Control* {
                return new T(index, qobject_cast<QWidget*>(parent));
            }};
}

const ArrayClass* arrayClass(const QString& arrayName)
{
    // Built once, on first use, and shared by every member.
    static const QHash<QString, ArrayClass> classes = [] {
        QHash<QString, ArrayClass> h;
        auto add = [&h](const ArrayClass& c) { h.insert(QString::fromLatin1(c.arrayName), c); };
        add(widgetArray<SpeakCV>("SpeakCV", Kind::Canvas));
        add(widgetArray<La>("La", Kind::Label));
        add(widgetArray<PlayCV>("PlayCV", Kind::Canvas));
        add(widgetArray<NBB>("NBB", Kind::BevelButton));
        add(widgetArray<VBB>("VBB", Kind::BevelButton));
        add(widgetArray<ICV>("ICV", Kind::NoteCell));
        add(widgetArray<ST>("ST", Kind::Label));
        add(widgetArray<VoBB>("VoBB", Kind::BevelButton));
        add(widgetArray<CBB>("CBB", Kind::BevelButton));
        add(widgetArray<MBB>("MBB", Kind::BevelButton));
        add(widgetArray<PBB>("PBB", Kind::BevelButton));
        add(widgetArray<FBB>("FBB", Kind::BevelButton));
        add(widgetArray<BBB>("BBB", Kind::BevelButton));
        add(widgetArray<RBR>("RBR", Kind::RadioButton));
        add(widgetArray<EF>("EF", Kind::TextArea));
        add(widgetArray<KBB>("KBB", Kind::BevelButton));
        add(widgetArray<YBB>("YBB", Kind::BevelButton));
        add(widgetArray<YBB2>("YBB2", Kind::BevelButton));
        add(widgetArray<DBB>("DBB", Kind::BevelButton));
        // Written out by hand because NP takes a QObject parent as it is; the cast to QWidget in
        // widgetArray would lose a parent that is not a widget.
        add({"NP", NP::className, Kind::NotePlayer, [](qint64 index, QObject* parent) -> Control* {
                 return new NP(index, parent);
             }});
        return h;
    }();
    // Names match exactly, case included, so YBB and YBB2 are separate arrays.
    auto it = classes.constFind(arrayName);
    return it == classes.cend() ? nullptr : &*it;
}

} // namespace mw
