#pragma once
// What the control classes' files share: keys that change nothing shown, the stored
// alignment codes and the key text handed to key handlers.

#include "window/record.h"

#include <QKeyEvent>

namespace controlkeys {

// Keys that are read and checked but change nothing a Qt widget shows.
template <class T> void acceptInt(T&, const PropIn& v) { v.toInt(); }
template <class T> void acceptBool(T&, const PropIn& v) { v.toBool(); }
template <class T> void acceptColor(T&, const PropIn& v) { v.toColor(); }

inline Qt::Alignment alignmentOf(qint64 code)
{
    switch (code) {
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The text of a key as the key handlers take it: control characters for the editing
// and arrow keys.
QString keyText(const QKeyEvent* e);

} // namespace controlkeys
