/*
 * Turns a label job into drawable items and paints them at a given resolution. The constructor
 * picks the QR text, builds one QR symbol for every QR line, and parses the template lines into
 * items, encoding each barcode once. UndrawnCodes reports barcode and QR items that cannot be
 * drawn at a dpi, and Paint draws all items, a second time shifted by one label pitch in
 * double-column mode. Barcodes are painted as runs of whole printer dots so that bars land on the
 * printer's grid.
 */
#include "LabelRenderer.h"

#include "BarcodeGenerator.h"
#include "Clock.h"
#include "PrinterDots.h"
#include "Log.h"

#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kMaxDpi = 10000.0;

QString Tr(const char* text)
{
    return QCoreApplication::translate("LabelPrinter", text);
}

QString TodayText()
{
    const WallTime now = Clock::Now();
    return QDate(now.year, now.month, now.day).toString("yyyy-MM-dd");
}

}  // namespace

LabelRenderer::LabelRenderer(const LabelPrintJob& job, EncoderBoxes boxes)
    : m_job(job)
{
    const PrintTemplate& tpl = m_job.printTemplate;
    // The QR text is strQRCode when the template supports jumping to the download app, and
    // strIndentityPart otherwise; every QR line and both columns share the one symbol built from
    // it.
    m_qrText = tpl.bSupportJumpDownloadApp ? m_job.strQRCode : m_job.strIndentityPart;
    m_symbol = std::make_unique<QrSymbol>(m_qrText);
    PrepareItems(boxes);
}

LabelRenderer::~LabelRenderer() = default;

bool LabelRenderer::PaperSizeMm(const PrintTemplate& tpl, QSizeF* size)
{
    const double width = tpl.width;
    const double height = tpl.height;
    const double space = tpl.fPrintPaperSpace;
    // Double columns take two labels, the gap and 4 mm more: width 40.3 and gap 2 give 86.6 mm,
    // floored below to 86. A single column uses the label width alone.
    const double paperWidth = IsDoubleColumn(tpl) ? 2.0 * width + space + 4.0 : width;
    const auto inRange = [](double v) { return std::isfinite(v) && v > 0 && v <= MaxPaperMillimetres; };
    if (!inRange(width) || !inRange(height) || !inRange(paperWidth))
        return false;
    const double wholeWidth = std::floor(paperWidth);
    // A paper width between 0 and 1 mm floors to 0 and is refused.
    if (wholeWidth < 1.0)
        return false;
    *size = QSizeF(wholeWidth, height);
    return true;
}

void LabelRenderer::PrepareItems(EncoderBoxes boxes)
{
    QVector<Item> pictures;
    QVector<Item> others;
    const QStringList& lines = m_job.printTemplate.labels;
    const BarcodeGenerator encoder;
    for (int i = 0; i < lines.size(); ++i) {
        Item item;
        // number is the template line index, kept even for skipped lines, so UndrawnCode can name
        // the line in the template.
        item.number = i;
        if (!LabelLine::Parse(lines.at(i), &item.line)) {
            LogPrint(LOG_GENERAL, "LabelPrinter: label line %d skipped, it is not a valid item", i);
            continue;
        }
        if (item.line.type == LabelLine::Barcode) {
            bool shown = true;
            const QString content = BarcodeContent(item.line, &shown);
            // A hidden SN or MAC barcode is dropped here, so it is neither drawn nor reported as
            // undrawn.
            if (!shown)
                continue;
            // The boxed encoder gives no reason, so a generic one is set. The quiet encoder fills
            // problem itself.
            if (boxes == ShowEncoderBoxes) {
                item.barcode = encoder.EncodeCode128(content);
                if (item.barcode.isEmpty())
                    item.problem = "the encoder refused its content";
            } else {
                item.barcode = encoder.EncodeCode128Quietly(content, &item.problem);
            }
            if (item.barcode.isEmpty())
                item.problem = "its barcode cannot be made: " + item.problem;
        }
        if (item.line.type == LabelLine::QrCode && !m_symbol->IsValid()) {
            item.problem = m_qrText.isEmpty() ? QString("there is no text for its QR code")
                                              : QString("a text of %1 bytes does not fit in any QR code")
                                                    .arg(m_qrText.toUtf8().size());
        }
        if (!item.problem.isEmpty())
            LogPrint(LOG_GENERAL, "LabelPrinter: label line %d (item %d) cannot be drawn: %s", i, item.line.index,
                     item.problem.toUtf8().constData());
        (item.line.type == LabelLine::Picture ? pictures : others).append(item);
    }
    // Pictures come first so later items draw over them, and each group keeps its template order.
    m_items = pictures + others;
}

