#include "IniText.h"

#include "IniLines.h"
#include "Log.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTextCodec>
#include <QVariant>
#include <QVector>

namespace {

using IniLine = IniLines::Line;
using Quotes = IniLines::Quotes;
using Chars = IniLines::Chars;

// Type ids of a "@Variant(" payload (numbered as in Qt 4, the stream version
// QSettings reads it with) whose decoding reads a fixed size or no more than
// the data holds: numbers, characters, texts, byte arrays, dates and times,
// and the geometry types. Earlier stations stored floats this way.
bool BoundedVariantType(quint32 id)
{
    return id <= 7 || id == 10 || id == 12 || (id >= 14 && id <= 16) || (id >= 19 && id <= 26)
        || (id >= 129 && id <= 135);
}

// Whether QSettings would decode the item as a variant of another type: a
// container (it believes the element count before it reads a single element),
// a picture or other GUI type, or one of the program's own types.
bool UnboundedVariant(const QString& item)
{
    if (!item.startsWith(QLatin1String("@Variant(")) || !item.endsWith(QLatin1Char(')')))
        return false;
    const QByteArray payload = item.toLatin1().mid(9);
    if (payload.size() < 4)
        return false;   // too short for a type: decodes as nothing
    const auto* b = reinterpret_cast<const uchar*>(payload.constData());
    const quint32 id = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
    return !BoundedVariantType(id);
}

bool FindValue(const QByteArray& ini, Quotes quotes, Chars chars, const QString& key, QTextCodec* codec,
               QString* text)
{
    const QString wanted = IniLines::NormalKey(key);
    bool found = false;
    IniLines::ForEachKey(ini, quotes, chars, [&](const QString& name, const IniLine& line) {
        if (name != wanted)
            return;
        *text = IniLines::Text(ini, line, codec, chars);
        found = true;   // a later line of the same key wins, as in QSettings
    });
    return found;
}

// The value QSettings reads for key once it has read every section (as
// allKeys() makes it): a line counts under the name Qt gives it, not a tidied
// one; Qt reads the sections in the order of their names, the lines of one
// section (under all of its headers) in file order, and keeps the last value.
bool FindQtValue(const QByteArray& ini, const QString& key, QTextCodec* codec, QString* text)
{
    const QString wanted = IniLines::NormalKey(key);
    QString prefix;
    QString foundIn;
    bool found = false;
    int pos = 0;
    IniLine line;
    while (IniLines::Next(ini, &pos, &line, Quotes::SpanLines, Chars::Bytes)) {
        if (ini.at(line.start) == '[') {
            prefix = IniLines::SectionPrefix(ini, line);
        } else if (line.equals >= 0 && !(found && prefix < foundIn)
                   && IniLines::QtKeyName(ini, prefix, line) == wanted) {
            *text = IniLines::Text(ini, line, codec, Chars::Bytes);
            foundIn = prefix;
            found = true;
        }
    }
    return found;
}

// The numbers of the lines where the place that member of a line names lies.
QVector<int> FoundLines(const QByteArray& ini, const QTextCodec* codec, int IniLine::*place)
{
    QVector<int> lines;
    int pos = 0;
    IniLine line;
    while (IniLines::Next(ini, &pos, &line, Quotes::EndWithLine, IniLines::CharsOf(codec))) {
        if (line.*place >= 0)
            lines << IniLines::LineNumber(ini, line.*place);
    }
    return lines;
}

}  // namespace

bool IniText::RawValue(const QByteArray& ini, const QString& key, QTextCodec* codec, QString* text)
{
    return FindQtValue(ini, key, codec, text);
}

bool IniText::LineValue(const QByteArray& ini, const QString& key, QTextCodec* codec, QString* text)
{
    return FindValue(ini, Quotes::EndWithLine, IniLines::CharsOf(codec), key, codec, text);
}

QHash<QString, QString> IniText::LineValues(const QByteArray& ini, QTextCodec* codec)
{
    QHash<QString, QString> values;
    const Chars chars = IniLines::CharsOf(codec);
    IniLines::ForEachKey(ini, Quotes::EndWithLine, chars, [&](const QString& key, const IniLine& line) {
        values.insert(key, IniLines::Text(ini, line, codec, chars));   // a later line of the same key wins
    });
    return values;
}

