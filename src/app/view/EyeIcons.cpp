#include "app/view/EyeIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vantor {

namespace {

// One eye in the square of `size`, centred at (cx, cy) as fractions of the size.
void DrawEye(QPainter &p, qreal size, qreal cx, qreal cy, bool open)
{
    const qreal w = size * 0.36;
    const qreal h = size * 0.30;
    const QRectF box(size * cx - w / 2, size * cy - h / 2, w, h);
    const qreal line = qMax<qreal>(1.0, size / 16.0);
    if (open) {
        p.setPen(QPen(QColor(20, 20, 20), line));
        p.setBrush(Qt::white);
        p.drawEllipse(box);
        const qreal r = h * 0.32;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 60, 140));
        p.drawEllipse(box.center(), r, r);
        p.setBrush(QColor(10, 10, 10));
        p.drawEllipse(box.center(), r * 0.5, r * 0.5);
        p.setBrush(Qt::white);
        p.drawEllipse(box.center() + QPointF(-r * 0.35, -r * 0.35), r * 0.2, r * 0.2);
        return;
    }
    // A closed lid: the lower half of the eye's outline with three lashes.
    QPainterPath lid;
    lid.moveTo(box.left(), box.center().y());
    lid.quadTo(box.center().x(), box.bottom(), box.right(), box.center().y());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, line * 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(lid);
    for (const qreal t : {0.25, 0.5, 0.75}) {
        const QPointF at = lid.pointAtPercent(t);
        p.drawLine(at, at + QPointF((t - 0.5) * w * 0.4, h * 0.35));
    }
}

}  // namespace

QPixmap DrawEyes(int size, bool open)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A round badge, green while scanning and grey while held back, so the state reads at a
    // glance even at 16 pixels.
    p.setPen(Qt::NoPen);
    p.setBrush(open ? QColor(34, 139, 74) : QColor(105, 105, 112));
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.22, s * 0.22);
    DrawEye(p, s, 0.29, 0.5, open);
    DrawEye(p, s, 0.71, 0.5, open);
    p.end();
    return QPixmap::fromImage(image);
}

QIcon EyesIcon(bool open)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(DrawEyes(size, open));
    return icon;
}

}  // namespace vantor
