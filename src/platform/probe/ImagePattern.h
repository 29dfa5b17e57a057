#pragma once
// The measures taken from a picture's pixels: the mean colour and the pattern signature.
//
// Both are area-weighted over the whole picture, so they come out the same (within rounding)
// whether the pixels come from a full decode or from one scaled down while decoding: each
// decoded pixel counts with the share of the original picture it stands for.
//
// The pattern: the picture is divided into a 10 x 10 grid of equal cells (rows top to bottom,
// each row left to right), and the mean luminance of each cell (0.299 R + 0.587 G + 0.114 B,
// 0 to 255) is written as one letter of 26 levels, "A" (darkest, 0 to 9.8) to "Z" (brightest).
// Re-saving, resizing or recompressing a picture moves a cell's mean by a fraction of a level,
// so such copies get the same letters with at most a few cells one level apart; different
// pictures differ by many levels in many cells. The distance between two signatures is the sum
// over the 100 positions of the difference of the letters.
// After the signature comes one separator "|" and the pattern's contrast: the mean absolute
// difference of luminance between neighbouring cells (across and down, 180 pairs), with two
// decimals and "." as decimal point: 0.00 for an even picture, tens for a busy one. Copies of a
// picture get nearly the same figure, so it narrows the search for similar pictures before
// signatures are compared.
#include <QImage>
#include <QString>

#include <array>
#include <vector>

namespace vantor {

inline constexpr int kPatternGrid = 10;
inline constexpr int kPatternCells = kPatternGrid * kPatternGrid;
inline constexpr QChar kPatternSeparator = u'|';

struct PictureMeasures {
    std::array<double, 3> mean{};               // red, green, blue, 0 to 255
    std::array<double, kPatternCells> cells{};  // mean luminance per cell, 0 to 255
};

// Accumulates the measures of a picture of `pixelWidth` x `pixelHeight` decoded pixels that
// stands for an original of `sourceWidth` x `sourceHeight`, each decoded pixel covering
// `sourcePerPixel` original pixels across and down (8 for a picture decoded at 1/8).
// Rows are fed top to bottom, as non-premultiplied ARGB32 values; alpha is ignored, so a
// transparent pixel counts with the colour it stores.
class MeasureAccumulator {
public:
    MeasureAccumulator(int pixelWidth, int pixelHeight, double sourcePerPixel, int sourceWidth, int sourceHeight);
    void addRow(int y, const QRgb *row);
    // Every row of a picture (any format).
    void addImage(const QImage &picture);
    PictureMeasures finish() const;

private:
    struct Share {
        int cell;
        double weight;
    };
    struct Axis {
        std::vector<int> first;     // per pixel, index of its first share; one extra at the end
        std::vector<Share> shares;  // grid cells the pixel overlaps, with the overlap
        std::vector<double> total;  // per pixel, its whole (clipped) extent
    };
    static Axis makeAxis(int pixels, double sourcePerPixel, int source);

    Axis m_x;
    Axis m_y;
    std::array<double, 3> m_sum{};
    double m_weight = 0;
    std::array<double, kPatternCells> m_cellSum{};
};

// "r,g,b" with two decimals.
QString AverageRgbText(const PictureMeasures &m);
// 100 letters, the separator and the contrast (see above).
QString PatternText(const PictureMeasures &m);
// Sum of the letter differences of two signatures (their first 100 characters).
int PatternDistance(const QString &a, const QString &b);

}  // namespace vantor
