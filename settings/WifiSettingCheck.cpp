/*
 * Checks the Wi-Fi name and key in a fixed order, stopping at the first failure: each field's
 * characters against the config codec, then against control characters, and then both lengths
 * together against the camera. Messages use the SysConfigWidget translation context.
 */
#include "WifiSettingCheck.h"

#include "DevCommand.h"
#include "IniText.h"

#include <QCoreApplication>

namespace {

constexpr int kCharactersNamed = 8;       // the message names at most this many

QString Tr(const char* text)
{
    return QCoreApplication::translate("SysConfigWidget", text);
}

QString FieldProblem(const char* field, const QString& value, const QTextCodec* configCodec)
{
    const QString unstorable = IniText::UnstorableCharacters(value, configCodec, kCharactersNamed);
    if (!unstorable.isEmpty())
        return Tr("%1 holds \"%2\", which config.ini can't store: please use other characters")
            .arg(Tr(field), unstorable);
    if (HasControlCharacter(value.toUtf8()))
        return Tr("%1 holds a control character the camera can't receive: please remove it").arg(Tr(field));
    return QString();
}

}  // namespace

QString WifiSettingProblem(const QString& ssid, const QString& password, const QTextCodec* configCodec)
{
    // SSID goes first, so the operator is told of one field at a time.
    QString problem = FieldProblem(QT_TRANSLATE_NOOP("SysConfigWidget", "SSID"), ssid, configCodec);
    if (problem.isEmpty())
        problem = FieldProblem(QT_TRANSLATE_NOOP("SysConfigWidget", "Password"), password, configCodec);
    // The length check runs only once both fields pass their character checks.
    if (problem.isEmpty() && !WifiValuesFit(ssid.toUtf8(), password.toUtf8()))
        problem = Tr("SSID and Password are too long for the camera: please shorten them");
    return problem;
}
