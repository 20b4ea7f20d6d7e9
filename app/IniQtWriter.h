#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class QTextCodec;

// The bytes Qt's INI writer (QSettings, IniFormat, Qt 5) writes for a fresh
// file holding the given values, made in memory: a save then needs no file of
// its own anywhere, and a kill mid-save leaves none behind. Sections and the
// keys of each sorted by name, "\n" line ends, keys escaped ("%XX", "%UXXXX",
// "/" as "\"), texts escaped and quoted as Qt does, a leading "@" doubled.
class IniQtWriter {
public:
    // Takes texts, flags and whole numbers (the kinds the station stores); a
    // key given twice keeps its last value. False for a value of another kind.
    static bool Write(const QVector<QPair<QString, QVariant>>& values, QTextCodec* codec, QByteArray* file);

private:
    static void AppendKey(const QString& key, QByteArray* out);
    static void AppendText(const QString& text, QTextCodec* codec, QByteArray* out);
    static bool TextOf(const QVariant& value, QString* text);
};
