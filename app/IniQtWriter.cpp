/*
 * Builds in memory the bytes that Qt's INI writer would write for a set of values. Write turns
 * each value into text with TextOf and normalises its key, then files it under the part before the
 * first slash in nested QMaps, which sort both sections and keys. It then writes each section
 * header and that section's key lines with AppendKey and AppendText. A value of an unsupported
 * type makes Write return false before *file is cleared, so the output is left untouched.
 */
#include "IniQtWriter.h"

#include "IniLines.h"

#include <QMap>
#include <QTextCodec>

namespace {

bool IsHexDigit(ushort c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The C escape Qt writes for a control character, or null.
const char* ControlEscape(ushort c)
{
    switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: return nullptr;
    }
}

}  // namespace

bool IniQtWriter::TextOf(const QVariant& value, QString* text)
{
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        break;
    default:
        return false;
    }
    *text = value.toString();
    // Qt's own marks, so that the text does not read back as a typed value.
    if (text->contains(QChar::Null))
        *text = QLatin1String("@String(") + *text + QLatin1Char(')');
    else if (text->startsWith(QLatin1Char('@')))
        text->prepend(QLatin1Char('@'));
    return true;
}

void IniQtWriter::AppendKey(const QString& key, QByteArray* out)
{
    // Names are written with upper-case hex digits: a space (0x20) becomes "%20", and U+4E2D
    // becomes "%U4E2D".
    static const char hex[] = "0123456789ABCDEF";
    for (const QChar qc : key) {
        ushort c = qc.unicode();
        if (c == '/') {
            *out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                   || c == '-' || c == '.') {
            *out += char(c);
        } else if (c <= 0xFF) {
            *out += '%';
            *out += hex[c / 16];
            *out += hex[c % 16];
        } else {
            *out += "%U";
            char digits[4];
            // Fills the four digits from the last one, taking the low nibble of c each time.
            for (int i = 3; i >= 0; --i, c >>= 4)
                digits[i] = hex[c % 16];
            out->append(digits, 4);
        }
    }
}

void IniQtWriter::AppendText(const QString& text, QTextCodec* codec, QByteArray* out)
{
    const int start = out->size();
    bool quote = false;
    bool hexMayFollow = false;   // after "\xNN" or "\0" a hex digit would join the escape
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        // The quote flag only records the need; the quotes are added once the whole text is
        // written.
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        // After "\x1" a following "a" would read as part of that escape, so it is written as
        // "\x61"; hexMayFollow stays set, so the digits after it are escaped too.
        if (hexMayFollow && IsHexDigit(c)) {
            *out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        hexMayFollow = false;
        if (c == 0) {
            *out += "\\0";
            hexMayFollow = true;
        } else if (const char* escape = ControlEscape(c)) {
            *out += escape;
        } else if (c == '"' || c == '\\') {
            *out += '\\';
            *out += char(c);
        } else if (c <= 0x1F) {
            *out += "\\x" + QByteArray::number(c, 16);
            hexMayFollow = true;
        } else if (c >= 0x7F) {
            // One character at a time, as Qt does; Qt splits a character
            // outside the BMP and writes neither half.
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            *out += codec->fromUnicode(text.constData() + i, pair ? 2 : 1);
            // Skips the low surrogate that was just encoded with its high half.
            i += pair ? 1 : 0;
        } else {
            *out += char(c);
        }
    }
    // Also quotes when the written bytes begin or end with a space, so that a reader that trims
    // blanks keeps them; an empty text is quoted only when the quote flag is set.
    if (quote || (start < out->size() && (out->at(start) == ' ' || out->at(out->size() - 1) == ' '))) {
        out->insert(start, '"');
        *out += '"';
    }
}

bool IniQtWriter::Write(const QVector<QPair<QString, QVariant>>& values, QTextCodec* codec, QByteArray* file)
{
    // Qt sorts sections and keys by name, comparing UTF-16 units, as QMap does.
    QMap<QString, QMap<QString, QString>> sections;
    for (const auto& v : values) {
        QString text;
        if (!TextOf(v.second, &text))
            return false;
        const QString key = IniLines::NormalKey(v.first);
        const int slash = key.indexOf(QLatin1Char('/'));
        // "G/k" goes to section "G" as key "k"; "k" has no slash (-1), so it goes to section ""
        // and mid(0) keeps "k"; a repeated key overwrites the earlier one.
        sections[slash < 0 ? QString() : key.left(slash)][key.mid(slash + 1)] = text;
    }
    file->clear();
    for (auto s = sections.cbegin(); s != sections.cend(); ++s) {
        QByteArray header;
        AppendKey(s.key(), &header);
        // The section with no name is written as "General"; a section whose own name is "general"
        // in any case gets "%General", so that it does not read back as that general section.
        if (header.isEmpty())
            header = "General";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "%General";
        // A blank line separates sections; none comes before the first.
        if (s != sections.cbegin())
            *file += '\n';
        *file += '[' + header + "]\n";
        for (auto k = s.value().cbegin(); k != s.value().cend(); ++k) {
            AppendKey(k.key(), file);
            *file += '=';
            AppendText(k.value(), codec, file);
            *file += '\n';
        }
    }
    return true;
}
