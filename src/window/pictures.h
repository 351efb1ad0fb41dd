#pragma once
// The window's pictures in one place: the Picture type, pictures by name, the 41
// named pictures each through an accessor of its own name, and the note glyphs of the
// duration codes. A picture is opened at its first use and kept for the whole run;
// while it cannot be opened it gives nullptr and is tried again at the next call.

#include <QIcon>
#include <QRectF>
#include <QSize>
#include <QStringList>

class QPainter;

// A named picture as the window's canvases and buttons show it. Drawn as vectors,
// so it stays crisp at any display scale.
class Picture {
public:
    virtual ~Picture() = default;
    virtual QString name() const = 0;
    virtual QSize size() const = 0;
    virtual void draw(QPainter& p, const QRectF& target) const = 0;
    void draw(QPainter& p, const QPointF& at) const { draw(p, QRectF(at, QSizeF(size()))); }
    // Rendered at 1x and 2x for bevel buttons.
    QIcon icon() const;
};

// The picture of that name, opened on first use and kept; nullptr while it cannot be
// opened (a later call tries again).
const Picture* namedPicture(const QString& name);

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

// Glyph of a duration code "0".."7": set n, set u or the rest set; nullptr for any
// other code.
const Picture* nNote(const QString& code);
const Picture* uNote(const QString& code);
const Picture* rNote(const QString& code);

} // namespace pictures
