/*
 * Finds pictures by name, loading each from the application's SVG resources and keeping it for
 * later calls. The static table owns them, so callers must not delete what they get; the pointer
 * stays good while the table grows, because its entries are shared pointers.
 */
#include "mainwindow/picture.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

class SvgPicture : public Picture {
public:
    SvgPicture(QString name, std::unique_ptr<QSvgRenderer> r) : m_name(std::move(name)), m_svg(std::move(r)) {}
    QString name() const override { return m_name; }
    QSize size() const override { return m_svg->defaultSize(); }
    void draw(QPainter& p, const QRectF& target) const override { m_svg->render(&p, target); }

private:
    QString m_name;
    std::unique_ptr<QSvgRenderer> m_svg;
};

} // namespace

// The table has no lock, so calls must not overlap between threads.
const Picture* namedPicture(const QString& name)
{
    // Opened on first use and kept; what did not open is tried again next time.
    static QHash<QString, std::shared_ptr<SvgPicture>> kept;
    if (auto it = kept.constFind(name); it != kept.cend())
        return it->get();
    auto r = std::make_unique<QSvgRenderer>(QStringLiteral(":/pictures/%1.svg").arg(name));
    if (!r->isValid())
        return nullptr;
    auto pic = std::make_shared<SvgPicture>(name, std::move(r));
    kept.insert(name, pic);
    return pic.get();
}
