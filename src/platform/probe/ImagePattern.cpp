/*
 * Computes the mean colour and the 10 x 10 luminance pattern of a picture, weighted by how much of
 * the original each decoded pixel covers, and formats them as text. The constructor precomputes,
 * per axis, the share of each grid cell every decoded pixel overlaps. addRow then adds a row's
 * weighted colour and luminance into running sums, and finish divides these by the total area and
 * by each cell's area. addImage feeds rows from any format; PatternText and PatternDistance turn
 * the cell means into letters and compare them.
 */
#include "platform/probe/ImagePattern.h"

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

// 26 letters A to Z over 0 to 255, each level about 9.85 wide.
constexpr int kLevels = 26;
// Rows converted at a time for pictures that are not already 32-bit: keeps the extra memory of
// a large palette or 16-bit picture to a band.
constexpr int kBandRows = 64;

double luminance(double r, double g, double b)
{
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

}  // namespace

// For each pixel, its extent [a, b) in original pixels, clipped to the source side, and its
// overlap with each grid cell. Example: a source of 4001 at 8 per pixel gives cells of 400.1;
// pixel 50 covers 400 to 408, sharing 0.1 with cell 0 and 7.9 with cell 1.
MeasureAccumulator::Axis MeasureAccumulator::makeAxis(int pixels, double sourcePerPixel, int source)
{
    Axis axis;
    axis.first.reserve(std::size_t(pixels) + 1);
    axis.total.reserve(std::size_t(pixels));
    const double cellSize = double(source) / kPatternGrid;
    for (int p = 0; p < pixels; ++p) {
        // first[p] to first[p + 1] indexes pixel p's shares; the entry pushed after the loop
        // closes the last range.
        axis.first.push_back(int(axis.shares.size()));
        const double a = std::min(p * sourcePerPixel, double(source));
        const double b = std::min((p + 1) * sourcePerPixel, double(source));
        axis.total.push_back(b - a);
        // Pixels wholly past the source side get zero extent and no shares, and addRow skips them.
        if (b <= a || cellSize <= 0)
            continue;
        const int firstCell = std::clamp(int(a / cellSize), 0, kPatternGrid - 1);
        for (int c = firstCell; c < kPatternGrid; ++c) {
            const double overlap = std::min(b, (c + 1) * cellSize) - std::max(a, c * cellSize);
            if (overlap > 0)
                axis.shares.push_back({c, overlap});
            // Stops once the cell that reaches b has been added.
            if ((c + 1) * cellSize >= b)
                break;
        }
    }
    axis.first.push_back(int(axis.shares.size()));
    return axis;
}

MeasureAccumulator::MeasureAccumulator(int pixelWidth, int pixelHeight, double sourcePerPixel,
                                       int sourceWidth, int sourceHeight)
    : m_x(makeAxis(pixelWidth, sourcePerPixel, sourceWidth))
    , m_y(makeAxis(pixelHeight, sourcePerPixel, sourceHeight))
{
}

void MeasureAccumulator::addRow(int y, const QRgb *row)
{
    // y must have a range in first, i.e. 0 <= y < pixel height.
    if (y < 0 || y + 1 >= int(m_y.first.size()))
        return;
    const double wy = m_y.total[std::size_t(y)];
    if (wy <= 0)
        return;
    const int yFirst = m_y.first[std::size_t(y)];
    const int yEnd = m_y.first[std::size_t(y) + 1];
    // Per-row sums first: the grid rows a picture row touches get them once per cell.
    std::array<double, 3> rowSum{};
    std::array<double, kPatternGrid> cellRow{};
    const int width = int(m_x.total.size());
    for (int x = 0; x < width; ++x) {
        const double wx = m_x.total[std::size_t(x)];
        if (wx <= 0)
            continue;
        const QRgb px = row[x];
        const double r = qRed(px), g = qGreen(px), b = qBlue(px);
        rowSum[0] += wx * r;
        rowSum[1] += wx * g;
        rowSum[2] += wx * b;
        const double lum = luminance(r, g, b);
        for (int s = m_x.first[std::size_t(x)]; s < m_x.first[std::size_t(x) + 1]; ++s)
            cellRow[std::size_t(m_x.shares[std::size_t(s)].cell)] += m_x.shares[std::size_t(s)].weight * lum;
    }
    // The row's total horizontal extent, the same for every row; times wy it is the row's area in
    // original pixels.
    double rowExtent = 0;
    for (int x = 0; x < width; ++x)
        rowExtent += m_x.total[std::size_t(x)];
    for (int c = 0; c < 3; ++c)
        m_sum[std::size_t(c)] += wy * rowSum[std::size_t(c)];
    m_weight += wy * rowExtent;

    // Each grid row the picture row overlaps gets the per-column luminance sums times its vertical
    // share.
    for (int s = yFirst; s < yEnd; ++s) {
        const Share &share = m_y.shares[std::size_t(s)];
        for (int cx = 0; cx < kPatternGrid; ++cx)
            m_cellSum[std::size_t(share.cell * kPatternGrid + cx)] += share.weight * cellRow[std::size_t(cx)];
    }
}

