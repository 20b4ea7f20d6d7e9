// The search cycle. Logs keep the controller's method names: they are what
// the station's log readers search for.
#include "SearchCycleWorker.h"
#include "EntryField.h"

#include "Clock.h"
#include "ConfigInfo.h"
#include "DevInfoLists.h"
#include "FuncLib.h"
#include "HandOffQueue.h"
#include "HostAddressTable.h"
#include "Log.h"
#include "ReplyFields.h"
#include "StationWorkers.h"

#include <QCoreApplication>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

// Runs the station's search cycle on its own thread. Every four seconds it searches for cameras,
// readdresses or logs in the ones it may test, moves logged-in ones to the ready list and
// republishes that list as the stream-test list. Records live in DevInfoLists under separate
// search, ready and stream locks; where this code nests them, it takes search before ready before
// stream. Copies in later lists share the login of the search record they came from, so login
// serials decide which logouts are allowed. Run repeats RunCycle until the run flag clears, then
// logs out every device.
constexpr uint64_t kCycleMs = 4000;
// Between cycles the thread looks again in steps of this length; a cycle
// starts at the first step that ends past kCycleMs.
constexpr uint64_t kCycleStepMs = 300;
// This is how long each search runs before its results are collected. The login and upload waits
// below end early when the run flag clears.
constexpr unsigned kSearchMs = 2000;
constexpr unsigned kLoginWaitMs = 3000;
constexpr unsigned kUploadWaitMs = 3000;
// An uploaded camera is kept off the search list for this long after its upload finished.
constexpr int64_t kHoldBackMs = 5000;
// A camera at this address gets a new one whenever its address lock allows, even when no other
// camera holds it.
constexpr char kFactoryIP[] = "192.168.0.123";
// These credentials are used for every login made here.
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "580347";
// The free-address range and the factory number, each as the last number of a /24 address.
constexpr int kFirstFreeNumber = 3;
constexpr int kLastFreeNumber = 254;
constexpr int kFactoryNumber = 123;

// True only when inet_pton accepts the whole text as dotted IPv4, so a hostname or a trailing
// space fails.
bool IsDottedIpv4(const QByteArray& text)
{
    in_addr address;
    return inet_pton(AF_INET, text.constData(), &address) == 1;
}

// The text up to the last "." (the subnet of a /24 address); empty when there is none.
QByteArray SubnetOf(const QByteArray& ip)
{
    const int dot = ip.lastIndexOf('.');
    return dot < 0 ? QByteArray() : ip.left(dot);
}

// The number after the last "."; 0 when it is none.
int LastNumber(const QByteArray& ip)
{
    // With no dot the whole text is read, so a bare number still counts.
    return ip.mid(ip.lastIndexOf('.') + 1).toInt();
}

bool IsRecorderEntry(const IPCEntry& entry)
{
    // Devices of these types are recognized by their type text and never enter the search list.
    const QByteArray type = Field(entry.szDevType);
    return type.contains("NVR") || type.contains("DEC") || type.contains("DVS");
}

bool ListHasIP(const std::vector<DevInfo>& list, const QByteArray& ip)
{
    for (const DevInfo& dev : list) {
        if (Field(dev.ipcEntry.szIP) == ip)
            return true;
    }
    return false;
}

