/*
 * Tests the barcode generator's Code 128 and EAN-13 encoders: the symbol tables, the module
 * strings and check values, and how bad input is refused. A local helper paints a module string as
 * black bars and passes the image to zbar through DecodeImage, so an independent scanner confirms
 * each encoding. A BoxRecorder collects the text of each message box raised while it exists. The
 * quiet Code 128 variant is checked to return the reason as text and raise no box.
 */
#include "BarcodeGenerator.h"
#include "BoxRecorder.h"
#include "ZbarReader.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <set>

namespace {

// Bars of `moduleWidth` pixels on white, with a light margin around them.
QImage DrawModules(const QString& modules, QChar dark, int moduleWidth = 3, int height = 120)
{
    // There is a 20-pixel white margin on every side. For example, 68 modules at width 3 give an
    // image 244 by 160 pixels.
    QImage image(modules.size() * moduleWidth + 40, height + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int i = 0; i < modules.size(); ++i) {
        // Only characters equal to `dark` are painted and every other character stays white, so
        // one helper serves both 'b'/'s' Code 128 strings and '1'/'0' EAN strings.
        if (modules.at(i) == dark)
            p.fillRect(20 + i * moduleWidth, 20, moduleWidth, height, Qt::black);
    }
    return image;
}

QString Code128Pattern(const BarcodeGenerator& g, int value)
{
    // QStringList::at needs a valid index, so `value` must be in 0..106.
    return g.Code128Patterns().at(value);
}

}  // namespace

TEST(Code128Test, TablesHoldEveryValueOnce)
{
    BarcodeGenerator g;
    // There are 107 values: the data values, the start codes (104 is the one the encoder uses
    // below) and Stop at 106.
    ASSERT_EQ(g.Code128Names().size(), 107);
    ASSERT_EQ(g.Code128Patterns().size(), 107);
    EXPECT_EQ(g.Code128Names().at(0), "SP");
    EXPECT_EQ(g.Code128Names().at(1), "!");
    EXPECT_EQ(g.Code128Names().at(33), "A");
    EXPECT_EQ(g.Code128Names().at(94), "~");
    EXPECT_EQ(g.Code128Names().at(95), "DEL");
    EXPECT_EQ(g.Code128Names().at(106), "Stop");
    EXPECT_EQ(Code128Pattern(g, 104), "bbsbssbssss");
    EXPECT_EQ(Code128Pattern(g, 106), "bbsssbbbsbsbb");
    std::set<QString> distinct;
    for (int v = 0; v < 107; ++v) {
        const QString p = Code128Pattern(g, v);
        // Stop is the only 13-module pattern; every other value takes 11 modules.
        EXPECT_EQ(p.size(), v == 106 ? 13 : 11) << v;
        EXPECT_EQ(p.count('b') % 2, 0) << v;   // every Code 128 symbol has an even bar module count
        distinct.insert(p);
    }
    // A set size of 107 proves that no two values share a bar pattern.
    EXPECT_EQ(distinct.size(), 107u);
}

TEST(Code128Test, ModuleStringOfOneCharacter)
{
    BarcodeGenerator g;
    const QString quiet(11, 's');
    // A: value 33; check (104 + 33) mod 103 = 34.
    EXPECT_EQ(g.EncodeCode128("A"), quiet + "bbsbssbssss" + Code128Pattern(g, 33) + Code128Pattern(g, 34)
                                         + "bbsssbbbsbsbb" + quiet);
    // The length is 11 quiet + 11 start + 11 for "A" + 11 check + 13 stop + 11 quiet, which is 68.
    EXPECT_EQ(g.EncodeCode128("A").size(), 68);
}

TEST(Code128Test, LengthAndCheckValue)
{
    BarcodeGenerator g;
    const QString ab12 = g.EncodeCode128("AB12");
    // The length is the fixed 57 modules of quiet zones, start, check and stop, plus 11 per
    // character: 57 + 44 = 101.
    EXPECT_EQ(ab12.size(), 101);
    EXPECT_TRUE(ab12.startsWith(QString(11, 's')));
    EXPECT_TRUE(ab12.endsWith(QString(11, 's')));
    // AAAA: (104 + 33 * (1 + 2 + 3 + 4)) mod 103 = 22, just before Stop.
    const QString aaaa = g.EncodeCode128("AAAA");
    // The offset skips the quiet zone, the start symbol and four data symbols to land on the check
    // symbol. Here 104 + 330 = 434, and 434 mod 103 = 22.
    EXPECT_EQ(aaaa.mid(11 + 11 + 4 * 11, 11), Code128Pattern(g, 22));
}

// zbar reads our bars independently: every printable character and a long serial number.
TEST(Code128Test, ScannerReadsTheEncodedText)
{
    BarcodeGenerator g;
    QString all;
    for (char c = '!'; c <= '~'; ++c)
        all += QLatin1Char(c);
    // '!'..'~' is 94 characters, split into two halves of 47 so each half fits in one symbol.
    // Space is left out because it is refused below.
    const QStringList texts{"VT0123456789ABC", "027c41af0a3f", all.left(47), all.mid(47)};
    for (const QString& text : texts) {
        const QString modules = g.EncodeCode128(text);
        ASSERT_EQ(modules.size(), 57 + 11 * text.size()) << qPrintable(text);
        EXPECT_EQ(DecodeImage(DrawModules(modules, 'b'), "CODE-128"), QStringList{text}) << qPrintable(text);
    }
}

