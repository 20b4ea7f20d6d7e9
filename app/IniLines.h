#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class QTextCodec;

// The lines of an INI file's bytes, split and read as QSettings reads them,
// with the place of each part in the bytes: what IniText reads values with and
// edits a file in place by.
class IniLines {
public:
    // One logical line of the file: [start, end), the first unquoted "=" or -1,
    // the quote read as a character or -1, and a byte-order mark passed over
    // before the line or -1.
    struct Line {
        int start = 0;
        int end = 0;
        int equals = -1;
        int openQuote = -1;
        int strayMark = -1;
    };

    // Whether a quoted part may run over line breaks (as QSettings reads it) or
    // ends with its line, its opening quote then being a character.
    enum class Quotes { SpanLines, EndWithLine };

    // How the bytes are stepped through. Bytes: one at a time, as QSettings
    // steps them; it takes the second byte of a two-byte GB2312 character for
    // a backslash when that byte is 0x5C (U+2010 is A9 5C, U+4E57 81 5C).
    // GbPairs: a lead byte 0x81-0xFE with the trail byte after it (0x40-0xFE
    // but 0x7F) is one character, which no escape or line continuation splits.
    enum class Chars { Bytes, GbPairs };
    // GbPairs for GB2312 texts (Qt's codec of that name decodes GBK, and
    // GB18030), Bytes for any other codec: a UTF-8 character of more than one
    // byte has none below 0x80.
    static Chars CharsOf(const QTextCodec* codec);
    // The bytes of the character at d[at]: 2 for a lead and trail byte of
    // GbPairs that both lie before end, 1 otherwise.
    static int CharSize(const QByteArray& d, int at, int end, Chars chars);

    // The next line from *pos, split as QSettings splits them: a line break inside
    // quotes (with Quotes::SpanLines) or after a backslash stays in the line, a ";"
    // outside quotes starts a comment, a line that starts with ";" is passed over.
    // A UTF-8 byte-order mark at the start of d (Windows editors write one)
    // belongs to no line. With Quotes::EndWithLine (how config.ini is read) so
    // does one at the start of any line: files joined or saved twice by an
    // editor leave it there, and read as part of the line it would hide a
    // section's header from its keys. A backslash escapes the whole character
    // after it. False at the end.
    static bool Next(const QByteArray& d, int* pos, Line* line, Quotes quotes, Chars chars);
    // 3 when d begins with UTF-8's byte-order mark, 0 otherwise.
    static int ByteOrderMarkSize(const QByteArray& d);

    // "GROUP/" for a section line, "" for the general section.
    static QString SectionPrefix(const QByteArray& d, const Line& line);
    // A key as Qt names it: no empty part between, before or after its slashes.
    static QString NormalKey(const QString& key);
    // The name of a key line's key, with its section.
    static QString KeyName(const QByteArray& ini, const QString& section, const Line& line);
    // The name QSettings gives a key line once it has read it: prefix (the
    // SectionPrefix of its section) and the key as they stand, not tidied.
    // "\k=" in "[G]" is "G//k", which none of Qt's lookups reaches.
    static QString QtKeyName(const QByteArray& ini, const QString& prefix, const Line& line);

    // The items of a value in d[from, to), read as QSettings reads them but
    // stepped through by chars, the quote at openQuote (if any) as a
    // character; *starts (when given) receives where each item's first byte
    // lies in d.
    static QStringList ValueItems(const QByteArray& d, int from, int to, int openQuote, QTextCodec* codec, Chars chars,
                                  QVector<int>* starts = nullptr);
    // The text of a key line's value, as IniText::RawValue gives it (by chars).
    static QString Text(const QByteArray& ini, const Line& line, QTextCodec* codec, Chars chars);

    // The line number (from 1) of d[at].
    static int LineNumber(const QByteArray& d, int at);

    // Calls f(section, key, line) for every section line (key empty) and key line of
    // the file; section is the section's name, key the key's name with its section.
    template <class F>
    static void ForEach(const QByteArray& ini, Quotes quotes, Chars chars, F f)
    {
        QString section;
        int pos = 0;
        Line line;
        while (Next(ini, &pos, &line, quotes, chars)) {
            if (ini[line.start] == '[') {
                section = NormalKey(SectionPrefix(ini, line));
                f(section, QString(), line);
            } else if (line.equals >= 0) {
                f(section, KeyName(ini, section, line), line);
            }
        }
    }

    // Calls f(key, line) for every key line of the file.
    template <class F>
    static void ForEachKey(const QByteArray& ini, Quotes quotes, Chars chars, F f)
    {
        ForEach(ini, quotes, chars, [&](const QString&, const QString& key, const Line& line) {
            if (!key.isEmpty())
                f(key, line);
        });
    }

private:
    // Past the blanks from d[at] and, with Quotes::EndWithLine, the byte-order
    // marks among them (the last one's place goes to *strayMark).
    static int PastLead(const QByteArray& d, int at, Quotes quotes, int* strayMark);
    // A key or section name: "%XX" and "%UXXXX" are characters, "\" is "/", other bytes Latin-1.
    static QString UnescapeName(const QByteArray& d, int from, int to);
};
