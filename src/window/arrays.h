#pragma once
// Control-array classes: one class per array, derived from its members' kind, so a
// handler can check that a sender belongs to the array and read its index.

#include "window/controls.h"
#include "window/notecv.h"

#include <functional>

namespace mw {

#define VELMORA_ARRAY_CLASS(Name, Base)                                         \
    class Name : public Base {                                                  \
    public:                                                                     \
        /* The index is set before the member is registered anywhere. */        \
        explicit Name(qint64 index, QWidget* parent = nullptr) : Base(parent)   \
        {                                                                       \
            setIndex(index);                                                    \
        }                                                                       \
        static constexpr const char* className = "MW." #Name;                  \
    };

// Score page
VELMORA_ARRAY_CLASS(SpeakCV, Canvas)
VELMORA_ARRAY_CLASS(La, Label)
VELMORA_ARRAY_CLASS(PlayCV, Canvas)
VELMORA_ARRAY_CLASS(NBB, BevelButton)
VELMORA_ARRAY_CLASS(VBB, BevelButton)
VELMORA_ARRAY_CLASS(ICV, NoteCV)
// Lyric page
VELMORA_ARRAY_CLASS(ST, Label)
VELMORA_ARRAY_CLASS(VoBB, BevelButton)
VELMORA_ARRAY_CLASS(CBB, BevelButton)
VELMORA_ARRAY_CLASS(MBB, BevelButton)
VELMORA_ARRAY_CLASS(PBB, BevelButton)
VELMORA_ARRAY_CLASS(FBB, BevelButton)
VELMORA_ARRAY_CLASS(BBB, BevelButton)
VELMORA_ARRAY_CLASS(RBR, RadioButton)
VELMORA_ARRAY_CLASS(EF, TextArea)
// Kana keyboard
VELMORA_ARRAY_CLASS(KBB, BevelButton)
VELMORA_ARRAY_CLASS(YBB, BevelButton)
VELMORA_ARRAY_CLASS(YBB2, BevelButton)
VELMORA_ARRAY_CLASS(DBB, BevelButton)

#undef VELMORA_ARRAY_CLASS

// The note players are not widgets; their class takes a QObject parent.
class NP : public NotePlayer {
public:
    explicit NP(qint64 index, QObject* parent = nullptr) : NotePlayer(parent) { setIndex(index); }
    static constexpr const char* className = "MW.NP";
};

// The class record of an array: its name, its members' kind and how a member is made.
struct ArrayClass {
    const char* arrayName;
    const char* className;
    Kind baseKind;
    std::function<Control*(qint64 index, QObject* parent)> make;
};

// The class of the array of that name, or nullptr when the window has no such array.
const ArrayClass* arrayClass(const QString& arrayName);

} // namespace mw
