// Reading text settings as they were written, also where QSettings sees a typed value.
#include "IniText.h"

#include "IniQtWriter.h"
#include "TempAppDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <random>

namespace {

QTextCodec* Gb2312() { return QTextCodec::codecForName("GB2312"); }

// What QSettings itself reads for key, as one text, or "<typed>" when it reads no
// text, once it has read the whole file (a lookup alone reads one section).
// Each file gets a name of its own: Qt answers a read of a name it has parsed
// from what it parsed while the size and the time (in ms) stay the same.
QString QtText(const TempAppDir& dir, const QByteArray& ini, const QString& key)
{
    static int files = 0;
    const QString name = QString("t%1.ini").arg(++files);
    dir.writeFile(name, ini);
    QSettings s(dir.file(name), QSettings::IniFormat);
    s.setIniCodec(Gb2312());
    (void)s.allKeys();
    const QVariant v = s.value(key);
    if (v.type() == QVariant::String)
        return v.toString();
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(',');
    return "<typed>";
}

}  // namespace

TEST(IniText, RawValueReadsLinesAsQSettingsDoes)
{
    // Wherever QSettings reads a text, the raw reading must give the same text.
    const QByteArray lines[] = {
        "k=plain",
        "k =  spaced out  ",
        "k=a,b , c",
        "k=\"quoted, with comma\"",
        "k=\"  kept blanks  \"  ",
        "k=x\\ty\\\\z\\\"q\\x41\\101\\?",
        "k=trailing\\x20",
        "k=semi;colon comment",
        "k=\"semi;inside\";after",
        "k=\"line\nbreak\"",
        "k=continued\\\nline",
        "k=\xB2\xE2\xCA\xD4,\xB9\xA4",
        "k=@@doubled",
        "k=@@a,@@b",
        "k=",
        "k=a=b=c",
        "k=\\q unknown escape",
        "k=end\\",
    };
    TempAppDir dir;
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.constData());
        const QByteArray ini = "[G]\nother=1\n" + line + "\n[H]\nk=wrong group\n";
        const QString qt = QtText(dir, ini, "G/k");
        ASSERT_NE(qt, "<typed>");
        QString raw;
        ASSERT_TRUE(IniText::RawValue(ini, "G/k", Gb2312(), &raw));
        EXPECT_EQ(raw, qt);
        // Where no quote runs over a line break, reading line by line is the same.
        if (IniText::OpenQuoteLines(ini, Gb2312()).isEmpty()) {
            ASSERT_TRUE(IniText::LineValue(ini, "G/k", Gb2312(), &raw));
            EXPECT_EQ(raw, qt);
        }
    }
}

