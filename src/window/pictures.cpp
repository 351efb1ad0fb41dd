#include "window/pictures.h"

#include "score/notecodes.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>

namespace {

class SvgPicture : public Picture {
public:
    SvgPicture(QString name, std::unique_ptr<QSvgRenderer> r) : m_name(std::move(name)), m_svg(std::move(r)) {}
    QString name() const override { return m_name; }
    QSize size() const override { return m_svg->defaultSize(); }
    void draw(QPainter& p, const QRectF& target) const override;

private:
    // Where the picture is drawn whole, unscaled and on whole pixels, and covers all
    // of its rectangle, its pixels are what the vectors give: the staff is such a
    // picture, 4 614 pixels long with dashed lines, drawn again at every scroll.
    const QImage* raster(QPainter& p, const QRectF& target) const;

    QString m_name;
    std::unique_ptr<QSvgRenderer> m_svg;
    mutable QImage m_raster;
    mutable QPainter::RenderHints m_rasterHints;
    mutable bool m_seeThrough = false; // some pixel not fully covered: no raster
};

const QImage* SvgPicture::raster(QPainter& p, const QRectF& target) const
{
    if (m_seeThrough || target.size() != QSizeF(size()) || !p.device()
        || p.worldTransform().type() > QTransform::TxTranslate)
        return nullptr;
    const qreal dpr = p.device()->devicePixelRatioF();
    const QPointF at = p.worldTransform().map(target.topLeft()) * dpr;
    if (at != QPointF(at.toPoint()))
        return nullptr;
    if (m_raster.isNull() || m_raster.devicePixelRatio() != dpr || m_rasterHints != p.renderHints()) {
        QImage img(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter ip(&img);
        ip.setRenderHints(p.renderHints());
        m_svg->render(&ip, QRectF(QPointF(0, 0), QSizeF(size())));
        ip.end();
        for (int y = 0; y < img.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(line[x]) != 255) {
                    m_seeThrough = true;
                    return nullptr;
                }
            }
        }
        m_raster = std::move(img);
        m_rasterHints = p.renderHints();
    }
    return &m_raster;
}

void SvgPicture::draw(QPainter& p, const QRectF& target) const
{
    if (const QImage* img = raster(p, target))
        p.drawImage(target.topLeft(), *img);
    else
        m_svg->render(&p, target);
}

} // namespace

QIcon Picture::icon() const
{
    // Made once a picture: the pictures are kept for the whole run, and their icons with
    // them.
    static QHash<QString, QIcon> made;
    const QString key = name();
    if (auto it = made.constFind(key); it != made.cend())
        return *it;
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(size() * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, QRectF(QPointF(0, 0), QSizeF(size())));
        p.end();
        icon.addPixmap(pm);
    }
    made.insert(key, icon);
    return icon;
}

// The pictures are compiled into a static library; nothing else refers to them, so the
// linker would leave them out of the program without this reference.
static void registerPictureResources()
{
    Q_INIT_RESOURCE(resources);
}

const Picture* namedPicture(const QString& name)
{
    static const bool registered = (registerPictureResources(), true);
    Q_UNUSED(registered);
    // Opened on first use and kept; what did not open is tried again next time, so a
    // control that got nothing shows its picture once the file is there.
    static QHash<QString, std::shared_ptr<SvgPicture>> kept;
    if (auto it = kept.constFind(name); it != kept.cend())
        return it->get();
    const QString path = QStringLiteral(":/pictures/%1.svg").arg(name);
    // Checked first so that a missing picture, asked for at every paint, stays quiet.
    if (name.isEmpty() || !QFile::exists(path))
        return nullptr;
    auto r = std::make_unique<QSvgRenderer>(path);
    if (!r->isValid() || r->defaultSize().isEmpty())
        return nullptr;
    auto pic = std::make_shared<SvgPicture>(name, std::move(r));
    kept.insert(name, pic);
    return pic.get();
}

