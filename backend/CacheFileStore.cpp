/*
 * Keeps DevTestResult records as raw fixed-size bytes in one file per day, named by date with
 * optional spare files numbered 1 to 9. AppendRecords adds records at the end and pads a cut-off
 * tail first; ReadRecords reads whole records and can hand back trailing partial bytes;
 * WriteRecords replaces a file through a temporary file, a rename and a folder sync, and deletes
 * it when nothing is left. RecordDamage checks a record's serial and every result field listed by
 * ResultFields.
 */
#include "CacheFileStore.h"

#include "Clock.h"
#include "FileSync.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// EINTR is retried and short writes continue; any other error or a zero write returns false,
// leaving the bytes already written in place.
bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

}  // namespace

QString CacheFileStore::DayFileName(const WallTime& day, int spare)
{
    // A spare of zero or less names the day's own file; spare 2 gives YYYY-MM-DD-2.dat.
    if (spare > 0)
        return QString::asprintf("%04d-%02d-%02d-%d.dat", day.year, day.month, day.day, spare);
    return QString::asprintf("%04d-%02d-%02d.dat", day.year, day.month, day.day);
}

bool CacheFileStore::IsDayFileName(const QString& name)
{
    // Only spare numbers 1 to 9 match; month and day digits are not range-checked.
    static const QRegularExpression pattern("^\\d{4}-\\d{2}-\\d{2}(-[1-9])?\\.dat$");
    return pattern.match(name).hasMatch();
}

QStringList CacheFileStore::DayFiles(const QString& folder)
{
    QStringList out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& f : entries) {
        if (IsDayFileName(f.fileName()))
            out.append(f.fileName());
    }
    // By day, then the day's own file before its spares (by bytes a spare's "-" would come first).
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        // The first ten characters are the YYYY-MM-DD date; within a day the shorter name comes
        // first, so YYYY-MM-DD.dat (14 characters) sorts before YYYY-MM-DD-1.dat (16).
        const QString dayA = a.left(10);
        const QString dayB = b.left(10);
        if (dayA != dayB)
            return dayA < dayB;
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return out;
}

const std::vector<int32_t DevTestResult::*>& CacheFileStore::ResultFields()
{
    using R = DevTestResult;
    // RecordDamage range-checks exactly these fields; a result field left out of this list is not
    // checked.
    static const std::vector<int32_t R::*> fields = {
        &R::sn_result, &R::m_iTestVersion, &R::m_iTestVideo, &R::lamp_panel_result, &R::bind_result,
        &R::tuya_authorize_result, &R::func_code_result, &R::cusr_authorize_result, &R::rtc_result,
        &R::wifi_signal_result, &R::wifi_performance_result, &R::tf_card_result, &R::vrl_result, &R::vrl_result2,
        &R::qr_code_print_result, &R::qr_code_check_result, &R::trumpet_result, &R::mic_result,
        &R::audio_alarm_file_result, &R::fill_light_result, &R::human_alarm_io_result, &R::ircut_day_result,
        &R::ircut_night_result, &R::ptz_up_result, &R::ptz_down_result, &R::ptz_left_result, &R::ptz_right_result,
        &R::ptz_reset_result, &R::sync_time_result, &R::restore_result, &R::format_sdcard_result,
        &R::focus_add_result, &R::focus_sub_result, &R::zoom_add_result, &R::zoom_sub_result, &R::aper_add_result,
        &R::aper_sub_result, &R::video_result2, &R::fill_light_result2, &R::ircut_day_result2,
        &R::ircut_night_result2, &R::preset_point_call_result, &R::total_result,
    };
    return fields;
}

const char* CacheFileStore::RecordDamage(const DevTestResult& r)
{
    const size_t serialLength = ResultTextLength(r.dev_sn);
    if (serialLength == 0)
        return "serial empty";
    // A serial filling the whole array leaves no room for a terminating NUL.
    if (serialLength == sizeof(r.dev_sn))
        return "serial not terminated";
    for (size_t i = 0; i < serialLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(r.dev_sn[i]);
        // Only printable ASCII, 0x20 to 0x7E, is accepted.
        if (c < 0x20 || c > 0x7E)
            return "serial not printable";
    }
    for (const auto field : ResultFields()) {
        // Each result must be -1, 0 or 1; the first problem found is returned as fixed text, and
        // nullptr means none.
        if (r.*field < -1 || r.*field > 1)
            return "result out of range";
    }
    return nullptr;
}

