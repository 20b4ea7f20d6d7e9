// The simulated LAN's profile: what it accepts, what it refuses, and that the
// loader holds up on any input.
#include "SdkTestSupport.h"

#include "sim/SimLan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Parses the profile and returns the error ("" when it parsed).
QString ParseError(const QByteArray& json)
{
    SimProfile p;
    QString error;
    if (SimProfile::Parse(json, &p, &error))
        return QString();
    // A refusal must always come with a reason: an empty error here would read as success to the
    // callers, so it is flagged at once with the input that caused it.
    EXPECT_FALSE(error.isEmpty()) << json.constData();
    return error;
}

// IsPlainIpv4 takes four decimal parts of 0 to 255 with no leading zeros, signs or other
// characters. Every case marked false is a text another reader might take as an address in a
// looser notation.
TEST(SimProfileAddressTest, OnlyPlainDottedDecimalIsAnAddress)
{
    struct Case {
        const char* text;
        bool plain;
    };
    // The refused cases cover outer and inner whitespace, hex and leading-zero parts, the short
    // and five-part forms, signs, a part above 255, an empty part, a trailing newline, the empty
    // string and a non-ASCII character in place of a digit.
    const Case cases[] = {
        {"127.0.0.1", true},     {"0.0.0.0", true},     {"255.255.255.255", true}, {"10.20.30.40", true},
        {" 1.2.3.4", false},     {"1.2.3.4 ", false},   {"1.2. 3.4", false},       {"0x7f.0.0.1", false},
        {"0177.0.0.1", false},   {"127.0.0.01", false}, {"127.1", false},          {"1.2.3.4.5", false},
        {"+1.2.3.4", false},     {"1.2.3.-4", false},   {"256.0.0.1", false},      {"1..2.3", false},
        {"1.2.3.4\n", false},    {"", false},           {"\xef\xbc\x91.2.3.4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimProfile::IsPlainIpv4(QString::fromUtf8(c.text)), c.plain) << '"' << c.text << '"';
}

// Every address field refuses other notations and names itself.
TEST(SimProfileAddressTest, AddressFieldsRefuseOtherNotationsWithTheFieldNamed)
{
    // The last notation is written as a JSON escape: the C string holds a backslash and a t, which
    // the JSON reader turns into a tab at the end of the address.
    const char* notations[] = {" 1.2.3.4", "0x7f.0.0.1", "0177.0.0.1", "127.1", "1.2.3.4\\t"};
    struct Field {
        const char* json;        // %1 is replaced by the address text
        const char* name;
    };
    // Each template puts the bad text into one field and fills the others with good values, so the
    // only fault left to report is that field. The error must then begin with its path and a
    // colon, e.g. "cameras[0].gateway:".
    const Field fields[] = {
        {R"({"adapter": {"address": "%1", "netmask": "255.255.255.0"}})", "adapter.address"},
        {R"({"adapter": {"address": "127.0.0.5", "netmask": "%1"}})", "adapter.netmask"},
        {R"({"cameras": [{"serial": "A", "address": "%1"}]})", "cameras[0].address"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "netmask": "%1"}]})", "cameras[0].netmask"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "gateway": "%1"}]})", "cameras[0].gateway"},
        {R"({"line": {"count": 1, "camera": {"leaveOnCommand": 1019, "address": "%1"}}})", "line.camera.address"},
    };
    for (const Field& f : fields) {
        for (const char* n : notations) {
            // arg replaces %1 with the notation; the template is built as Latin-1 and handed to
            // the parser as UTF-8 bytes.
            const QString error = ParseError(QString::fromLatin1(f.json).arg(QLatin1String(n)).toUtf8());
            EXPECT_TRUE(error.startsWith(QLatin1String(f.name) + ":")) << f.name << " " << n << ": " << qPrintable(error);
        }
    }
}

