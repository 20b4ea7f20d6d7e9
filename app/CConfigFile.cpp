/*
 * Keeps config.ini and a ConfigInfo record that mirrors it, reading the file afresh for each
 * operation and writing only the keys an operation names. Reads go through ReadFile, Refresh and
 * Hold, which parse the bytes into m_values once for each distinct content; the Fill* methods then
 * copy typed values out. Writes collect key and value pairs with the Add* helpers and pass them to
 * Commit. Commit rereads the file, checks Fits, edits the bytes with IniText, swaps them in
 * through Replace, and only then runs the caller's apply step on m_info. m_ini and m_values change
 * only together, in Hold.
 */
#include "CConfigFile.h"

#include "AppGlobals.h"
#include "FileSync.h"
#include "IniLines.h"
#include "IniText.h"
#include "Log.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextCodec>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {
// The encoding of a config.ini without UTF-8's byte-order mark, by the name the station asks Qt for.
const char kPlainEncoding[] = "GB2312";
// Group prefixes end in a slash, so appending a key name gives the full key: kManualGroup + "iNum"
// gives "MANUAL_AUTO_TEST/iNum".
const QString kManualGroup = QStringLiteral("MANUAL_AUTO_TEST/");
const QString kDisplayGroup = QStringLiteral("MANUAL_TEST_ITEM_DISAPLAY/");
// The group's own keys: a script of that key would share their line.
const QStringList kManualOwnKeys = {"bAutoBeginRun", "iNum", "CurChoiseKey", "AllKeyName"};

// Function codes are numbered from one: FunCodeKey(3) gives "FUNCODE/3", the key that holds
// codes[2].
QString FunCodeKey(int n) { return QStringLiteral("FUNCODE/") + QString::number(n); }

// The file a path names, past symbolic links: a save replaces that file and
// keeps the links to it.
QString LinkTarget(const QString& path)
{
    QFileInfo info(path);
    // The hop limit ends the walk on a cycle of links, and the path reached at that point is
    // returned. Each hop resolves from the target of the previous link.
    for (int hops = 0; info.isSymLink() && hops < 32; ++hops)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

// Why a script key can't name a script's entry, or null when it can.
const char* ScriptKeyFault(const QString& key)
{
    // The checks run in order, and the first that applies is the reason that gets logged. A key
    // made only of spaces counts as blank.
    if (key.trimmed().isEmpty())
        return "it is blank";
    if (key.contains('/') || key.contains('\\') || key.contains(','))
        return "a \"/\", \"\\\" or \",\" in it would address another key";
    if (kManualOwnKeys.contains(key))
        return "it is a key of the group itself, which a save of the script would overwrite";
    return nullptr;
}
}  // namespace

CConfigFile* CConfigFile::GetInstance()
{
    // Thread-safe first-use construction; the store then lives until the process ends.
    static CConfigFile* instance = new CConfigFile(AppDirPath() + "/config.ini");
    return instance;
}

// The plain codec is looked up once by name. Each read and write then asks IniText::FileCodec
// whether the bytes' mark selects UTF-8 instead.
CConfigFile::CConfigFile(const QString& iniPath)
    : m_iniPath(iniPath)
    , m_codec(QTextCodec::codecForName(kPlainEncoding))
{
    // This load runs before the log is open, so LogFindings leaves m_findingsLogged false and its
    // findings wait for the first read after.
    LoadAll(m_info);
}

CConfigFile::~CConfigFile() = default;

// True for any non-empty path, whether or not the file exists; a missing file reads as empty.
bool CConfigFile::IsOpen() const { return !m_iniPath.isEmpty(); }

QString CConfigFile::FilePath() const { return m_iniPath; }

void CConfigFile::GetConfigInfo(ConfigInfo& info) const { info = m_info; }

QTextCodec* CConfigFile::TextCodec()
{
    // Refreshing first makes the answer follow a byte-order mark that was added or removed by hand
    // since the last operation.
    Refresh();
    return IniText::FileCodec(m_ini, m_codec);
}

