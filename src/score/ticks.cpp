#include "score/ticks.h"

#include <QElapsedTimer>

namespace ticks {

namespace {
qint64 sOffset = 0;
bool sHeld = false;
qint64 sHeldAt = 0;

qint64 clockTicks()
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference() * 60 / 1000;
}
} // namespace

qint64 Ticks()
{
    return (sHeld ? sHeldAt : clockTicks()) + sOffset;
}

void hold()
{
    if (!sHeld) {
        sHeldAt = clockTicks();
        sHeld = true;
    }
}

void advance(qint64 n)
{
    sOffset += n;
}

void release()
{
    // The clock has gone on meanwhile, so the counter never runs backwards.
    sHeld = false;
}

} // namespace ticks