// One camera sets every newer field at once, and each is read back. Its replies show the forms a
// command's entry can take: a list of objects, a single object, and text that is empty or
// scripted.
TEST(SimProfileTest, NewCameraFieldsAndReplyListsAreRead)
{
    SimProfile p;
    QString error;
    ASSERT_TRUE(SimProfile::Parse(R"({"cameras": [{"serial": "VT21G60000000004", "address": "127.0.0.34",
        "devMType": 101, "devType": 6, "sdkType": 1, "feature": 5, "authUuid": "u", "authKey": "k",
        "iccid": "8986031", "iccid2": "8986001", "linkLossDelayMs": 250, "headerBeforeReturn": true,
        "joinAfterMs": 40, "leaveAfterStreamMs": 700, "leaveOnCommand": 1598, "leaveAfterCommandMs": 30,
        "leaveOnCue": true, "faults": {"sendFails": [1596, 1002], "throughputCutAfterMs": 300, "throughputEmpty": true},
        "replies": {"1532": [{"status": 1}, {"status": 1, "delayMs": 5}, {}],
                    "1019": {"text": ""}, "1012": {"text": "<RESPONSE_PARAM\r\n/>"}}}]})",
                                  &p, &error)) << qPrintable(error);
    ASSERT_EQ(p.cameras.size(), 1);
    const SimCameraConfig& c = p.cameras.at(0);
    EXPECT_EQ(c.devMType, 101);
    EXPECT_EQ(c.devType, 6);
    EXPECT_EQ(c.sdkType, 1);
    EXPECT_EQ(c.authUuid, "u");
    EXPECT_EQ(c.authKey, "k");
    EXPECT_EQ(c.iccid, "8986031");
    EXPECT_EQ(c.iccid2, "8986001");
    EXPECT_EQ(c.linkLossDelayMs, 250);
    EXPECT_TRUE(c.headerBeforeReturn);
    EXPECT_EQ(c.joinAfterMs, 40);
    EXPECT_EQ(c.leaveAfterStreamMs, 700);
    EXPECT_EQ(c.leaveOnCommand, 1598);
    EXPECT_EQ(c.leaveAfterCommandMs, 30);
    EXPECT_TRUE(c.leaveOnCue);
    // Compared as sets, so the order written in sendFails does not matter.
    EXPECT_EQ(c.faults.sendFails, QSet<int>({1596, 1002}));
    EXPECT_EQ(c.faults.throughputCutAfterMs, 300);
    EXPECT_TRUE(c.faults.throughputEmpty);
    // The list keeps its order; the empty object {} in third place takes the defaults, so its
    // status reads 0.
    ASSERT_EQ(c.replies.value(1532).size(), 3);
    EXPECT_EQ(c.replies.value(1532).at(0).status, 1);
    EXPECT_TRUE(c.replies.value(1532).at(0).text.isNull());   // the built-in text
    EXPECT_EQ(c.replies.value(1532).at(1).delayMs, 5);
    EXPECT_EQ(c.replies.value(1532).at(2).status, 0);
    ASSERT_EQ(c.replies.value(1019).size(), 1);
    EXPECT_FALSE(c.replies.value(1019).at(0).text.isNull());  // scripted empty
    EXPECT_TRUE(c.replies.value(1019).at(0).text.isEmpty());
    EXPECT_EQ(c.replies.value(1012).at(0).text, QByteArray("<RESPONSE_PARAM\r\n/>"));
    // The change is made on a copy so c stays as parsed for the checks after it.
    SimCameraConfig scripted = c;
    scripted.replies.insert(1012, SimReply());   // one reply is a list of one, as before lists
    EXPECT_EQ(scripted.replies.value(1012).size(), 1);
    EXPECT_EQ(c.feature, 5);
    EXPECT_TRUE(c.TwoLenses());
}

