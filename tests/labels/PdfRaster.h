#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The first page of a PDF as a printer of the given resolution would put it on
// paper: rendered by poppler (pdftoppm), grey. sharp: without smoothing of
// edges. A null image, with the reason in *error, when it cannot be rendered.
QImage RasterisePdf(const QByteArray& pdf, int dpi, QString* error, bool sharp = false);
