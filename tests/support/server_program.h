#pragma once

#include <QString>

// The server program an end-to-end test runs: tesselserver, unless the test is
// registered a second time to run against tesselserverd.
inline QString serverProgram() {
    return qEnvironmentVariable("TESSEL_SERVER_PROGRAM", QStringLiteral(TESSELSERVER_PATH));
}
