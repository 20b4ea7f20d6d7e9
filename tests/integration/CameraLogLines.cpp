/*
 * Splits a station log into one tail of lines per camera. Each line loses its trailing CR and is
 * searched for serials and login handles. A serial met for the first time gets an entry, in order
 * of first appearance, and the handles on that line are bound to each serial it names, replacing
 * earlier bindings. The line then goes to every known serial it contains as text and to the
 * current holder of each handle it names. Each entry keeps only its last `last` lines.
 */
#include "CameraLogLines.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// A station serial is up to 31 letters and digits.
const QRegularExpression kSerial("SN=([A-Za-z0-9]{1,31})(?![A-Za-z0-9])");
// The ways the station's lines name a login handle.
const QRegularExpression kLogin("(?:lUserID|lLoginID|loginID)\\s*=\\s*(\\d+)");

QStringList Captures(const QRegularExpression& re, const QString& text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

}  // namespace

std::vector<CameraLogLines> CameraLogLines::Split(const QByteArray& log, int last)
{
    std::vector<CameraLogLines> cameras;
    QMap<QString, size_t> index;      // serial -> its entry
    QMap<QString, QString> loginOf;   // login handle -> the serial that holds it
    for (QByteArray line : log.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Latin-1 maps each byte to one character, so matching never fails on bytes that are not
        // UTF-8; the stored line stays the raw bytes.
        const QString text = QString::fromLatin1(line);
        const QStringList named = Captures(kSerial, text);
        const QStringList logins = Captures(kLogin, text);
        for (const QString& serial : named) {
            if (!index.contains(serial)) {
                index.insert(serial, cameras.size());
                cameras.push_back(CameraLogLines{serial, {}});
            }
            // QMap::insert replaces an existing binding. For example, handle 5 bound to ...001 is
            // rebound to ...002 by a later line naming both, so the next line naming only handle 5
            // goes to ...002.
            for (const QString& login : logins)
                loginOf.insert(login, serial);
        }
        // A set, so a line naming both a serial and that serial's handle is appended to that
        // camera only once.
        QSet<QString> owners;
        for (auto it = index.constBegin(); it != index.constEnd(); ++it) {
            if (text.contains(it.key()))
                owners.insert(it.key());
        }
        for (const QString& login : logins) {
            if (loginOf.contains(login))
                owners.insert(loginOf.value(login));
        }
        for (const QString& serial : owners) {
            QList<QByteArray>& lines = cameras[index.value(serial)].lines;
            lines.append(line);
            // With last = 2, a third line makes the size 3 and the oldest is dropped; a last of 0
            // or below leaves every list empty.
            if (lines.size() > last)
                lines.removeFirst();
        }
    }
    return cameras;
}