// The free-address search over a search list whose lock the caller holds.
// Hands out neither the station's own number nor .123; tries from the number
// after the one handed out last up to .254, then once from .3.
int FindFreeIP(const std::vector<DevInfo>& list, const QByteArray& local, QByteArray* out)
{
    const QByteArray lastUse = LastUseIP();
    if (lastUse.isEmpty()) {
        LogPrint(LOG_INFO, "LeftTopWidget::GetNotUseIP() param error, g_szLastUseIP=%s", lastUse.constData());
        return -2;
    }
    if (!IsDottedIpv4(local)) {
        LogPrint(LOG_INFO, "LeftTopWidget::GetNotUseIP() szLoclaIP error, szLoclaIP=%.64s", local.constData());
        return -3;
    }
    if (!lastUse.contains('.')) {
        LogPrint(LOG_INFO, "LeftTopWidget::GetNotUseIP() g_szLastUseIP error, g_szLastUseIP=%s", lastUse.constData());
        return -4;
    }
    // own is the station's last number and start is the one stored after the last handout. A
    // stored number outside 1..254 restarts at .3.
    const int own = LastNumber(local);
    int start = LastNumber(lastUse);
    if (start < 1 || start > kLastFreeNumber)
        start = kFirstFreeNumber;
    LogPrint(LOG_INFO, "GetNotUseIP() LocalIPLastSec=%d, IPlastField=%d", own, start);
    const QByteArray subnet = SubnetOf(local);
    // Two passes cover the ring once: start to .254, then .3 to start-1. With start 250 and own
    // 10, it tries 250..254, then 3..249, skipping 10 and 123. When start is 1 or 2, the first
    // pass covers them and the second is empty.
    const int ranges[2][2] = {{start, kLastFreeNumber}, {kFirstFreeNumber, start - 1}};
    for (const auto& range : ranges) {
        for (int candidate = range[0]; candidate <= range[1]; ++candidate) {
            if (candidate == kFactoryNumber || candidate == own)
                continue;
            const QByteArray ip = subnet + '.' + QByteArray::number(candidate);
            LogPrint(LOG_DEBUG0, "LeftTopWidget::GetNotUseIP() szIPTmp=%s", ip.constData());
            if (ListHasIP(list, ip))
                continue;
            *out = ip;
            // The next search begins after this number and wraps past .254, so handing out .254
            // stores .3.
            SetLastUseIP(subnet + '.' + QByteArray::number(candidate + 1 > kLastFreeNumber ? kFirstFreeNumber
                                                                                             : candidate + 1));
            LogPrint(LOG_INFO, "LeftTopWidget::GetNotUseIP() get ip success, szOutIP=%s, g_szLastUseIP=%s",
                     ip.constData(), LastUseIP().constData());
            return 0;
        }
    }
    // A full subnet gives -3, the same code as a bad local address.
    LogPrint(LOG_INFO, "############## Leave GetNotUseIP() ###############");
    return -3;
}

// Logs in one record; the caller holds the search-list lock, so a quick login
// event finds the handle stored. The login gets the station's own number.
int LoginRecord(DevInfo* dev, DevInfoLists& lists)
{
    // A record that already holds a handle or a positive status is not logged in twice.
    if (dev->lUserID > 0 || dev->lLoginStatus > 0) {
        LogPrint(LOG_INFO, "LeftTopWidget::LoginDev() dev have login, return -2, lUserID=%lld, lLoginStatus=%lld",
                 (long long)dev->lUserID, (long long)dev->lLoginStatus);
        return -2;
    }
    FC_Loc_SetLoginOption(1, "");
    const QByteArray ip = Field(dev->ipcEntry.szIP);
    // Only the handle is stored here, and the login status arrives later. The method returns 0
    // even when the handle is not positive.
    dev->lUserID = FC_Loc_Login(ip.constData(), dev->ipcEntry.nLoginPort, kUser, kPassword, 0);
    // Only a positive handle gets a fresh serial; 0 marks a record with no login to share.
    dev->lLoginSerial = dev->lUserID > 0 ? lists.NewLoginSerial() : 0;
    return 0;
}

// A login serial among serials; a record without one (0) is in no such list.
bool Contains(const std::vector<int64_t>& serials, int64_t serial)
{
    return serial > 0 && std::find(serials.begin(), serials.end(), serial) != serials.end();
}

}  // namespace

// Only references are kept, so the lists, workers, queue and flags must outlive this worker.
SearchCycleWorker::SearchCycleWorker(Controller& controller, DevInfoLists& lists, StationWorkers& workers,
                                     HandOffQueue& handOffs, std::atomic<bool>& curDevAlive,
                                     const std::atomic<bool>& autoUpgradeConfig)
    : m_controller(controller),
      m_lists(lists),
      m_workers(workers),
      m_handOffs(handOffs),
      m_curDevAlive(curDevAlive),
      m_autoUpgradeConfig(autoUpgradeConfig)
{
}

// Collects the serials whose login is also used outside the search list: uploading, ready,
// stream-test and the playing record. It is called with the search lock held and takes the ready
// lock, then the stream lock.
std::vector<int64_t> SearchCycleWorker::LoginsHeldElsewhere(const std::vector<DevInfo>& uploading)
{
    std::vector<int64_t> held;
    for (const DevInfo& dev : uploading)
        held.push_back(dev.lLoginSerial);
    m_lists.WithReadyList([&](std::vector<DevInfo>& ready) {
        for (const DevInfo& dev : ready)
            held.push_back(dev.lLoginSerial);
    });
    m_lists.WithStreamList([&](std::vector<DevInfo>& stream, std::vector<int64_t>&, bool&) {
        for (const DevInfo& dev : stream)
            held.push_back(dev.lLoginSerial);
        held.push_back(m_lists.m_PlayInfo.lLoginSerial);
    });
    return held;
}