TEST(IniText, LineValueReadsAQuoteLeftOpenAsACharacter)
{
    const struct {
        const char* name;
        QByteArray ini;
        const char* key;
        const char* text;   // nullptr: not found
    } cases[] = {
        {"inside a value", "[G]\nk=ab\"cd\nj=2\n", "G/k", "ab\"cd"},
        {"the key after it", "[G]\nk=ab\"cd\nj=2\n", "G/j", "2"},
        {"the section after it", "[G]\nk=ab\"cd\n[H]\nk=3\n", "H/k", "3"},
        {"a paired quote after it", "[G]\nk=ab\"cd\nj=\"x,y\"\n", "G/j", "x,y"},
        {"at the start of a value", "[G]\nk=\"abcd\nj=2\n", "G/k", "\"abcd"},
        {"a comment after it", "[G]\nk=ab\"c;d\n", "G/k", "ab\"c"},
        {"after a paired one", "[G]\nk=\"a\"b\"c\n", "G/k", "ab\"c"},
        {"in a list", "[G]\nk=a, \"b\n", "G/k", "a,\"b"},
        {"a quoted part over two lines", "[G]\nk=\"line\nbreak\"\nj=1\n", "G/k", "\"line"},
        {"the line after that part", "[G]\nk=\"line\nbreak\"\nj=1\n", "G/j", "1"},
        {"in a key", "[G]\nk\"ey=v\nj=2\n", "G/k\"ey", "v"},
        {"in a section name", "[G\"H]\nk=1\n[H]\nk=2\n", "G\"H/k", "1"},
        {"at the end of the file", "[G]\nk=ab\"cd", "G/k", "ab\"cd"},
        {"CR LF lines", "[G]\r\nk=ab\"cd\r\nj=2\r\n", "G/j", "2"},
        {"escaped, not open", "[G]\nk=ab\\\"cd\nj=2\n", "G/k", "ab\"cd"},
        {"a continued line keeps its quote open", "[G]\nk=\"a\\\nb\"\nj=2\n", "G/k", "ab"},
        {"not a key line", "[G]\n\"k=1\n", "G/k", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = "untouched";
        EXPECT_EQ(IniText::LineValue(c.ini, QString::fromUtf8(c.key), Gb2312(), &text), c.text != nullptr);
        EXPECT_EQ(text, c.text ? QString::fromUtf8(c.text) : QString("untouched"));
        // All keys in one pass read the same.
        EXPECT_EQ(IniText::LineValues(c.ini, Gb2312()).value(QString::fromUtf8(c.key), "untouched"), text);
    }
    EXPECT_EQ(IniText::OpenQuoteLines("[G]\nk=ab\"cd\nj=\"ok\"\n\n\"x=1\n", Gb2312()), (QVector<int>{2, 5}));
    EXPECT_EQ(IniText::OpenQuoteLines("[G]\r\nk=\"ok\"\r\nj=a\"\r\n", Gb2312()), (QVector<int>{3}));
    EXPECT_EQ(IniText::LineKeys("[G]\nk=ab\"cd\nj=1\n[H]\nk=2\n[G]\nk=3\n", Gb2312()),
              (QStringList{"G/k", "G/j", "H/k"}));
}

// Whether a codec can hold a text: a character outside the BMP is one
// character of two UTF-16 units; half of one is held by no codec.
TEST(IniText, CanStoreTakesACharacterOutsideTheBmpWhole)
{
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        const char* name;
        QString text;
        bool gb2312;
        bool utf8;
    } cases[] = {
        {"ASCII", "plain;,=\"", true, true},
        {"Chinese and an accent GB2312 holds", QString::fromUtf8("测试é"), true, true},
        {"umlaut and Hangul", QString::fromUtf8("Über Café 가"), false, true},
        {"outside the BMP", "a" + emoji + "b", false, true},
        {"a high half alone", "a" + emoji.left(1) + "b", false, false},
        {"a low half alone", emoji.right(1) + "b", false, false},
        {"the halves swapped", emoji.right(1) + emoji.left(1), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IniText::CanStore(c.text, Gb2312()), c.gb2312) << c.name;
        EXPECT_EQ(IniText::CanStore(c.text, utf8), c.utf8) << c.name;
    }
}

// A byte-order mark at the start of a line of config.ini is passed over as a
// blank, and named; in a file read as QSettings reads it (label templates) it
// stays part of the line.
TEST(IniText, AByteOrderMarkAtALineStartIsPassedOverWhenReadByLine)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray ini = bom + bom + "[G]\nk=1\n" + bom + "[H]\r\n; c\r\n " + bom + " j=2\r\n" + bom + "\n";
    const QHash<QString, QString> values = IniText::LineValues(ini, Gb2312());
    EXPECT_EQ(values.value("G/k"), "1");
    EXPECT_EQ(values.value("H/j"), "2");
    EXPECT_EQ(values.size(), 2);
    // The last one has no line after it to hide.
    EXPECT_EQ(IniText::StrayMarkLines(ini, Gb2312()), (QVector<int>{1, 3, 5}));
    EXPECT_EQ(IniText::StrayMarkLines(bom + "[G]\nk=1\n", Gb2312()), QVector<int>());
    QString text;
    EXPECT_FALSE(IniText::RawValue(ini, "H/j", Gb2312(), &text));
}

namespace {

// A write into a file's bytes: the keys removed, then the values set.
struct WriteCase {
    const char* name;
    QByteArray before;
    QVector<QPair<QString, QVariant>> values;
    QStringList removed;
    QByteArray after;
};

// The case's file after its write, or an empty array with a failure when the
// write was refused.
QByteArray Written(const WriteCase& c, QTextCodec* codec)
{
    QByteArray ini = c.before;
    IniText::RemoveKeys(&ini, c.removed, codec);
    if (!IniText::SetValues(&ini, c.values, codec)) {
        ADD_FAILURE() << "the write was refused";
        return QByteArray();
    }
    return ini;
}

}  // namespace

