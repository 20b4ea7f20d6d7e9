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

// The characters of text config.ini's codec has no bytes for, each once, as
// the store judges them (a character outside the BMP taken whole).
QString UnstorableCharacters(const QString& text, const QTextCodec* codec)
{
    QString found;
    int named = 0;
    for (int i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
        if (IniText::CanStore(character, codec) || found.contains(character))
            continue;
        if (++named > kCharactersNamed)
            break;
        found += character;
    }
    return found;
}

QString FieldProblem(const char* field, const QString& value, const QTextCodec* configCodec)
{
    const QString unstorable = UnstorableCharacters(value, configCodec);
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
    QString problem = FieldProblem(QT_TRANSLATE_NOOP("SysConfigWidget", "SSID"), ssid, configCodec);
    if (problem.isEmpty())
        problem = FieldProblem(QT_TRANSLATE_NOOP("SysConfigWidget", "Password"), password, configCodec);
    if (problem.isEmpty() && !WifiValuesFit(ssid.toUtf8(), password.toUtf8()))
        problem = Tr("SSID and Password are too long for the camera: please shorten them");
    return problem;
}
