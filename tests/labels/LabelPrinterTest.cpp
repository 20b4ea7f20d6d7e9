#include "BoundedCall.h"
#include "BoxRecorder.h"
#include "Clock.h"
#include "DotGrid.h"
#include "FakePrintSystem.h"
#include "Gate.h"
#include "JobSettles.h"
#include "LabelPrinter.h"
#include "LabelRenderer.h"
#include "LeftLabelJobs.h"
#include "Log.h"
#include "PdfRaster.h"
#include "SampleLabel.h"
#include "ScopedEnv.h"
#include "TempAppDir.h"
#include "WaitUntil.h"
#include "ZbarReader.h"

#include <QBuffer>
#include <QDir>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>
#include <qrencode.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

namespace {

constexpr double kDpi = 300;
constexpr double kDotsPerMm = kDpi / 25.4;
// A wait that a passing test never comes near; it only keeps a failing one from hanging.
constexpr std::chrono::milliseconds kLongWait(60000);
constexpr std::chrono::milliseconds kNoWait(0);

QImage BlankPage(const PrintTemplate& t, double dpi = kDpi)
{
    QSizeF mm;
    if (!LabelRenderer::PaperSizeMm(t, &mm))
        return QImage();
    QImage image(int(std::ceil(mm.width() * dpi / 25.4)), int(std::ceil(mm.height() * dpi / 25.4)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QImage Render(const LabelPrintJob& job)
{
    QImage image = BlankPage(job.printTemplate);
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(LabelRenderer(job).Paint(&image, kDpi));
    return image;
}

// zbar reports one of several equal symbols in an image, so each label is read on its own.
QStringList DecodeColumns(const QImage& image, int columns, const QString& type, double dpi = kDpi)
{
    QStringList out;
    const int pitch = int(72 * dpi / 25.4);
    for (int column = 0; column < columns; ++column) {
        QStringList found = DecodeImage(image.copy(column * pitch, 0, pitch, image.height()), type);
        found.sort();
        out += found;
    }
    return out;
}

QRect Dots(const ItemRect& r, double columnOffsetMm = 0)
{
    return QRect(int((r.x + columnOffsetMm) * kDotsPerMm), int(r.y * kDotsPerMm), int(r.w * kDotsPerMm),
                 int(r.h * kDotsPerMm));
}

int InkIn(const QImage& image, const QRect& rect)
{
    int ink = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    }
    return ink;
}

// Dots of a PDF page side of mm millimetres at dpi: Qt's PDF writer gives the
// page a whole number of points (at most 0.18 mm off); the job's media option
// carries the exact size.
double PdfPageDots(double mm, int dpi)
{
    return std::round(mm * 72 / 25.4) * dpi / 72;
}

// A printer over a print system of the test's own, whose queue prints at dpi.
struct TestPrinter {
    explicit TestPrinter(int dpi = int(kDpi)) : system(std::make_shared<FakePrintSystem>(dpi)), printer(system) {}
    std::shared_ptr<FakePrintSystem> system;
    LabelPrinter printer;
};

// A file whose reader waits, as for one on a slow share: a named pipe whose
// writer hands the bytes over only delay after a reader opened it, once.
class SlowFile {
public:
    SlowFile(const QString& path, QByteArray bytes, std::chrono::milliseconds delay)
        : m_path(path), m_made(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
    {
        if (m_made)
            m_writer = std::thread([this, bytes, delay] { Serve(bytes, delay); });
    }
    ~SlowFile()
    {
        m_stop.Open();
        if (m_writer.joinable())
            m_writer.join();
    }
    SlowFile(const SlowFile&) = delete;
    SlowFile& operator=(const SlowFile&) = delete;

    bool Made() const { return m_made; }
    QString Path() const { return m_path; }
    // Whether a reader took the bytes.
    bool Served() const { return m_served; }

private:
    void Serve(const QByteArray& bytes, std::chrono::milliseconds delay)
    {
        const QByteArray name = QFile::encodeName(m_path);
        int fd = -1;
        // Opening for writing succeeds once a reader has the pipe open.
        while ((fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
            if (m_stop.WaitOpen(std::chrono::milliseconds(5)))
                return;
        }
        if (fd < 0)
            return;
        if (!m_stop.WaitOpen(delay)) {
            ::fcntl(fd, F_SETFL, 0);
            m_served = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        }
        ::close(fd);
    }

    const QString m_path;
    const bool m_made;
    Gate m_stop;
    std::atomic<bool> m_served{false};
    std::thread m_writer;
};

}  // namespace

TEST(LabelPaperTest, PaperSizeCopiesAndRefusedSizes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct { double width, height, space; int mode; bool ok; double paperW, paperH; } cases[] = {
        {40.7, 30, 2, 0, true, 40, 30},
        {40.7, 30, 2, 1, true, 87, 30},      // 2 x 40.7 + 2 + 4 = 87.4
        {40, 30.5, 0, 1, true, 84, 30.5},
        {0.5, 30, 2, 0, false, 0, 0},        // less than one whole millimetre
        {0, 30, 2, 0, false, 0, 0},
        {40, 0, 2, 0, false, 0, 0},
        {-40, 30, 2, 0, false, 0, 0},
        {40, -1, 2, 1, false, 0, 0},
        {nan, 30, 2, 0, false, 0, 0},
        {40, nan, 2, 0, false, 0, 0},
        {40, 30, nan, 1, false, 0, 0},
        {1e30, 30, 2, 0, false, 0, 0},
        {600, 30, 2, 1, false, 0, 0},        // double column beyond the bound
        {40, 30, -100, 1, false, 0, 0},      // the gap eats the paper
    };
    for (const auto& c : cases) {
        PrintTemplate t;
        t.width = float(c.width);
        t.height = float(c.height);
        t.fPrintPaperSpace = float(c.space);
        t.iPrintMode = c.mode;
        QSizeF size(-1, -1);
        EXPECT_EQ(LabelRenderer::PaperSizeMm(t, &size), c.ok) << c.width << " " << c.height << " " << c.space;
        if (c.ok) {
            EXPECT_EQ(size, QSizeF(c.paperW, float(c.paperH))) << c.width;
        }
    }
}

TEST(LabelRenderTest, QrCodeReadsBackAndMatchesTheEncoderInBothColumns)
{
    for (int mode : {0, 1}) {
        for (bool full : {false, true}) {
            LabelPrintJob job = SampleJob(mode);
            job.printTemplate.bSupportJumpDownloadApp = full;
            const QByteArray payload = full ? kFullPayload : kBindText;
            const QImage image = Render(job);
            QStringList expected{QString(payload)};
            if (mode == 1)
                expected << QString(payload);
            EXPECT_EQ(DecodeColumns(image, mode + 1, "QR-Code"), expected) << mode << full;

            QRcode* code = QRcode_encodeString(payload.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
            ASSERT_NE(code, nullptr);
            const int n = code->width;
            const int m = int(kQr.w * kDotsPerMm / n);   // whole dots per module
            const double pitch = (70 + 2) * kDotsPerMm;   // second label 72 mm to the right
            int mismatches = 0;
            for (int column = 0; column <= mode; ++column) {
                const int left = int(std::lround(kQr.x * kDotsPerMm + column * pitch));
                const int top = int(std::lround(kQr.y * kDotsPerMm));
                for (int r = 0; r < n; ++r) {
                    for (int c = 0; c < n; ++c) {
                        const int px = left + c * m + m / 2;
                        const int py = top + r * m + m / 2;
                        mismatches += (qGray(image.pixel(px, py)) < 128) != bool(code->data[r * n + c] & 1);
                    }
                }
            }
            QRcode_free(code);
            EXPECT_EQ(mismatches, 0) << mode << full;
        }
    }
}

TEST(LabelRenderTest, BarcodesCarryTheSerialNumberAndTheMacWithoutColons)
{
    for (int mode : {0, 1}) {
        const QImage image = Render(SampleJob(mode));
        QStringList expected{"027c41af0a3f", "VT0123456789"};
        if (mode == 1)
            expected += expected;
        EXPECT_EQ(DecodeColumns(image, mode + 1, "CODE-128"), expected) << mode;
    }
}

TEST(LabelRenderTest, BarcodeItemReadsBackAtPrinterResolutions)
{
    const struct { double dpi; double widthMm; } cases[] = {{203, 60}, {300, 42}, {600, 42}, {600, 80}};
    for (const auto& c : cases) {
        LabelPrintJob job;
        job.strDevSN = "VT0123456789";
        job.printTemplate.width = 100;
        job.printTemplate.height = 20;
        job.printTemplate.bShowSn = true;
        job.printTemplate.labels << QString("4,5,5,%1,8,0,,,2").arg(c.widthMm);
        QImage image = BlankPage(job.printTemplate, c.dpi);
        ASSERT_TRUE(LabelRenderer(job).Paint(&image, c.dpi));
        EXPECT_EQ(DecodeImage(image, "CODE-128"), QStringList{"VT0123456789"}) << c.dpi << " dpi, " << c.widthMm << " mm";
        // The bars stay inside the item's rectangle.
        const double d = c.dpi / 25.4;
        const QRect item = QRectF(5 * d, 5 * d, c.widthMm * d, 8 * d).toAlignedRect();
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                outside += !item.contains(x, y) && qGray(image.pixel(x, y)) < 250;
        EXPECT_EQ(outside, 0) << c.dpi;
    }
}

TEST(LabelRenderTest, ShowFlagsHideTheirItems)
{
    const ItemRect items[] = {kSnText, kSnBarcode, kPinText, kDateText, kMacText, kMacBarcode};
    const struct { const char* flag; bool PrintTemplate::*member; QList<int> hidden; } cases[] = {
        {"none", nullptr, {}},
        {"bShowSn", &PrintTemplate::bShowSn, {1, 2}},
        {"bShowIndentify", &PrintTemplate::bShowIndentify, {3}},
        {"bShowTimeDate", &PrintTemplate::bShowTimeDate, {4}},
        {"bShowMac", &PrintTemplate::bShowMac, {5, 6}},
    };
    for (const auto& c : cases) {
        for (int mode : {0, 1}) {
            LabelPrintJob job = SampleJob(mode);
            if (c.member)
                job.printTemplate.*c.member = false;
            const QImage image = Render(job);
            for (int column = 0; column <= mode; ++column) {
                for (const ItemRect& item : items) {
                    const int ink = InkIn(image, Dots(item, column * 72.0));
                    EXPECT_EQ(ink > 0, !c.hidden.contains(item.index))
                        << c.flag << " mode " << mode << " column " << column << " item " << item.index;
                }
                EXPECT_GT(InkIn(image, Dots(kQr, column * 72.0)), 0) << c.flag;
            }
        }
    }
}

// The value of a fixed text item starts where its caption's share of the item's
// width ends: found as the first column where the label with the value differs
// from the same label with an empty value.
TEST(LabelRenderTest, CaptionsTakeTheirShareOfTheItemWidth)
{
    const struct { int index; bool english; double share; } cases[] = {
        {1, false, 4.0 / 23}, {1, true, 4.0 / 23}, {3, false, 7.0 / 13}, {3, true, 4.0 / 13},
        {5, false, 7.0 / 24}, {5, true, 7.0 / 24},
    };
    const double widthMm = 46.8;
    for (const auto& c : cases) {
        LabelPrintJob job;
        job.printTemplate.width = 80;
        job.printTemplate.height = 10;
        job.printTemplate.bShowSn = job.printTemplate.bShowIndentify = job.printTemplate.bShowMac = true;
        job.printTemplate.bShowEnglish = c.english;
        job.printTemplate.labels << QString("0,2,1,%1,6,2.5,,,%2").arg(widthMm).arg(c.index);
        LabelPrintJob blank = job;
        job.strDevSN = job.strIndentifyCode = job.strMac = "8888";
        QImage withValue = BlankPage(job.printTemplate);
        QImage withoutValue = BlankPage(job.printTemplate);
        ASSERT_TRUE(LabelRenderer(job).Paint(&withValue, kDpi));
        ASSERT_TRUE(LabelRenderer(blank).Paint(&withoutValue, kDpi));
        int first = -1;
        for (int x = 0; x < withValue.width() && first < 0; ++x) {
            for (int y = 0; y < withValue.height(); ++y) {
                if (withValue.pixel(x, y) != withoutValue.pixel(x, y)) {
                    first = x;
                    break;
                }
            }
        }
        const double expectedMm = 2 + widthMm * c.share;
        EXPECT_NEAR(first / kDotsPerMm, expectedMm, 0.4) << "index " << c.index << " english " << c.english;
    }
}

TEST(LabelRenderTest, NoQrSymbolLeavesOnlyTheWhiteBackground)
{
    const struct { const char* name; QString payload; } cases[] = {
        {"empty", QString()},
        {"too long for any version", QString(8000, 'x')},
    };
    for (const auto& c : cases) {
        LabelPrintJob job = SampleJob(1);
        job.strIndentityPart = c.payload;
        // Something dark underneath shows that the item still paints its white background.
        job.printTemplate.labels.prepend(QString("1,%1,%2,%3,%4,0,,,9").arg(kQr.x).arg(kQr.y).arg(kQr.w).arg(kQr.h));
        const LabelRenderer renderer(job);
        EXPECT_FALSE(renderer.Symbol().IsValid()) << c.name;
        QImage image = BlankPage(job.printTemplate);
        ASSERT_TRUE(renderer.Paint(&image, kDpi));
        EXPECT_EQ(InkIn(image, Dots(kQr).adjusted(2, 2, -2, -2)), 0) << c.name;
        EXPECT_EQ(InkIn(image, Dots(kQr, 72).adjusted(2, 2, -2, -2)), 0) << c.name;
        EXPECT_TRUE(DecodeImage(image, "QR-Code").isEmpty()) << c.name;
    }
}

// A single label never uses the gap between columns, whatever a hand-edited file holds there.
TEST(LabelRenderTest, SingleColumnDoesNotDependOnTheGap)
{
    for (float gap : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
        LabelPrintJob job = SampleJob(0);
        job.printTemplate.fPrintPaperSpace = gap;
        const QImage image = Render(job);
        EXPECT_EQ(DecodeColumns(image, 1, "QR-Code"), QStringList{kBindText}) << gap;
        EXPECT_GT(InkIn(image, Dots(kSnText)), 0) << gap;
    }
}

TEST(LabelRenderTest, PicturesLieUnderEverythingElse)
{
    TempAppDir dir;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = dir.file("red.png");
    ASSERT_TRUE(red.save(picture));
    LabelPrintJob job;
    job.strIndentityPart = kBindText;
    job.printTemplate.width = 50;
    job.printTemplate.height = 30;
    job.printTemplate.labels << "1,10,10,20,2,0,,,7"
                             << QString("3,5,5,40,20,0,,%1,8").arg(picture)
                             << "3,0,0,10,10,0,,/nonexistent/missing.png,9";
    const QImage image = Render(job);
    EXPECT_EQ(QColor(image.pixel(int(20 * kDotsPerMm), int(11 * kDotsPerMm))), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(int(30 * kDotsPerMm), int(20 * kDotsPerMm))), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(int(2 * kDotsPerMm), int(2 * kDotsPerMm))), QColor(Qt::white));
}

TEST(LabelRenderTest, UnusableLinesAndBarcodesLeaveTheRestOfTheLabel)
{
    LabelPrintJob job = SampleJob(1);
    job.printTemplate.labels << "0,1,2" << "0,nan,2,3,4,5,x,,7" << "4,1e300,2,30,8,0,AB,,7"
                             << "4,2,32,50,6,0,A B,,10";   // a blank cannot be encoded
    BoxRecorder boxes;
    const QImage image = Render(job);
    EXPECT_EQ(boxes.texts.size(), 1);   // one box per item, not per column
    EXPECT_EQ(DecodeImage(image, "QR-Code").size(), 2);
}

TEST(LabelRenderTest, WritesTheRenderedLabelAsPng)
{
    struct FixedDay { static WallTime Now() { WallTime t; t.year = 2026; t.month = 5; t.day = 3; return t; } };
    Clock::SetWallSource(&FixedDay::Now);
    const QImage image = Render(SampleJob(1));
    Clock::SetWallSource(nullptr);
    const QString path = QDir::current().absoluteFilePath("labels_printer_test_label.png");
    ASSERT_TRUE(image.save(path));
    std::printf("rendered label: %s (%dx%d)\n", qPrintable(path), image.width(), image.height());
}

TEST(LabelPrinterTest, TheProcessHasOnePrinter)
{
    LabelPrinter* printer = LabelPrinter::Instance();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(LabelPrinter::Instance(), printer);
}

// What goes to the print system: one PDF page of the paper's size, drawn on
// the dots of the queue's resolution, with the copies of the template.
TEST(LabelPrinterTest, SubmitsOnePdfPageOfThePaperDrawnAtTheQueuesResolution)
{
    const struct { int mode; int times; int dpi; const char* media; double paperW; int copies; } cases[] = {
        {0, 0, 203, "Custom.198x113", 70, 1}, {0, 1, 300, "Custom.198x113", 70, 2},
        {1, 0, 300, "Custom.414x113", 146, 1}, {1, 7, 600, "Custom.414x113", 146, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.dpi << " dpi");
        TestPrinter print(c.dpi);
        LabelPrintJob job = SampleJob(c.mode);
        job.printTemplate.iPrintTimes = c.times;
        EXPECT_EQ(print.printer.PrintLabel(&job), 0);
        const std::vector<FakePrintSystem::Job> jobs = print.system->Jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].queue, "label");
        EXPECT_EQ(jobs[0].doc.title, "Label VT0123456789");
        EXPECT_EQ(jobs[0].doc.media, c.media);
        EXPECT_EQ(jobs[0].doc.copies, c.copies);
        QString error;
        const QImage page = print.system->Page(jobs[0], &error);
        ASSERT_FALSE(page.isNull()) << error.toStdString();
        EXPECT_NEAR(page.width(), PdfPageDots(c.paperW, c.dpi), 1);
        EXPECT_NEAR(page.height(), PdfPageDots(40, c.dpi), 1);
        QStringList expected{kBindText};
        if (c.mode == 1)
            expected << kBindText;
        EXPECT_EQ(DecodeColumns(page, c.mode + 1, "QR-Code", c.dpi), expected);

        // Drawn for another resolution, the bar edges would fall between the queue's dots.
        constexpr int kScale = 4;
        const QImage fine = RasterisePdf(QByteArray::fromStdString(jobs[0].doc.pdf), c.dpi * kScale, &error, true);
        ASSERT_FALSE(fine.isNull()) << error.toStdString();
        for (const ItemRect& barcode : {kSnBarcode, kMacBarcode}) {
            int edges = 0;
            const QList<int> offGrid = OffGridBarEdges(fine, barcode, c.dpi, kScale, &edges);
            EXPECT_GT(edges, 40) << "barcode " << barcode.index;
            EXPECT_TRUE(offGrid.isEmpty()) << "barcode " << barcode.index << ": " << offGrid.size() << " of "
                                           << edges << " bar edges between the queue's dots";
        }
    }
}

TEST(LabelPrinterTest, FailuresAreNeverReportedAsPrinted)
{
    TestPrinter print;
    EXPECT_EQ(print.printer.PrintLabel(nullptr), -1);

    const struct { const char* name; float width, height; } sizes[] = {
        {"zero width", 0, 40}, {"negative height", 70, -1},
        {"nan width", std::numeric_limits<float>::quiet_NaN(), 40}, {"huge width", 1e30f, 40},
    };
    for (const auto& s : sizes) {
        LabelPrintJob job = SampleJob();
        job.printTemplate.width = s.width;
        job.printTemplate.height = s.height;
        EXPECT_EQ(print.printer.PrintLabel(&job), -1) << s.name;
    }
    EXPECT_EQ(print.system->Attempts(), 0);

    const struct {
        const char* name;
        std::function<void(FakePrintSystem&)> fault;
        const char* reason;
        int attempts;
    } faults[] = {
        {"no default queue", [](FakePrintSystem& s) { s.SetNoQueue("no default printer is set"); },
         "no default printer is set", 0},
        {"the job refused", [](FakePrintSystem& s) { s.SetRefusal("the printer is not accepting jobs"); },
         "the printer is not accepting jobs", 1},
    };
    for (const auto& f : faults) {
        TestPrinter faulty;
        f.fault(*faulty.system);
        LabelPrintJob job = SampleJob();
        QString why;
        EXPECT_EQ(faulty.printer.PrintLabel(&job, &why), -1) << f.name;
        EXPECT_EQ(why, f.reason) << f.name;
        EXPECT_EQ(faulty.system->Attempts(), f.attempts) << f.name;
        EXPECT_TRUE(faulty.system->Jobs().empty()) << f.name;
    }
}

// The page still goes out, but a label without one of its codes is no label.
TEST(LabelPrinterTest, ALabelWithACodeThatCouldNotBeDrawnIsNotReportedAsPrinted)
{
    const struct {
        const char* name;
        std::function<void(LabelPrintJob&)> change;
        int result;
        int boxes;   // the encoder's
    } cases[] = {
        {"serial number with a blank", [](LabelPrintJob& j) { j.strDevSN = "SN 1"; }, -2, 1},
        {"serial number with a blank, its codes switched off",
         [](LabelPrintJob& j) {
             j.strDevSN = "SN 1";
             j.printTemplate.bShowSn = false;
         },
         0, 0},
        {"custom barcode with a blank", [](LabelPrintJob& j) { j.printTemplate.labels << "4,2,32,50,6,0,A B,,10"; },
         -2, 1},
        {"QR text too long for any symbol", [](LabelPrintJob& j) { j.strIndentityPart = QString(8000, 'x'); }, -2, 0},
        {"QR text too long, no QR item",
         [](LabelPrintJob& j) {
             j.strIndentityPart = QString(8000, 'x');
             j.printTemplate.labels.removeFirst();
         },
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrinter print;
        BoxRecorder boxes;
        LabelPrintJob job = SampleJob();
        c.change(job);
        EXPECT_EQ(print.printer.PrintLabel(&job), c.result);
        EXPECT_EQ(print.system->Jobs().size(), 1u);
        EXPECT_EQ(boxes.texts.size(), c.boxes);
    }
}

// A label's job waits on the print server until PrintLabel has reported it as
// printed; a release that fails then is logged. Each case's label has a serial
// number of its own: a helper of an earlier test may still log its release.
TEST(LabelPrinterTest, TheJobIsHeldUntilItsLabelIsReportedAsPrinted)
{
    TempAppDir dir;
    const struct {
        const char* name;
        const char* serial;
        std::string releaseFailure;
        FakePrintSystem::State state;
        QString logged;
    } cases[] = {
        {"released", "VT4600000001", "", FakePrintSystem::State::Printing, "job 1 of SN=VT4600000001 released on label"},
        {"the release fails", "VT4600000002", "the print server went away", FakePrintSystem::State::Held,
         "the label of SN=VT4600000002 was booked as printed, but its job 1 on label was not released and does not "
         "print: the print server went away"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = QString("print-%1.log").arg(&c - cases);
        LogInit(LOG_INFO, dir.file(log));
        TestPrinter print;
        print.system->SetReleaseFailure(c.releaseFailure);
        LabelPrintJob job = SampleJob();
        job.strDevSN = c.serial;
        EXPECT_EQ(print.printer.PrintLabel(&job), 0);
        // The helper releases after PrintLabel has returned.
        EXPECT_TRUE(WaitUntil([&] { return dir.readFile(log).contains(c.logged.toUtf8()); }, int(kLongWait.count())))
            << dir.readFile(log).constData();
        const std::vector<FakePrintSystem::Job> jobs = print.system->Jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0].doc.held);
        EXPECT_EQ(jobs[0].state, c.state);
    }
    LogInit(LOG_GENERAL, QString(""));
}

// The window shows the wait cursor while the GUI thread waits on the print
// server, and only then. The print system's calls come while it waits.
TEST(LabelPrinterTest, TheWaitCursorShowsWhileThePrintServerIsAsked)
{
    const struct {
        const char* name;
        std::function<void(FakePrintSystem&)> fault;
        QStringList calls;   // those asked while the GUI thread waits
        int result;
    } cases[] = {
        {"printed", [](FakePrintSystem&) {}, {"DefaultQueue", "Submit"}, 0},
        {"no default queue", [](FakePrintSystem& s) { s.SetNoQueue("no default printer is set"); }, {"DefaultQueue"},
         -1},
        {"the job refused", [](FakePrintSystem& s) { s.SetRefusal("not accepting jobs"); },
         {"DefaultQueue", "Submit"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrinter print;
        c.fault(*print.system);
        QStringList seen;   // written on the helpers while the GUI thread waits for them
        print.system->SetOnCall([&seen](const char* call) {
            if (QString(call) == "Release")
                return;   // after the wait
            const QCursor* cursor = QGuiApplication::overrideCursor();
            seen << QString("%1 %2").arg(call).arg(cursor && cursor->shape() == Qt::WaitCursor ? "waits" : "idle");
        });
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
        LabelPrintJob job = SampleJob();
        EXPECT_EQ(print.printer.PrintLabel(&job), c.result);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back";
        QStringList expected;
        for (const QString& call : c.calls)
            expected << call + " waits";
        EXPECT_EQ(seen.join(", ").toStdString(), expected.join(", ").toStdString());
        print.system->WaitUntilNoneHeld(30000);
    }
}

// The hand-over: the caller takes the work's result, declines it (keep, asked
// on the caller's thread while the work waits in its commit), or has stopped
// waiting; both sides learn the same.
TEST(BoundedCallTest, BothSidesLearnWhetherTheResultWasTakenDeclinedOrLate)
{
    using Handover = BoundedCall::Handover;
    const struct {
        const char* name;
        bool commitsInTime;
        bool keep;
        Handover handover;
    } cases[] = {
        {"taken", true, true, Handover::Taken},
        {"declined", true, false, Handover::Declined},
        {"late: the wait ended first", false, true, Handover::Late},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Shared {
            Gate start;   // opened for a work that commits late
            Gate done;
            std::atomic<bool> inCommit{false};
            Handover seen = Handover::Late;   // written before done opens
        };
        auto shared = std::make_shared<Shared>();
        const bool late = !c.commitsInTime;
        std::thread::id keptOn;
        bool workWaited = false;
        // A deadline already passed for the late case, none that matters for the others.
        const auto deadline = BoundedCall::Clock::now() + (late ? kNoWait : kLongWait);
        const Handover got = BoundedCall::Run(
            [shared, late](const BoundedCall::Commit& commit) {
                if (late)
                    shared->start.WaitOpen(kLongWait);
                shared->inCommit = true;
                const Handover seen = commit();
                shared->inCommit = false;
                shared->seen = seen;
                shared->done.Open();
            },
            deadline,
            [&] {
                keptOn = std::this_thread::get_id();
                workWaited = shared->inCommit;
                return c.keep;
            });
        shared->start.Open();
        ASSERT_TRUE(shared->done.WaitOpen(kLongWait));
        EXPECT_EQ(got, c.handover);
        EXPECT_EQ(shared->seen, c.handover);
        if (late) {
            EXPECT_EQ(keptOn, std::thread::id()) << "keep is asked only at a hand-over";
        } else {
            EXPECT_EQ(keptOn, std::this_thread::get_id());
            EXPECT_TRUE(workWaited) << "the work waits in its commit for the answer";
        }
    }
}

// The end of the program waits for every settle of a job under way, one begun
// while it waits included, and no longer than each one's deadline and a
// moment, and says which it waited for. The settles are the test's own, so
// nothing that ran before in the process is waited for.
TEST(JobSettlesTest, TheEndWaitsForEverySettleNoLongerThanItsDeadline)
{
    using Clock = JobSettles::Clock;
    JobSettles settles;
    const JobSettles::Wait none = settles.WaitForAll();
    EXPECT_TRUE(none.allEnded);
    EXPECT_TRUE(none.settles.empty()) << "none under way";

    const int first = settles.Begin(Clock::now() + kLongWait, "job 1 of SN=A on label");
    std::atomic<bool> returned{false};
    JobSettles::Wait waited;
    std::thread end([&] {
        waited = settles.WaitForAll();
        returned = true;
    });
    const int second = settles.Begin(Clock::now() + kLongWait, "job 2 of SN=B on label");
    settles.End(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "the second settle is still under way";
    settles.End(second);
    end.join();
    EXPECT_TRUE(waited.allEnded);
    ASSERT_FALSE(waited.settles.empty());
    EXPECT_EQ(waited.settles.back(), "job 2 of SN=B on label");
    EXPECT_TRUE(waited.unfinished.empty());

    // A settle that never ends (a print system that overruns its deadline).
    const auto deadline = Clock::now() + std::chrono::milliseconds(100);
    settles.Begin(deadline, "job 3 of SN=C on label");
    const JobSettles::Wait overrun = settles.WaitForAll();
    EXPECT_FALSE(overrun.allEnded);
    EXPECT_EQ(overrun.unfinished, std::vector<std::string>{"job 3 of SN=C on label"});
    EXPECT_GE(Clock::now(), deadline);
}

// A picture of the label that arrives slowly (a file on a slow share; here a
// named pipe whose writer waits): the drawing takes longer than the print
// server's whole wait, which counts only what the print server takes, and the
// label prints.
TEST(LabelPrinterTest, TheStationsOwnDrawingIsNotChargedToThePrintServer)
{
    TempAppDir dir;
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&png, "PNG"));
    SlowFile picture(dir.file("slow.png"), png.data(), std::chrono::milliseconds(6000));
    ASSERT_TRUE(picture.Made());

    TestPrinter print;
    LabelPrintJob job = SampleJob();
    const ItemRect place{11, 55, 31, 12, 8};   // clear of the sample's other items
    job.printTemplate.labels << QString("3,%1,%2,%3,%4,0,,%5,%6")
                                    .arg(place.x).arg(place.y).arg(place.w).arg(place.h).arg(picture.Path()).arg(place.index);
    QString why;
    EXPECT_EQ(print.printer.PrintLabel(&job, &why), 0) << why.toStdString();
    EXPECT_TRUE(picture.Served()) << "the label was drawn with its picture";
    ASSERT_EQ(print.system->Jobs().size(), 1u);
    const QImage page = print.system->LastPage();
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(InkIn(page, Dots(place).adjusted(2, 2, -2, -2)), Dots(place).width() * Dots(place).height() / 2)
        << "the picture is on the label";
    print.system->WaitUntilNoneHeld(int(kLongWait.count()));
}

// The log of a test, read back while helpers write it.
class TestLog {
public:
    explicit TestLog(const QString& name) : m_name(name) { LogInit(LOG_INFO, m_dir.file(name)); }
    ~TestLog() { LogInit(LOG_GENERAL, QString("")); }
    QString Text() const { return QString::fromUtf8(m_dir.readFile(m_name)); }
    bool WaitFor(const QString& text) const
    {
        return WaitUntil([&] { return Text().contains(text); }, int(kLongWait.count()));
    }

private:
    TempAppDir m_dir;
    QString m_name;
};

// At its start the station withdraws the held jobs of its labels that an
// earlier run left behind, each in the log, and no other job: not one of
// another name, nor one from another host, nor one whose age the print server
// does not tell, nor (when the print server listed the held jobs only after
// this run's first label went out) one that may be this run's own.
TEST(LabelPrinterTest, TheStartWithdrawsOnlyTheLabelJobsAnEarlierRunLeftHeld)
{
    using State = FakePrintSystem::State;
    {
        const TestLog log("start-1.log");
        TestPrinter print;
        const int left = print.system->AddHeldJob("Label VT0000000001");
        const int other = print.system->AddHeldJob("Office letter");
        const int bare = print.system->AddHeldJob("Label ");
        const int elsewhere = print.system->AddHeldJob("Label VT0000000002", FakePrintSystem::kLongAgoS, false);
        const int ageless = print.system->AddHeldJob("Label VT0000000003", -1);
        print.printer.WithdrawLeftJobs();
        ASSERT_TRUE(log.WaitFor("1 label job(s) left held by an earlier run found")) << log.Text().toStdString();
        const std::vector<FakePrintSystem::Job> jobs = print.system->Jobs();
        EXPECT_EQ(jobs[size_t(left - 1)].state, State::Cancelled);
        for (const int kept : {other, bare, elsewhere, ageless})
            EXPECT_EQ(jobs[size_t(kept - 1)].state, State::Held) << jobs[size_t(kept - 1)].doc.title;
        EXPECT_TRUE(log.Text().contains(
            QString("job %1 of SN=VT0000000001 on label, left held by an earlier run, withdrawn").arg(left)));
        EXPECT_TRUE(log.Text().contains(QString("job %1 of SN=VT0000000002 on label came from assembly-2, not from "
                                                "this machine; it is left held")
                                            .arg(elsewhere)))
            << log.Text().toStdString();
        EXPECT_TRUE(log.Text().contains(
            QString("the print server did not tell the age of job %1 of SN=VT0000000003 on label").arg(ageless)));
        print.printer.AwaitJobsAtEnd();
    }
    {
        // The listing is answered while this run's first label waits to be released.
        const TestLog log("start-2.log");
        TestPrinter print;
        const int left = print.system->AddHeldJob("Label VT0000000001");
        Gate listed;
        Gate released;
        print.system->SetOnCall([&](const char* call) {
            if (std::string(call) == "HeldJobs")
                listed.WaitOpen(kLongWait);
            if (std::string(call) == "Release")
                released.WaitOpen(kLongWait);
        });
        print.printer.WithdrawLeftJobs();
        LabelPrintJob job = SampleJob();
        EXPECT_EQ(print.printer.PrintLabel(&job), 0);
        listed.Open();
        const QString listedLate = "listed only after this run's first label went out";
        ASSERT_TRUE(WaitUntil([&] { return log.Text().contains(listedLate) || log.Text().contains("found on label"); },
                              int(kLongWait.count())))
            << log.Text().toStdString();
        released.Open();
        EXPECT_TRUE(WaitUntil([&] { return print.system->Jobs()[1].state != State::Held; }, int(kLongWait.count())));
        const std::vector<FakePrintSystem::Job> jobs = print.system->Jobs();
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[1].state, State::Printing) << "this run's label is released, not withdrawn";
        EXPECT_EQ(jobs[size_t(left - 1)].state, State::Held);
        EXPECT_TRUE(log.Text().contains(listedLate)) << log.Text().toStdString();
        print.system->SetOnCall(nullptr);
    }
}

// A held label job younger than any live station holds one may be another
// station's at its hand-over: it is looked at again once it is old enough, in
// a listing made then, and withdrawn only if it is still held.
TEST(LeftLabelJobsTest, AYoungJobIsWithdrawnOnlyOnceOldEnoughAndStillHeld)
{
    using State = FakePrintSystem::State;
    const TestLog log("young.log");
    auto system = std::make_shared<FakePrintSystem>(int(kDpi));
    // Old enough in a few seconds: the look's margin alone counts here.
    const int youngS = int(LeftLabelJobs::kMargin.count()) - 2;
    const int left = system->AddHeldJob("Label VT0000000001", youngS);
    const int handedOver = system->AddHeldJob("Label VT0000000002", youngS);
    Gate relisting;
    std::atomic<int> listings{0};
    system->SetOnCall([&](const char* call) {
        if (std::string(call) == "HeldJobs" && ++listings > 1)
            relisting.WaitOpen(kLongWait);
    });
    const auto look = LeftLabelJobs::Start(system, std::make_shared<std::atomic<bool>>(false), std::chrono::seconds(0));
    ASSERT_TRUE(log.WaitFor("2 held label job(s) on label are younger than")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("0 label job(s) left held by an earlier run found on label"));
    for (const FakePrintSystem::Job& job : system->Jobs())
        EXPECT_EQ(job.state, State::Held) << "nothing is withdrawn at the first look";

    // The other station releases its job before the look comes back.
    std::string reason;
    ASSERT_EQ(system->Release(PrintSystem::Clock::now() + kLongWait, PrintQueue(), handedOver, &reason),
              JobAnswer::Done);
    relisting.Open();
    ASSERT_TRUE(log.WaitFor(QString("job %1 of SN=VT0000000001 on label, left held by an earlier run, withdrawn")
                                .arg(left)))
        << log.Text().toStdString();
    ASSERT_TRUE(log.WaitFor(QString("job %1 of SN=VT0000000002 on label is no longer held").arg(handedOver)))
        << log.Text().toStdString();
    const std::vector<FakePrintSystem::Job> jobs = system->Jobs();
    EXPECT_EQ(jobs[size_t(left - 1)].state, State::Cancelled);
    EXPECT_EQ(jobs[size_t(handedOver - 1)].state, State::Printing) << "a released job is not withdrawn";
    system->SetOnCall(nullptr);
    look->Stop();
}

// The end of the program does not wait for the look at left jobs: neither for
// a print server that does not answer it, nor for a young job's later look.
// The look begins no exchange after the end, and the end's log says it waited
// for nothing.
TEST(LeftLabelJobsTest, TheEndDoesNotWaitForTheLook)
{
    using State = FakePrintSystem::State;
    const struct {
        const char* name;
        const char* heldUntilTheEnd;   // the call the print system holds; nullptr: none
    } cases[] = {
        {"the print server does not answer the first question", "DefaultQueue"},
        {"a young job waits for its second look", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestLog log("end.log");
        TestPrinter print;
        const int young = print.system->AddHeldJob("Label VT0000000001", 0);
        Gate asked;
        Gate answer;
        std::mutex callsMutex;
        std::vector<std::string> calls;
        print.system->SetOnCall([&](const char* call) {
            {
                std::lock_guard<std::mutex> lock(callsMutex);
                calls.push_back(call);
            }
            if (c.heldUntilTheEnd && std::string(call) == c.heldUntilTheEnd) {
                asked.Open();
                answer.WaitOpen(kLongWait);
            }
        });
        print.printer.WithdrawLeftJobs();
        if (c.heldUntilTheEnd) {
            ASSERT_TRUE(asked.WaitOpen(kLongWait));
        } else {
            ASSERT_TRUE(log.WaitFor("are younger than")) << log.Text().toStdString();
        }
        QElapsedTimer clock;
        clock.start();
        print.printer.AwaitJobsAtEnd();
        std::printf("%s: the end took %lld ms\n", c.name, static_cast<long long>(clock.elapsed()));
        EXPECT_TRUE(log.Text().contains("no label's job was being released or withdrawn at the end; nothing was "
                                        "waited for"))
            << log.Text().toStdString();
        size_t callsAtTheEnd = 0;
        {
            std::lock_guard<std::mutex> lock(callsMutex);
            callsAtTheEnd = calls.size();
        }
        answer.Open();
        if (!c.heldUntilTheEnd) {
            EXPECT_TRUE(log.WaitFor("the station ended before 1 held label job(s) on label were old enough"))
                << log.Text().toStdString();
        }
        ASSERT_TRUE(BoundedCall::WaitForHelpers(BoundedCall::Clock::now() + kLongWait));
        std::lock_guard<std::mutex> lock(callsMutex);
        EXPECT_EQ(calls.size(), callsAtTheEnd) << "the look asked the print server after the end: " << calls.back();
        EXPECT_EQ(print.system->Jobs()[size_t(young - 1)].state, State::Held);
        print.system->SetOnCall(nullptr);
    }
}

// No print server runs where the client looks: the label fails at once and
// says so in plain words.
TEST(LabelPrinterTest, WithoutAPrintServerTheLabelFailsAtOnce)
{
    TempAppDir dir;
    ASSERT_TRUE(dir.writeFile("not-a-socket", "x"));
    // A port of our own that takes no connection: bound, never listening.
    const int closedPort = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(closedPort, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(closedPort, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const struct { const char* name; QString server; QString reason; } cases[] = {
        {"no socket", dir.file("no-print-server.sock"), "no print server is running at " + dir.file("no-print-server.sock")},
        {"a file, no socket", dir.file("not-a-socket"), "no print server is running at " + dir.file("not-a-socket")},
        {"a port nobody listens on", QString("127.0.0.1:%1").arg(ntohs(address.sin_port)),
         "no print server is running at 127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv server("CUPS_SERVER", c.server.toUtf8());
        LabelPrintJob job = SampleJob();
        QString why;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(LabelPrinter::Instance()->PrintLabel(&job, &why), -1);
        EXPECT_LT(clock.elapsed(), 4000);   // no wait for an answer: nothing listens
        EXPECT_EQ(why.toStdString(), c.reason.toStdString());
    }
    ::close(closedPort);
}

TEST(LabelPrinterTest, PicturesComeFirstInTheJobAfterPrinting)
{
    TestPrinter print;
    LabelPrintJob job = SampleJob();
    job.printTemplate.labels = QStringList{"0,1,1,5,5,2,a,,7", "3,0,0,5,5,0,,x.png,8", "1,0,0,5,1,0,,,9",
                                           "3,0,0,5,5,0,,y.png,10"};
    ASSERT_EQ(print.printer.PrintLabel(&job), 0);
    EXPECT_EQ(job.printTemplate.labels, (QStringList{"3,0,0,5,5,0,,x.png,8", "3,0,0,5,5,0,,y.png,10",
                                                     "0,1,1,5,5,2,a,,7", "1,0,0,5,1,0,,,9"}));
}

// A barcode box runs an event loop; a print request that arrives there must not
// wait on the job lock of its own thread.
TEST(LabelPrinterTest, PrintRequestFromInsideABarcodeBoxCompletes)
{
    TestPrinter print;
    LabelPrintJob outer = SampleJob();
    outer.printTemplate.labels << "4,2,32,50,6,0,A B,,10";
    int nested = 99;
    BoxRecorder boxes;
    boxes.whileOpen = [&] {
        if (nested != 99)
            return;
        LabelPrintJob inner = SampleJob();
        nested = print.printer.PrintLabel(&inner);
    };
    EXPECT_EQ(print.printer.PrintLabel(&outer), -2) << "its barcode could not be drawn";
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(print.system->Jobs().size(), 2u);
}