// Values written into a file's bytes: only the lines of the keys written
// change, and each holds what Qt's INI writer writes for its value.
TEST(IniText, SetValuesWritesEachValueInPlace)
{
    const WriteCase cases[] = {
        {"a value, its blanks and comment kept", "[G]\nk = old ; note\nj=1\n", {{"G/k", "new, text"}}, {},
         "[G]\nk = \"new, text\" ; note\nj=1\n"},
        {"the line read, an earlier one of the key kept", "[G]\nk=1\nk=2\n", {{"G/k", 3}}, {}, "[G]\nk=1\nk=3\n"},
        {"a line with a quote left open", "[G]\nk=ab\"cd\n[H]\nj=1\n", {{"G/k", "x\"y"}}, {},
         "[G]\nk=x\\\"y\n[H]\nj=1\n"},
        {"a continued line", "[G]\nk=a\\\nb\nj=1\n", {{"G/k", "c"}}, {}, "[G]\nk=c\nj=1\n"},
        {"new keys in Qt's order", "[G]\nb=1\nd=1\n", {{"G/c", 1}, {"G/a", 1}, {"G/e", 1}}, {},
         "[G]\na=1\nb=1\nc=1\nd=1\ne=1\n"},
        {"new sections in Qt's order", "[B]\nb=1\n\n[D]\nd=1\n", {{"E/e", 1}, {"C/c", 1}, {"A/a", 1}}, {},
         "[A]\na=1\n\n[B]\nb=1\n\n[C]\nc=1\n\n[D]\nd=1\n\n[E]\ne=1\n"},
        {"a new key after its section's last key", "[G]\na=1\n; note\n\n[H]\nb=2\n", {{"G/c", true}}, {},
         "[G]\na=1\nc=true\n; note\n\n[H]\nb=2\n"},
        {"a section written twice", "[G]\na=1\n[H]\nb=1\n[G]\nc=1\n", {{"G/d", 1}, {"G/a", 2}}, {},
         "[G]\na=2\n[H]\nb=1\n[G]\nc=1\nd=1\n"},
        {"an empty section", "[G]\n[H]\n", {{"G/a", 1}}, {}, "[G]\na=1\n[H]\n"},
        {"new sections at the end", "[G]\na=1", {{"K/b", 2}, {"H/a", "x"}}, {}, "[G]\na=1\n\n[H]\na=x\n\n[K]\nb=2\n"},
        {"CR LF lines", "[G]\r\na=1\r\n", {{"G/b", false}, {"K/c", 5}}, {},
         "[G]\r\na=1\r\nb=false\r\n\r\n[K]\r\nc=5\r\n"},
        {"a section with a trailing slash", "[G/]\na=1\n", {{"G/a", 2}}, {}, "[G/]\na=2\n"},
        {"GB2312 text", "[G]\na=1\n", {{"G/a", QString::fromUtf8("测试")}}, {}, "[G]\na=\xB2\xE2\xCA\xD4\n"},
        {"a text beginning with @", "[G]\na=1\n", {{"G/a", "@x"}}, {}, "[G]\na=@@x\n"},
        {"an empty file gets what Qt writes", "", {{"G/b", 1}, {"A/a", "@x"}}, {}, "[A]\na=@@x\n\n[G]\nb=1\n"},
        {"after a line continued at the end of the file", "[G]\nk=a\\\n", {{"G/n", 1}}, {}, "[G]\nk=a\\\n\nn=1\n"},
        {"after a line ending in a backslash", "[G]\r\nk=a\\", {{"G/n", 1}}, {}, "[G]\r\nk=a\\\r\n\r\nn=1\r\n"},
        {"after an escaped backslash", "[G]\nk=a\\\\\n", {{"G/n", 1}}, {}, "[G]\nk=a\\\\\nn=1\n"},
        {"every line of a removed key", "[G]\nk=1\n  k=2 ; c\nj=1\n", {}, {"G/k"}, "[G]\nj=1\n"},
        {"removed, then written", "[G]\nk=1\nj=1\n", {{"G/k", 2}}, {"G/k"}, "[G]\nj=1\nk=2\n"},
        {"a byte-order mark: kept first, the first section read", "\xEF\xBB\xBF[G]\r\nk=1\r\n",
         {{"G/k", 2}, {"A/a", 1}}, {}, "\xEF\xBB\xBF[A]\r\na=1\r\n\r\n[G]\r\nk=2\r\n"},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF; note\n[G]\nk=1\n", {{"G/k", 2}}, {},
         "\xEF\xBB\xBF; note\n[G]\nk=2\n"},
        {"a byte-order mark before a key of no section", "\xEF\xBB\xBFk=1\n[G]\nj=1\n", {{"k", 2}}, {},
         "\xEF\xBB\xBFk=2\n[G]\nj=1\n"},
        {"nothing but a byte-order mark", "\xEF\xBB\xBF", {{"G/a", 1}}, {}, "\xEF\xBB\xBF[G]\na=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray ini = Written(c, Gb2312());
        EXPECT_EQ(ini, c.after);
        QStringList written = c.removed;
        for (const auto& v : c.values) {
            QString text;
            EXPECT_TRUE(IniText::LineValue(ini, v.first, Gb2312(), &text));
            EXPECT_EQ(text, v.second.toString());
            written << v.first;
        }
        for (const QString& key : IniText::LineKeys(c.before, Gb2312())) {
            QString was;
            QString is;
            IniText::LineValue(c.before, key, Gb2312(), &was);
            EXPECT_TRUE(written.contains(key) || (IniText::LineValue(ini, key, Gb2312(), &is) && is == was)) << qPrintable(key);
        }
    }
}