void SearchCycleWorker::DropSearchDevs()
{
    m_lists.WithSearchLists([&](std::vector<DevInfo>& search, std::vector<DevInfo>&, std::vector<DevInfo>& uploading) {
        const std::vector<int64_t> held = LoginsHeldElsewhere(uploading);
        for (DevInfo& dev : search) {
            // A search record is logged out only when no other list shares its login. Shared
            // logins stay with those lists, even though the search list is cleared below.
            if (dev.lUserID > 0 && !Contains(held, dev.lLoginSerial))
                m_lists.LogOutDev(&dev);
        }
        search.clear();
    });
}

void SearchCycleWorker::HoldBackUploadedDevs()
{
    // The time is read once, before the lock, and used for every record.
    const int64_t now = WallClockMs(Clock::Now());
    m_lists.WithSearchLists([&](std::vector<DevInfo>& searched, std::vector<DevInfo>& uploaded, std::vector<DevInfo>&) {
        for (auto it = uploaded.begin(); it != uploaded.end();) {
            const int64_t age = now - it->lConfigUploadFinishTime;
            // A negative age, from a finish time later than now, also counts as expired. An entry
            // finished 3000 ms ago is kept; one finished 6000 ms ago is erased.
            if (age >= 0 && age <= kHoldBackMs) {
                ++it;
                continue;
            }
            LogPrint(LOG_INFO, "LeftTopWidget::GetAllSearachDevs() more than 5s, m_vecUploadFileFinishDevsInfo.erase(), SN=%.32s, IP=%.256s",
                     it->ipcEntry.ipc_sn, it->ipcEntry.szIP);
            it = uploaded.erase(it);
        }
        // While its uploaded entry stays, a camera with the same serial is taken off the search
        // list, so it is not logged in again in that window.
        for (auto it = searched.begin(); it != searched.end();) {
            const bool held = std::any_of(uploaded.begin(), uploaded.end(),
                                          [&](const DevInfo& entry) { return SameSerial(entry, *it); });
            if (!held) {
                ++it;
                continue;
            }
            LogPrint(LOG_INFO, "LeftTopWidget::GetAllSearachDevs() less than 5s, m_vecSearchDevsInfo.erase(), SN=%.32s, IP=%.256s",
                     it->ipcEntry.ipc_sn, it->ipcEntry.szIP);
            it = searched.erase(it);
        }
    });
}

void SearchCycleWorker::ReaddressDev(DevInfo& dev, const std::vector<DevInfo>& search, const QByteArray& local)
{
    // Every way out leaves the record at -2, so this cycle does not log it in, even when no new
    // address was sent.
    dev.lLoginStatus = -2;
    if (m_lists.IsDevInImageStreamTestDevsInfo(dev)) {
        LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), IsDevInImageStreamTestDevsInfo() return true, continue");
        return;
    }
    QByteArray ip;
    // The caller holds the search lock, as FindFreeIP requires, and the search list is what marks
    // addresses as taken.
    if (FindFreeIP(search, local, &ip) != 0) {
        LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), GetNotUseIP return failed, contiue");
        return;
    }
    const QByteArray subnet = SubnetOf(local);
    if (subnet.isEmpty()) {
        LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), szIPAddress find failed, contiue");
        return;
    }
    // The new address stays in the station's /24, with a /24 mask and the subnet's .1 as gateway.
    const QByteArray gateway = subnet + ".1";
    SetResultText(dev.ipcEntry.szIP, ip.constData());
    SetResultText(dev.ipcEntry.szNetmask, "255.255.255.0");
    SetResultText(dev.ipcEntry.szGateway, gateway.constData());
    LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), FC_Loc_ModifyIPCEx(), szIP=%s, szGateway=%s, szNetmask=%s",
             ip.constData(), gateway.constData(), "255.255.255.0");
    // The change is sent by search index, so it depends on iSearchIndex from this cycle's search.
    FC_Loc_ModifyIPCEx(dev.iSearchIndex, &dev.ipcEntry, 1);
}