bool CConfigFile::ReadFile(QByteArray* ini) const
{
    QFile file(m_iniPath);
    // A missing file is not an error. It reads as empty bytes, so every key reads as absent, and
    // the first write creates the file with only its own keys.
    if (!file.exists()) {
        ini->clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        LogPrint(LOG_GENERAL, "config.ini can't be read: %s", qPrintable(file.errorString()));
        return false;
    }
    *ini = file.readAll();
    return true;
}

void CConfigFile::Refresh()
{
    QByteArray ini;
    // A file that can't be read is held as empty, so reads give empty texts, 0 and false rather
    // than stale values.
    if (!ReadFile(&ini))
        ini.clear();
    // Parsing is skipped when the bytes match the ones already held. New bytes rearm the findings
    // log, so that content's findings are logged once.
    if (ini != m_ini) {
        m_findingsLogged = false;
        Hold(ini);
    }
    LogFindings();
}

void CConfigFile::Hold(const QByteArray& ini)
{
    m_ini = ini;
    // Values are decoded with the codec the bytes themselves select, so a file that gains a mark
    // is decoded as UTF-8 from then on.
    m_values = IniText::LineValues(ini, IniText::FileCodec(ini, m_codec));
}

void CConfigFile::LogFindings()
{
    // The process store is made before the log starts: what it found then is
    // logged at the first read after.
    if (m_findingsLogged || LogPath().isEmpty())
        return;
    m_findingsLogged = true;
    const QTextCodec* codec = IniText::FileCodec(m_ini, m_codec);
    for (const int line : IniText::OpenQuoteLines(m_ini, codec))
        LogPrint(LOG_GENERAL, "config.ini line %d: a quote that does not close on its line is read as a character",
                 line);
    for (const int line : IniText::StrayMarkLines(m_ini, codec))
        LogPrint(LOG_GENERAL, "config.ini line %d: a byte-order mark at the start of the line is passed over", line);
    // An empty AllKeyName splits into one empty item, and "a,,b" gives an empty middle item. Empty
    // items are skipped without a log line.
    for (const QString& key : ReadText(kManualGroup + "AllKeyName").split(',')) {
        if (const char* fault = key.isEmpty() ? nullptr : ScriptKeyFault(key))
            LogPrint(LOG_GENERAL, "config.ini: MANUAL_AUTO_TEST/AllKeyName names the script key \"%s\", left out: %s",
                     qPrintable(key), fault);
    }
}

QString CConfigFile::ReadText(const QString& key) const
{
    // The key is normalised by IniLines::NormalKey, so "MANUAL_AUTO_TEST//iNum" and
    // "/MANUAL_AUTO_TEST/iNum" both look up "MANUAL_AUTO_TEST/iNum". An absent key gives an empty
    // text.
    return m_values.value(IniLines::NormalKey(key));
}

// Conversion goes through QVariant: "12" gives 12, and an absent or non-numeric text gives 0. In
// ReadBool, an empty text, "0" or "false" gives false, and any other text gives true.
int CConfigFile::ReadInt(const QString& key) const { return QVariant(ReadText(key)).toInt(); }

bool CConfigFile::ReadBool(const QString& key) const { return QVariant(ReadText(key)).toBool(); }

int CConfigFile::Commit(const SettingWrites& writes, const std::function<void()>& apply, const QStringList& removed)
{
    // A file that is there but can't be read is not replaced by one holding this write alone.
    QByteArray ini;
    if (!ReadFile(&ini))
        return -1;
    // The codec is chosen from the bytes just read, not from m_ini, so a mark added by hand since
    // the last operation is honoured.
    QTextCodec* codec = IniText::FileCodec(ini, m_codec);
    if (!Fits(writes, codec))
        return -1;
    // Removal runs before SetValues, so a key that is both removed and written ends up written.
    // Removing the chosen script's own entry therefore writes it back from mapConfig.
    IniText::RemoveKeys(&ini, removed, codec);
    if (!IniText::SetValues(&ini, writes, codec) || !Replace(ini))
        return -1;
    // Holding the written bytes makes the next Refresh see no change, so those bytes are not
    // parsed again.
    Hold(ini);
    // apply runs before Commit returns, so lambdas that capture the caller's locals by reference
    // still see them.
    apply();
    return 0;
}