QStringList IniText::LineKeys(const QByteArray& ini, const QTextCodec* codec)
{
    QStringList keys;
    QSet<QString> seen;
    IniLines::ForEachKey(ini, Quotes::EndWithLine, IniLines::CharsOf(codec), [&](const QString& key, const IniLine&) {
        if (!seen.contains(key)) {
            seen.insert(key);
            keys << key;
        }
    });
    return keys;
}

QTextCodec* IniText::FileCodec(const QByteArray& ini, QTextCodec* plain)
{
    return IniLines::ByteOrderMarkSize(ini) > 0 ? QTextCodec::codecForName("UTF-8") : plain;
}

bool IniText::CanStore(const QString& text, const QTextCodec* codec, ReadBy readBy)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x7F)
            continue;   // ASCII: each writer escapes what it must
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        if ((c.isSurrogate() && !pair) || !codec->canEncode(character))
            return false;
        if (readBy == ReadBy::QSettings && codec->fromUnicode(character).contains('\\'))
            return false;
        i += pair ? 1 : 0;
    }
    return true;
}

QString IniText::UnstorableCharacters(const QString& text, const QTextCodec* codec, int most, ReadBy readBy)
{
    QString found;
    int named = 0;
    for (int i = 0; i < text.size() && named < most; ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
        if (CanStore(character, codec, readBy) || found.contains(character))
            continue;
        found += character;
        ++named;
    }
    return found;
}

QVariant IniText::Value(const QSettings& settings, const QString& key)
{
    const QVariant v = settings.value(key);
    if (v.isValid())
        return v;
    // Until every section is parsed, Qt looks a key up only in the section whose
    // name sorts last before the key: "[G/]" sorts between "[G]" and "G/k" and
    // hides k. Listing the keys parses them all.
    (void)settings.allKeys();
    return settings.value(key);
}

QString IniText::Read(const QSettings& settings, const QString& key)
{
    const QVariant v = Value(settings, key);
    if (v.type() == QVariant::String)
        return v.toString();
    // An unquoted value with commas reads as a list; it was meant as one text.
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(',');
    if (!settings.contains(key))
        return QString();
    QFile file(settings.fileName());
    QString text;
    if (!file.open(QIODevice::ReadOnly) || !RawValue(file.readAll(), key, settings.iniCodec(), &text))
        return v.toString();
    return text;
}

QVector<int> IniText::OpenQuoteLines(const QByteArray& ini, const QTextCodec* codec)
{
    return FoundLines(ini, codec, &IniLine::openQuote);
}

QVector<int> IniText::StrayMarkLines(const QByteArray& ini, const QTextCodec* codec)
{
    return FoundLines(ini, codec, &IniLine::strayMark);
}

bool IniText::EscapeBinaryValues(QByteArray* ini, QTextCodec* codec)
{
    QVector<int> inserts;
    int pos = 0;
    IniLine line;
    // Stepped through as QSettings steps: what it would decode is what is found.
    while (IniLines::Next(*ini, &pos, &line, Quotes::SpanLines, Chars::Bytes)) {
        if (ini->at(line.start) == '[' || line.equals < 0)
            continue;
        QVector<int> starts;
        const QStringList items =
            IniLines::ValueItems(*ini, line.equals + 1, line.end, line.openQuote, codec, Chars::Bytes, &starts);
        for (int k = 0; k < items.size() && k < starts.size(); ++k) {
            if (UnboundedVariant(items[k]))
                inserts.append(starts[k]);
        }
    }
    for (int k = inserts.size(); k-- > 0;)
        ini->insert(inserts[k], '@');
    return !inserts.isEmpty();
}

bool IniText::EscapeBinaryValues(const QString& path, QTextCodec* codec)
{
    QFile file(path);
    // What can't be read here, QSettings can't read either.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    QByteArray ini = file.readAll();
    file.close();
    if (!EscapeBinaryValues(&ini, codec))
        return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(ini) != ini.size() || !out.commit()) {
        LogPrint(LOG_MAJOR, "IniText: %s holds values Qt would decode without bound and can't be rewritten; not opened",
                 qPrintable(path));
        return false;
    }
    LogPrint(LOG_GENERAL, "IniText: %s: values Qt would decode without bound are kept as the texts written there",
             qPrintable(path));
    return true;
}