std::vector<DevInfo> SearchCycleWorker::ServedDevs()
{
    // These are the cameras already in use: logged-in ready records, plus the current device
    // unless it has left. New records are checked against them for duplicate serials.
    std::vector<DevInfo> served;
    m_lists.WithReadyList([&](std::vector<DevInfo>& ready) {
        for (const DevInfo& dev : ready) {
            if (dev.lLoginStatus == 1)
                served.push_back(CopyOfDevInfo(dev));
        }
    });
    if (!m_lists.CurrentDeviceLeft())
        served.push_back(m_lists.CurrentDevice());
    return served;
}

bool SearchCycleWorker::SkipDuplicate(DevInfo& dev, const std::vector<DevInfo>& search,
                                      const std::vector<DevInfo>& served)
{
    // HolderOf gives the address of another camera with this serial; an empty result means none
    // was found.
    const QByteArray holder = DuplicateSerials::HolderOf(dev, served, search);
    if (holder.isEmpty())
        return false;
    dev.lLoginStatus = -2;
    const QByteArray sn = Field(dev.ipcEntry.ipc_sn);
    const QByteArray ip = Field(dev.ipcEntry.szIP);
    LogPrint(LOG_GENERAL, "LeftTopWidget::LoginSearchDevs() duplicate SN=%s at IP=%s: the camera at IP=%s has it, not tested",
             sn.constData(), ip.constData(), holder.constData());
    // Note decides whether this duplicate is shown. m_duplicateSerials is moved on by NextSearch
    // at the start of each login pass.
    if (m_duplicateSerials.Note(dev)) {
        Controller* controller = &m_controller;
        const QString text = QCoreApplication::translate(
                                 "LeftTopWidget", "Duplicate SN %1 at %2: the camera at %3 has the same SN, not tested")
                                 .arg(QString::fromLatin1(sn), QString::fromLatin1(ip), QString::fromLatin1(holder));
        // Not a result line: a failed one would fail the camera under test.
        const bool posted = m_handOffs.Post([controller, text] { controller->ShowSearchNote(text); });
        if (!posted)
            LogPrint(LOG_GENERAL, "LeftTopWidget::LoginSearchDevs() the controller closes, the duplicate is not shown");
    }
    return true;
}

bool SearchCycleWorker::LoginSearchDevAt(size_t index, const ConfigInfo& config, const QByteArray& local,
                                         const std::vector<DevInfo>& served)
{
    bool present = false;
    // The lock is taken per record and released between records. An index past the end leaves
    // present false, which ends the pass in LoginSearchDevs.
    m_lists.WithSearchList([&](std::vector<DevInfo>& search) {
        if (index >= search.size())
            return;
        present = true;
        DevInfo& dev = search[index];
        const QByteArray ip = Field(dev.ipcEntry.szIP);
        if (!config.m_IpSection.bUseIpSection) {
            LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), m_bIpSection=false, IP=%s, SN=%.32s", ip.constData(),
                     dev.ipcEntry.ipc_sn);
            const bool taken = DevInfoLists::ListHasOtherWithIP(search, dev);
            const bool sameSubnet = !SubnetOf(ip).isEmpty() && SubnetOf(ip) == SubnetOf(local);
            const bool factory = ip == kFactoryIP;
            if (factory)
                LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), m_bIpSection=false, bCustMainNeedModifyIP=true,  IP=%s, SN=%.32s",
                         ip.constData(), dev.ipcEntry.ipc_sn);
            // A record is readdressed when another search record has its address, when it is
            // outside the station's subnet, or when it sits at the factory address, and only if
            // its address lock is 0. A locked record goes on to login at the address it has.
            if ((taken || !sameSubnet || factory) && dev.ipcEntry.nAddressLock == 0) {
                LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), 111111, bExitDevByIp=%d, bIsSameIPSection=%d",
                         taken, sameSubnet);
                ReaddressDev(dev, search, local);
                return;
            }
        } else {
            LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), m_bIpSection=true, IP=%s, SN=%.32s", ip.constData(),
                     dev.ipcEntry.ipc_sn);
            // With an IP section only the range is checked, and no address is ever changed.
            if (!IsDevInSpecIpSegment(&dev)) {
                dev.lLoginStatus = -2;
                LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), bInSpecIpSegment=false, dev is not in test ip section, contiue, SN=%.32s, IP=%s",
                         dev.ipcEntry.ipc_sn, ip.constData());
                return;
            }
        }
        if (SkipDuplicate(dev, search, served))
            return;
        // A camera already on the ready list keeps that login and is not logged in again.
        if (m_lists.IsDevInSearchReadyDevsInfo(dev)) {
            dev.lLoginStatus = -2;
            LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), 222222, Dev In VecReadDevs, IP=%s, SN=%.32s",
                     ip.constData(), dev.ipcEntry.ipc_sn);
            return;
        }
        LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), 333333, LoginDev, IP=%s, SN=%.32s", ip.constData(),
                 dev.ipcEntry.ipc_sn);
        // The return value is ignored, because a record that is already logged in just stays as it
        // is.
        LoginRecord(&dev, m_lists);
    });
    return present;
}