// A stray byte-order mark (and the blanks around it) before a line belongs to
// that line: a line put before it, or the removal of the line before it,
// leaves it where it stands, and the file's own mark stays first.
TEST(IniText, AStrayByteOrderMarkStaysOnItsLine)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const WriteCase cases[] = {
        {"a key before it", "[G]\n" + bom + "k=1\n", {{"G/a", 1}}, {}, "[G]\na=1\n" + bom + "k=1\n"},
        {"a key before it, blanks around it", "[G]\r\n \t" + bom + " k=1\r\n", {{"G/a", 1}}, {},
         "[G]\r\na=1\r\n \t" + bom + " k=1\r\n"},
        {"a key before it, two marks", "[G]\n" + bom + bom + "k=1\n", {{"G/a", 1}}, {},
         "[G]\na=1\n" + bom + bom + "k=1\n"},
        {"a section before its header", "[B]\nb=1\n" + bom + "[D]\nd=1\n", {{"C/c", 1}}, {},
         "[B]\nb=1\n[C]\nc=1\n\n" + bom + "[D]\nd=1\n"},
        {"a section before a second mark at the start", bom + bom + "[D]\nd=1\n", {{"C/c", 1}}, {},
         bom + "[C]\nc=1\n\n" + bom + "[D]\nd=1\n"},
        {"a section before a mark and a blank at the start of a UTF-8 file", bom + " " + bom + "[D]\nd=1\n",
         {{"C/c", 1}}, {}, bom + "[C]\nc=1\n\n " + bom + "[D]\nd=1\n"},
        {"its line removed", "[G]\n" + bom + "k=1\nj=1\n", {}, {"G/k"}, "[G]\nj=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray ini = Written(c, QTextCodec::codecForName("UTF-8"));
        EXPECT_EQ(ini.toHex(' '), c.after.toHex(' ')) << ini.constData();
    }
}

