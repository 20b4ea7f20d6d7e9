/*
 * Sets up queues on a test print server that print into one file in a private temporary directory,
 * and decodes what they print. AddPdf writes a printer description for the given resolution next
 * to that file and registers it with lpadmin, while AddZpl uses the sample Zebra model with a
 * Resolution option. Both point their device at OutputFile, so TakeOutput reads whatever the last
 * job wrote and then empties the file for the next job. ZplGraphic finds the ~DG header in a ZPL
 * stream and decodes its rows with ExpandRow into a grey image, one pixel per dot.
 */
#include "ResolutionQueue.h"

#include "PrivatePrintServer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const char* const kSampleDrivers = "/usr/share/cups/drv/sample.drv";
const char* const kLabelFilter = "/usr/lib/cups/filter/rastertolabel";

// A monochrome printer that takes the PDF the print server's filters make of a
// job, at one resolution, with any page size between 0.5 and 40 inches.
QByteArray PdfPrinterDescription(int dpi)
{
    // The number fills the names, the default resolution and HWResolution, so dpi 300 gives
    // "*DefaultResolution: 300dpi" and "HWResolution[300 300]".
    const QByteArray res = QByteArray::number(dpi);
    // Custom sizes run from 36 to 2880 points at 72 points per inch, which is 0.5 to 40 inches.
    // The fixed 198 x 113 point page is about 70 x 40 mm. The '-' filter hands the PDF on
    // unchanged.
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"TESTLBL.PPD\"\n"
           "*Manufacturer: \"Station tests\"\n"
           "*Product: \"(Label printer at "
        + res
        + " dpi)\"\n"
          "*ModelName: \"Station test label printer\"\n"
          "*ShortNickName: \"Station test label printer\"\n"
          "*NickName: \"Station test label printer, "
        + res
        + " dpi\"\n"
          "*PSVersion: \"(3010.000) 0\"\n"
          "*LanguageLevel: \"3\"\n"
          "*ColorDevice: False\n"
          "*DefaultColorSpace: Gray\n"
          "*FileSystem: False\n"
          "*Throughput: \"1\"\n"
          "*LandscapeOrientation: Plus90\n"
          "*TTRasterizer: Type42\n"
          "*cupsVersion: 2.4\n"
          "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
          "*OpenUI *Resolution/Resolution: PickOne\n"
          "*OrderDependency: 10 AnySetup *Resolution\n"
          "*DefaultResolution: "
        + res
        + "dpi\n"
          "*Resolution "
        + res + "dpi/" + res + " dpi: \"<</HWResolution[" + res + " " + res
        + "]>>setpagedevice\"\n"
          "*CloseUI: *Resolution\n"
          "*VariablePaperSize: True\n"
          "*MaxMediaWidth: \"2880\"\n"
          "*MaxMediaHeight: \"2880\"\n"
          "*HWMargins: 0 0 0 0\n"
          "*NonUIOrderDependency: 20 AnySetup *CustomPageSize\n"
          "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]>>setpagedevice\"\n"
          "*ParamCustomPageSize Width: 1 points 36 2880\n"
          "*ParamCustomPageSize Height: 2 points 36 2880\n"
          "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
          "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
          "*ParamCustomPageSize Orientation: 5 int 0 0\n"
          "*OpenUI *PageSize/Media Size: PickOne\n"
          "*OrderDependency: 20 AnySetup *PageSize\n"
          "*DefaultPageSize: w198h113\n"
          "*PageSize w198h113/70 x 40 mm: \"<</PageSize[198 113]>>setpagedevice\"\n"
          "*CloseUI: *PageSize\n"
          "*OpenUI *PageRegion: PickOne\n"
          "*OrderDependency: 20 AnySetup *PageRegion\n"
          "*DefaultPageRegion: w198h113\n"
          "*PageRegion w198h113/70 x 40 mm: \"<</PageSize[198 113]>>setpagedevice\"\n"
          "*CloseUI: *PageRegion\n"
          "*DefaultImageableArea: w198h113\n"
          "*ImageableArea w198h113: \"0 0 198 113\"\n"
          "*DefaultPaperDimension: w198h113\n"
          "*PaperDimension w198h113: \"198 113\"\n";
}

// Returns -1 for anything that is not a hex digit, and ExpandRow then rejects the row.
int HexNibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// How often the ZPL repeat letter before a hex digit repeats it: G..Y 1..19, g..z 20..400.
int RepeatCount(char c)
{
    // For example 'I' gives 3 and 'h' gives 40.
    if (c >= 'G' && c <= 'Y')
        return c - 'G' + 1;
    if (c >= 'g' && c <= 'z')
        return (c - 'g' + 1) * 20;
    // Zero tells ExpandRow that the character is not a repeat letter.
    return 0;
}