void SearchCycleWorker::MoveLoggedInDevsToReady()
{
    LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() Enter Not AutoUploadConfig");
    m_lists.WithSearchList([&](std::vector<DevInfo>& search) {
        for (DevInfo& dev : search) {
            // Records never logged in are left alone. A failed login is logged out and marked -1.
            if (dev.lUserID <= 0)
                continue;
            if (dev.lLoginStatus == 1) {
                LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() m_vecSearchReadyDevsInfo.push_back(), IP=%.256s, SN=%.32s",
                         dev.ipcEntry.szIP, dev.ipcEntry.ipc_sn);
                // The search record keeps its handle, so the ready copy's serial keeps
                // DropSearchDevs from logging it out next cycle.
                m_lists.WithReadyList([&](std::vector<DevInfo>& ready) { ready.push_back(CopyOfDevInfo(dev)); });
            } else {
                LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() dev login failed, logout the dev, IP=%.256s, SN=%.32s",
                         dev.ipcEntry.szIP, dev.ipcEntry.ipc_sn);
                m_lists.LogOutDev(&dev);
                dev.lLoginStatus = -1;
            }
        }
    });
}

// Makes two passes under the ready lock: first it drops records whose login status is not 1, then
// those whose serial the stream list lists as finished. Each drop logs out and adds the serial to
// loggedOut. The run flag is checked before each record, and false is returned with the rest left
// in place.
bool SearchCycleWorker::RemoveFinishedReadyDevs(std::vector<int64_t>* loggedOut)
{
    bool running = true;
    m_lists.WithReadyList([&](std::vector<DevInfo>& ready) {
        auto drop = [&](std::vector<DevInfo>::iterator it) {
            loggedOut->push_back(it->lLoginSerial);
            m_lists.LogOutDev(&*it);
            return ready.erase(it);
        };
        for (auto it = ready.begin(); it != ready.end();) {
            if (!m_workers.RunFlag()) {
                running = false;
                return;
            }
            if (it->lLoginStatus == 1) {
                ++it;
                continue;
            }
            LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() Dev login statuse is not DEV_LOGIN_SUCCEED, delete this Dev!!!, IP=%.256s, SN=%.32s",
                     it->ipcEntry.szIP, it->ipcEntry.ipc_sn);
            it = drop(it);
        }
        if (!running)
            return;
        m_lists.WithStreamList([&](std::vector<DevInfo>&, std::vector<int64_t>& finished, bool&) {
            if (finished.empty())
                return;
            LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() m_lDelReadyDev.size > 0");
            for (auto it = ready.begin(); it != ready.end();) {
                if (!m_workers.RunFlag()) {
                    running = false;
                    return;
                }
                if (!Contains(finished, it->lLoginSerial)) {
                    ++it;
                    continue;
                }
                LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() Dev In m_lDelReadyDev, delete this Dev!!!, IP=%.256s, SN=%.32s",
                         it->ipcEntry.szIP, it->ipcEntry.ipc_sn);
                it = drop(it);
            }
            LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() cleare m_lDelReadyDev");
        });
    });
    return running;
}

void SearchCycleWorker::ForgetLogins(const std::vector<int64_t>& serials)
{
    if (serials.empty())
        return;
    m_lists.WithSearchList([&](std::vector<DevInfo>& search) {
        for (DevInfo& dev : search) {
            // The search copies of those logins lose their handle, so DropSearchDevs will not log
            // the same login out again.
            if (dev.lUserID > 0 && Contains(serials, dev.lLoginSerial))
                dev.lUserID = 0;
        }
    });
}