TEST(IniText, RawValueFindsTheKeyLikeQSettings)
{
    struct Case {
        const char* name;
        QByteArray ini;
        const char* key;
        const char* text;   // nullptr: not found
    } cases[] = {
        {"later line wins", "[G]\nk=1\n[G]\nk=2\n", "G/k", "2"},
        {"escaped section and key", "[%U00E4G]\nk%41=v\n", "\xC3\xA4G/kA", "v"},
        {"backslash in a key is a slash", "[G]\na\\b=v\n", "G/a/b", "v"},
        {"comment line", "[G]\n;k=no\n  ; k=no\nk=yes\n", "G/k", "yes"},
        {"CR LF lines", "[G]\r\nk=v\r\nj=w\r\n", "G/k", "v"},
        {"general section", "[General]\nk=root\n[G]\nj=1\n", "k", "root"},
        {"missing key", "[G]\nj=1\n", "G/k", nullptr},
        {"key of another group", "[H]\nk=1\n", "G/k", nullptr},
        {"no equals sign", "[G]\nk\n", "G/k", nullptr},
        {"vertical tab before a key is part of it", "[G]\nk=1\n\vk=2\n", "G/k", "1"},
        {"form feed before a key is part of it", "[G]\nk=1\n\fk=2\n", "G/k", "1"},
        {"tab before a key is not", "[G]\nk=1\n\tk=2\n", "G/k", "2"},
        // Qt names a line as written, untidied: no lookup reaches "G//k".
        {"backslash before a key", "[G]\nk=1\n\\k=2\n", "G/k", "1"},
        {"only a key behind a backslash", "[G]\n\\k=2\n", "G/k", nullptr},
        {"section ending in a slash", "[G]\nk=1\n[G/]\nk=2\n", "G/k", "1"},
        {"section starting with a slash", "[G]\nk=1\n[/G]\nk=2\n", "G/k", "1"},
        // Qt reads the sections in the order of their names.
        {"general section read first", "[G]\nk=1\n[General]\nG/k=2\n", "G/k", "1"},
        {"longer section read last", "[A/B]\nc=1\n[A]\nB/c=2\n", "A/B/c", "1"},
    };
    TempAppDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = "untouched";
        const bool found = IniText::RawValue(c.ini, QString::fromUtf8(c.key), Gb2312(), &text);
        EXPECT_EQ(found, c.text != nullptr);
        EXPECT_EQ(text, c.text ? QString::fromUtf8(c.text) : QString("untouched"));
        if (c.text) {
            EXPECT_EQ(QtText(dir, c.ini, QString::fromUtf8(c.key)), text);
        }
    }
}

TEST(IniText, ReadGivesTypedLookingValuesAsWritten)
{
    const struct {
        QByteArray line;
        const char* text;
    } cases[] = {
        {"k=@home,5G", "@home,5G"},
        {"k=@Rect(1 2 3 4)", "@Rect(1 2 3 4)"},
        {"k=@Invalid()", "@Invalid()"},
        {"k=@ByteArray(abc)", "@ByteArray(abc)"},
        {"k=@Variant(not a stream)", "@Variant(not a stream)"},
        {"k=@DateTime(x)", "@DateTime(x)"},
        {"k=@a, @@b ,\"@c\"", "@a,@b,@c"},
        {"k=@home", "@home"},
        {"k=@@home", "@home"},
    };
    TempAppDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.constData());
        dir.writeFile("t.ini", "[G]\n" + c.line + "\n");
        QSettings s(dir.file("t.ini"), QSettings::IniFormat);
        s.setIniCodec(Gb2312());
        EXPECT_EQ(IniText::Read(s, "G/k"), QString::fromUtf8(c.text));
        EXPECT_EQ(IniText::Read(s, "G/missing"), QString());
    }
}

TEST(IniText, AListItemHoldingANulReadsTheSameAfterQSettingsRewritesTheFile)
{
    // QSettings writes such an item back as "@String(...)", which it then
    // takes for a typed value: the list is read from the file's text.
    TempAppDir dir;
    dir.writeFile("list.ini", "[G]\nk=a\\0b, c\n");
    const QString written = QString("a") + QChar(0) + "b,c";
    {
        QSettings s(dir.file("list.ini"), QSettings::IniFormat);
        EXPECT_EQ(IniText::Read(s, "G/k"), written);
        s.setValue("G/other", 1);
    }
    ASSERT_TRUE(dir.readFile("list.ini").contains("k=@String(a\\0\\x62), c"));
    QFile::copy(dir.file("list.ini"), dir.file("fresh.ini"));   // Qt keeps what it parsed by name
    const QSettings fresh(dir.file("fresh.ini"), QSettings::IniFormat);
    EXPECT_EQ(IniText::Read(fresh, "G/k"), written);
}