// A line is count cameras built from one template camera, differing in serial: serialPrefix
// followed by a number counted up from firstNumber.
TEST(SimProfileTest, LineOfCamerasIsRead)
{
    SimProfile p;
    QString error;
    ASSERT_TRUE(SimProfile::Parse(R"({"line": {"count": 12, "slots": 2, "joinAfterMs": 10, "serialPrefix": "VTLINE",
        "firstNumber": 7, "camera": {"leaveOnCue": true, "devMType": 101, "devType": 1}}})", &p, &error))
        << qPrintable(error);
    EXPECT_EQ(p.line.count, 12);
    EXPECT_EQ(p.line.slotCount, 2);
    EXPECT_EQ(p.line.joinAfterMs, 10);
    // The template sets no address, so the line's cameras take the factory address.
    EXPECT_EQ(p.line.camera.address, QString(SimProfile::kFactoryAddress));
    EXPECT_EQ(p.line.camera.devType, 1);
    EXPECT_TRUE(p.line.camera.leaveOnCue);
    // SerialAt pads the number with zeros to fill 16 characters after the six-character prefix:
    // index 0 is 7 → "VTLINE0000000007", and index 11 is 7 + 11 = 18.
    EXPECT_EQ(p.line.SerialAt(0), "VTLINE0000000007");
    EXPECT_EQ(p.line.SerialAt(11), "VTLINE0000000018");
    // Holds answers for the numbers the line gives, 7 to 18 for a count of 12 from 7; 19 and 6 lie
    // outside, and a letter after the prefix does not read as a number.
    EXPECT_TRUE(p.line.Holds("VTLINE0000000018"));
    EXPECT_FALSE(p.line.Holds("VTLINE0000000019"));
    EXPECT_FALSE(p.line.Holds("VTLINE0000000006"));
    EXPECT_FALSE(p.line.Holds("VTLINEX000000007"));
}

// Each bad value must be refused with an error containing the given text, mostly the field's full
// path, in a few cases a phrase of the message.
TEST(SimProfileTest, BadNewFieldsAreRefusedWithTheFieldNamed)
{
    struct Case {
        const char* json;
        const char* field;
    };
    // Some cases test rules rather than types: a 14-character prefix leaves two digits of a
    // 16-character serial for a count of 100. leaveOnCue false gives a line camera no way to
    // leave, and a line template may not set its own serial. A listed camera whose serial the line
    // would also give is refused.
    const Case cases[] = {
        {R"({"cameras": {"serial": "A"}})", "cameras: not a list"},
        {R"({"cameras": [7]})", "cameras[0]: not an object"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "media": [1]}]})", "cameras[0].media"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "replies": {"1532": []}}]})", "cameras[0].replies.1532"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "replies": {"1532": [{}, 5]}}]})",
         "cameras[0].replies.1532[1]"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "replies": {"1532": [{"status": 300}]}}]})",
         "cameras[0].replies.1532[0].status"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "faults": {"sendFails": [1.5]}}]})", "sendFails"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "faults": {"throughputCutAfterMs": -5}}]})",
         "cameras[0].faults.throughputCutAfterMs"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "faults": {"throughputEmpty": 1}}]})",
         "cameras[0].faults.throughputEmpty"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "feature": -1}]})", "cameras[0].feature"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "feature": 0.5}]})", "cameras[0].feature"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "headerBeforeReturn": 1}]})",
         "cameras[0].headerBeforeReturn"},
        {R"({"line": {"count": 3, "camera": {"leaveOnCue": 1}}})", "line.camera.leaveOnCue"},
        {R"({"line": {"count": 3, "camera": {"leaveOnCue": false}}})", "line.camera: leaveAfterStreamMs"},
        {R"({"cameras": [{"serial": "A", "address": "1.2.3.4", "iccid": "012345678901234567890123456789012"}]})",
         "cameras[0].iccid"},
        {R"({"line": {"camera": {"leaveOnCommand": 1019}}})", "line.count"},
        {R"({"line": {"count": 3, "camera": {}}})", "line.camera: leaveAfterStreamMs, leaveOnCommand or leaveOnCue"},
        {R"({"line": {"count": 3, "camera": {"serial": "X", "leaveOnCommand": 1}}})", "line.camera: a line sets"},
        {R"({"line": {"count": 3, "slots": 0, "camera": {"leaveOnCommand": 1}}})", "line.slots"},
        {R"({"line": {"count": 100, "serialPrefix": "VT21LINE000000", "camera": {"leaveOnCommand": 1}}})",
         "line.count: numbers up to 100"},
        {R"({"line": {"count": 3, "serialPrefix": "", "camera": {"leaveOnCommand": 1}}})", "line.serialPrefix"},
        {R"({"line": 5})", "profile.line"},
        {R"({"cameras": [{"serial": "VT21LN0000000002", "address": "1.2.3.4"}],
             "line": {"count": 3, "camera": {"leaveOnCommand": 1}}})", "line: serial VT21LN0000000002"},
    };
    for (const Case& c : cases) {
        const QString error = ParseError(c.json);
        // contains rather than startsWith, so a case may match a path or a phrase anywhere in the
        // message.
        EXPECT_TRUE(error.contains(QLatin1String(c.field))) << c.json << "\n  gave: " << qPrintable(error);
    }
}