// One row of a compressed ~DG graphic: hex digits, repeat letters before a digit,
// ',' fills the rest of the row with zeros, '!' with ones, ':' repeats the row before.
bool ExpandRow(const QByteArray& data, int* pos, int rowNibbles, const QByteArray& previous, QByteArray* row)
{
    // The row holds one nibble value from 0 to 15 per byte, not hex characters.
    row->clear();
    int repeat = 0;
    // The loop stops as soon as the row is full, which leaves pos at the first character of the
    // next row.
    while (*pos < data.size() && row->size() < rowNibbles) {
        const char c = data.at((*pos)++);
        if (c == '\n' || c == '\r')
            continue;
        // ':' counts only as the first character of a row. ZplGraphic's first "previous" is an
        // all-zero row of the right length, so a leading ':' gives a blank row.
        if (c == ':' && row->isEmpty()) {
            *row = previous;
            return previous.size() == rowNibbles;
        }
        if (c == ',' || c == '!') {
            // ',' pads the row with 0 nibbles and '!' pads it with 15, meaning all four dots set.
            row->append(QByteArray(rowNibbles - row->size(), c == ',' ? 0 : 15));
            return true;
        }
        const int count = RepeatCount(c);
        if (count > 0) {
            // Letters add up, so "hI" followed by a digit repeats that digit 43 times.
            repeat += count;
            continue;
        }
        const int nibble = HexNibble(c);
        if (nibble < 0)
            return false;
        // Without a letter the digit is written once, and "J0" writes four zero nibbles. A repeat
        // that runs past rowNibbles makes the check below fail.
        row->append(QByteArray(std::max(1, repeat), char(nibble)));
        repeat = 0;
    }
    // The check also fails when the data ends before the row is full.
    return row->size() == rowNibbles;
}

}  // namespace

ResolutionQueue::ResolutionQueue()
{
    // The backend writes the output as the print system's user.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::WriteOther
                                            | QFile::ExeOther);
}

QString ResolutionQueue::OutputFile() const
{
    // Every queue added through one object writes to this same file.
    return m_dir.filePath("printed.out");
}

bool ResolutionQueue::AddPdf(PrivatePrintServer& server, const QString& name, int dpi, QString* error)
{
    const QString ppd = m_dir.filePath(QString("%1.ppd").arg(name));
    QFile file(ppd);
    const QByteArray text = PdfPrinterDescription(dpi);
    // A short write counts as a failure, just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        *error = "the printer description could not be written: " + ppd;
        return false;
    }
    file.close();
    // The queue becomes the default only after lpadmin has created it. The error holds the message
    // of whichever call failed.
    return server.Admin("lpadmin", {"-p", name, "-E", "-v", "file://" + OutputFile(), "-P", ppd}, error)
        && server.Admin("lpadmin", {"-d", name}, error);
}

bool ResolutionQueue::HasZplDriver()
{
    return QFileInfo::exists(kSampleDrivers) && QFileInfo::exists(kLabelFilter);
}

bool ResolutionQueue::AddZpl(PrivatePrintServer& server, const QString& name, int dpi, QString* error)
{
    // The -o option sets the model's Resolution default to the requested dpi.
    return server.Admin("lpadmin",
                        {"-p", name, "-E", "-v", "file://" + OutputFile(), "-m", "drv:///sample.drv/zebra.ppd", "-o",
                         QString("Resolution=%1dpi").arg(dpi)},
                        error)
        && server.Admin("lpadmin", {"-d", name}, error);
}

QByteArray ResolutionQueue::TakeOutput(QString* error)
{
    QFile file(OutputFile());
    // ReadWrite lets the file be truncated after it is read. QFile creates a missing file in this
    // mode, so a queue that wrote nothing ends in the empty-output message.
    if (!file.open(QIODevice::ReadWrite)) {
        *error = "the queue wrote no output";
        return QByteArray();
    }
    const QByteArray bytes = file.readAll();
    // Truncating keeps the next job's output from being appended to this job's.
    file.resize(0);
    if (bytes.isEmpty())
        *error = "the queue's output is empty";
    return bytes;
}

QImage ResolutionQueue::ZplGraphic(const QByteArray& zpl, QString* error)
{
    // ~DG<name>,<total bytes>,<bytes per row>,<data>
    static const QRegularExpression header("~DG[^,]*,(\\d+),(\\d+),");
    // Latin-1 maps each byte to one character, so capturedEnd is also a byte offset into zpl.
    const QRegularExpressionMatch match = header.match(QString::fromLatin1(zpl));
    if (!match.hasMatch()) {
        *error = "the ZPL stream stores no graphic";
        return QImage();
    }
    const int total = match.captured(1).toInt();
    const int perRow = match.captured(2).toInt();
    // The total must be a whole number of rows, and the 64 MiB cap bounds the image size.
    if (perRow <= 0 || total <= 0 || total % perRow != 0 || total > 64 * 1024 * 1024) {
        *error = "the ZPL graphic has an unusable size";
        return QImage();
    }
    // For example, total 2000 with 25 bytes per row gives 80 rows, each 200 dots wide.
    const int rows = total / perRow;
    QImage image(perRow * 8, rows, QImage::Format_Grayscale8);
    int pos = match.capturedEnd(0);
    QByteArray row;
    QByteArray previous(perRow * 2, 0);
    for (int y = 0; y < rows; ++y) {
        if (!ExpandRow(zpl, &pos, perRow * 2, previous, &row)) {
            *error = QString("the ZPL graphic ends or breaks in row %1").arg(y);
            return QImage();
        }
        uchar* line = image.scanLine(y);
        for (int x = 0; x < perRow * 8; ++x) {
            // Each nibble carries four dots with the high bit leftmost, so x = 5 reads bit 2 of
            // nibble 1.
            const bool dark = (row.at(x / 4) >> (3 - x % 4)) & 1;
            line[x] = dark ? 0 : 255;
        }
        previous = row;
    }
    return image;
}
