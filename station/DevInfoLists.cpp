/*
 * Keeps the station's shared device lists, the current device, the device-type table and the set
 * of closed logins, each group behind its own ListLock. Callers never hold a list after its lock
 * is released: they get one pass over it through a visit callback run under that lock. The current
 * device m_PlayInfo shares the stream lock with the stream-test list. The type map and the
 * closed-login set use leaf locks, taken last. Logins are told apart by a station serial from
 * NewLoginSerial rather than by the SDK handle, and changes the stream-test thread may see end by
 * calling the onStreamTestInput callback after their lock is released.
 */
#include "DevInfoLists.h"

#include "FuncLib.h"
#include "Log.h"

#include <algorithm>
#include <functional>
#include <mutex>

// Either callback may be empty; BumpGeneration and StreamTestInputChanged test for that before
// calling. The SDK logout defaults to FC_Loc_Logout.
DevInfoLists::DevInfoLists(std::function<void()> onGenerationChanged, std::function<void()> onStreamTestInput)
    : m_onGenerationChanged(std::move(onGenerationChanged))
    , m_onStreamTestInput(std::move(onStreamTestInput))
    , m_sdkLogout(FC_Loc_Logout)
{
    // m_PlayInfo has no initializer, so its bytes are indeterminate until here. Every later
    // "lUserID > 0" or serial check relies on it starting at 0.
    ZeroDevInfo(m_PlayInfo);
}

DevInfoLists::~DevInfoLists() = default;

int DevInfoLists::LogOutDev(DevInfo* dev)
{
    if (!dev) {
        LogPrint(LOG_INFO, "Enter LeftTopWidget::LogOutDev(), pDevInfo=null, return");
        return -1;
    }
    LogPrint(LOG_INFO, "Enter LeftTopWidget::LogOutDev(), lUserID=%lld", (long long)dev->lUserID);
    // A record with no login handle is left as it is, and the call still returns 0.
    if (dev->lUserID > 0) {
        // The order matters. The serial is marked closed before the SDK frees the handle, so from
        // the moment the handle can be handed to another camera, IsCurrentLogin and
        // MarkCurrentLoginLost already refuse the old login. A record whose serial is 0 is not
        // recorded.
        CloseLogin(dev->lLoginSerial);
        // The type entry goes before the handle is freed. A reused handle would otherwise find the
        // old camera's type, and TakeNextStreamTestDevice would take that as the new login's type
        // reply.
        RemoveDevType(dev->lUserID);
        m_sdkLogout(dev->lUserID);
        dev->lUserID = 0;
    }
    LogPrint(LOG_INFO, "Leave LeftTopWidget::LogOutDev()");
    return 0;
}

void DevInfoLists::LogOutList(std::vector<DevInfo>& list, DevInfoLists* owner, std::vector<int64_t>& done)
{
    for (DevInfo& dev : list) {
        if (dev.lUserID <= 0)
            continue;
        // done is matched by handle across all lists of one LogOutAllDevs call. Example: handle 7
        // in both the search and uploading lists is logged out for the first copy (done becomes
        // {7}); the second copy only gets its fields reset.
        if (std::find(done.begin(), done.end(), dev.lUserID) == done.end()) {
            done.push_back(dev.lUserID);
            owner->LogOutDev(&dev);
        }
        dev.lUserID = 0;
        dev.lLoginStatus = -1;
    }
    list.clear();
}

int DevInfoLists::LogOutAllDevs()
{
    LogPrint(LOG_INFO, "Enter LeftTopWidget::LogOutAllDevs()");
    std::vector<int64_t> done;
    {
        // The search and uploading lists share the search lock. That lock is released before the
        // ready lock is taken, so the two are never held together here; done carries across both
        // scopes.
        std::lock_guard<ListLock> guard(m_lockSearch);
        LogOutList(m_vecSearchDevsInfo, this, done);
        LogOutList(m_vecUploadingDevsInfo, this, done);
    }
    {
        std::lock_guard<ListLock> guard(m_lockReady);
        LogOutList(m_vecSearchReadyDevsInfo, this, done);
    }
    LogPrint(LOG_INFO, "Leave LeftTopWidget::LogOutAllDevs()");
    return 0;
}