// The quiet encoding gives the same nothing without the box, and says why.
TEST(Code128Test, RefusedTextsShowTheirBoxOrSayWhyAndGiveNothing)
{
    const struct { QString text; QString box; QString reason; } cases[] = {
        {"", "barcode|Barcode content cannot be empty", "there is nothing to encode"},
        {"AB 12", QString::fromUtf8("barcode|输入的内容含不可\n编码字符。。。"),
         "character 3 (U+0020) is not one Code 128 can hold"},
        {QString::fromUtf8("AB型"), QString::fromUtf8("barcode|输入的内容含不可\n编码字符。。。"),
         "character 3 (U+578b) is not one Code 128 can hold"},
        {"A\tB", QString::fromUtf8("barcode|输入的内容含不可\n编码字符。。。"),
         "character 2 (U+0009) is not one Code 128 can hold"},
    };
    BarcodeGenerator g;
    for (const auto& c : cases) {
        // A new recorder per case keeps boxes from earlier cases out of the comparison.
        BoxRecorder boxes;
        const QString result = g.EncodeCode128(c.text);
        // A refusal is a null QString, not only an empty one.
        EXPECT_TRUE(result.isNull()) << qPrintable(c.text);
        EXPECT_EQ(boxes.texts, QStringList{c.box}) << qPrintable(c.text);

        // The list is cleared so the quiet call is checked for raising no box of its own.
        boxes.texts.clear();
        QString why;
        EXPECT_TRUE(g.EncodeCode128Quietly(c.text, &why).isNull()) << qPrintable(c.text);
        // Positions in the reason are 1-based: the space in "AB 12" sits at index 2 and is
        // reported as character 3.
        EXPECT_EQ(why, c.reason);
        EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(c.text);
    }
    QString why;
    // On success the quiet and box-raising forms give identical modules and leave `why` empty.
    EXPECT_EQ(g.EncodeCode128Quietly("AB12", &why), g.EncodeCode128("AB12"));
    EXPECT_TRUE(why.isEmpty());
}

TEST(Ean13Test, ModulesAndCheckDigit)
{
    BarcodeGenerator g;
    const struct { const char* digits; const char* full; } cases[] = {
        {"400638133393", "4006381333931"},
        {"590123412345", "5901234123457"},
        {"871125300120", "8711253001202"},
    };
    for (const auto& c : cases) {
        const QString modules = g.EncodeEan13(c.digits);
        // The length is 11 quiet + 3 guard + 42 left + 5 centre + 42 right + 3 guard + 7 quiet =
        // 113.
        ASSERT_EQ(modules.size(), 113) << c.digits;
        EXPECT_TRUE(modules.startsWith(QString(11, '0') + "101")) << c.digits;
        EXPECT_TRUE(modules.endsWith("101" + QString(7, '0'))) << c.digits;
        // The centre guard starts at 14 + 42 = 56.
        EXPECT_EQ(modules.mid(14 + 42, 5), "01010") << c.digits;
        // The scanner reports 13 digits, so this checks the generated check digit. For
        // 400638133393 the weights 1,3,1,3… give a sum of 89, and (10 − 9) mod 10 = 1.
        EXPECT_EQ(DecodeImage(DrawModules(modules, '1'), "EAN-13"), QStringList{c.full}) << c.digits;
    }
    // First digit 4: parity ABAABB; digit 0 in set A, then 0 in set B.
    const QString m = g.EncodeEan13("400638133393");
    // Offset 14 is the 11 quiet modules plus the 3-module start guard, so this is the first drawn
    // digit. The leading 4 is not drawn itself.
    EXPECT_EQ(m.mid(14, 7), "0001101");
    EXPECT_EQ(m.mid(21, 7), "0100111");
}

TEST(Ean13Test, RefusedTextsShowTheirBoxAndGiveNothing)
{
    const QString length = QString::fromUtf8("barcode|请输入12位数字编号：");
    const QString nonDigit = QString::fromUtf8("barcode|输入的字符不应含有\n非数字符号。。。");
    // A first digit of 0 is refused with its own message even though it has the right length and
    // is all digits.
    const QString leadingZero = QString::fromUtf8("barcode|前置码不能为0。");
    const struct { QString text; QString box; } cases[] = {
        {"", length}, {"12345678901", length}, {"1234567890123", length},
        {"A23456789012", nonDigit}, {"12345A789012", nonDigit}, {"12345678901x", nonDigit},
        {QString::fromUtf8("١23456789012"), nonDigit},   // Arabic-Indic digit
        {"012345678901", leadingZero},
    };
    BarcodeGenerator g;
    for (const auto& c : cases) {
        BoxRecorder boxes;
        // Each refusal raises exactly one box, chosen by the first failing rule.
        EXPECT_TRUE(g.EncodeEan13(c.text).isNull()) << qPrintable(c.text);
        EXPECT_EQ(boxes.texts, QStringList{c.box}) << qPrintable(c.text);
    }
}
