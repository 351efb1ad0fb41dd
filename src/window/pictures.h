#pragma once
// The 41 named pictures, each reached through an accessor of the picture's own name.
// An accessor opens its picture at the first use and keeps it for the whole run; while
// the picture cannot be opened it gives nullptr and tries again at the next call.

#include "window/picture.h"

#include <QStringList>

namespace pictures {

// Every picture name the window shows, in the order of the accessors below.
const QStringList& names();

// Staff and staff head of the score page.
const Picture* BigSheet0();
const Picture* Sheet();
const Picture* Repeat();
const Picture* Te();
const Picture* T4();
const Picture* T7();
const Picture* T3();
const Picture* T0();

// Note glyphs of set n (also the note-length palette's icons), of set u, and rests.
const Picture* n0();
const Picture* n2();
const Picture* n3();
const Picture* n4();
const Picture* n6();
const Picture* n8();
const Picture* n9();
const Picture* nB();
const Picture* u0();
const Picture* u2();
const Picture* u3();
const Picture* u4();
const Picture* u6();
const Picture* u8();
const Picture* u9();
const Picture* uB();
const Picture* r0();
const Picture* r2();
const Picture* r3();
const Picture* r4();
const Picture* r6();
const Picture* r8();
const Picture* r9();
const Picture* rB();

// Playback buttons and speaker icons.
const Picture* PlayButton();
const Picture* PlayButtonB();
const Picture* StopButton();
const Picture* StopButtonB();
const Picture* Speaker0();
const Picture* Speaker1();
const Picture* Speaker2();
const Picture* Speaker3();
const Picture* Speaker2B();

} // namespace pictures
