// Timers and note players: controls without a widget.

#include "window/controls.h"

#include "window/controls/controlkeys.h"

#include <utility>

using namespace controlkeys;

Timer::Timer(QObject* parent) : QObject(parent), Control(Kind::Timer)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A single timer is switched off before Action fires, so a handler may set the mode again
        // and that new start is kept.
        if (m_mode == ModeSingle) {
            m_mode = ModeOff;
            m_timer.stop();
        }
        fire(Event::Action);
    });
}

void Timer::setMode(int m)
{
    // A mode other than single or multiple counts as off.
    m_mode = (m == ModeSingle || m == ModeMultiple) ? m : ModeOff;
    if (m_mode == ModeOff) {
        m_timer.stop();
    } else {
        m_timer.setSingleShot(m_mode == ModeSingle);
        // Starting a running timer begins its period again, so setting the same mode twice delays
        // the next Action.
        m_timer.start();
    }
}

void Timer::setPeriod(int ms)
{
    // A negative period becomes 0, which fires as soon as the event loop is free.
    m_timer.setInterval(qMax(0, ms));
}

void Timer::reset()
{
    // Begins the current period again; a timer that is off stays off.
    if (m_mode != ModeOff)
        m_timer.start();
}

bool Timer::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<Timer> keys = {
        {"Mode", [](Timer& t, const PropIn& v) { t.setMode(int(v.toInt())); }},
        {"Period", [](Timer& t, const PropIn& v) { t.setPeriod(int(v.toInt())); }},
    };
    return keys.apply(*this, value);
}

static NotePlayer::Sink& noteSink()
{
    // One sink serves all note players. It is made on first use, so it exists whenever setSink()
    // is called.
    static NotePlayer::Sink sink;
    return sink;
}

NotePlayer::NotePlayer(QObject* parent) : QObject(parent), Control(Kind::NotePlayer) {}

void NotePlayer::setSink(Sink s) { noteSink() = std::move(s); }

void NotePlayer::PlayNote(int note, int velocity)
{
    // Without a sink, notes are dropped silently.
    if (!noteSink())
        return;
    // A member of a control array passes its index, held to 0 to 15, so index 20 gives 15; a
    // control outside an array passes 0. Note and velocity are held to 0 to 127.
    const int ch = isMember() ? int(qBound(qint64(0), index(), qint64(15))) : 0;
    noteSink()(ch, m_instrument, qBound(0, note, 127), qBound(0, velocity, 127));
}

bool NotePlayer::applyKindProperty(const PropIn& value)
{
    static const PropertyTable<NotePlayer> keys = {
        {"Instrument", [](NotePlayer& n, const PropIn& v) { n.setInstrument(int(v.toInt())); }},
        // Its place in the window has no meaning for a player.
        {"Left", &acceptInt<NotePlayer>},
        {"Top", &acceptInt<NotePlayer>},
    };
    return keys.apply(*this, value);
}