void SearchCycleWorker::CopyReadyDevsToStreamList()
{
    // Takes the ready lock, then the stream lock. The stream list becomes an exact copy of the
    // ready list, the finished serials are cleared and the replaced flag is set.
    m_lists.WithReadyList([&](std::vector<DevInfo>& ready) {
        m_lists.WithStreamList([&](std::vector<DevInfo>& stream, std::vector<int64_t>& finished, bool& replaced) {
            finished.clear();
            stream.clear();
            LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() Begin Copy ,m_vecImageStreamTestDevsInfo Update, m_vecSearchReadyDevsInfo.size()=%d !!!!!!",
                     int(ready.size()));
            for (const DevInfo& dev : ready)
                stream.push_back(CopyOfDevInfo(dev));
            replaced = true;
        });
    });
}

// The steps still to go before a cycle is due, slept in one wait: the cycle
// starts when it would after as many single steps, and an idle station wakes
// once between cycles instead of at every step.
uint64_t SearchCycleWorker::MsUntilNextCycle(uint64_t sinceCycleStart)
{
    // At 1000 ms since the start, this gives 3000/300+1 = 11 steps, or 3300 ms, so the cycle
    // starts at 4300 ms, as eleven single steps would. Past 4000 ms, one step is slept.
    const uint64_t steps = sinceCycleStart > kCycleMs ? 1 : (kCycleMs - sinceCycleStart) / kCycleStepMs + 1;
    return steps * kCycleStepMs;
}

void SearchCycleWorker::Run()
{
    LogPrint(LOG_INFO, "++++++++++++++ Enter LeftTopWidget::ExecuteAutoSearchDevThread() ++++++++++++++++");
    bool first = true;
    uint64_t cycleStart = 0;
    while (m_workers.RunFlag()) {
        // Cycles are timed start to start, so a cycle longer than 4000 ms is followed at once by
        // the next.
        if (first || Clock::TickMs() - cycleStart > kCycleMs) {
            first = false;
            cycleStart = Clock::TickMs();
            if (!RunCycle())
                break;
        } else {
            // A sleep that ends early only leads to another check of the elapsed time.
            m_workers.SleepWhileRunning(int(MsUntilNextCycle(Clock::TickMs() - cycleStart)));
        }
    }
    // Every way out, a stop inside a wait included, leaves no login behind.
    m_lists.LogOutAllDevs();
    LogPrint(LOG_INFO, "++++++++++++++ Leave LeftTopWidget::ExecuteAutoSearchDevThread() ++++++++++++++++");
}

bool SearchCycleWorker::RunCycle()
{
    // A run-flag check follows each wait. A false return ends Run, which then logs out every
    // device.
    LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() Starting search after 4 seconds");
    FC_Loc_SetLoginOption(1, "");
    StartSearch(kSearchMs);
    if (!m_workers.RunFlag())
        return false;
    CollectSearchedDevs();
    StopSearch();
    LoginSearchDevs();
    WaitLoginReturn(kLoginWaitMs);
    if (!m_workers.RunFlag())
        return false;
    // The flag is read each cycle, so a change takes effect at the next one. In this mode the
    // controller checks the config files, and MoveLoggedInDevsToReady is not called.
    if (m_autoUpgradeConfig.load()) {
        LogPrint(LOG_INFO, "LeftTopWidget::ExecuteAutoSearchDevThread() Enter AutoUploadConfig");
        m_controller.GetSearchDevsConfigFileCheck();
        m_controller.WaitSearchDevsConfigFileCheckReturn(2000);
        if (!m_workers.RunFlag())
            return false;
        m_controller.DealSearchDevsConfigFileCheck();
    } else {
        MoveLoggedInDevsToReady();
    }
    // The upload wait runs in both modes.
    m_controller.WaitSearchDevsUploadConfigFileFinishReturn(kUploadWaitMs);
    if (!m_workers.RunFlag())
        return false;
    std::vector<int64_t> loggedOut;
    const bool running = RemoveFinishedReadyDevs(&loggedOut);
    // This runs before the stop check, so logins dropped in a partial pass are still cleared from
    // the search list.
    ForgetLogins(loggedOut);
    if (!running)
        return false;
    CopyReadyDevsToStreamList();
    return m_workers.RunFlag();
}

