// The PostgreSQL test cluster the PostgreSQL benchmarks run against, as scripts/pg-test-cluster.sh
// announces it (KELVO_TEST_PG_*), with the connection strings of the driver, the engine and libpq.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace pgbench {

struct Server {
    std::string host, port, user, db;
    std::string direct() const {
        return "Driver={PostgreSQL Unicode};Server=" + host + ";Port=" + port + ";Database=" + db +
               ";UID=" + user;
    }
    std::string engine() const {
        return "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={PostgreSQL Unicode};Port=" +
               port + "\";Location=" + host + ";Initial Catalog=" + db + ";User ID=" + user;
    }
    std::string libpq() const {
        return "host='" + host + "' port=" + port + " user='" + user + "' dbname='" + db + "'";
    }
};

// The cluster of the environment; nothing (and a line saying how to start one) without it.
inline std::optional<Server> ServerFromEnvironment() {
    const char* host = std::getenv("KELVO_TEST_PG_HOST");
    const char* port = std::getenv("KELVO_TEST_PG_PORT");
    const char* user = std::getenv("KELVO_TEST_PG_USER");
    const char* db = std::getenv("KELVO_TEST_PG_DB");
    if (!host || !port || !user || !db) {
        std::fprintf(stderr, "no PostgreSQL test cluster: start it with scripts/pg-test-cluster.sh "
                             "(KELVO_TEST_PG_* unset)\n");
        return std::nullopt;
    }
    return Server{host, port, user, db};
}

} // namespace pgbench