bool DevInfoLists::ListHasSerial(const std::vector<DevInfo>& list, const DevInfo& dev)
{
    for (const DevInfo& other : list) {
        if (SameSerial(other, dev))
            return true;
    }
    return false;
}

// Caller holds the list's lock. Pointers are compared with std::less and std::less_equal because
// raw "<" between pointers into unrelated objects has no specified result, while these give a
// total order.
bool DevInfoLists::ListHasOtherWithIP(const std::vector<DevInfo>& list, const DevInfo& dev)
{
    // A record of the list is told from the others by its place, so another
    // camera with its serial (a duplicate) at its address counts; a record
    // from elsewhere is the entry with its serial.
    const bool inList = !list.empty() && std::less_equal<const DevInfo*>()(list.data(), &dev) &&
                        std::less<const DevInfo*>()(&dev, list.data() + list.size());
    // Example: dev is list[2] and list[0] has its IP and serial. inList is true, so this returns
    // true (a duplicate). For an outside copy of list[0], the same entry is skipped as dev's own,
    // and only a different serial at that IP returns true.
    for (const DevInfo& other : list) {
        if (&other == &dev || !SameIP(other, dev))
            continue;
        if (inList || !SameSerial(other, dev))
            return true;
    }
    return false;
}

bool DevInfoLists::IsDevInSearchReadyDevsInfo(const DevInfo& dev) const
{
    std::lock_guard<ListLock> guard(m_lockReady);
    return ListHasSerial(m_vecSearchReadyDevsInfo, dev);
}

bool DevInfoLists::IsDevInImageStreamTestDevsInfo(const DevInfo& dev) const
{
    std::lock_guard<ListLock> guard(m_lockStream);
    if (!ListHasSerial(m_vecImageStreamTestDevsInfo, dev))
        return false;
    // Logged only when the device is found.
    LogPrint(LOG_INFO, "LeftTopWidget::IsDevInImageStreamTestDevsInfo() dev in m_vecImageStreamTestDevsInfo, IP=%.256s, SN=%.32s",
             dev.ipcEntry.szIP, dev.ipcEntry.ipc_sn);
    return true;
}

bool DevInfoLists::IsExitDevByIP(const DevInfo& dev) const
{
    std::lock_guard<ListLock> guard(m_lockSearch);
    if (!ListHasOtherWithIP(m_vecSearchDevsInfo, dev))
        return false;
    LogPrint(LOG_INFO, "LeftTopWidget::IsExitDevByIP() bExsitIp=true break,  IP=%.256s, SN=%.32s", dev.ipcEntry.szIP,
             dev.ipcEntry.ipc_sn);
    return true;
}

int64_t DevInfoLists::NewLoginSerial()
{
    // fetch_add returns the value before the add, so the first call gives 1 and 0 stays free to
    // mean "no login".
    return m_lastLoginSerial.fetch_add(1) + 1;
}

void DevInfoLists::BumpGeneration()
{
    // The counter moves before the callback, so the callback already reads the new Generation().
    m_generation.fetch_add(1);
    if (m_onGenerationChanged)
        m_onGenerationChanged();
}

void DevInfoLists::SetCurrentDevice(const DevInfo& dev, const std::function<void(DevInfo& previous)>& retire)
{
    {
        std::lock_guard<ListLock> guard(m_lockStream);
        // retire runs under the stream lock on the outgoing record before it is overwritten. Its
        // teardown therefore still sees the old play port and stream handle, and no other thread
        // can read the record half replaced.
        if (retire)
            retire(m_PlayInfo);
        CopyDevInfo(m_PlayInfo, dev);
        // The new device is on the line, so a left mark from the previous one must not carry over.
        m_curDevLeft = false;
    }
    // Called after the lock is released, so the generation callback never runs under the stream
    // lock.
    BumpGeneration();
}

