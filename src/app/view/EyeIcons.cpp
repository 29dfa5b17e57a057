/*
 * Draws the scanner's badge icon: a rounded square, green with open eyes or grey with closed lids.
 * It draws the badge either as a pixmap through QPainter or as SVG text. Both paths take their
 * geometry from ShapeOfEye, so the raster and vector icons match. Each output paints the badge,
 * then two eyes centred at 0.29 and 0.71 of the width. EyesIcon collects the pixmaps at six sizes.
 */
#include "app/view/EyeIcons.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QVector>

namespace vantor {

namespace {

const QColor kOutline(20, 20, 20);
const QColor kIris(20, 60, 140);
const QColor kPupil(10, 10, 10);
const QColor kBadgeOpen(34, 139, 74);
const QColor kBadgeClosed(105, 105, 112);
// With eyes 0.36 of the size wide, the left eye spans 0.11–0.47 and the right 0.53–0.89, leaving a
// gap of 0.06.
constexpr qreal kLeftEye = 0.29;
constexpr qreal kRightEye = 0.71;

// The shapes of one eye in the square of `size`, centred at (cx, cy) as fractions of the size;
// painted into pixels and written as SVG alike, so both icons are the same drawing.
struct EyeShape {
    QRectF box;
    // Stroke width, at least 1 pixel.
    qreal line = 1;
    qreal iris = 0;            // radius; the pupil is half of it
    QPointF highlight;         // a small white dot on the iris
    QPointF lidStart, lidControl, lidEnd;   // the closed lid: a quadratic curve
    QVector<QLineF> lashes;
};

// Example for size 32, cx 0.29, cy 0.5: w = 11.52 and h = 9.6, so the box is (3.52, 11.2, 11.52,
// 9.6). The line is max(1, 2) = 2, the iris radius 3.072, and the highlight sits about 1.08 up and
// left of the centre.
EyeShape ShapeOfEye(qreal size, qreal cx, qreal cy)
{
    EyeShape e;
    const qreal w = size * 0.36;
    const qreal h = size * 0.30;
    e.box = QRectF(size * cx - w / 2, size * cy - h / 2, w, h);
    e.line = qMax<qreal>(1.0, size / 16.0);
    e.iris = h * 0.32;
    e.highlight = e.box.center() + QPointF(-e.iris * 0.35, -e.iris * 0.35);
    // A closed lid: the lower half of the eye's outline with three lashes.
    e.lidStart = QPointF(e.box.left(), e.box.center().y());
    e.lidControl = QPointF(e.box.center().x(), e.box.bottom());
    e.lidEnd = QPointF(e.box.right(), e.box.center().y());
    QPainterPath lid(e.lidStart);
    lid.quadTo(e.lidControl, e.lidEnd);
    // The lashes hang from the curve at a quarter, half and three quarters. Their x offsets are
    // −0.1w, 0 and +0.1w, so the outer ones splay outward, and each drops 0.35h down the image.
    for (const qreal t : {0.25, 0.5, 0.75}) {
        const QPointF at = lid.pointAtPercent(t);
        e.lashes.append(QLineF(at, at + QPointF((t - 0.5) * w * 0.4, h * 0.35)));
    }
    return e;
}

void DrawEye(QPainter &p, const EyeShape &e, bool open)
{
    // The painting order matters: the white eyeball, then the iris, pupil and highlight, each
    // covering the one before.
    if (open) {
        p.setPen(QPen(kOutline, e.line));
        p.setBrush(Qt::white);
        p.drawEllipse(e.box);
        p.setPen(Qt::NoPen);
        p.setBrush(kIris);
        p.drawEllipse(e.box.center(), e.iris, e.iris);
        p.setBrush(kPupil);
        p.drawEllipse(e.box.center(), e.iris * 0.5, e.iris * 0.5);
        p.setBrush(Qt::white);
        p.drawEllipse(e.highlight, e.iris * 0.2, e.iris * 0.2);
        return;
    }
    QPainterPath lid(e.lidStart);
    lid.quadTo(e.lidControl, e.lidEnd);
    p.setBrush(Qt::NoBrush);
    // The closed lid and lashes are drawn in white at 1.3 times the outline width with round caps,
    // to stand out on the grey badge.
    p.setPen(QPen(Qt::white, e.line * 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(lid);
    for (const QLineF &lash : e.lashes)
        p.drawLine(lash);
}

QString Num(qreal v)
{
    // Two decimals keep the SVG short: 3.072 becomes "3.07".
    return QString::number(v, 'f', 2);
}

QString Circle(QPointF c, qreal r, const QColor &fill)
{
    // QColor::name() gives "#rrggbb". Qt::white passed by callers converts to a QColor.
    return QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
        .arg(Num(c.x()), Num(c.y()), Num(r), fill.name());
}

QString SvgEye(const EyeShape &e, bool open)
{
    if (open) {
        return QStringLiteral("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"#ffffff\" stroke=\"%5\" "
                              "stroke-width=\"%6\"/>\n")
                   .arg(Num(e.box.center().x()), Num(e.box.center().y()), Num(e.box.width() / 2),
                        Num(e.box.height() / 2), kOutline.name(), Num(e.line))
               + Circle(e.box.center(), e.iris, kIris) + Circle(e.box.center(), e.iris * 0.5, kPupil)
               + Circle(e.highlight, e.iris * 0.2, Qt::white);
    }
    // One path holds the lid curve (M, Q) and a separate M/L subpath per lash, so a single stroked
    // element draws the closed eye.
    QString path = QStringLiteral("M %1 %2 Q %3 %4 %5 %6")
                       .arg(Num(e.lidStart.x()), Num(e.lidStart.y()), Num(e.lidControl.x()), Num(e.lidControl.y()),
                            Num(e.lidEnd.x()), Num(e.lidEnd.y()));
    for (const QLineF &lash : e.lashes)
        path += QStringLiteral(" M %1 %2 L %3 %4").arg(Num(lash.x1()), Num(lash.y1()), Num(lash.x2()), Num(lash.y2()));
    return QStringLiteral("  <path d=\"%1\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"%2\" "
                          "stroke-linecap=\"round\"/>\n")
        .arg(path, Num(e.line * 1.3));
}

}  // namespace

QPixmap DrawEyes(int size, bool open)
{
    // Premultiplied ARGB filled with transparency keeps the corners outside the rounded badge
    // clear.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A round badge, green while scanning and grey while held back, so the state reads at a
    // glance even at 16 pixels.
    p.setPen(Qt::NoPen);
    p.setBrush(open ? kBadgeOpen : kBadgeClosed);
    // Inset by half a pixel so the antialiased edge stays inside the image. At size 16 this gives
    // a 15-pixel square with corner radius 3.52.
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.22, s * 0.22);
    DrawEye(p, ShapeOfEye(s, kLeftEye, 0.5), open);
    DrawEye(p, ShapeOfEye(s, kRightEye, 0.5), open);
    // The painter must end before the image is converted, so all drawing is flushed into it.
    p.end();
    return QPixmap::fromImage(image);
}

QByteArray EyesSvg(int size, bool open)
{
    const qreal s = size;
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                                 "viewBox=\"0 0 %1 %1\">\n")
                      .arg(size);
    // Mirrors the raster badge: the same 0.5 inset, size s − 1 and radius 0.22 s. SVG takes ry
    // from rx when ry is absent.
    svg += QStringLiteral("  <rect x=\"0.5\" y=\"0.5\" width=\"%1\" height=\"%1\" rx=\"%2\" fill=\"%3\"/>\n")
               .arg(Num(s - 1), Num(s * 0.22), (open ? kBadgeOpen : kBadgeClosed).name());
    svg += SvgEye(ShapeOfEye(s, kLeftEye, 0.5), open);
    svg += SvgEye(ShapeOfEye(s, kRightEye, 0.5), open);
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

QIcon EyesIcon(bool open)
{
    QIcon icon;
    // Each size is drawn separately rather than scaled, so small sizes keep whole-pixel lines;
    // QIcon picks among these sizes when asked for one.
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(DrawEyes(size, open));
    return icon;
}

}  // namespace vantor
