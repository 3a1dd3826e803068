// The stream of a PostgreSQL table's rows beside the ODBC connection (see odbc_wire.h).
#include "platform/dbprov/odbc/odbc_wire.h"

#include "platform/com/bstr.h"

#include <array>

namespace dbprov::odbc {

namespace {

// The column types whose server text the rowset turns into the driver's values: whole numbers
// and reals are parsed as the driver converts them, booleans become the driver's 1 and 0, the rest
// stays the server's text, as the driver hands it over (dates and timestamps are read as text in
// either way: see columnSql). Others (uuid, money, bytea, ...) the driver rewrites.
bool streamableType(const std::string& typeName) {
    static constexpr std::array<const char*, 13> kTypes = {
        "int2",   "int4",    "int8", "float4",    "float8",      "text", "varchar",
        "bpchar", "numeric", "date", "timestamp", "timestamptz", "bool"};
    for (const char* t : kTypes)
        if (typeName == t) return true;
    return false;
}

// The ODBC session's values of the settings that decide the server's texts, and where the stream
// connects: one row of texts, or nothing when the query failed.
struct SessionSettings {
    std::string port, database, user, server;
    bool inTransaction = false;
    std::vector<std::pair<std::string, std::string>> texts;
};

// What tells one server and database from another: the stream must reach the driver's, also
// where the driver goes through a tunnel or a pooler to a port of another number.
// Read in the same settings on both connections.
constexpr const char* kServerIdentity =
    "SELECT extract(epoch FROM pg_postmaster_start_time())::text || ' ' || (SELECT oid FROM "
    "pg_database WHERE datname = current_database())::text";

bool readSessionSettings(Connection& connection, SessionSettings* out) {
    // The role decides which rows and tables the session may read (and whose schema "$user" in
    // the search path names): the session's current user, also after a change of the session's
    // authorization; a role the stream's login may not take keeps the read on the driver.
    // A write's limit of the waits for locks holds for its statements on the stream too.
    static constexpr std::array<const char*, 7> kSettings = {
        "TimeZone",    "DateStyle", "IntervalStyle", "extra_float_digits",
        "search_path", "role",      "lock_timeout"};
    auto stmt = connection.newStatement();
    if (!stmt ||
        !succeeded(stmt->execDirect(
            u"SELECT current_setting('port'), current_database(), session_user, "
            u"current_setting('TimeZone'), current_setting('DateStyle'), "
            u"current_setting('IntervalStyle'), current_setting('extra_float_digits'), "
            u"current_setting('search_path'), current_user::text, current_setting('lock_timeout'), "
            u"extract(epoch FROM "
            u"pg_postmaster_start_time())::text "
            u"|| ' ' || (SELECT oid FROM pg_database WHERE datname = current_database())::text, "
            u"(now() = statement_timestamp())::int::text")) ||
        !succeeded(stmt->fetch()))
        return false;
    std::vector<std::string> values;
    for (std::uint16_t c = 1; c <= 5 + kSettings.size(); ++c) {
        std::optional<std::u16string> text;
        if (!succeeded(stmt->getText(c, &text)) || !text) return false;
        values.push_back(com::Utf16ToUtf8(*text));
    }
    out->port = values[0];
    out->database = values[1];
    out->user = values[2];
    out->texts.clear();
    for (std::size_t i = 0; i < kSettings.size(); ++i)
        out->texts.emplace_back(kSettings[i], values[3 + i]);
    out->server = values[3 + kSettings.size()];
    // A statement of its own transaction starts at the transaction's start; inside a transaction
    // block (one a command opened) it does not.
    out->inTransaction = values.back() != "1";
    return true;
}

std::string utf8Key(std::u16string_view connectionString, std::u16string_view key) {
    std::u16string value;
    return findOdbcKey(connectionString, key, &value) ? com::Utf16ToUtf8(value) : std::string();
}

} // namespace

void rememberWireLogin(Link& link, std::u16string_view connectionString) {
    link.wireLogin.password = utf8Key(connectionString, u"PWD");
    if (link.wireLogin.password.empty())
        link.wireLogin.password = utf8Key(connectionString, u"Password");
    link.wireLogin.sslMode = utf8Key(connectionString, u"SSLmode");
    link.wireLogin.port = utf8Key(connectionString, u"Port");
}

bool readsOverWire(const TableShape& shape) {
    if (shape.typeNames.size() != shape.columns.size() || shape.columns.empty()) return false;
    for (const std::string& t : shape.typeNames)
        if (!streamableType(t)) return false;
    return true;
}

std::shared_ptr<postgres::WireConnection> wireFor(Link& link) {
    if (link.profile.kind != DriverKind::PostgreSql || link.wireRefused) return nullptr;
    // Inside a transaction the driver's connection sees rows the stream's could not.
    if (!link.connection->autoCommit()) return nullptr;
    if (link.wire && link.wire->streaming()) return nullptr; // another rowset is reading it
    SessionSettings settings;
    if (!readSessionSettings(*link.connection, &settings)) {
        link.wireRefused = true;
        return nullptr;
    }
    if (settings.inTransaction) return nullptr;
    const bool fresh = !link.wire;
    if (fresh) {
        postgres::WireLogin login = link.wireLogin;
        if (login.port.empty()) login.port = settings.port;
        login.database = settings.database;
        login.user = settings.user;
        link.wire = postgres::WireConnection::connect(login, nullptr);
        if (!link.wire) {
            link.wireRefused = true;
            return nullptr;
        }
    }
    if (!link.wire->configure(settings.texts, nullptr)) {
        link.wire.reset();
        return nullptr;
    }
    link.wire->setStop(link.lockWait.stop);
    if (fresh && link.wire->singleText(kServerIdentity) != settings.server) {
        link.wire.reset();
        link.wireRefused = true;
        return nullptr;
    }
    return link.wire;
}

} // namespace dbprov::odbc