void MeasureAccumulator::addImage(const QImage &picture)
{
    const QImage::Format f = picture.format();
    // These are read directly as QRgb; the alpha byte is never looked at.
    if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32) {
        for (int y = 0; y < picture.height(); ++y)
            addRow(y, reinterpret_cast<const QRgb *>(picture.constScanLine(y)));
        return;
    }
    // Other formats are converted 64 rows at a time, so a conversion never holds more than one
    // band of extra pixels.
    for (int y0 = 0; y0 < picture.height(); y0 += kBandRows) {
        const int rows = std::min(kBandRows, picture.height() - y0);
        const QImage band = picture.copy(0, y0, picture.width(), rows).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < band.height(); ++y)
            addRow(y0 + y, reinterpret_cast<const QRgb *>(band.constScanLine(y)));
    }
}

PictureMeasures MeasureAccumulator::finish() const
{
    PictureMeasures m;
    // With no weight, as for an empty picture, the mean stays 0.
    if (m_weight > 0) {
        for (int c = 0; c < 3; ++c)
            m.mean[std::size_t(c)] = m_sum[std::size_t(c)] / m_weight;
    }
    // Cell areas are the products of the axis shares, summed the same way as the values.
    std::array<double, kPatternGrid> xArea{};
    std::array<double, kPatternGrid> yArea{};
    for (const Share &s : m_x.shares)
        xArea[std::size_t(s.cell)] += s.weight;
    for (const Share &s : m_y.shares)
        yArea[std::size_t(s.cell)] += s.weight;
    for (int cy = 0; cy < kPatternGrid; ++cy) {
        for (int cx = 0; cx < kPatternGrid; ++cx) {
            // Areas are separable: a cell's area is its column's overlap sum times its row's
            // overlap sum.
            const double area = xArea[std::size_t(cx)] * yArea[std::size_t(cy)];
            const std::size_t i = std::size_t(cy * kPatternGrid + cx);
            // A cell no pixel reaches reads 0.
            m.cells[i] = area > 0 ? m_cellSum[i] / area : 0.0;
        }
    }
    return m;
}

QString AverageRgbText(const PictureMeasures &m)
{
    return QStringLiteral("%1,%2,%3")
        .arg(QString::number(m.mean[0], 'f', 2), QString::number(m.mean[1], 'f', 2),
             QString::number(m.mean[2], 'f', 2));
}

QString PatternText(const PictureMeasures &m)
{
    QString text;
    text.reserve(kPatternCells + 8);
    for (double lum : m.cells) {
        // Luminance 255 gives 25 ('Z'); 9.8 gives 0 ('A') and 9.9 gives 1 ('B').
        const int level = std::clamp(int(lum * kLevels / 256.0), 0, kLevels - 1);
        text.append(QChar(u'A' + level));
    }
    double contrast = 0;
    int pairs = 0;
    for (int cy = 0; cy < kPatternGrid; ++cy) {
        for (int cx = 0; cx < kPatternGrid; ++cx) {
            const double v = m.cells[std::size_t(cy * kPatternGrid + cx)];
            if (cx + 1 < kPatternGrid) {
                contrast += std::abs(v - m.cells[std::size_t(cy * kPatternGrid + cx + 1)]);
                ++pairs;
            }
            if (cy + 1 < kPatternGrid) {
                contrast += std::abs(v - m.cells[std::size_t((cy + 1) * kPatternGrid + cx)]);
                ++pairs;
            }
        }
    }
    text.append(kPatternSeparator);
    // pairs is always 180 for the 10 x 10 grid: 90 across and 90 down.
    text.append(QString::number(contrast / pairs, 'f', 2));
    return text;
}

int PatternDistance(const QString &a, const QString &b)
{
    int distance = 0;
    for (int i = 0; i < kPatternCells; ++i) {
        // Missing characters count as level 0 and characters outside A to Z clamp to the nearer
        // end, so the distance runs from 0 to 2500.
        const int la = i < a.size() ? std::clamp(a[i].unicode() - u'A', 0, kLevels - 1) : 0;
        const int lb = i < b.size() ? std::clamp(b[i].unicode() - u'A', 0, kLevels - 1) : 0;
        distance += std::abs(la - lb);
    }
    return distance;
}

}  // namespace vantor
