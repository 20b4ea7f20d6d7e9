#pragma once

#include <QSizeF>

#include <functional>

class QPaintDevice;

// The page one label job prints on.
struct LabelPage {
    QSizeF paperMm;     // paper width (whole millimetres) and height
    int copies = 1;
    double dpi = 0;     // the resolution the label is drawn at
};

// When a target is set, every label job reaches paper through it instead of the
// print server, so tests print into an image without a modal loop or a printer.
namespace PrinterHook {

// Receives the job's page and returns the device the label is painted on
// (nullptr: the printer could not start). It may set the page's dpi; the label
// is drawn at the dpi the page has when this returns.
using Target = std::function<QPaintDevice*(LabelPage& page)>;

void Set(Target target);
void Clear();
bool IsSet();
// The hook's device; nullptr when no hook is set.
QPaintDevice* Device(LabelPage& page);

}  // namespace PrinterHook