void SearchCycleWorker::StartSearch(unsigned timeoutMs)
{
    LogPrint(LOG_INFO, "Enter LeftTopWidget::StartSearchDev() dwTimeout=%u", timeoutMs);
    // Earlier search records are dropped first, along with the logins only they hold, so each
    // cycle rebuilds the list.
    DropSearchDevs();
    const QByteArray local = m_controller.CurrentIP().toLatin1();
    LogPrint(LOG_INFO, "LeftTopWidget::StartSearchDev() Start Search IPC, m_qstrCurrentIP=%s", local.constData());
    FC_Loc_StartSearchIPC(local.constData());
    if (timeoutMs > 0) {
        // One wait for the whole search: a cleared run flag ends it at once.
        const uint64_t deadline = Clock::TickMs() + timeoutMs;
        // An early wake while still running waits again for the time left. A false from
        // SleepWhileRunning ends the wait, and a 0 timeout skips it.
        for (uint64_t now = Clock::TickMs(); now < deadline && m_workers.SleepWhileRunning(int(deadline - now));
             now = Clock::TickMs()) {
        }
    }
    LogPrint(LOG_INFO, "Leave LeftTopWidget::StartSearchDev() dwTimeout=%u", timeoutMs);
}

void SearchCycleWorker::StopSearch()
{
    FC_Loc_StopSearchIPC();
    LogPrint(LOG_INFO, "LeftTopWidget::StopSearchDev() stop search");
}

void SearchCycleWorker::CollectSearchedDevs()
{
    // count bounds the indices read with FC_Loc_GetSearchIPCInfo, and entries that fail to read
    // are skipped.
    const int count = FC_Loc_GetSearchIPCCount();
    LogPrint(LOG_INFO, "LeftTopWidget::GetAllSearachDevs() FC_Loc_GetSearchIPCCount, Search Devs Num=%d", count);
    // The pane belongs to the GUI thread: the search thread asks it there.
    VideoForm* pane = nullptr;
    if (m_handOffs.IsGuiThread())
        pane = m_controller.GetCurVideoForm();
    else
        m_handOffs.Call([&] { pane = m_controller.GetCurVideoForm(); });
    // The current device is read once, before the loop, so every match is made against the same
    // snapshot.
    const DevInfo current = m_lists.CurrentDevice();
    const bool currentLeft = m_lists.CurrentDeviceLeft();
    bool currentFound = false;
    for (int i = 0; i < count; ++i) {
        DevInfo dev;
        ZeroDevInfo(dev);
        if (FC_Loc_GetSearchIPCInfo(i, &dev.ipcEntry) != 0 || IsRecorderEntry(dev.ipcEntry))
            continue;
        dev.iSearchIndex = i;
        dev.widget = pane;
        // By address too: a camera that shares the serial says nothing of this one.
        if (current.ipcEntry.ipc_sn[0] != '\0' && SameSerial(current, dev) && SameIP(current, dev))
            currentFound = true;
        m_lists.WithSearchList([&](std::vector<DevInfo>& search) {
            search.push_back(dev);
            LogPrint(LOG_INFO, "LeftTopWidget::GetAllSearachDevs() m_vecSearchDevsInfo.push_back(), SN=%.32s, IP=%.256s",
                     dev.ipcEntry.ipc_sn, dev.ipcEntry.szIP);
        });
    }
    NoteCurrentDevice(current, currentLeft, currentFound);
    // This runs after the current device is judged, so a camera held back here still counts as
    // found.
    HoldBackUploadedDevs();
}

void SearchCycleWorker::NoteCurrentDevice(const DevInfo& current, bool left, bool found)
{
    // An empty serial means there is no current device to keep alive or mark as left.
    if (current.ipcEntry.ipc_sn[0] == '\0')
        return;
    // A camera found where the current one was, after it left, is another
    // appearance: it must not keep the one that left alive.
    if (found && !left) {
        // The current device is seen again, so its alive flag is raised and the stream-test worker
        // is nudged.
        m_curDevAlive = true;
        m_workers.Nudge(StationWorkers::StreamTest);
    }
    else if (!found)
        m_lists.MarkCurrentDeviceLeft(current.lUserID);
}

void SearchCycleWorker::LoginSearchDevs()
{
    m_lists.ReadSearchList([](const std::vector<DevInfo>& search) {
        LogPrint(LOG_INFO, "#########Enter LeftTopWidget::LoginSearchDevs(), m_vecSearchDevsInfo.size()=%d  #########",
                 int(search.size()));
    });
    // Without a first local address, nothing is logged in this cycle.
    if (Field(g_DifNetWorkcardIp[0].m_szLocalIpList[0]).isEmpty()) {
        LogPrint(LOG_INFO, "LeftTopWidget::LoginSearchDevs(), g_DifNetWorkcardIp[0].m_szLocalIpList[0] is NULL, return;");
        return;
    }
    // Config, local address and served cameras are read once per pass, so a change mid-pass takes
    // effect next cycle.
    const ConfigInfo config = m_controller.ConfigSnapshot();
    const QByteArray local = m_controller.CurrentIP().toLatin1();
    const std::vector<DevInfo> served = ServedDevs();
    m_duplicateSerials.NextSearch();
    for (size_t i = 0; LoginSearchDevAt(i, config, local, served); ++i) {
    }
    LogPrint(LOG_INFO, "#########Leave LeftTopWidget::LoginSearchDevs() #########");
}

