// The icon theme's SVG icon and the window's pixel icon are one drawing: where the SVG puts the
// badge, the pupils or the closed lids, the pixels of the window's icon have the same colour.
#include "app/view/EyeIcons.h"

#include <QImage>
#include <QPointF>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace vantor;

namespace {

constexpr int kSize = 256;

struct SvgShapes {
    bool valid = false;
    QString width;
    QString badgeFill;
    QList<QPointF> pupils;     // centres of the darkest circles
    int ellipses = 0;
    QList<QPointF> lidMiddles; // the middle of each lid's curve
};

double Attr(const QXmlStreamReader &xml, const char *name)
{
    return xml.attributes().value(QLatin1String(name)).toDouble();
}

// The middle (t = 0.5) of the quadratic curve that opens a path "M x0 y0 Q cx cy x1 y1 ...".
QPointF LidMiddle(const QString &d)
{
    const QStringList t = d.split(u' ', Qt::SkipEmptyParts);
    if (t.size() < 9 || t[0] != u"M" || t[3] != u"Q")
        return {-1, -1};
    const QPointF p0(t[1].toDouble(), t[2].toDouble()), c(t[4].toDouble(), t[5].toDouble()),
        p1(t[6].toDouble(), t[7].toDouble());
    return 0.25 * p0 + 0.5 * c + 0.25 * p1;
}

SvgShapes ReadSvg(const QByteArray &svg)
{
    SvgShapes s;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"svg")
            s.width = xml.attributes().value(QLatin1String("width")).toString();
        else if (name == u"rect")
            s.badgeFill = xml.attributes().value(QLatin1String("fill")).toString();
        else if (name == u"ellipse")
            ++s.ellipses;
        else if (name == u"circle" && xml.attributes().value(QLatin1String("fill")) == u"#0a0a0a")
            s.pupils << QPointF(Attr(xml, "cx"), Attr(xml, "cy"));
        else if (name == u"path")
            s.lidMiddles << LidMiddle(xml.attributes().value(QLatin1String("d")).toString());
    }
    s.valid = !xml.hasError();
    return s;
}

bool Near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 && std::abs(a.blue() - b.blue()) <= 12;
}

class EyeIconsTest : public testing::TestWithParam<bool> {};

TEST_P(EyeIconsTest, TheSvgIconIsTheWindowsDrawing)
{
    const bool open = GetParam();
    const SvgShapes svg = ReadSvg(EyesSvg(kSize, open));
    const QImage pixels = DrawEyes(kSize, open).toImage();
    ASSERT_TRUE(svg.valid) << EyesSvg(kSize, open).constData();
    EXPECT_EQ(svg.width, QString::number(kSize));
    // The badge, at the middle of its top edge.
    EXPECT_EQ(svg.badgeFill, pixels.pixelColor(kSize / 2, 6).name());
    if (open) {
        EXPECT_EQ(svg.ellipses, 2);
        ASSERT_EQ(svg.pupils.size(), 2);
        for (const QPointF &p : svg.pupils)
            EXPECT_TRUE(Near(pixels.pixelColor(p.toPoint()), QColor(10, 10, 10)))
                << p.x() << "," << p.y() << " is " << qPrintable(pixels.pixelColor(p.toPoint()).name());
        EXPECT_TRUE(svg.lidMiddles.isEmpty());
    } else {
        EXPECT_EQ(svg.ellipses, 0);
        EXPECT_TRUE(svg.pupils.isEmpty());
        ASSERT_EQ(svg.lidMiddles.size(), 2);
        for (const QPointF &p : svg.lidMiddles)
            EXPECT_TRUE(Near(pixels.pixelColor(p.toPoint()), Qt::white))
                << p.x() << "," << p.y() << " is " << qPrintable(pixels.pixelColor(p.toPoint()).name());
    }
}

INSTANTIATE_TEST_SUITE_P(EyeIcons, EyeIconsTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Open" : "Closed"; });

}  // namespace
