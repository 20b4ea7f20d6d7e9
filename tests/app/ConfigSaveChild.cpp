// Child of the config.ini save-kill test: saves the whole store over the
// given file again and again, the two records in turn, until it is killed.
//   app_config_save_child <config.ini path>
#include "CConfigFile.h"
#include "ConfigSaveRecords.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    CConfigFile store(QString::fromLocal8Bit(argv[1]));
    const ConfigInfo records[] = {KillSaveRecord(0), KillSaveRecord(1)};
    printf("ready\n");
    fflush(stdout);
    for (unsigned i = 0;; ++i) {
        if (store.SaveAll(records[i % 2]) != 0) {
            printf("save failed\n");
            fflush(stdout);
            return 1;
        }
    }
}
