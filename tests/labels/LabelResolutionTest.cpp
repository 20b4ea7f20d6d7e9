// The sample label on queues whose drivers print at the resolutions of common
// label printers: what a scanner reads off the printer's dots.

#include "LabelPrinter.h"
#include "PrintServerFixture.h"
#include "PrivatePrintServer.h"
#include "ResolutionQueue.h"
#include "SampleLabel.h"
#include "TempAppDir.h"
#include "ZbarReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

namespace {

constexpr int kJobMs = 120000;   // a busy machine's filters may be slow; the wait ends at once when they are done

// Serial numbers and MACs of different lengths and bar patterns.
const struct Camera { const char* sn; const char* mac; } kCameras[] = {
    {"VT0123456789", "02:7c:41:af:0a:3f"},
    {"VT21G30000000099", "00:1A:2B:3C:4D:5E"},
    {"AB98CD76EF54", "f0:e1:d2:c3:b4:a5"},
    {"QX2024061500017", "3c:6a:9d:10:27:e8"},
};

QString BindText(const Camera& camera)
{
    return QString("bind://v1@t2:%1:508316").arg(camera.sn);
}

// The sample layout stretched to another label size, every item with it.
LabelPrintJob SampleOfSize(const Camera& camera, double widthMm, double heightMm)
{
    LabelPrintJob job = SampleJob();
    const double sx = widthMm / job.printTemplate.width;
    const double sy = heightMm / job.printTemplate.height;
    for (QString& line : job.printTemplate.labels) {
        QStringList f = line.split(',');
        for (int i : {1, 3})
            f[i] = QString::number(f[i].toDouble() * sx);
        for (int i : {2, 4, 5})
            f[i] = QString::number(f[i].toDouble() * sy);
        line = f.join(',');
    }
    job.printTemplate.width = float(widthMm);
    job.printTemplate.height = float(heightMm);
    job.strDevSN = camera.sn;
    job.strMac = camera.mac;
    job.strIndentityPart = BindText(camera);
    job.strQRCode = "http://app.example.test/api/url.php?v=0&s=" + BindText(camera);
    return job;
}

// Which codes of one printed label a scanner read.
struct Reading {
    bool qr = false;
    bool sn = false;
    bool mac = false;
    bool All() const { return qr && sn && mac; }
};

// zbar finds bar edges only with more than one pixel per bar, while a scanner's
// sensor resolves each printed dot: each dot becomes a square of pixels, which
// leaves what is printed as it is. A sensor of 600 pixels an inch does, for
// every queue here; more pixels would only make the reading slower.
constexpr int kSensorPpi = 600;

int PixelsPerDot(int dpi)
{
    return (kSensorPpi + dpi - 1) / dpi;
}

Reading Read(const QImage& dots, const Camera& camera, int pixelsPerDot)
{
    Reading r;
    if (dots.isNull())
        return r;
    const QImage page = dots.scaled(dots.size() * pixelsPerDot, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QStringList qr;
    QStringList bars;
    for (const DecodedSymbol& symbol : DecodeImage(WithQuietZone(page))) {
        if (symbol.type == "QR-Code")
            qr << symbol.data;
        else if (symbol.type == "CODE-128")
            bars << symbol.data;
    }
    r.qr = qr == QStringList{BindText(camera)};
    r.sn = bars.contains(camera.sn);
    r.mac = bars.contains(QString(camera.mac).remove(':'));
    return r;
}

// Counts of labels read, per code, over the cameras of one case.
struct Tally {
    int qr = 0;
    int sn = 0;
    int mac = 0;
    void Add(const Reading& r)
    {
        qr += r.qr;
        sn += r.sn;
        mac += r.mac;
    }
    QString Text(int of) const { return QString("QR %1/%4, SN %2/%4, MAC %3/%4").arg(qr).arg(sn).arg(mac).arg(of); }
};

struct Size {
    double w, h;
};

class LabelResolutionTest : public PrintServerFixture {
protected:
    static void SetUpTestSuite() { s_app = new TempAppDir(); }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }

    void SetUp() override { StartServer(); }

    // Prints the label and waits until the queue has done with it.
    void Print(LabelPrintJob job)
    {
        QString why;
        ASSERT_EQ(LabelPrinter::Instance()->PrintLabel(&job, &why), 0) << why.toStdString();
        QString error;
        ASSERT_TRUE(m_server.WaitIdle(kJobMs, &error)) << error.toStdString();
    }

    static TempAppDir* s_app;
    ResolutionQueue m_queue;
};
TempAppDir* LabelResolutionTest::s_app = nullptr;

// What the queue received, rasterised at its resolution as the printer prints it,
// and what its filters made of it.
TEST_F(LabelResolutionTest, EveryCodeReadsBackAtTheQueuesResolution)
{
    const struct { int dpi; Size size; } cases[] = {
        {203, {70, 40}}, {203, {60, 34}}, {203, {50, 30}},
        {300, {70, 40}}, {300, {60, 34}}, {300, {50, 30}}, {300, {40, 20}},
        {600, {70, 40}}, {600, {60, 34}}, {600, {50, 30}},
    };
    const int cameras = int(std::size(kCameras));
    for (const auto& c : cases) {
        const QString name = QString("%1dpi %2x%3mm").arg(c.dpi).arg(c.size.w).arg(c.size.h);
        SCOPED_TRACE(name.toStdString());
        QString error;
        ASSERT_TRUE(m_queue.AddPdf(m_server, QString("label%1").arg(c.dpi), c.dpi, &error)) << error.toStdString();
        Tally received;
        Tally oneToOne;
        Tally printed;
        for (const Camera& camera : kCameras) {
            Print(SampleOfSize(camera, c.size.w, c.size.h));
            const QString document = m_server.TakeReceived(&error);
            ASSERT_FALSE(document.isEmpty()) << error.toStdString();
            const QImage dots = PrivatePrintServer::RenderPage(document, c.dpi, &error);
            const Reading fromDocument = Read(dots, camera, PixelsPerDot(c.dpi));
            received.Add(fromDocument);
            oneToOne.Add(Read(dots, camera, 1));
            EXPECT_TRUE(fromDocument.All()) << camera.sn;
            ASSERT_TRUE(s_app->writeFile("printed.pdf", m_queue.TakeOutput(&error))) << error.toStdString();
            const QImage filtered = PrivatePrintServer::RenderPage(s_app->file("printed.pdf"), c.dpi, &error);
            const Reading fromFilters = Read(filtered, camera, PixelsPerDot(c.dpi));
            printed.Add(fromFilters);
            EXPECT_TRUE(fromFilters.All()) << camera.sn;
        }
        std::printf("decoded %-18s received: %s; after the filters: %s; one pixel per dot: %s\n", qPrintable(name),
                    qPrintable(received.Text(cameras)), qPrintable(printed.Text(cameras)),
                    qPrintable(oneToOne.Text(cameras)));
    }
}

// CUPS's sample driver for ZPL label printers: the label as the printer's own bitmap.
TEST_F(LabelResolutionTest, EveryCodeReadsBackFromTheZplDriversBitmap)
{
    if (!ResolutionQueue::HasZplDriver())
        GTEST_SKIP() << "CUPS's sample label drivers are not installed";
    const struct { int dpi; Size size; } cases[] = {
        {203, {70, 40}}, {203, {50, 30}}, {300, {70, 40}}, {300, {40, 20}}, {600, {70, 40}},
    };
    const int cameras = int(std::size(kCameras));
    for (const auto& c : cases) {
        const QString name = QString("%1dpi %2x%3mm").arg(c.dpi).arg(c.size.w).arg(c.size.h);
        SCOPED_TRACE(name.toStdString());
        QString error;
        ASSERT_TRUE(m_queue.AddZpl(m_server, QString("zpl%1").arg(c.dpi), c.dpi, &error)) << error.toStdString();
        Tally read;
        for (const Camera& camera : kCameras) {
            Print(SampleOfSize(camera, c.size.w, c.size.h));
            const QByteArray zpl = m_queue.TakeOutput(&error);
            ASSERT_FALSE(zpl.isEmpty()) << error.toStdString();
            const QImage bitmap = ResolutionQueue::ZplGraphic(zpl, &error);
            ASSERT_FALSE(bitmap.isNull()) << error.toStdString();
            const Reading r = Read(bitmap, camera, PixelsPerDot(c.dpi));
            read.Add(r);
            EXPECT_TRUE(r.All()) << camera.sn;
        }
        std::printf("decoded %-18s ZPL driver: %s\n", qPrintable(name), qPrintable(read.Text(cameras)));
    }
}

}  // namespace