QVector<LabelRenderer::UndrawnCode> LabelRenderer::UndrawnCodes(double dpi) const
{
    QVector<UndrawnCode> out;
    // d is dots per millimetre: 300 dpi gives about 11.81.
    const double d = dpi / kMmPerInch;
    for (const Item& item : m_items) {
        const LabelLine& l = item.line;
        int modules = 0;
        if (l.type == LabelLine::Barcode)
            modules = item.barcode.size();
        else if (l.type == LabelLine::QrCode)
            modules = m_symbol->Width();
        else
            continue;
        QString reason = item.problem;
        // The item's width in dots is shared among its modules. When a module would get less than
        // one whole dot, the code is reported at this dpi even though its encoding succeeded.
        if (reason.isEmpty() && PrinterDots::ModuleDots(l.width * d, modules) < 1) {
            reason = QString("its %1 modules do not get one dot each in %2 mm at %3 dpi")
                         .arg(modules)
                         .arg(l.width)
                         .arg(dpi);
        }
        if (!reason.isEmpty())
            out.append(UndrawnCode{item.number, l.index, reason});
    }
    return out;
}

QString LabelRenderer::BarcodeContent(const LabelLine& line, bool* shown) const
{
    const PrintTemplate& tpl = m_job.printTemplate;
    // The SN barcode carries the device serial and the MAC barcode the MAC without colons. Any
    // other barcode shows its own text and is always shown.
    switch (line.index) {
    case LabelLine::SnBarcode:
        *shown = tpl.bShowSn;
        return m_job.strDevSN;
    case LabelLine::MacBarcode:
        *shown = tpl.bShowMac;
        return QString(m_job.strMac).remove(':');
    default:
        *shown = true;
        return line.text;
    }
}

bool LabelRenderer::Paint(QPaintDevice* device, double dpi) const
{
    QPainter painter;
    // A device that cannot be opened gives false; LabelPdf then yields an empty document.
    if (!device || !painter.begin(device))
        return false;
    Paint(painter, dpi);
    return painter.end();
}

void LabelRenderer::Paint(QPainter& painter, double dpi) const
{
    const PrintTemplate& tpl = m_job.printTemplate;
    QSizeF paper;
    // Out-of-range sizes would turn into out-of-range integer dots below.
    if (!std::isfinite(dpi) || dpi <= 0 || dpi > kMaxDpi || !PaperSizeMm(tpl, &paper))
        return;
    // Every millimetre coordinate below is multiplied by d to get device dots.
    const double d = dpi / kMmPerInch;
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setFamily("Microsoft YaHei");
    painter.setFont(font);
    for (const Item& item : m_items)
        PaintItem(painter, item, d, 0.0);
    if (!IsDoubleColumn(tpl))
        return;
    // Only the second label uses the gap; PaperSizeMm has bounded it for double columns,
    // while a single label's gap may hold anything (0 times an infinite pitch is NaN).
    const double pitch = (double(tpl.fPrintPaperSpace) + tpl.width) * d;
    for (const Item& item : m_items)
        PaintItem(painter, item, d, pitch);
}

void LabelRenderer::PaintItem(QPainter& painter, const Item& item, double d, double xOffset) const
{
    const LabelLine& l = item.line;
    const double x = l.x * d + xOffset;
    const double y = l.y * d;
    const double w = l.width * d;
    const double h = l.height * d;
    switch (l.type) {
    case LabelLine::Text:
        PaintText(painter, l, x, y, w, h, d);
        break;
    case LabelLine::HorizontalLine:
    case LabelLine::VerticalLine:
        painter.fillRect(QRectF(x, y, w, h), Qt::black);
        break;
    case LabelLine::Picture:
        PaintPicture(painter, l, x, y, w, h);
        break;
    case LabelLine::Barcode:
        // The white fill clears anything earlier items drew under the barcode's rectangle.
        painter.setPen(Qt::NoPen);
        painter.fillRect(QRectF(x, y, w, h), Qt::white);
        PaintBarcode(painter, item.barcode, x, y, w, h);
        break;
    case LabelLine::QrCode:
        m_symbol->Paint(painter, QRectF(x, y, w, h));
        break;
    default:
        break;
    }
}