int SearchCycleWorker::LoginDev(DevInfo* dev)
{
    if (!dev)
        return -1;
    int result = 0;
    // The search lock is held around the login, as LoginRecord expects, so a quick login event
    // finds the handle stored.
    m_lists.WithSearchList([&](std::vector<DevInfo>&) { result = LoginRecord(dev, m_lists); });
    return result;
}

bool SearchCycleWorker::IsDevInSpecIpSegment(const DevInfo* dev) const
{
    if (!dev)
        return false;
    // Only the last numbers are compared, never the subnet: with a range of .10 to .50, a camera
    // at .30 in any subnet passes.
    const IpSectionConfig section = m_controller.ConfigSnapshot().m_IpSection;
    if (!section.bUseIpSection)
        return true;
    const int number = LastNumber(Field(dev->ipcEntry.szIP));
    return number >= LastNumber(section.StartIp.toLatin1()) && number <= LastNumber(section.EndIP.toLatin1());
}

int SearchCycleWorker::GetNotUseIP(char* outIP, const char* localIP)
{
    LogPrint(LOG_INFO, "############## Enter GetNotUseIP() ###############");
    if (!outIP || !localIP) {
        LogPrint(LOG_INFO, "LeftTopWidget::GetNotUseIP() param error, szOutIP=%p, in_szLoclaIP=%p",
                 static_cast<void*>(outIP), static_cast<const void*>(localIP));
        return -1;
    }
    // At most 64 bytes of localIP are read, so it need not be terminated within that length.
    const QByteArray local(localIP, int(strnlen(localIP, 64)));
    QByteArray ip;
    int result = 0;
    m_lists.ReadSearchList([&](const std::vector<DevInfo>& search) { result = FindFreeIP(search, local, &ip); });
    // The terminator is copied too, so outIP needs room for the address plus one byte, at most 16
    // for dotted IPv4.
    if (result == 0)
        memcpy(outIP, ip.constData(), size_t(ip.size()) + 1);
    return result;
}

bool SearchCycleWorker::WaitForSearchDevs(unsigned timeoutMs, const std::function<bool(const DevInfo&)>& pending)
{
    // The condition is checked before the deadline, so a 0 timeout still looks once; polling is
    // every 100 ms.
    const uint64_t deadline = Clock::TickMs() + timeoutMs;
    for (;;) {
        bool none = false;
        m_lists.ReadSearchList([&](const std::vector<DevInfo>& search) {
            none = std::none_of(search.begin(), search.end(), pending);
        });
        if (none)
            return true;
        if (Clock::TickMs() >= deadline || !m_workers.SleepWhileRunning(100))
            return false;
    }
}

void SearchCycleWorker::WaitLoginReturn(unsigned timeoutMs)
{
    m_lists.ReadSearchList([&](const std::vector<DevInfo>& search) {
        LogPrint(LOG_INFO, "#########Enter LeftTopWidget::WaitSearchDevsLoginReturn(), dwTimeout=%u, m_vecSearchDevsInfo.size()=%d #########",
                 timeoutMs, int(search.size()));
    });
    const bool all = WaitForSearchDevs(timeoutMs, [](const DevInfo& dev) {
        // Only records with a handle and a status still at 0 hold the wait. Failed logins and
        // records never logged in do not.
        const bool waiting = dev.lUserID > 0 && dev.lLoginStatus == 0;
        if (!waiting)
            LogPrint(LOG_DEBUG0, "LeftTopWidget::WaitSearchDevsLoginReturn() IP=%.256s, lUserID=%lld, lLoginStatus=%lld",
                     dev.ipcEntry.szIP, (long long)dev.lUserID, (long long)dev.lLoginStatus);
        return waiting;
    });
    if (all)
        LogPrint(LOG_INFO, "LeftTopWidget::WaitSearchDevsLoginReturn(), all dev login ok, break");
    LogPrint(LOG_INFO, "#########Leave LeftTopWidget::WaitSearchDevsLoginReturn() #########");
}
