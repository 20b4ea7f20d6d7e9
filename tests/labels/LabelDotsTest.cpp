// Codes on the printer's dots: every module the same whole number of dots.

#include "BarcodeGenerator.h"
#include "LabelRenderer.h"
#include "QrSymbol.h"
#include "ZbarReader.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr const char* kSerial = "VT0123456789";   // 189 modules with the quiet zones

LabelPrintJob OneItem(const QString& line)
{
    LabelPrintJob job;
    job.strDevSN = kSerial;
    job.strIndentityPart = "bind://v1@t2:VT0123456789:508316";   // a 25-module QR code
    job.printTemplate.width = 100;
    job.printTemplate.height = 30;
    job.printTemplate.bShowSn = true;
    job.printTemplate.labels << line;
    return job;
}

QImage Paint(const LabelRenderer& renderer, double dpi)
{
    QImage image(int(std::ceil(100 * dpi / 25.4)), int(std::ceil(30 * dpi / 25.4)), QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_TRUE(renderer.Paint(&image, dpi));
    return image;
}

bool Dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

int Ink(const QImage& image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += Dark(image, x, y);
    return ink;
}

// The modules a row of dots shows from its first dark dot, read as runs of n dots;
// empty when a run is not a whole number of modules.
QString ModulesOfRow(const QImage& image, int y, int n)
{
    int x = 0;
    while (x < image.width() && !Dark(image, x, y))
        ++x;
    int last = image.width() - 1;
    while (last > x && !Dark(image, last, y))
        --last;
    QString modules;
    while (x <= last) {
        const bool dark = Dark(image, x, y);
        int run = 0;
        while (x + run <= last && Dark(image, x + run, y) == dark)
            ++run;
        if (run % n != 0)
            return QString();
        modules += QString(run / n, dark ? 'b' : 's');
        x += run;
    }
    return modules;
}

}  // namespace

TEST(LabelDotsTest, EveryBarcodeModuleIsTheSameWholeNumberOfDots)
{
    const struct { double dpi; double widthMm; int dots; } cases[] = {
        {203, 42, 1}, {203, 23.65, 1}, {203, 50, 2}, {300, 42, 2}, {300, 50, 3}, {600, 42, 5}, {152.4, 60, 1},
    };
    const QString symbol = BarcodeGenerator().EncodeCode128(kSerial).mid(11).chopped(11);   // without quiet zones
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.widthMm << " mm");
        const LabelRenderer renderer(OneItem(QString("4,5.3,5,%1,8,0,,,2").arg(c.widthMm)));
        EXPECT_TRUE(renderer.UndrawnCodes(c.dpi).isEmpty());
        const QImage image = Paint(renderer, c.dpi);
        const int row = int(9 * c.dpi / 25.4);
        EXPECT_EQ(ModulesOfRow(image, row, c.dots), symbol);
        // The bars stay within the item: quiet zone on the left, inside its width on the right.
        const double d = c.dpi / 25.4;
        int first = 0;
        while (first < image.width() && !Dark(image, first, row))
            ++first;
        EXPECT_GE(first, int(5.3 * d) + 11 * c.dots - 1);
        EXPECT_LE(first + symbol.size() * c.dots, (5.3 + c.widthMm) * d);
        EXPECT_EQ(DecodeImage(WithQuietZone(image.scaled(image.size() * 3)), "CODE-128"), QStringList{kSerial});
    }
}

TEST(LabelDotsTest, EveryQrModuleIsTheSameWholeNumberOfDots)
{
    const struct { double dpi; double sizeMm; int dots; } cases[] = {
        {203, 22, 7}, {203, 3.2, 1}, {300, 22, 10}, {600, 14, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.sizeMm << " mm");
        const LabelPrintJob job = OneItem(QString("5,4.1,3.3,%1,%1,0,,,0").arg(c.sizeMm));
        const LabelRenderer renderer(job);
        ASSERT_EQ(renderer.Symbol().Width(), 25);
        EXPECT_TRUE(renderer.UndrawnCodes(c.dpi).isEmpty());
        const QImage image = Paint(renderer, c.dpi);
        const double d = c.dpi / 25.4;
        const int left = int(std::lround(4.1 * d));
        const int top = int(std::lround(3.3 * d));
        int mismatches = 0;
        for (int r = 0; r < 25; ++r) {
            for (int col = 0; col < 25; ++col) {
                // Every dot of the module's square, and none beyond the symbol.
                for (int dy = 0; dy < c.dots; ++dy)
                    for (int dx = 0; dx < c.dots; ++dx)
                        mismatches += Dark(image, left + col * c.dots + dx, top + r * c.dots + dy)
                            != renderer.Symbol().IsDark(r, col);
            }
        }
        EXPECT_EQ(mismatches, 0);
        const QRect symbol(left, top, 25 * c.dots, 25 * c.dots);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                outside += !symbol.contains(x, y) && Dark(image, x, y);
        EXPECT_EQ(outside, 0);
    }
}

// Where not even one dot per module fits, the code is not drawn, as a content the
// encoder refuses is not: its item stays white and the label says so.
TEST(LabelDotsTest, ACodeWithoutOneDotPerModuleIsNotDrawn)
{
    const struct { const char* name; QString line; double dpi; bool drawn; } cases[] = {
        {"barcode of 189 modules in 159 dots", "4,5,5,20,8,0,,,2", 203, false},
        {"barcode of 189 modules in 236 dots", "4,5,5,20,8,0,,,2", 300, true},
        {"barcode of 189 modules in 188 dots", "4,5,5,23.5,8,0,,,2", 203, false},
        {"QR code of 25 modules in 24 dots", "5,5,5,3,3,0,,,0", 203, false},
        {"QR code of 25 modules in 35 dots", "5,5,5,3,3,0,,,0", 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LabelPrintJob job = OneItem(c.line);
        const LabelRenderer renderer(job);
        const QVector<LabelRenderer::UndrawnCode> undrawn = renderer.UndrawnCodes(c.dpi);
        EXPECT_EQ(undrawn.isEmpty(), c.drawn);
        if (!undrawn.isEmpty()) {
            EXPECT_EQ(undrawn[0].line, 0);
            EXPECT_EQ(undrawn[0].index, c.line.section(',', 8, 8).toInt());
            EXPECT_TRUE(undrawn[0].reason.contains("dot")) << undrawn[0].reason.toStdString();
        }
        EXPECT_EQ(Ink(Paint(renderer, c.dpi)) > 0, c.drawn);
    }
}