DevTestResult CacheFileStore::PaddedRecord(const QByteArray& bytes)
{
    DevTestResult r;
    memset(&r, 0, sizeof(r));
    // Input shorter than a record is zero-filled; longer input is cut to one record.
    memcpy(&r, bytes.constData(), std::min(size_t(bytes.size()), sizeof(r)));
    return r;
}

bool CacheFileStore::AppendRecords(const QString& path, const std::vector<DevTestResult>& records)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        LogPrint(LOG_GENERAL, "CacheFileStore::AppendRecords() can't open %s, errno=%d", name.constData(), errno);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    // A size that is not a whole number of records means an earlier append stopped midway; with
    // 40-byte records and a 100-byte file, 20 zeros are written so new records start on a
    // boundary. If fstat fails, nothing is written.
    const size_t cut = ok ? size_t(st.st_size) % sizeof(DevTestResult) : 0;
    if (cut != 0) {
        LogPrint(LOG_GENERAL, "CacheFileStore::AppendRecords() %s ends in %d bytes of a record, padded to a whole one",
                 name.constData(), int(cut));
        const QByteArray zeros(int(sizeof(DevTestResult) - cut), '\0');
        ok = WriteAll(fd, zeros.constData(), size_t(zeros.size()));
    }
    ok = ok && WriteAll(fd, reinterpret_cast<const char*>(records.data()), records.size() * sizeof(DevTestResult));
    // Success needs the data flushed to disk; close always runs, and its failure also fails the
    // call.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        LogPrint(LOG_GENERAL, "CacheFileStore::AppendRecords() writing %s failed, errno=%d", name.constData(), errno);
    return ok;
}

bool CacheFileStore::ReadRecords(const QString& path, std::vector<DevTestResult>* records, QByteArray* tail)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // Records are appended to *records without clearing it first.
    const int whole = bytes.size() / RECORD_SIZE;
    for (int i = 0; i < whole; ++i) {
        DevTestResult r;
        memcpy(&r, bytes.constData() + i * RECORD_SIZE, sizeof(r));
        records->push_back(r);
    }
    if (bytes.size() % RECORD_SIZE != 0) {
        LogPrint(LOG_GENERAL, "CacheFileStore::ReadRecords() %s: %d trailing bytes are not a whole record",
                 qPrintable(path), bytes.size() % RECORD_SIZE);
        // The partial bytes go to tail so WriteRecords can put them back; tail is left untouched
        // when the file is whole.
        if (tail)
            *tail = bytes.mid(whole * RECORD_SIZE);
    }
    return true;
}

bool CacheFileStore::WriteRecords(const QString& path, const std::vector<DevTestResult>& records,
                                  const QByteArray& tail)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray target = QFile::encodeName(path);
    // With nothing to keep the file is deleted; a file already missing counts as success.
    if (records.empty() && tail.isEmpty()) {
        if (::unlink(target.constData()) != 0 && errno != ENOENT)
            return false;
        FileSync::SyncFolder(folder);
        return true;
    }
    // Writing a .tmp file and renaming it over the target leaves the target with either its old or
    // its new bytes; the temporary file is removed on failure.
    const QByteArray temp = target + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        LogPrint(LOG_GENERAL, "CacheFileStore::WriteRecords() can't create %s, errno=%d", temp.constData(), errno);
        return false;
    }
    bool ok = WriteAll(fd, reinterpret_cast<const char*>(records.data()), records.size() * sizeof(DevTestResult));
    ok = ok && WriteAll(fd, tail.constData(), size_t(tail.size()));
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        LogPrint(LOG_GENERAL, "CacheFileStore::WriteRecords() writing %s failed, errno=%d", target.constData(), errno);
        ::unlink(temp.constData());
        return false;
    }
    // Syncing the folder makes the rename itself durable.
    FileSync::SyncFolder(folder);
    return true;
}