void LabelRenderer::PaintText(QPainter& painter, const LabelLine& l, double x, double y, double w, double h,
                              double d) const
{
    const PrintTemplate& tpl = m_job.printTemplate;
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    QFont font = painter.font();
    // fontSize is in millimetres, so 3 mm at 300 dpi gives 35 pixels, with a floor of 1.
    font.setPixelSize(std::max(1, int(l.fontSize * d)));
    painter.setFont(font);
    const int align = Qt::AlignLeft | Qt::AlignVCenter;
    double captionWidth = 0;
    QString caption;
    QString value;
    switch (l.index) {
    case LabelLine::SnText:
        if (!tpl.bShowSn)
            return;
        // The caption takes a fixed share of the item width. The value starts right after it and
        // is given 1.2 times the width, so long values may run past the item.
        captionWidth = w * 4 / 23;
        caption = tpl.bShowEnglish ? QString("SN:") : Tr("SN: ");
        value = m_job.strDevSN;
        break;
    case LabelLine::IndentifyText:
        if (!tpl.bShowIndentify)
            return;
        captionWidth = tpl.bShowEnglish ? w * 4 / 13 : w * 7 / 13;
        caption = tpl.bShowEnglish ? QString("PIN:") : Tr("indentifyCode:");
        value = m_job.strIndentifyCode;
        break;
    case LabelLine::MacText:
        if (!tpl.bShowMac)
            return;
        captionWidth = w * 7 / 24;
        caption = tpl.bShowEnglish ? QString("MAC:") : Tr("MAC:");
        value = m_job.strMac;
        break;
    case LabelLine::DateText:
        if (!tpl.bShowTimeDate)
            return;
        // The rectangle is widened by half a millimetre and then by 20% so the date is not
        // clipped.
        painter.drawText(QRectF(x, y, (w + 0.5 * d) * 1.2, h), align, TodayText());
        return;
    default:
        painter.drawText(QRectF(x, y, (w + 0.5 * d) * 1.2, h), align, l.text);
        return;
    }
    painter.drawText(QRectF(x, y, captionWidth, h), align, caption);
    painter.drawText(QRectF(x + captionWidth, y, w * 1.2, h), align, value);
}

void LabelRenderer::PaintPicture(QPainter& painter, const LabelLine& l, double x, double y, double w,
                                 double h) const
{
    const QImage image(l.picturePath);
    if (image.isNull())
        return;
    // The image is stretched to the item rectangle, with its corners truncated to whole pixels.
    painter.drawImage(QRect(QPoint(int(x), int(y)), QPoint(int(x + w), int(y + h))), image);
}

void LabelRenderer::PaintBarcode(QPainter& painter, const QString& modules, double x, double y, double w,
                                 double h) const
{
    // Every module gets the same whole number of dots. The code is then modules times dots wide,
    // which can be narrower than the item, and nothing is drawn when a module would get less than
    // one dot.
    const int dots = PrinterDots::ModuleDots(w, modules.size());
    if (dots < 1)
        return;
    // One crisp rectangle per run of dark modules, its edges on whole dots.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    const int left = PrinterDots::Snap(x);
    const int top = PrinterDots::Snap(y);
    const int bottom = PrinterDots::Snap(y + h);
    // A 'b' marks a dark module, and each run is merged into one rectangle: "bbwb" paints a run of
    // two modules, then one.
    for (int i = 0; i < modules.size();) {
        if (modules.at(i) != 'b') {
            ++i;
            continue;
        }
        int end = i;
        while (end < modules.size() && modules.at(end) == 'b')
            ++end;
        painter.fillRect(QRect(left + i * dots, top, (end - i) * dots, bottom - top), Qt::black);
        i = end;
    }
    // restore brings antialiasing back for the items painted after this barcode.
    painter.restore();
}