void DevInfoLists::ClearCurrentDevice()
{
    {
        std::lock_guard<ListLock> guard(m_lockStream);
        // With lUserID 0, every handle check below (UpdateCurrentDevice, IsCurrentLogin, MarkLeft)
        // refuses until a new device is set.
        ZeroDevInfo(m_PlayInfo);
        m_curDevLeft = false;
    }
    BumpGeneration();
    StreamTestInputChanged();
}

bool DevInfoLists::MarkCurrentDeviceLeft(int64_t loginHandle)
{
    return MarkLeft(loginHandle, false, nullptr);
}

bool DevInfoLists::MarkCurrentLoginLost(int64_t loginHandle, int64_t* loginSerial)
{
    return MarkLeft(loginHandle, true, loginSerial);
}

bool DevInfoLists::MarkLeft(int64_t loginHandle, bool openLoginOnly, int64_t* loginSerial)
{
    {
        std::lock_guard<ListLock> guard(m_lockStream);
        // Both callers need a live handle that is the current device's. A zeroed current device
        // (lUserID 0) matches no event.
        if (loginHandle <= 0 || m_PlayInfo.lUserID != loginHandle)
            return false;
        // Example: the current device holds handle 5 with serial 12, and serial 12 was logged out.
        // A loss reported for handle 5 now belongs to whichever login the SDK gave 5 to next, so
        // it is refused.
        if (openLoginOnly && IsClosedLogin(m_PlayInfo.lLoginSerial))
            return false;
        if (loginSerial)
            *loginSerial = m_PlayInfo.lLoginSerial;
        // Logs only on the first transition; a repeat still returns true.
        if (!m_curDevLeft)
            LogPrint(LOG_INFO, "LeftTopWidget: the current device has left, SN=%.32s, IP=%.256s, lUserID=%lld",
                     m_PlayInfo.ipcEntry.ipc_sn, m_PlayInfo.ipcEntry.szIP, (long long)loginHandle);
        m_curDevLeft = true;
    }
    // Runs outside the lock so the callback may take list locks of its own.
    StreamTestInputChanged();
    return true;
}

bool DevInfoLists::CurrentDeviceLeft() const
{
    std::lock_guard<ListLock> guard(m_lockStream);
    return m_curDevLeft;
}

DevInfo DevInfoLists::CurrentDevice() const
{
    std::lock_guard<ListLock> guard(m_lockStream);
    // Copied under the lock, so all fields, including the four atomic ones, come from one moment.
    return CopyOfDevInfo(m_PlayInfo);
}

int64_t DevInfoLists::CurrentLoginHandle() const
{
    std::lock_guard<ListLock> guard(m_lockStream);
    return m_PlayInfo.lUserID;
}

bool DevInfoLists::IsCurrentLogin(int64_t loginHandle) const
{
    std::lock_guard<ListLock> guard(m_lockStream);
    if (loginHandle <= 0 || m_PlayInfo.lUserID != loginHandle)
        return false;
    // The closed-login check takes the leaf logins lock while the stream lock is held, as the lock
    // order allows.
    return !IsClosedLogin(m_PlayInfo.lLoginSerial);
}

void DevInfoLists::CloseLogin(int64_t loginSerial)
{
    // A serial of 0 or less means no station login; it is never recorded, so IsClosedLogin reports
    // it open.
    if (loginSerial <= 0)
        return;
    std::lock_guard<ListLock> guard(m_lockLogins);
    // The set only grows: one entry per logout, kept for the process's life.
    m_closedLogins.insert(loginSerial);
}

bool DevInfoLists::IsClosedLogin(int64_t loginSerial) const
{
    if (loginSerial <= 0)
        return false;
    std::lock_guard<ListLock> guard(m_lockLogins);
    return m_closedLogins.count(loginSerial) != 0;
}

bool DevInfoLists::UpdateCurrentDevice(int64_t loginHandle, const std::function<void(DevInfo&)>& change)
{
    {
        std::lock_guard<ListLock> guard(m_lockStream);
        if (loginHandle <= 0 || m_PlayInfo.lUserID != loginHandle)
            return false;
        change(m_PlayInfo);
    }
    StreamTestInputChanged();
    return true;
}