namespace pictures {

const QStringList& names()
{
    static const QStringList all = {
        QStringLiteral("BigSheet0"), QStringLiteral("Sheet"), QStringLiteral("Repeat"),
        QStringLiteral("Te"), QStringLiteral("T4"), QStringLiteral("T7"), QStringLiteral("T3"),
        QStringLiteral("T0"),
        QStringLiteral("n0"), QStringLiteral("n2"), QStringLiteral("n3"), QStringLiteral("n4"),
        QStringLiteral("n6"), QStringLiteral("n8"), QStringLiteral("n9"), QStringLiteral("nB"),
        QStringLiteral("u0"), QStringLiteral("u2"), QStringLiteral("u3"), QStringLiteral("u4"),
        QStringLiteral("u6"), QStringLiteral("u8"), QStringLiteral("u9"), QStringLiteral("uB"),
        QStringLiteral("r0"), QStringLiteral("r2"), QStringLiteral("r3"), QStringLiteral("r4"),
        QStringLiteral("r6"), QStringLiteral("r8"), QStringLiteral("r9"), QStringLiteral("rB"),
        QStringLiteral("PlayButton"), QStringLiteral("PlayButtonB"), QStringLiteral("StopButton"),
        QStringLiteral("StopButtonB"), QStringLiteral("Speaker0"), QStringLiteral("Speaker1"),
        QStringLiteral("Speaker2"), QStringLiteral("Speaker3"), QStringLiteral("Speaker2B"),
    };
    return all;
}

#define VELMORA_PICTURE(N) \
    const Picture* N() { return namedPicture(QStringLiteral(#N)); }

VELMORA_PICTURE(BigSheet0)
VELMORA_PICTURE(Sheet)
VELMORA_PICTURE(Repeat)
VELMORA_PICTURE(Te)
VELMORA_PICTURE(T4)
VELMORA_PICTURE(T7)
VELMORA_PICTURE(T3)
VELMORA_PICTURE(T0)
VELMORA_PICTURE(n0)
VELMORA_PICTURE(n2)
VELMORA_PICTURE(n3)
VELMORA_PICTURE(n4)
VELMORA_PICTURE(n6)
VELMORA_PICTURE(n8)
VELMORA_PICTURE(n9)
VELMORA_PICTURE(nB)
VELMORA_PICTURE(u0)
VELMORA_PICTURE(u2)
VELMORA_PICTURE(u3)
VELMORA_PICTURE(u4)
VELMORA_PICTURE(u6)
VELMORA_PICTURE(u8)
VELMORA_PICTURE(u9)
VELMORA_PICTURE(uB)
VELMORA_PICTURE(r0)
VELMORA_PICTURE(r2)
VELMORA_PICTURE(r3)
VELMORA_PICTURE(r4)
VELMORA_PICTURE(r6)
VELMORA_PICTURE(r8)
VELMORA_PICTURE(r9)
VELMORA_PICTURE(rB)
VELMORA_PICTURE(PlayButton)
VELMORA_PICTURE(PlayButtonB)
VELMORA_PICTURE(StopButton)
VELMORA_PICTURE(StopButtonB)
VELMORA_PICTURE(Speaker0)
VELMORA_PICTURE(Speaker1)
VELMORA_PICTURE(Speaker2)
VELMORA_PICTURE(Speaker3)
VELMORA_PICTURE(Speaker2B)

#undef VELMORA_PICTURE

// Codes "0" to "7" give the pictures of a set in the order 0, 2, 3, 4, 6, 8, 9, B.
static const Picture* glyph(const QString& name)
{
    return name.isEmpty() ? nullptr : namedPicture(name);
}

const Picture* nNote(const QString& code) { return glyph(notecodes::nNotePictureName(code)); }
const Picture* uNote(const QString& code) { return glyph(notecodes::uNotePictureName(code)); }
const Picture* rNote(const QString& code) { return glyph(notecodes::rNotePictureName(code)); }

} // namespace pictures