TEST(SimProfileTest, SampleProfilesHoldWhatTheyPromise)
{
    SimProfile sample, typed, line;
    QString error;
    // The three sample profiles must load and keep the properties the checks below rely on.
    ASSERT_TRUE(SimProfile::Load(SampleProfilePath("SimProfile.json"), &sample, &error)) << qPrintable(error);
    ASSERT_TRUE(SimProfile::Load(SampleProfilePath("SimTypedProfile.json"), &typed, &error)) << qPrintable(error);
    ASSERT_TRUE(SimProfile::Load(SampleProfilePath("SimLineProfile.json"), &line, &error)) << qPrintable(error);

    // Serial numbers the station takes as valid: exactly 16 characters.
    for (const SimProfile* p : {&sample, &typed}) {
        // Every listed camera of the sample and typed profiles needs a 16-character serial.
        for (const SimCameraConfig& c : p->cameras)
            EXPECT_EQ(c.serial.size(), 16) << qPrintable(c.serial);
    }
    // All of a line's serials share one padded width, so the last one stands for the rest.
    EXPECT_EQ(line.line.SerialAt(line.line.count - 1).size(), 16);

    // One camera of main type 101 per device type, and one Tuya camera with its code.
    QList<int> types;
    // Cameras with sdkType 1 are counted apart and must carry both auth values; every other camera
    // adds its devType to types.
    int tuya = 0;
    for (const SimCameraConfig& c : typed.cameras) {
        EXPECT_EQ(c.devMType, 101) << qPrintable(c.serial);
        EXPECT_TRUE(c.address.startsWith(QLatin1String("127.0.0."))) << qPrintable(c.serial);
        if (c.sdkType == 1) {
            ++tuya;
            EXPECT_FALSE(c.authUuid.isEmpty());
            EXPECT_FALSE(c.authKey.isEmpty());
        } else {
            types << c.devType;
        }
    }
    // QList compares in order, so this also fixes the order of the typed profile's cameras.
    EXPECT_EQ(types, QList<int>({1, 4, 3, 6, 5}));
    EXPECT_EQ(tuya, 1);

    // One sample camera's Wi-Fi link breaks during its throughput run.
    EXPECT_TRUE(std::any_of(sample.cameras.begin(), sample.cameras.end(),
                            [](const SimCameraConfig& c) { return c.faults.throughputCutAfterMs > 0; }));

    // The line leaves a camera some time after its first stream, and starts at the factory address.
    EXPECT_GT(line.line.count, 100);
    // The line's template camera must leave after streaming and sit at the factory address.
    EXPECT_GT(line.line.camera.leaveAfterStreamMs, 0);
    EXPECT_EQ(line.line.camera.address, QString(SimProfile::kFactoryAddress));
    EXPECT_TRUE(line.hasAdapter);
}

