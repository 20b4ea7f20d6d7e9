#pragma once

#include "LabelLine.h"
#include "LabelPrintJob.h"
#include "QrSymbol.h"

#include <QSizeF>
#include <QString>
#include <QVector>

#include <memory>

class QPainter;
class QPaintDevice;

// Draws a print job's label (one or two columns) onto any paint device at a given
// resolution. Everything that can fail or ask the operator (QR and barcode
// encoding, line parsing) happens in the constructor, so painting never opens a
// box and can run while the printer is locked. Every module of a code is the same
// whole number of the device's dots.
class LabelRenderer {
public:
    // Whether a content the barcode encoder refuses opens its box for the operator.
    enum EncoderBoxes { ShowEncoderBoxes, NoEncoderBoxes };

    // A code of the label (a barcode shown, a QR item) that paints only its white box.
    struct UndrawnCode {
        int line = 0;     // its line in the template, from 0
        int index = 0;    // the item's index field
        QString reason;
    };

    // Paper sizes beyond this are data errors; the bound keeps the conversions in range.
    static constexpr double MaxPaperMillimetres = 1000.0;

    explicit LabelRenderer(const LabelPrintJob& job, EncoderBoxes boxes = ShowEncoderBoxes);
    ~LabelRenderer();
    LabelRenderer(const LabelRenderer&) = delete;
    LabelRenderer& operator=(const LabelRenderer&) = delete;

    // Paper width (whole millimetres) and height of the template; false for a size
    // that is not positive, not finite or above MaxPaperMillimetres.
    static bool PaperSizeMm(const PrintTemplate& tpl, QSizeF* size);
    static int CopyCount(const PrintTemplate& tpl) { return tpl.iPrintTimes != 0 ? 2 : 1; }
    static bool IsDoubleColumn(const PrintTemplate& tpl) { return tpl.iPrintMode == 1; }

    // The text the QR items carry: with the app-download prefix or the bare bind text.
    const QString& QrText() const { return m_qrText; }
    const QrSymbol& Symbol() const { return *m_symbol; }
    // The codes that paint only their white box at dpi: a content the encoder
    // refused, a QR text without a symbol, or a symbol whose modules do not get
    // one whole dot each within the item's width. Each item once, whatever the columns.
    QVector<UndrawnCode> UndrawnCodes(double dpi) const;

    // Paints on an active painter; dpi is the device's dots per inch. Nothing is
    // painted for a template without a printable paper size or a dpi beyond 10000.
    void Paint(QPainter& painter, double dpi) const;
    // Opens a painter on device and paints; false when the painter cannot begin or end.
    bool Paint(QPaintDevice* device, double dpi) const;

private:
    struct Item {
        int number = 0;    // the line in the template
        LabelLine line;
        QString barcode;   // Code 128 modules of a barcode item; empty draws only white
        QString problem;   // why the code of the item cannot be drawn at any resolution
    };

    void PrepareItems(EncoderBoxes boxes);
    QString BarcodeContent(const LabelLine& line, bool* shown) const;
    void PaintItem(QPainter& painter, const Item& item, double d, double xOffset) const;
    void PaintText(QPainter& painter, const LabelLine& line, double x, double y, double w, double h, double d) const;
    void PaintPicture(QPainter& painter, const LabelLine& line, double x, double y, double w, double h) const;
    void PaintBarcode(QPainter& painter, const QString& modules, double x, double y, double w, double h) const;

    LabelPrintJob m_job;
    QString m_qrText;
    std::unique_ptr<QrSymbol> m_symbol;
    QVector<Item> m_items;   // pictures first, so they lie under everything else
};
