#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSettings;
class QTextCodec;

// Text settings of the station's INI files (config.ini, label templates) as they
// were written. QSettings takes a value that begins with "@" for one of its typed
// values: "@Rect(1 2 3 4)" reads as a rectangle, "@Invalid()" as nothing, and an
// unquoted list with such an item ("@home,5G") as a list of variants. Read as a
// text, each of these would come back empty and the next save would write it
// back empty. Values that QSettings itself writes never take that form: it
// doubles a leading "@" and quotes a text holding commas.
//
// Label templates go through QSettings. config.ini never does: QSettings writes
// back a whole file from what it parsed, so what it misread (a stray quote, a
// typed value) or keeps once (a key written twice) would be lost by any save.
// It is read with LineValue and written in place with SetValues.
class IniText {
public:
    // The codec of a file's texts: UTF-8 when its bytes begin with UTF-8's
    // byte-order mark (an editor that writes the mark writes UTF-8 after it),
    // plain otherwise.
    static QTextCodec* FileCodec(const QByteArray& ini, QTextCodec* plain);

    // What reads a file back. Lines: LineValue (config.ini), which takes a
    // two-byte GB2312 character whole. QSettings (label templates): it writes a
    // character's bytes as they are but reads every 0x5C byte as a backslash,
    // also the second byte of a GB2312 character (U+2010 is A9 5C), which then
    // starts an escape or joins the next line to the value.
    enum class ReadBy { Lines, QSettings };

    // Whether codec has bytes for every character of text (a character outside
    // the BMP taken whole; half of one has bytes in no codec) that readBy reads
    // back as that character. QSettings writes a character it has no bytes for
    // as "?" and reports success.
    static bool CanStore(const QString& text, const QTextCodec* codec, ReadBy readBy = ReadBy::Lines);
    // The characters of text that can't be stored, each once and in the order
    // they come, as CanStore judges them; no more than most of them. What a
    // refusal names.
    static QString UnstorableCharacters(const QString& text, const QTextCodec* codec, int most,
                                        ReadBy readBy = ReadBy::Lines);

    // settings.value(key), also for a key that a section such as "[G/]" hides
    // from Qt's lookup; invalid only for a key the file does not hold.
    static QVariant Value(const QSettings& settings, const QString& key);

    // The text of key: what QSettings gives when it reads a text or a list of texts
    // (items joined by ","); otherwise the value as it stands in the file.
    static QString Read(const QSettings& settings, const QString& key);

    // The value of key ("GROUP/name") in the bytes of an INI file that QSettings
    // reads once it has read the whole file, read as QSettings reads its lines:
    // quotes, escapes and trailing blanks undone, items of an unquoted list joined
    // by ",", each item's doubled leading "@" made one and "@String(text)"
    // (QSettings' own form of a text holding a NUL) read as the text. Nothing else
    // is taken for a type. The line is the one Qt keeps: named as Qt names it
    // (no lookup reaches "[G]" "\k=", which Qt names "G//k"; a lookup tidies
    // only the key it is given), of the section whose name sorts last (Qt reads
    // them in that order), the last such line of that section. False when the
    // file has no such key.
    static bool RawValue(const QByteArray& ini, const QString& key, QTextCodec* codec, QString* text);

    // config.ini is read line by line: a value ends with its line unless a
    // backslash continues it, so a quote left open at the end of a line is a
    // plain character and cannot take the lines after it into the value (where
    // QSettings would read on to the next quote). In GB2312 (codec) a two-byte
    // character is read whole, also where its second byte is a backslash's
    // (QSettings takes it for an escape). Otherwise as RawValue.
    static bool LineValue(const QByteArray& ini, const QString& key, QTextCodec* codec, QString* text);
    // Every key LineValue finds, by its name with its section ("GROUP/name",
    // as IniLines::NormalKey gives it), with the value LineValue reads: one
    // pass over the file for all of them.
    static QHash<QString, QString> LineValues(const QByteArray& ini, QTextCodec* codec);
    // Every key LineValue finds, in file order, a key written twice once.
    static QStringList LineKeys(const QByteArray& ini, const QTextCodec* codec);
    // The numbers (from 1) of the lines whose quote LineValue reads as a character.
    static QVector<int> OpenQuoteLines(const QByteArray& ini, const QTextCodec* codec);
    // The numbers of the lines that begin with a byte-order mark LineValue
    // passes over (not the file's own, first in the file).
    static QVector<int> StrayMarkLines(const QByteArray& ini, const QTextCodec* codec);

    // Writes each value into the file's bytes as Qt's INI writer writes it, in
    // place: a key the file holds gets its new value on the line LineValue
    // reads (an earlier line of the same key stays); a new key or section goes
    // where Qt, which sorts them by name, would put it among those the file
    // holds, so a file QSettings wrote becomes what QSettings would write. Every
    // other byte stays. False (logged, *ini unchanged) when the values could
    // not be written out.
    static bool SetValues(QByteArray* ini, const QVector<QPair<QString, QVariant>>& values, QTextCodec* codec);
    // Drops every line of each key, the lines found as LineValue finds them.
    static void RemoveKeys(QByteArray* ini, const QStringList& keys, const QTextCodec* codec);

    // While it reads a file, QSettings decodes every value item of the form
    // "@Variant(...)" (once quotes and escapes are undone) from binary data,
    // whichever key is asked for. For a list or map it believes the element
    // count before it reads an element: crafted data makes it allocate without
    // bound, and the std::bad_alloc ends the program. Call this before a file is
    // opened: it puts a "@" before every such item whose type is not one that
    // decodes within its data (numbers, texts, dates, geometry), so that Qt reads
    // the text written there. True when the file can't be read (QSettings
    // can't either), needs nothing or was rewritten; false (logged) when it
    // needs rewriting and can't be.
    static bool EscapeBinaryValues(const QString& path, QTextCodec* codec);
    // The same on a file's bytes; true when they changed.
    static bool EscapeBinaryValues(QByteArray* ini, QTextCodec* codec);
};
