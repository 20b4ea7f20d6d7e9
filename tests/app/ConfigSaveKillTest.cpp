// A save of config.ini cut short: a child saves the whole store in a loop and
// is killed with SIGKILL at random moments. Nothing of the settings may be left
// outside config.ini's folder (the system temporary folder stays empty), the
// file is always one whole save (the one before or the one after), and what
// the kill left in the folder is gone after the next save.
#include "CConfigFile.h"
#include "ChildProcess.h"
#include "ConfigSaveRecords.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

constexpr int kKills = 30;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The names in a folder, joined by ", ".
std::string Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(", ")
        .toStdString();
}

// The bytes a save of each record leaves, the other one saved before it.
struct SavedBytes {
    QByteArray record[2];
};

SavedBytes ExpectedBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    SavedBytes out;
    CConfigFile store(path);
    for (int which : {0, 1, 0}) {
        EXPECT_EQ(store.SaveAll(KillSaveRecord(which)), 0);
        out.record[which] = ReadAll(path);
    }
    return out;
}

}  // namespace

TEST(ConfigSaveKillTest, AKilledSaveLeavesNothingOutsideTheFolderAndTheFileWhole)
{
    const SavedBytes expected = ExpectedBytes();
    ASSERT_NE(expected.record[0], expected.record[1]);
    std::mt19937 random(20240611);
    int leftovers = 0;
    int newerSaves = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(testing::Message() << "kill " << kill);
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkpath("app") && QDir(root.path()).mkpath("tmp"));
        const QString app = root.filePath("app");
        const QString tmp = root.filePath("tmp");
        const QString config = app + "/config.ini";
        ASSERT_TRUE(WriteAll(config, expected.record[0]));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp);
        child.setProcessEnvironment(env);
        child.start(QString::fromLocal8Bit(CONFIG_SAVE_CHILD), {config});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        ASSERT_TRUE(WaitUntilReady(child, &output)) << output.constData();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(random)));
        child.kill();   // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        ASSERT_FALSE(output.contains("save failed"));

        EXPECT_EQ(Entries(tmp), "") << "left in the temporary folder";
        const QByteArray bytes = ReadAll(config);
        EXPECT_TRUE(bytes == expected.record[0] || bytes == expected.record[1]) << "a half save:\n"
                                                                                 << bytes.constData();
        newerSaves += bytes == expected.record[1];
        const std::string left = Entries(app);
        const std::string saving = QFileInfo(CConfigFile(config).SavingPath()).fileName().toStdString();
        EXPECT_TRUE(left == "config.ini" || left == "config.ini, " + saving) << left;
        leftovers += left != "config.ini";

        // The next save replaces what the kill left, and writes nothing outside the folder either.
        {
            const ScopedEnv privateTmp("TMPDIR", QFile::encodeName(tmp));
            CConfigFile store(config);
            ASSERT_EQ(store.SaveAll(KillSaveRecord(1)), 0);
        }
        EXPECT_EQ(Entries(app), "config.ini");
        EXPECT_EQ(Entries(tmp), "");
        EXPECT_EQ(ReadAll(config), expected.record[1]);
    }
    printf("kills: %d; config.ini held record B after %d (A after the others); a file of the cut save was left beside "
           "it after %d, gone after the next save\n",
           kKills, newerSaves, leftovers);
}

// What a killed save leaves beside config.ini, whatever it holds, is taken
// over by the next save; a config.ini that is a link stays one.
TEST(ConfigSaveKillTest, TheNextSaveTakesOverTheFileACutSaveLeft)
{
    const SavedBytes expected = ExpectedBytes();
    QTemporaryDir root;
    const QString real = root.filePath("config-real.ini");
    const QString link = root.filePath("config.ini");
    ASSERT_TRUE(WriteAll(real, expected.record[0]));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
    CConfigFile store(link);
    const QString saving = store.SavingPath();
    ASSERT_EQ(QFileInfo(saving).absolutePath(), QFileInfo(real).absolutePath());
    ASSERT_TRUE(WriteAll(saving, QByteArray(100000, 'x') + "\n[CONFIG]\nSSID=half"));
    ASSERT_TRUE(QFile::setPermissions(saving, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    ASSERT_EQ(store.SaveAll(KillSaveRecord(1)), 0);
    EXPECT_FALSE(QFile::exists(saving));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(real), expected.record[1]);
    // config.ini's own permissions, not those of the file the cut save left.
    EXPECT_EQ(QFile::permissions(real) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(Entries(root.path()), "config-real.ini, config.ini");
}
