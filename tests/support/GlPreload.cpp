/*
 * Reads STATION_GL_PRELOAD: drops LD_PRELOAD here when it is set, and copies it into a child's
 * environment when non-empty.
 */
#include "GlPreload.h"

#include <QProcessEnvironment>

namespace {

const char kPreload[] = "STATION_GL_PRELOAD";

}  // namespace

void KeepGlPreloadToThisProgram()
{
    if (qEnvironmentVariableIsSet(kPreload))
        qunsetenv("LD_PRELOAD");
}

void HandOnGlPreload(QProcessEnvironment* env)
{
    const QString preload = qEnvironmentVariable(kPreload);
    if (!preload.isEmpty())
        env->insert("LD_PRELOAD", preload);
}