// QSettings decodes "@Variant(...)" items from binary data as it reads the
// file; a "@" put before one whose type could make it allocate without bound
// makes it read the text written there instead.
TEST(IniText, VariantItemsOfUnboundedTypesGetAnAtBeforeThem)
{
    const struct {
        const char* name;
        QByteArray line;
        QByteArray escaped;   // empty: left as it is
    } cases[] = {
        {"not a stream", "k=@Variant(abc)", "k=@@Variant(abc)"},
        {"a list", "k=@Variant(\\0\\0\\0\\t\\0\\0\\0\\0)", "k=@@Variant(\\0\\0\\0\\t\\0\\0\\0\\0)"},
        {"quoted", "k=\"@Variant(abc)\"", "k=@\"@Variant(abc)\""},
        {"escaped at sign", "k=\\x40Variant(abc)", "k=@\\x40Variant(abc)"},
        {"items of a list", "k=a,  @Variant(abc) ,@Variant(xyz)", "k=a,  @@Variant(abc) ,@@Variant(xyz)"},
        {"blanks before", "k =   @Variant(abc)", "k =   @@Variant(abc)"},
        {"a float, as earlier stations wrote", "k=@Variant(\\0\\0\\0\\x87\\x42\\xb4\\0\\0)", ""},
        {"an int", "k=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", ""},
        {"too short for a type", "k=@Variant(\\0)", ""},
        {"no closing parenthesis", "k=@Variant(abc", ""},
        {"already doubled", "k=@@Variant(abc)", ""},
        {"inside a text", "k=x@Variant(abc)", ""},
        {"comma inside quotes", "k=\"a,@Variant(abc)\"", ""},
        {"other typed value", "k=@Rect(1 2 3 4)", ""},
        {"key", "@Variant(abc)=v", ""},
        {"comment", ";k=@Variant(abc)", ""},
    };
    TempAppDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray ini = "[G]\n" + c.line + "\n[H]\nk=@Variant(wxyz)\n";
        const QByteArray expected = "[G]\n" + (c.escaped.isEmpty() ? c.line : c.escaped) + "\n[H]\nk=@@Variant(wxyz)\n";
        QByteArray bytes = ini;
        EXPECT_TRUE(IniText::EscapeBinaryValues(&bytes, Gb2312()));
        EXPECT_EQ(bytes, expected);
        EXPECT_FALSE(IniText::EscapeBinaryValues(&bytes, Gb2312())) << "a second pass changes nothing";

        // The same text before and after (the payloads here decode harmlessly). Qt
        // keeps what it parsed by file name: each case has names of its own.
        const QString before = QString("before-%1.ini").arg(&c - cases);
        const QString after = QString("after-%1.ini").arg(&c - cases);
        dir.writeFile(before, ini);
        dir.writeFile(after, bytes);
        const QSettings original(dir.file(before), QSettings::IniFormat);
        const QSettings escaped(dir.file(after), QSettings::IniFormat);
        EXPECT_EQ(IniText::Read(escaped, "G/k"), IniText::Read(original, "G/k"));
        EXPECT_EQ(IniText::Read(escaped, "H/k"), "@Variant(wxyz)");
    }
}

TEST(IniText, AFileIsRewrittenOnlyWhenItHoldsSuchItems)
{
    TempAppDir dir;
    EXPECT_TRUE(IniText::EscapeBinaryValues(dir.file("missing.ini"), Gb2312()));
    EXPECT_FALSE(QFile::exists(dir.file("missing.ini")));

    dir.writeFile("plain.ini", "[G]\nk=@home\nf=@Variant(\\0\\0\\0\\x87\\x42\\xb4\\0\\0)\n");
    const QDateTime written = QFileInfo(dir.file("plain.ini")).lastModified();
    EXPECT_TRUE(IniText::EscapeBinaryValues(dir.file("plain.ini"), Gb2312()));
    EXPECT_EQ(dir.readFile("plain.ini"), "[G]\nk=@home\nf=@Variant(\\0\\0\\0\\x87\\x42\\xb4\\0\\0)\n");
    EXPECT_EQ(QFileInfo(dir.file("plain.ini")).lastModified(), written);

    dir.writeFile("list.ini", "[G]\r\nk=@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\r\n");
    EXPECT_TRUE(IniText::EscapeBinaryValues(dir.file("list.ini"), Gb2312()));
    EXPECT_EQ(dir.readFile("list.ini"), "[G]\r\nk=@@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\r\n");
}

