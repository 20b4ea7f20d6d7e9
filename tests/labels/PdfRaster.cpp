/*
 * Renders the first page of a PDF into a grey QImage by piping the document into poppler's
 * pdftoppm and decoding the PNG that pdftoppm writes to standard output. Every failure path
 * returns a null image and sets *error, so error must not be null.
 */
#include "PdfRaster.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// Applied separately to the start and to the run, so one render can take up to twice this.
constexpr int kRenderMs = 60000;

}  // namespace

QImage RasterisePdf(const QByteArray& pdf, int dpi, QString* error, bool sharp)
{
    const QString program = QStandardPaths::findExecutable("pdftoppm");
    if (program.isEmpty()) {
        *error = "pdftoppm is not installed (scripts/install-deps.sh installs poppler-utils)";
        return QImage();
    }
    // -f 1 -l 1 limit the output to page one, and -singlefile writes that page without a
    // page-number suffix, so standard output carries a single PNG.
    QStringList args{"-r", QString::number(dpi), "-gray", "-png", "-singlefile", "-f", "1", "-l", "1"};
    if (sharp)
        args << "-aa" << "no" << "-aaVector" << "no";
    args << "-";   // the document on standard input, the page on standard output
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(kRenderMs)) {
        *error = "pdftoppm did not start: " + process.errorString();
        return QImage();
    }
    process.write(pdf);
    // Closing the write channel gives pdftoppm end of input; without it the render would wait for
    // more of the document until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kRenderMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(5000);
        *error = "pdftoppm failed: " + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return QImage();
    }
    QImage page = QImage::fromData(process.readAllStandardOutput(), "PNG");
    if (page.isNull())
        *error = "pdftoppm wrote no page";
    return page;
}
