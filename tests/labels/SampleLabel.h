#pragma once

#include "LabelPrintJob.h"

#include <QString>

// The label printer's sample: a 70x40 mm label with the QR code, the serial
// number and MAC texts with their Code 128 barcodes, the PIN and the date.

inline const char* const kBindText = "bind://v1@t2:VT0123456789:508316";
inline const char* const kFullPayload = "http://app.example.test/api/url.php?v=0&s=bind://v1@t2:VT0123456789:508316";

// Item rectangles of the sample label, millimetres.
struct ItemRect { int index; double x, y, w, h; };
inline const ItemRect kQr{0, 2, 2, 22, 22};
inline const ItemRect kSnText{1, 26, 2, 40, 4};
inline const ItemRect kSnBarcode{2, 26, 7, 42, 7};
inline const ItemRect kPinText{3, 26, 15, 40, 4};
inline const ItemRect kDateText{4, 26, 20, 40, 4};
inline const ItemRect kMacText{5, 2, 26, 40, 4};
inline const ItemRect kMacBarcode{6, 2, 31, 50, 7};

inline QString Line(int type, const ItemRect& r, double font, const QString& text = QString())
{
    return QString("%1,%2,%3,%4,%5,%6,%7,,%8").arg(type).arg(r.x).arg(r.y).arg(r.w).arg(r.h).arg(font).arg(text).arg(r.index);
}

inline LabelPrintJob SampleJob(int printMode = 0)
{
    LabelPrintJob job;
    job.strQRCode = kFullPayload;
    job.strIndentityPart = kBindText;
    job.strDevSN = "VT0123456789";
    job.strIndentifyCode = "508316";
    job.strMac = "02:7c:41:af:0a:3f";
    PrintTemplate& t = job.printTemplate;
    t.width = 70;
    t.height = 40;
    t.bShowSn = t.bShowIndentify = t.bShowTimeDate = t.bShowMac = true;
    t.fontSize = 2.5f;
    t.fPrintPaperSpace = 2;
    t.iPrintMode = printMode;
    t.labels << Line(5, kQr, 0) << Line(0, kSnText, 2.5) << Line(4, kSnBarcode, 0) << Line(0, kPinText, 2.5)
             << Line(0, kDateText, 2.5) << Line(0, kMacText, 2.5) << Line(4, kMacBarcode, 0)
             << "0,44,26,24,4,2.5,Made in test,,7" << "1,2,24.8,66,0.3,0,,,8";
    return job;
}