// A save makes its lines in memory, not through a file of Qt's: they must be
// what Qt's INI writer writes for the same values, byte for byte, whatever
// the texts and key names hold; only a character outside the BMP, of which
// Qt writes neither half, is written whole.
TEST(IniText, ValuesAreWrittenAsQtsIniWriterWritesThem)
{
    using Values = QVector<QPair<QString, QVariant>>;
    Values values;
    const char* texts[] = {"plain", " lead", "trail ", " ", "", "a;b", "a,b", "a=b", "q\"uote", "back\\slash",
                           "@at", "@@", "@", "a@", "#x:1,y:2", "tab\tx", "bell\a", "\x01" "0", "\x1F" "f",
                           "\x7F", "line\nbreak", "cr\r", "vt\v ff\f bs\b", "\xC3\xA9t\xC3\xA9",
                           "\xE6\xB5\x8B\xE8\xAF\x95", "\xE2\x82\xAC" "5", "\xC2\xA0nbsp"};
    for (const char* t : texts)
        values.append({QString("T/t%1").arg(values.size(), 2, 10, QChar('0')), QString::fromUtf8(t)});
    values.append({"T/nul", QString("a") + QChar(0) + "1b"});
    values.append({"T/nulAt", QString("@") + QChar(0)});
    values.append({"T/surrogate", QString(QChar(0xD834))});
    values.append({"N/int", -42});
    values.append({"N/uint", 7u});
    values.append({"N/long", qlonglong(1) << 40});
    values.append({"N/true", true});
    values.append({"N/false", false});
    values.append({"N/twice", 1});
    values.append({"N/twice", QString("second")});
    for (const char* key : {"K/a b", "K/%", "K/.-_", "K/a/b", "K/\xC3\xBC", "K/\xE4\xB8\xAD", "K\xC3\xBC/x",
                            "/K//c/", "top", "general/x", "GENERAL/y", "a b/z", "4G_CONFIG/4GSignal"})
        values.append({QString::fromUtf8(key), key});
    // Texts drawn from the characters the writer treats apart, with a fixed seed.
    const ushort alphabet[] = {' ', ';', ',', '=', '"', '\\', '@', '#', 0, '\t', '\n', '\r', 1, 0x1F, 0x7F, 0x80,
                               0xA0, 0xE9, '0', '9', 'a', 'f', 'g', 'A', 'F', 'x', 0x4E2D, 0x6D4B, 0x20AC, 0xFF5E};
    std::mt19937 random(1234);
    for (int n = 0; n < 400; ++n) {
        QString text;
        for (int length = std::uniform_int_distribution<int>(0, 10)(random); length > 0; --length)
            text += QChar(alphabet[std::uniform_int_distribution<size_t>(0, std::size(alphabet) - 1)(random)]);
        values.append({QString("R/r%1").arg(n, 3, 10, QChar('0')), text});
    }

    TempAppDir dir;
    for (const char* codecName : {"GB2312", "UTF-8"}) {
        SCOPED_TRACE(codecName);
        QTextCodec* codec = QTextCodec::codecForName(codecName);
        const QString path = dir.file(QString("qt-%1.ini").arg(codecName));
        {
            QSettings qt(path, QSettings::IniFormat);
            qt.setIniCodec(codec);
            for (const auto& v : values)
                qt.setValue(v.first, v.second);
        }
        QByteArray mine;
        ASSERT_TRUE(IniQtWriter::Write(values, codec, &mine));
        const QList<QByteArray> expected = dir.readFile(QFileInfo(path).fileName()).split('\n');
        const QList<QByteArray> written = mine.split('\n');
        ASSERT_EQ(written.size(), expected.size());
        for (int i = 0; i < written.size(); ++i)
            EXPECT_EQ(written[i].toPercentEncoding(), expected[i].toPercentEncoding()) << "line " << i + 1;
    }
    QByteArray clef;
    ASSERT_TRUE(IniQtWriter::Write({{"T/t", QString::fromUtf8("a\xF0\x9D\x84\x9E" "b")}},
                                   QTextCodec::codecForName("UTF-8"), &clef));
    EXPECT_EQ(clef, "[T]\nt=a\xF0\x9D\x84\x9E" "b\n");
    QByteArray unchanged = "[G]\nk=1\n";
    EXPECT_FALSE(IniText::SetValues(&unchanged, {{"G/k", QStringList{"a", "b"}}}, Gb2312()));
    EXPECT_FALSE(IniText::SetValues(&unchanged, {{"G/k", QByteArray("a")}}, Gb2312()));
    EXPECT_EQ(unchanged, "[G]\nk=1\n");
}
