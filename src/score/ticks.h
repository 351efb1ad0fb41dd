#pragma once
// The tick counter: sixtieths of a second on the monotonic clock, large from the start
// (it counts from the clock's reference, not from program start).

#include <QtGlobal>

namespace ticks {

qint64 Ticks();

// For tests: hold the counter where it stands, move it by hand, let it run again.
void hold();
void advance(qint64 n);
void release();

} // namespace ticks