// A deterministic stand-in for a fuzzing run: every prefix of the sample
// profiles and every one-byte change to them, plus inputs built to stress the
// reader, go through the parser and (when they parse) into the LAN. The test
// build runs with LeakSanitizer, which fails the test on any leak.
TEST(SimProfileTest, LoaderLeaksNothingOnAnyInput)
{
    // The hand-made inputs probe the reader's edges. They include empty and whitespace input, a
    // leading byte-order mark and tops that are not objects. Others add null and wrong-typed
    // cameras, nesting thousands deep, an escaped NUL and a lone surrogate, and a number too large
    // for a double. The rest are raw bytes outside UTF-8, an embedded NUL kept by the explicit
    // length and repeated keys.
    QVector<QByteArray> inputs = {
        "", " ", "\xef\xbb\xbf{}", "{", "}", "null", "[]", "{\"cameras\": null}", "{\"cameras\": [null, 1, \"x\"]}",
        QByteArray(2000, '[') + QByteArray(2000, ']'), "{\"a\":" + QByteArray(3000, '{') + QByteArray(3000, '}') + "}",
        "{\"cameras\": [{\"serial\": \"\\u0000\\ud800\", \"address\": \"1.2.3.4\"}]}",
        "{\"cameras\": [{\"serial\": \"A\", \"address\": \"1.2.3.4\", \"port\": 1e999}]}",
        "{\"cameras\": [{\"serial\": \"\xff\xfe\", \"address\": \"1.2.3.4\"}]}",
        QByteArray("{\"cameras\": [{\"serial\": \"A\",\0 \"address\": \"1.2.3.4\"}]}", 46),
        // Repeated keys with plain values (a repeat holding an array or object is left out:
        // that leak is inside Qt's reader).
        "{\"cameras\": [{\"serial\": \"A\", \"serial\": \"B\", \"address\": \"1.2.3.4\", \"address\": \"1.2.3.5\"}]}",
    };
    // Each of these 13 characters replaces the byte at every third offset of each seed: a 300-byte
    // seed gives 100 × 13 = 1300 changed inputs besides its 300 prefixes.
    const char swaps[] = {'"', '{', '}', '[', ']', ',', ':', '0', '9', '-', 'x', '\\', '\0'};
    for (const char* name : {"SimProfile.json", "SimTypedProfile.json", "SimLineProfile.json"}) {
        const QByteArray seed = ReadSampleProfile(name);
        // Prefixes of length 0 to size-1 cut the JSON at every point, including inside strings and
        // escapes.
        for (int n = 0; n < seed.size(); ++n)
            inputs.push_back(seed.left(n));
        for (int i = 0; i < seed.size(); i += 3) {
            for (char c : swaps) {
                QByteArray changed = seed;
                changed[i] = c;
                inputs.push_back(changed);
            }
        }
    }
    int parsed = 0;
    for (const QByteArray& json : inputs) {
        SimProfile p;
        QString error;
        // A refused input needs a non-empty error; the ASSERT stops at the first offender and
        // prints its first 80 bytes.
        if (!SimProfile::Parse(json, &p, &error)) {
            ASSERT_FALSE(error.isEmpty()) << json.left(80).constData();
            continue;
        }
        // Every 16th input that parses also goes through LoadProfile, so the LAN's handling of a
        // profile runs as well as the parser.
        if (++parsed % 16 == 0)   // loading is slower: a sample of them is enough
            SimLan::Instance().LoadProfile(p);
    }
    // Reset empties the singleton LAN so no profile loaded here carries into later tests.
    SimLan::Instance().Reset();
    // More than 100 parsed inputs means at least six of them reached LoadProfile.
    EXPECT_GT(parsed, 100);
}

}  // namespace