namespace {

// Runs visit under the search-list lock; a visit from inside another (a login
// or free-address search during a pass over the list) already holds it.
template <typename Visit>
void UnderSearchLock(ListLock& lock, Visit visit)
{
    // Taking the search lock again on this thread would lock it twice, which the lock order
    // forbids. A nested visit therefore runs under the hold its outer visit already has.
    if (lock.RankHeldByThisThread()) {
        visit();
        return;
    }
    std::lock_guard<ListLock> guard(lock);
    visit();
}

}  // namespace

void DevInfoLists::WithSearchLists(
    const std::function<void(DevList& search, DevList& uploadFinished, DevList& uploading)>& visit)
{
    UnderSearchLock(m_lockSearch,
                    [&] { visit(m_vecSearchDevsInfo, m_vecUploadFileFinishDevsInfo, m_vecUploadingDevsInfo); });
}

void DevInfoLists::WithSearchList(const std::function<void(DevList& search)>& visit)
{
    UnderSearchLock(m_lockSearch, [&] { visit(m_vecSearchDevsInfo); });
}

// The lock is mutable, so a const reader can still take it.
void DevInfoLists::ReadSearchList(const std::function<void(const DevList& search)>& visit) const
{
    UnderSearchLock(m_lockSearch, [&] { visit(m_vecSearchDevsInfo); });
}

void DevInfoLists::ForEachSearchDev(const std::function<void(DevInfo&)>& visit)
{
    WithSearchList([&](DevList& search) {
        for (DevInfo& dev : search)
            visit(dev);
    });
}

bool DevInfoLists::UpdateSearchDev(const std::function<bool(const DevInfo&)>& match,
                                   const std::function<void(DevInfo&)>& change)
{
    bool found = false;
    WithSearchList([&](DevList& search) {
        // Only the first match is changed; later records that match are left untouched.
        auto it = std::find_if(search.begin(), search.end(), match);
        if (it == search.end())
            return;
        change(*it);
        found = true;
    });
    return found;
}

bool DevInfoLists::SearchListHeldByThisThread() const
{
    return m_lockSearch.RankHeldByThisThread();
}

void DevInfoLists::WithReadyList(const std::function<void(DevList& ready)>& visit)
{
    std::lock_guard<ListLock> guard(m_lockReady);
    visit(m_vecSearchReadyDevsInfo);
}

void DevInfoLists::WithStreamList(
    const std::function<void(DevList& stream, std::vector<int64_t>& finished, bool& replaced)>& visit)
{
    {
        std::lock_guard<ListLock> guard(m_lockStream);
        // The callback runs after release on every call, even when visit changed nothing.
        visit(m_vecImageStreamTestDevsInfo, m_lDelReadyDev, m_bImageStreamTestDevsInfoUpdate);
    }
    StreamTestInputChanged();
}

bool DevInfoLists::TakeNextStreamTestDevice(int64_t& lastItem, DevInfo* next)
{
    std::lock_guard<ListLock> guard(m_lockStream);
    std::vector<DevInfo>& list = m_vecImageStreamTestDevsInfo;
    // A list the search thread replaced restarts from index 0, since the old lastItem indexes a
    // different list.
    if (m_bImageStreamTestDevsInfoUpdate) {
        LogPrint(LOG_INFO, "LeftTopWidget::ExecuteImageStreamTestThread() m_bImageStreamTestDevsInfoUpdate=true, set m_lLastItem=-1, pVecImageStreamTestDevs->size()=%d",
                 int(list.size()));
        m_bImageStreamTestDevsInfoUpdate = false;
        lastItem = -1;
    } else if (lastItem >= int64_t(list.size()) - 1) {
        return false;
    }
    // i is not advanced after an erase, because the next record shifts into index i.
    for (int64_t i = lastItem + 1; i < int64_t(list.size());) {
        const DevInfo& dev = list[size_t(i)];
        if (dev.lUserID <= 0 || dev.lLoginStatus != 1) {
            list.erase(list.begin() + i);
            continue;
        }
        // lastItem is still the previous index here, so the next pass retries this same record.
        if (!LookupDevType(dev.lUserID, nullptr))
            return false;   // its type reply has not come: a later pass takes it
        lastItem = i;
        // The current device's own login, or its serial while it is still on
        // the line; once it has left, its serial found again is a retest. Its
        // login, not its handle: the SDK may give a handle it took back to
        // the next camera.
        if (SameLogin(dev, m_PlayInfo) || (SameSerial(dev, m_PlayInfo) && !m_curDevLeft)) {
            LogPrint(LOG_INFO, "LeftTopWidget::ExecuteImageStreamTestThread() i=%d, get myself Dev, continue", int(i));
            ++i;
            continue;
        }
        LogPrint(LOG_INFO, "LeftTopWidget::ExecuteImageStreamTestThread(), i=%d, lUserID=%lld, Ip=%.256s, SN=%.32s, Begin Play Dev",
                 int(i), (long long)dev.lUserID, dev.ipcEntry.szIP, dev.ipcEntry.ipc_sn);
        // next must point to a record; it is written without a null test.
        CopyDevInfo(*next, dev);
        return true;
    }
    return false;
}

