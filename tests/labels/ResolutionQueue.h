#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

class PrivatePrintServer;

// Queues of a test's print server that print at the resolution of a given label
// printer and write what they print into a file of their own:
// - a driver of the test's own (a PPD that names the resolution as its default
//   and hands the filtered PDF to the file), as a label printer's driver
//   announces its dots;
// - CUPS's sample Zebra ZPL driver, where it is installed, whose output is the
//   printer's language with the label as a bitmap of its dots.
class ResolutionQueue {
public:
    ResolutionQueue();
    ResolutionQueue(const ResolutionQueue&) = delete;
    ResolutionQueue& operator=(const ResolutionQueue&) = delete;

    // Adds the queue, accepting and enabled, and makes it the server's default.
    bool AddPdf(PrivatePrintServer& server, const QString& name, int dpi, QString* error);
    bool AddZpl(PrivatePrintServer& server, const QString& name, int dpi, QString* error);
    static bool HasZplDriver();

    // What the queue printed last; empty when nothing came out. The file is emptied.
    QByteArray TakeOutput(QString* error);
    // The label in a ZPL stream of the sample driver: its one stored graphic, as a
    // grey image of the printer's dots. Null when the stream holds none.
    static QImage ZplGraphic(const QByteArray& zpl, QString* error);

private:
    QString OutputFile() const;

    QTemporaryDir m_dir;
};