QString CConfigFile::SavingPath() const
{
    // The temporary sits beside the link's target with ".saving" appended, as in
    // config.ini.saving, so the rename stays within one folder.
    return LinkTarget(m_iniPath) + QStringLiteral(".saving");
}

bool CConfigFile::Replace(const QByteArray& ini) const
{
    // Written beside the file under one name, then renamed over it: a save cut
    // short leaves the old file whole and at most that one file, which the
    // next save truncates and renames away.
    const QString target = LinkTarget(m_iniPath);
    QFile out(SavingPath());
    auto fail = [&out](const QString& reason) {
        LogPrint(LOG_GENERAL, "config.ini could not be written: %s", qPrintable(reason));
        // Each failure path removes the partial temporary before it reports.
        out.remove();
        return false;
    };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(out.errorString());
    const QFileInfo existing(target);
    // Copying the old file's permissions before the rename keeps its mode. When there is no old
    // file, the temporary keeps its default permissions.
    if (existing.exists())
        out.setPermissions(existing.permissions());
    if (out.write(ini) != ini.size() || !out.flush())
        return fail(out.errorString());
    // The data must reach the disk before the rename. Otherwise a power cut could leave the new
    // name pointing at an empty or partial file.
    if (::fdatasync(out.handle()) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    out.close();
    // On POSIX, rename replaces the target in one step, so readers see either the old bytes or the
    // new ones, never a mix.
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    // The file holds the save now; whether a power cut keeps the new name is
    // up to the folder. Once renamed, the save stands either way.
    if (!FileSync::SyncFolder(QFileInfo(target).absolutePath()))
        LogPrint(LOG_GENERAL, "config.ini's folder could not be synced: %s", strerror(errno));
    return true;
}

bool CConfigFile::IsValidScriptKey(const QString& key)
{
    return ScriptKeyFault(key) == nullptr;
}

bool CConfigFile::Fits(const SettingWrites& writes, const QTextCodec* codec) const
{
    // A write with a character the file has no bytes for is refused whole, before any of it is made.
    // Qt names the plain codec after the wider set it decodes; the log names it as the station asks for it.
    const QByteArray encoding = codec == m_codec ? QByteArray(kPlainEncoding) : codec->name();
    bool fits = true;
    for (const auto& w : writes) {
        // Only string values are checked; numbers and booleans pass as they are. Every failing key
        // is logged rather than stopping at the first, so the log lists them all.
        if (w.second.type() == QVariant::String && !IniText::CanStore(w.second.toString(), codec)) {
            LogPrint(LOG_GENERAL, "CConfigFile: %s not saved, it holds characters config.ini (%s) can't store",
                     qPrintable(w.first), encoding.constData());
            fits = false;
        }
    }
    return fits;
}

// Group writers: the keys of one group and their values.
void CConfigFile::AddLogin(const LoginInfo& info, SettingWrites& w)
{
    // Each Add* helper only appends to w and never commits, so its keys land in whichever single
    // Commit the caller makes.
    w.append({"LOGIN_CNF_INFO/ServiceIp", info.ServiceIp});
    w.append({"LOGIN_CNF_INFO/LoginUserName", info.LoginUserName});
    w.append({"LOGIN_CNF_INFO/LoginPassword", info.LoginPassword});
    w.append({"LOGIN_CNF_INFO/bRemeberPassword", info.bRemeberPassword});
    w.append({"LOGIN_CNF_INFO/bAutoLogin", info.bAutoLogin});
}

void CConfigFile::AddConfig(const SystemConfig& c, SettingWrites& w)
{
    w.append({"CONFIG/iLogSwitch", c.iLogSwitch});
    w.append({"CONFIG/iSingleFixedIPTestMode", c.iSingleFixedIPTestMode});
    w.append({"CONFIG/iTestMode", c.iTestMode});
    w.append({"CONFIG/SSID", c.SSID});
    w.append({"CONFIG/Password", c.Password});
    w.append({"CONFIG/StreamJudgeTime", c.StreamJudgeTime});
    w.append({"CONFIG/WifiSignal", c.WifiSignal});
    w.append({"CONFIG/WifiQuality", c.WifiQuality});
    w.append({"CONFIG/HardwareAccelMode", c.HardwareAccelMode});
    w.append({"CONFIG/MultiThreadDecode", c.MultiThreadDecode});
}

void CConfigFile::AddFunctionCodes(const int codes[FUNCODE_COUNT], SettingWrites& w)
{
    // Index n - 1 maps the one-based key numbers onto the array, so the FUNCODE_COUNT keys cover
    // the array exactly.
    for (int n = 1; n <= FUNCODE_COUNT; ++n)
        w.append({FunCodeKey(n), codes[n - 1]});
}

void CConfigFile::AddDisplayFlags(const ManualItemDisplayFlags& flags, SettingWrites& w)
{
    for (int i = 0; i < MANUAL_ITEM_DISPLAY_COUNT; ++i)
        w.append({kDisplayGroup + ManualItemDisplayFlags::KeyName(i), flags.at(i)});
}

void CConfigFile::AddManualGroup(const ManualAutoTestConfig& config, SettingWrites& w)
{
    // The four header keys are written first, then the chosen script's entry. When mapConfig lacks
    // the chosen key, value() gives an empty text; that empty entry is written, and
    // FillManualAutoTest later leaves it out.
    w.append({kManualGroup + "bAutoBeginRun", config.bAutoBeginRun});
    w.append({kManualGroup + "iNum", config.iNum});
    w.append({kManualGroup + "CurChoiseKey", config.CurChoiseKey});
    w.append({kManualGroup + "AllKeyName", config.AllKeyName});
    // With no script chosen there is no entry to write.
    if (!config.CurChoiseKey.isEmpty())
        w.append({kManualGroup + config.CurChoiseKey, config.mapConfig.value(config.CurChoiseKey)});
}

int CConfigFile::ReadLoginInfo(LoginInfo& info)
{
    // Each Read* checks the path, refreshes from disk, then fills from m_values. The Fill* methods
    // do no I/O of their own.
    if (!IsOpen())
        return -1;
    Refresh();
    FillLoginInfo(info);
    return 0;
}

void CConfigFile::FillLoginInfo(LoginInfo& info) const
{
    info.ServiceIp = ReadText("LOGIN_CNF_INFO/ServiceIp");
    info.LoginUserName = ReadText("LOGIN_CNF_INFO/LoginUserName");
    info.LoginPassword = ReadText("LOGIN_CNF_INFO/LoginPassword");
    info.bRemeberPassword = ReadBool("LOGIN_CNF_INFO/bRemeberPassword");
    info.bAutoLogin = ReadBool("LOGIN_CNF_INFO/bAutoLogin");
}

int CConfigFile::WriteLoginInfo(LoginInfo info)
{
    if (!IsOpen())
        return -1;
    SettingWrites w;
    AddLogin(info, w);
    // The record changes only if Commit stores the file; on -1, m_info keeps its old login values.
    return Commit(w, [&] { m_info.m_LoginInfo = info; });
}

int CConfigFile::ReadConfig(SystemConfig& c)
{
    if (!IsOpen())
        return -1;
    Refresh();
    FillConfig(c);
    return 0;
}

void CConfigFile::FillConfig(SystemConfig& c) const
{
    c.iLogSwitch = ReadInt("CONFIG/iLogSwitch");
    c.iSingleFixedIPTestMode = ReadInt("CONFIG/iSingleFixedIPTestMode");
    c.iTestMode = ReadInt("CONFIG/iTestMode");
    c.SSID = ReadText("CONFIG/SSID");
    c.Password = ReadText("CONFIG/Password");
    c.StreamJudgeTime = ReadInt("CONFIG/StreamJudgeTime");
    // A missing or non-numeric StreamJudgeTime reads as 0, is raised to the minimum and logged.
    // This happens on every ReadConfig and LoadAll, since both call this method.
    if (c.StreamJudgeTime < STREAM_JUDGE_TIME_MIN_MS) {
        LogPrint(LOG_GENERAL, "CConfigFile::ReadConfig() CONFIG/StreamJudgeTime=%d would cut healthy streams, %d is used",
                 c.StreamJudgeTime, STREAM_JUDGE_TIME_MIN_MS);
        c.StreamJudgeTime = STREAM_JUDGE_TIME_MIN_MS;
    }
    c.WifiSignal = ReadText("CONFIG/WifiSignal");
    c.WifiQuality = ReadText("CONFIG/WifiQuality");
    c.HardwareAccelMode = ReadInt("CONFIG/HardwareAccelMode");
    c.MultiThreadDecode = ReadInt("CONFIG/MultiThreadDecode");
}

int CConfigFile::WriteConfig(SystemConfig c)
{
    if (!IsOpen())
        return -1;
    SettingWrites w;
    AddConfig(c, w);
    return Commit(w, [&] { m_info.m_SystemConfig = c; });
}

int CConfigFile::ReadManualAutoTest(ManualAutoTestConfig& config)
{
    if (!IsOpen())
        return -1;
    Refresh();
    return FillManualAutoTest(config);
}

int CConfigFile::FillManualAutoTest(ManualAutoTestConfig& config) const
{
    // mapConfig is not cleared here. ReadManualAutoTest therefore adds to the map the caller
    // passed in, while LoadAll resets it first.
    config.CurChoiseKey.clear();
    config.AllKeyName.clear();
    config.bAutoBeginRun = ReadBool(kManualGroup + "bAutoBeginRun");
    config.iNum = ReadInt(kManualGroup + "iNum");
    config.CurChoiseKey = ReadText(kManualGroup + "CurChoiseKey");
    config.AllKeyName = ReadText(kManualGroup + "AllKeyName");
    // -2 returns before any script entry is read, with the header fields already filled.
    if (config.AllKeyName.isEmpty())
        return -2;
    for (const QString& key : config.AllKeyName.split(',')) {
        // A key holding a separator would address another group or key.
        if (!IsValidScriptKey(key))
            continue;
        const QString entry = ReadText(kManualGroup + key);
        // Keys whose entry is absent or empty are left out of mapConfig.
        if (!entry.isEmpty())
            config.mapConfig.insert(key, entry);
    }
    return 0;
}

int CConfigFile::WriteManualAutoTest(ManualAutoTestConfig config)
{
    if (!IsOpen())
        return -1;
    // An empty chosen key is allowed and writes only the header. A non-empty invalid key refuses
    // the whole write before the file is read.
    if (!config.CurChoiseKey.isEmpty() && !IsValidScriptKey(config.CurChoiseKey))
        return -1;
    SettingWrites w;
    AddManualGroup(config, w);
    return Commit(w, [&] { m_info.m_ManualAutoTest = config; });
}

int CConfigFile::RemoveManualAutoTestConfig(QString key, ManualAutoTestConfig config)
{
    if (!IsOpen() || !IsValidScriptKey(key))
        return -1;
    if (!config.CurChoiseKey.isEmpty() && !IsValidScriptKey(config.CurChoiseKey))
        return -1;
    SettingWrites w;
    AddManualGroup(config, w);
    // For example, removing "A" while CurChoiseKey is "B" drops MANUAL_AUTO_TEST/A and rewrites
    // the header and B's entry in one file replace.
    return Commit(w, [&] { m_info.m_ManualAutoTest = config; }, {kManualGroup + key});
}

int CConfigFile::ReadManualTestItemDisplay(ManualItemDisplayFlags& flags)
{
    if (!IsOpen())
        return -1;
    Refresh();
    FillManualTestItemDisplay(flags);
    return 0;
}

void CConfigFile::FillManualTestItemDisplay(ManualItemDisplayFlags& flags) const
{
    // Each flag's key comes from ManualItemDisplayFlags::KeyName, the same names AddDisplayFlags
    // writes, so a read returns what a write stored.
    for (int i = 0; i < MANUAL_ITEM_DISPLAY_COUNT; ++i)
        flags.at(i) = ReadBool(kDisplayGroup + ManualItemDisplayFlags::KeyName(i));
}

int CConfigFile::WriteManualTestItemDisplay(const ManualItemDisplayFlags& flags)
{
    if (!IsOpen())
        return -1;
    SettingWrites w;
    AddDisplayFlags(flags, w);
    return Commit(w, [&] { m_info.m_ManualItemDisplay = flags; });
}

int CConfigFile::ReadFunctionCode(int codes[FUNCODE_COUNT])
{
    if (!IsOpen())
        return -1;
    Refresh();
    FillFunctionCode(codes);
    return 0;
}

void CConfigFile::FillFunctionCode(int codes[FUNCODE_COUNT]) const
{
    for (int n = 1; n <= FUNCODE_COUNT; ++n)
        codes[n - 1] = ReadInt(FunCodeKey(n));
}

int CConfigFile::WriteFunctionCode(const int codes[FUNCODE_COUNT])
{
    if (!IsOpen())
        return -1;
    SettingWrites w;
    AddFunctionCodes(codes, w);
    return Commit(w, [&] { std::copy(codes, codes + FUNCODE_COUNT, m_info.m_FunCode); });
}

int CConfigFile::WriteVersionPromptAnswer(bool remind, const QString* version)
{
    if (!IsOpen())
        return -1;
    SettingWrites w;
    w.append({"TIPS/bVesionInfo", remind});
    // Without a version, only the reminder flag is written, and UIVersion/szVersion stays as the
    // file has it.
    if (version)
        w.append({"UIVersion/szVersion", *version});
    return Commit(w, [&] {
        m_info.m_Tips.bVesionInfo = remind;
        if (version)
            m_info.m_UIVerion.strVersion = *version;
    });
}

int CConfigFile::LoadAll(ConfigInfo& info)
{
    if (!IsOpen())
        return -1;
    // Missing keys read as empty, 0 or false, so an empty or unreadable file loads as a record of
    // such values. The result is still 0, because FillManualAutoTest's -2 is not passed on.
    Refresh();
    FillLoginInfo(info.m_LoginInfo);
    info.m_UIVerion.bUseVersion = ReadBool("UIVersion/bUseVersion");
    info.m_UIVerion.strVersion = ReadText("UIVersion/szVersion");
    info.m_WifiNet.iDurationTime = ReadInt("WIFINet/iDurationTime");
    info.m_WifiNet.iAveSpeed = ReadInt("WIFINet/iAveSpeed");
    FillConfig(info.m_SystemConfig);
    info.m_Config4G.Signal4G = ReadText("4G_CONFIG/4GSignal");
    info.m_Config4G.Quality4G = ReadText("4G_CONFIG/4GQuality");
    info.m_Config4G.SoftVersion = ReadText("4G_CONFIG/SoftVersion");
    info.m_FullOsd.bAutoTest = ReadBool("FULL_OSD/bAutoTest");
    info.m_FullOsd.bManualTest = ReadBool("FULL_OSD/bManualTest");
    info.m_FullOsd.bVersionInfo = ReadBool("FULL_OSD/bVersionInfo");
    info.m_AutoTest.bRTC = ReadBool("AUTO_TEST/bRTC");
    info.m_AutoTest.bPTZ = ReadBool("AUTO_TEST/bPTZ");
    info.m_AutoTest.bWifiSignal = ReadBool("AUTO_TEST/bWifiSignal");
    info.m_AutoTest.bFunctionCode = ReadBool("AUTO_TEST/bFunctionCode");
    info.m_AutoTest.bTFCard = ReadBool("AUTO_TEST/bTFCard");
    info.m_Tips.bVesionInfo = ReadBool("TIPS/bVesionInfo");
    // Loading starts from an empty script map, so no earlier entry survives.
    info.m_ManualAutoTest = ManualAutoTestConfig();
    FillManualAutoTest(info.m_ManualAutoTest);
    info.m_IpSection.bUseIpSection = ReadBool("IP/bUseIpSection");
    info.m_IpSection.StartIp = ReadText("IP/StartIp");
    info.m_IpSection.EndIP = ReadText("IP/EndIP");
    FillFunctionCode(info.m_FunCode);
    info.m_PrintConfigFilePath = ReadText("PRINT_QRCODE_CONFIG/PrintConfigFilePath");
    // Loading also sets the global CurrentPrintConfigPath, which none of the narrower reads touch.
    CurrentPrintConfigPath = info.m_PrintConfigFilePath;
    info.m_PrintQrCode.bAutoPrint = ReadBool("PRINT_QRCODE_CONFIG/bAutoPrint");
    info.m_PrintQrCode.bCheckQRCode = ReadBool("PRINT_QRCODE_CONFIG/bCheckQRCode");
    // The host is trimmed, so blanks around it in the file never reach the record.
    info.m_PrintQrCode.szAppDownloadHost = ReadText("PRINT_QRCODE_CONFIG/szAppDownloadHost").trimmed();
    info.m_LightMode.iLightMode = ReadInt("LIGHT_MODE/iLightMode");
    info.m_LightMode.bUseLightModeTest = ReadBool("LIGHT_MODE/bUseLightModeTest");
    FillManualTestItemDisplay(info.m_ManualItemDisplay);
    return 0;
}

int CConfigFile::SaveAll(ConfigInfo info)
{
    if (!IsOpen())
        return -1;
    // Every group goes into one SettingWrites, so the whole record is stored by a single file
    // replace or not at all.
    SettingWrites w;
    AddLogin(info.m_LoginInfo, w);
    w.append({"UIVersion/bUseVersion", info.m_UIVerion.bUseVersion});
    w.append({"UIVersion/szVersion", info.m_UIVerion.strVersion});
    w.append({"WIFINet/iDurationTime", info.m_WifiNet.iDurationTime});
    w.append({"WIFINet/iAveSpeed", info.m_WifiNet.iAveSpeed});
    AddConfig(info.m_SystemConfig, w);
    w.append({"4G_CONFIG/4GSignal", info.m_Config4G.Signal4G});
    w.append({"4G_CONFIG/4GQuality", info.m_Config4G.Quality4G});
    w.append({"4G_CONFIG/SoftVersion", info.m_Config4G.SoftVersion});
    w.append({"FULL_OSD/bAutoTest", info.m_FullOsd.bAutoTest});
    w.append({"FULL_OSD/bManualTest", info.m_FullOsd.bManualTest});
    w.append({"FULL_OSD/bVersionInfo", info.m_FullOsd.bVersionInfo});
    w.append({"AUTO_TEST/bRTC", info.m_AutoTest.bRTC});
    w.append({"AUTO_TEST/bPTZ", info.m_AutoTest.bPTZ});
    w.append({"AUTO_TEST/bWifiSignal", info.m_AutoTest.bWifiSignal});
    w.append({"AUTO_TEST/bFunctionCode", info.m_AutoTest.bFunctionCode});
    w.append({"AUTO_TEST/bTFCard", info.m_AutoTest.bTFCard});
    w.append({"TIPS/bVesionInfo", info.m_Tips.bVesionInfo});
    // An invalid chosen key would write outside the group; its entry is skipped.
    const ManualAutoTestConfig& manual = info.m_ManualAutoTest;
    // A CurChoiseKey of "a/b" makes manualOk false. The other groups are still written, but the
    // MANUAL_AUTO_TEST keys stay as the file has them.
    const bool manualOk = manual.CurChoiseKey.isEmpty() || IsValidScriptKey(manual.CurChoiseKey);
    if (manualOk)
        AddManualGroup(manual, w);
    w.append({"IP/bUseIpSection", info.m_IpSection.bUseIpSection});
    w.append({"IP/StartIp", info.m_IpSection.StartIp});
    w.append({"IP/EndIP", info.m_IpSection.EndIP});
    AddFunctionCodes(info.m_FunCode, w);
    w.append({"PRINT_QRCODE_CONFIG/PrintConfigFilePath", info.m_PrintConfigFilePath});
    w.append({"PRINT_QRCODE_CONFIG/bAutoPrint", info.m_PrintQrCode.bAutoPrint});
    w.append({"PRINT_QRCODE_CONFIG/bCheckQRCode", info.m_PrintQrCode.bCheckQRCode});
    w.append({"LIGHT_MODE/iLightMode", info.m_LightMode.iLightMode});
    w.append({"LIGHT_MODE/bUseLightModeTest", info.m_LightMode.bUseLightModeTest});
    AddDisplayFlags(info.m_ManualItemDisplay, w);
    const int status = Commit(w, [&] {
        // The record keeps the script group the file still holds.
        if (!manualOk)
            info.m_ManualAutoTest = m_info.m_ManualAutoTest;
        m_info = info;
    });
    // The result is -1 whenever the chosen key was refused, even though the other groups were
    // stored and m_info holds them.
    return manualOk ? status : -1;
}
