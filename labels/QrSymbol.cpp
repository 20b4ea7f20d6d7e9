/*
 * Wraps one libqrencode symbol for the label printer. The constructor encodes the text and owns
 * the resulting QRcode, which the destructor frees; copying is disabled, so only one object ever
 * frees it. Width and IsDark read the module grid, and Paint draws that grid on whole printer dots
 * using PrinterDots.
 */
#include "QrSymbol.h"

#include "PrinterDots.h"
#include "Log.h"

#include <QPainter>
#include <QRectF>

#include <qrencode.h>

QrSymbol::QrSymbol(const QString& text)
{
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    // A null result leaves m_code null, so Width, IsDark and Paint all fall back to the no-symbol
    // case.
    m_code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!m_code)
        LogPrint(LOG_GENERAL, "QrSymbol: no symbol for a text of %d bytes", int(bytes.size()));
}

QrSymbol::~QrSymbol()
{
    if (m_code)
        QRcode_free(m_code);
}

int QrSymbol::Width() const
{
    return m_code ? m_code->width : 0;
}

bool QrSymbol::IsDark(int row, int column) const
{
    const int n = Width();
    if (row < 0 || column < 0 || row >= n || column >= n)
        return false;
    // libqrencode keeps one byte per module, row by row. Only the lowest bit marks a dark module;
    // the other bits are masked off.
    return m_code->data[row * n + column] & 1;
}

void QrSymbol::Paint(QPainter& painter, const QRectF& rect) const
{
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect, Qt::white);
    const int n = Width();
    const int m = PrinterDots::ModuleDots(rect.width(), n);
    // n is 0 without a symbol. m is 0 when the rectangle is narrower than one dot per module.
    // Either way only the white background is painted.
    if (n < 1 || m < 1)
        return;
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    // Square modules of whole dots without smoothing: modules of uneven sizes, or
    // antialiased squares with light seams between dark neighbours, trip scanners.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Snapping the origin puts every module edge on a dot boundary, because each module is m whole
    // dots wide.
    const int left = PrinterDots::Snap(rect.x());
    const int top = PrinterDots::Snap(rect.y());
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (IsDark(r, c))
                painter.fillRect(QRect(left + c * m, top + r * m, m, m), Qt::black);
        }
    }
    // Only the antialiasing hint is undone. The black brush was set before save() and so stays
    // set.
    painter.restore();
}