void DevInfoLists::QueueFinishedDevice(int64_t loginSerial)
{
    std::lock_guard<ListLock> guard(m_lockStream);
    // Duplicates are not filtered; each call appends one serial.
    m_lDelReadyDev.push_back(loginSerial);
}

void DevInfoLists::ReadCurrentDevice(const std::function<void(const DevInfo&)>& read) const
{
    std::lock_guard<ListLock> guard(m_lockStream);
    read(m_PlayInfo);
}

void DevInfoLists::ChangeCurrentDevice(const std::function<void(DevInfo&)>& change)
{
    {
        std::lock_guard<ListLock> guard(m_lockStream);
        change(m_PlayInfo);
    }
    StreamTestInputChanged();
}

bool DevInfoLists::LookupDevType(int64_t loginHandle, DevTypeInfo* out) const
{
    std::lock_guard<ListLock> guard(m_lockDevType);
    auto it = m_mapLoginDevType.constFind(loginHandle);
    if (it == m_mapLoginDevType.constEnd())
        return false;
    // out may be null, for a test of presence only, as TakeNextStreamTestDevice does.
    if (out)
        *out = it.value();
    return true;
}

bool DevInfoLists::InsertDevType(int64_t loginHandle, const DevTypeInfo& info)
{
    {
        std::lock_guard<ListLock> guard(m_lockDevType);
        // The first type reply for a handle wins, and the callback runs only when something was
        // inserted.
        if (m_mapLoginDevType.contains(loginHandle))
            return false;
        m_mapLoginDevType.insert(loginHandle, info);
    }
    StreamTestInputChanged();
    return true;
}

void DevInfoLists::StreamTestInputChanged()
{
    if (m_onStreamTestInput)
        m_onStreamTestInput();
}

void DevInfoLists::RemoveDevType(int64_t loginHandle)
{
    std::lock_guard<ListLock> guard(m_lockDevType);
    m_mapLoginDevType.remove(loginHandle);
}

void DevInfoLists::ClearDevTypes()
{
    std::lock_guard<ListLock> guard(m_lockDevType);
    m_mapLoginDevType.clear();
}

int DevInfoLists::DevTypeCount() const
{
    std::lock_guard<ListLock> guard(m_lockDevType);
    return m_mapLoginDevType.size();
}

DevTypeInfo DevInfoLists::CurrentDevType() const
{
    std::lock_guard<ListLock> guard(m_lockDevType);
    return m_SvrRetDevTypeInfo;
}

void DevInfoLists::SetCurrentDevType(const DevTypeInfo& info)
{
    std::lock_guard<ListLock> guard(m_lockDevType);
    m_SvrRetDevTypeInfo = info;
}

void DevInfoLists::ResetCurrentDevType()
{
    // Goes through SetCurrentDevType, so the reset takes the same device-type lock.
    SetCurrentDevType(DevTypeInfo());
}
