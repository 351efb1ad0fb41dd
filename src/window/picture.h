#pragma once
#include <QIcon>
#include <QRectF>
#include <QSize>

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
