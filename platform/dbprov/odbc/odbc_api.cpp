// The unixODBC calls behind odbc_api.h. Every text crosses as UTF-16 through the wide entry
// points (SQLWCHAR is two bytes here), so names and values in any script survive; long values are
// read in chunks until the driver says there is no more.
#include "platform/dbprov/odbc/odbc_api.h"

#include "platform/com/bstr.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <utility>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC calls take UTF-16");
static_assert(sizeof(SQLLEN) == sizeof(std::int64_t), "indicators are kept as 64-bit integers");
static_assert(int(dbprov::odbc::Info::DriverName) == SQL_DRIVER_NAME);
static_assert(int(dbprov::odbc::Info::DriverVer) == SQL_DRIVER_VER);
static_assert(int(dbprov::odbc::Info::ServerName) == SQL_SERVER_NAME);
static_assert(int(dbprov::odbc::Info::DatabaseName) == SQL_DATABASE_NAME);
static_assert(int(dbprov::odbc::Info::DbmsName) == SQL_DBMS_NAME);
static_assert(int(dbprov::odbc::Info::DbmsVer) == SQL_DBMS_VER);
static_assert(int(dbprov::odbc::Info::DataSourceReadOnly) == SQL_DATA_SOURCE_READ_ONLY);
static_assert(int(dbprov::odbc::Info::IdentifierCase) == SQL_IDENTIFIER_CASE);
static_assert(int(dbprov::odbc::Info::IdentifierQuoteChar) == SQL_IDENTIFIER_QUOTE_CHAR);
static_assert(int(dbprov::odbc::Info::UserName) == SQL_USER_NAME);
static_assert(int(dbprov::odbc::Info::QuotedIdentifierCase) == SQL_QUOTED_IDENTIFIER_CASE);
static_assert(int(dbprov::odbc::Info::AlterTable) == SQL_ALTER_TABLE);
static_assert(int(dbprov::odbc::Info::TxnCapable) == SQL_TXN_CAPABLE);
static_assert(int(dbprov::odbc::ColumnField::TypeName) == SQL_DESC_TYPE_NAME);
static_assert(int(dbprov::odbc::ColumnField::AutoUniqueValue) == SQL_DESC_AUTO_UNIQUE_VALUE);
static_assert(int(dbprov::odbc::ColumnField::Updatable) == SQL_DESC_UPDATABLE);
static_assert(int(dbprov::odbc::ColumnField::BaseColumnName) == SQL_DESC_BASE_COLUMN_NAME);
static_assert(int(dbprov::odbc::ColumnField::BaseTableName) == SQL_DESC_BASE_TABLE_NAME);
static_assert(int(dbprov::odbc::ColumnField::SchemaName) == SQL_DESC_SCHEMA_NAME);
static_assert(int(dbprov::odbc::ColumnField::TableName) == SQL_DESC_TABLE_NAME);
static_assert(int(dbprov::odbc::ColumnField::Nullable) == SQL_DESC_NULLABLE);
static_assert(int(dbprov::odbc::ColumnField::ConciseType) == SQL_DESC_CONCISE_TYPE);
static_assert(int(dbprov::odbc::ColumnField::Length) == SQL_DESC_LENGTH);
static_assert(int(dbprov::odbc::ColumnField::Precision) == SQL_DESC_PRECISION);
static_assert(int(dbprov::odbc::ColumnField::Scale) == SQL_DESC_SCALE);
static_assert(int(dbprov::odbc::ColumnField::OctetLength) == SQL_DESC_OCTET_LENGTH);
static_assert(int(dbprov::odbc::ColumnField::Unsigned) == SQL_DESC_UNSIGNED);

namespace dbprov::odbc {

namespace {

Ret toRet(SQLRETURN rc) {
    switch (rc) {
    case SQL_SUCCESS:
        return Ret::Success;
    case SQL_SUCCESS_WITH_INFO:
        return Ret::SuccessWithInfo;
    case SQL_NO_DATA:
        return Ret::NoData;
    case SQL_NEED_DATA:
        return Ret::NeedData;
    case SQL_STILL_EXECUTING:
        return Ret::StillExecuting;
    case SQL_INVALID_HANDLE:
        return Ret::InvalidHandle;
    default:
        return Ret::Error;
    }
}

SQLWCHAR* wide(std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

// The argument for a catalog function: NULL for "no restriction", else the text.
struct CatalogArg {
    explicit CatalogArg(std::u16string_view v) : text(v), null(v.empty()) {}
    SQLWCHAR* ptr() { return null ? nullptr : wide(text); }
    SQLSMALLINT len() const { return null ? 0 : SQLSMALLINT(text.size()); }
    std::u16string text;
    bool null;
};

std::vector<Diagnostic> readDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<Diagnostic> out;
    if (!handle) return out;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::u16string message(512, u'\0');
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, wide(message),
                                      SQLSMALLINT(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(message.size())) {
            message.assign(std::size_t(length) + 1, u'\0');
            rc = SQLGetDiagRecW(type, handle, record, state, &native, wide(message),
                                SQLSMALLINT(message.size()), &length);
        }
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        message.resize(std::size_t(std::max<SQLSMALLINT>(0, length)));
        Diagnostic d;
        d.sqlState = com::Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(state), 5));
        d.native = native;
        d.message = com::Utf16ToUtf8(message);
        out.push_back(std::move(d));
    }
    return out;
}

// The shared ODBC 3 environment, made on first use and freed at exit.
class Environment {
public:
    static SQLHENV handle() {
        static Environment environment;
        return environment.m_env;
    }

private:
    Environment() {
        if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env) != SQL_SUCCESS) {
            m_env = SQL_NULL_HENV;
            return;
        }
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Environment() {
        if (m_env) SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    SQLHENV m_env = SQL_NULL_HENV;
};

// Reads a wide value in pieces: each call fills the buffer and says how much is left.
template <class Fetch>
Ret readChunks(Fetch fetch, std::u16string& chunk, std::u16string* out, bool* isNull) {
    out->clear();
    *isNull = false;
    if (chunk.size() < 4096) chunk.resize(4096);
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = fetch(chunk.data(), SQLLEN(chunk.size() * sizeof(char16_t)), &indicator);
        if (rc == SQL_NO_DATA) return Ret::Success;
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return toRet(rc);
        if (indicator == SQL_NULL_DATA) {
            *isNull = true;
            return Ret::Success;
        }
        const std::size_t room = chunk.size() - 1; // the driver always writes a terminator
        std::size_t got = room;
        if (indicator != SQL_NO_TOTAL && std::size_t(indicator) / sizeof(char16_t) <= room)
            got = std::size_t(indicator) / sizeof(char16_t);
        out->append(chunk.data(), got);
        if (rc == SQL_SUCCESS) return Ret::Success;
    }
}

} // namespace

// ---- Statement ---------------------------------------------------------------------------

namespace {
// Characters a bound text cell holds; the short texts of most tables fit, longer ones read whole.
constexpr std::size_t kBoundTextChars = 128;
// Rows a bound fetch asks the driver for at once.
constexpr std::size_t kBlockRows = 256;
} // namespace

struct Statement::Block {
    struct Column {
        Bind kind = Bind::None;
        std::vector<SQLLEN> indicators;
        std::vector<std::int64_t> integers;
        std::vector<double> reals;
        std::u16string text; // rows * (kBoundTextChars + 1) characters
    };
    std::vector<Column> columns;
    std::size_t rows = 1;
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status;
    std::size_t current = 0;
    bool positioned = true; // SQLGetData reads the current row (SQLSetPos done when needed)
};

Statement::Statement(void* handle, void* connection) : m_handle(handle), m_connection(connection) {}

Statement::~Statement() {
    if (m_handle) SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
}

Statement::Statement(Statement&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_connection(other.m_connection),
      m_indicators(std::move(other.m_indicators)), m_block(std::move(other.m_block)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (m_handle) SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_connection = other.m_connection;
        m_indicators = std::move(other.m_indicators);
        m_block = std::move(other.m_block);
    }
    return *this;
}

Ret Statement::execDirect(std::u16string_view sql) {
    std::u16string text(sql);
    return toRet(SQLExecDirectW(m_handle, wide(text), SQLINTEGER(text.size())));
}

Ret Statement::prepare(std::u16string_view sql) {
    std::u16string text(sql);
    return toRet(SQLPrepareW(m_handle, wide(text), SQLINTEGER(text.size())));
}

Ret Statement::execute() {
    return toRet(SQLExecute(m_handle));
}

Ret Statement::bindTextParameter(std::uint16_t number, const std::u16string* value) {
    // The driver reads the indicator at execute(): it lives in the statement, one per number.
    SQLLEN& indicator = *reinterpret_cast<SQLLEN*>(&m_indicators[number]);
    if (!value) {
        indicator = SQL_NULL_DATA;
        return toRet(SQLBindParameter(m_handle, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                      1, 0, nullptr, 0, &indicator));
    }
    indicator = SQLLEN(value->size() * sizeof(char16_t));
    const SQLULEN columnSize = value->empty() ? 1 : value->size();
    return toRet(SQLBindParameter(m_handle, number, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                  columnSize > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, columnSize,
                                  0, const_cast<char16_t*>(value->data()), indicator, &indicator));
}

Ret Statement::bindBytesParameter(std::uint16_t number, const std::string& value) {
    SQLLEN& indicator = *reinterpret_cast<SQLLEN*>(&m_indicators[number]);
    indicator = SQLLEN(value.size());
    const SQLULEN columnSize = value.empty() ? 1 : value.size();
    return toRet(SQLBindParameter(m_handle, number, SQL_PARAM_INPUT, SQL_C_BINARY,
                                  columnSize > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY, columnSize,
                                  0, const_cast<char*>(value.data()), indicator, &indicator));
}

Ret Statement::resetParameters() {
    return toRet(SQLFreeStmt(m_handle, SQL_RESET_PARAMS));
}

Ret Statement::numResultCols(std::int16_t* count) {
    SQLSMALLINT n = 0;
    Ret r = toRet(SQLNumResultCols(m_handle, &n));
    *count = n;
    return r;
}

Ret Statement::describeColumn(std::uint16_t column, ColumnDescription* out) {
    std::u16string name(256, u'\0');
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeColW(m_handle, column, wide(name), SQLSMALLINT(name.size()),
                                   &nameLength, &type, &size, &digits, &nullable);
    if (rc == SQL_SUCCESS_WITH_INFO && nameLength >= SQLSMALLINT(name.size())) {
        name.assign(std::size_t(nameLength) + 1, u'\0');
        rc = SQLDescribeColW(m_handle, column, wide(name), SQLSMALLINT(name.size()), &nameLength,
                             &type, &size, &digits, &nullable);
    }
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return toRet(rc);
    name.resize(std::size_t(std::max<SQLSMALLINT>(0, nameLength)));
    out->name = std::move(name);
    out->sqlType = type;
    out->size = size;
    out->decimalDigits = digits;
    out->nullable = nullable;
    return toRet(rc);
}

Ret Statement::columnAttributeNumber(std::uint16_t column, ColumnField field, std::int64_t* out) {
    SQLLEN value = 0;
    Ret r =
        toRet(SQLColAttributeW(m_handle, column, SQLUSMALLINT(field), nullptr, 0, nullptr, &value));
    *out = value;
    return r;
}

Ret Statement::columnAttributeText(std::uint16_t column, ColumnField field, std::u16string* out) {
    std::u16string text(512, u'\0');
    SQLSMALLINT bytes = 0;
    SQLRETURN rc = SQLColAttributeW(m_handle, column, SQLUSMALLINT(field), wide(text),
                                    SQLSMALLINT(text.size() * sizeof(char16_t)), &bytes, nullptr);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return toRet(rc);
    text.resize(std::min(text.size() - 1, std::size_t(std::max<SQLSMALLINT>(0, bytes)) / 2));
    *out = std::move(text);
    return toRet(rc);
}

Ret Statement::fetch() {
    if (!m_block || m_block->rows == 1) return toRet(SQLFetch(m_handle));
    Block& b = *m_block;
    if (b.current + 1 < b.fetched) {
        ++b.current;
    } else {
        b.fetched = 0;
        const Ret r = toRet(SQLFetchScroll(m_handle, SQL_FETCH_NEXT, 0));
        if (!succeeded(r)) return r;
        if (b.fetched == 0) return Ret::NoData;
        b.current = 0;
    }
    b.positioned = b.current == 0;
    // A row the driver could not convert fails as a row fetched alone would.
    return b.status[b.current] == SQL_ROW_ERROR ? Ret::Error : Ret::Success;
}

bool Statement::bindForFetch(const std::vector<Bind>& kinds) {
    SQLUINTEGER extensions = 0;
    if (!m_connection || !SQL_SUCCEEDED(SQLGetInfo(m_connection, SQL_GETDATA_EXTENSIONS,
                                                   &extensions, sizeof extensions, nullptr)))
        return false;
    const SQLUINTEGER needed = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND;
    if ((extensions & needed) != needed) return false;
    auto block = std::make_unique<Block>();
    // Whole blocks only where a cell of any row in them can still be read by SQLGetData.
    block->rows = (extensions & SQL_GD_BLOCK) ? kBlockRows : 1;
    block->status.assign(block->rows, SQL_ROW_SUCCESS);
    block->columns.resize(kinds.size());
    const std::size_t rows = block->rows;
    bool ok = true;
    for (std::size_t i = 0; i < kinds.size() && ok; ++i) {
        Block::Column& cell = block->columns[i];
        cell.kind = kinds[i];
        if (cell.kind == Bind::None) continue;
        cell.indicators.assign(rows, 0);
        const auto column = SQLUSMALLINT(i + 1);
        SQLRETURN rc = SQL_SUCCESS;
        switch (cell.kind) {
        case Bind::None:
            break;
        case Bind::Int64:
            cell.integers.assign(rows, 0);
            rc = SQLBindCol(m_handle, column, SQL_C_SBIGINT, cell.integers.data(),
                            sizeof(std::int64_t), cell.indicators.data());
            break;
        case Bind::Double:
            cell.reals.assign(rows, 0);
            rc = SQLBindCol(m_handle, column, SQL_C_DOUBLE, cell.reals.data(), sizeof(double),
                            cell.indicators.data());
            break;
        case Bind::Text:
            cell.text.assign(rows * (kBoundTextChars + 1), u'\0');
            rc = SQLBindCol(m_handle, column, SQL_C_WCHAR, cell.text.data(),
                            SQLLEN((kBoundTextChars + 1) * sizeof(char16_t)),
                            cell.indicators.data());
            break;
        }
        ok = SQL_SUCCEEDED(rc);
    }
    if (ok && rows > 1) {
        ok = SQL_SUCCEEDED(SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_ARRAY_SIZE,
                                          reinterpret_cast<SQLPOINTER>(rows), 0)) &&
             SQL_SUCCEEDED(
                 SQLSetStmtAttr(m_handle, SQL_ATTR_ROWS_FETCHED_PTR, &block->fetched, 0)) &&
             SQL_SUCCEEDED(
                 SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_STATUS_PTR, block->status.data(), 0));
    }
    if (!ok) {
        SQLFreeStmt(m_handle, SQL_UNBIND);
        SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(m_handle, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        return false;
    }
    m_block = std::move(block);
    return true;
}

bool Statement::isBound(std::uint16_t column) const {
    return m_block && column >= 1 && column <= m_block->columns.size() &&
           m_block->columns[column - 1].kind != Bind::None;
}

bool Statement::boundNull(std::uint16_t column) const {
    return m_block->columns[column - 1].indicators[m_block->current] == SQL_NULL_DATA;
}

std::int64_t Statement::boundInt64(std::uint16_t column) const {
    return m_block->columns[column - 1].integers[m_block->current];
}

double Statement::boundDouble(std::uint16_t column) const {
    return m_block->columns[column - 1].reals[m_block->current];
}

std::u16string_view Statement::boundText(std::uint16_t column, bool* complete) const {
    const Block::Column& cell = m_block->columns[column - 1];
    const SQLLEN indicator = cell.indicators[m_block->current];
    const std::size_t room = kBoundTextChars;
    *complete = indicator != SQL_NO_TOTAL && indicator >= 0 &&
                std::size_t(indicator) / sizeof(char16_t) <= room;
    return {cell.text.data() + m_block->current * (kBoundTextChars + 1),
            *complete ? std::size_t(indicator) / sizeof(char16_t) : room};
}

Ret Statement::positionForGetData() {
    if (!m_block || m_block->positioned) return Ret::Success;
    m_block->positioned = true;
    return toRet(
        SQLSetPos(m_handle, SQLSETPOSIROW(m_block->current + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE));
}

Ret Statement::getText(std::uint16_t column, std::optional<std::u16string>* out) {
    if (Ret p = positionForGetData(); !succeeded(p)) return p;
    std::u16string value;
    bool isNull = false;
    Ret r = readChunks(
        [&](char16_t* buffer, SQLLEN bytes, SQLLEN* indicator) {
            return SQLGetData(m_handle, column, SQL_C_WCHAR, buffer, bytes, indicator);
        },
        m_chunk, &value, &isNull);
    if (succeeded(r))
        *out = isNull ? std::nullopt : std::optional<std::u16string>(std::move(value));
    return r;
}

Ret Statement::getInt64(std::uint16_t column, std::optional<std::int64_t>* out) {
    if (Ret p = positionForGetData(); !succeeded(p)) return p;
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    Ret r = toRet(SQLGetData(m_handle, column, SQL_C_SBIGINT, &value, sizeof value, &indicator));
    if (succeeded(r)) *out = indicator == SQL_NULL_DATA ? std::nullopt : std::optional(value);
    return r;
}

Ret Statement::getDouble(std::uint16_t column, std::optional<double>* out) {
    if (Ret p = positionForGetData(); !succeeded(p)) return p;
    double value = 0;
    SQLLEN indicator = 0;
    Ret r = toRet(SQLGetData(m_handle, column, SQL_C_DOUBLE, &value, sizeof value, &indicator));
    if (succeeded(r)) *out = indicator == SQL_NULL_DATA ? std::nullopt : std::optional(value);
    return r;
}

Ret Statement::getBytes(std::uint16_t column, std::optional<std::string>* out) {
    if (Ret p = positionForGetData(); !succeeded(p)) return p;
    std::string value;
    std::string chunk(8192, '\0');
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(m_handle, column, SQL_C_BINARY, chunk.data(),
                                  SQLLEN(chunk.size()), &indicator);
        if (rc == SQL_NO_DATA) break;
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return toRet(rc);
        if (indicator == SQL_NULL_DATA) {
            *out = std::nullopt;
            return Ret::Success;
        }
        std::size_t got = chunk.size();
        if (indicator != SQL_NO_TOTAL && std::size_t(indicator) <= chunk.size())
            got = std::size_t(indicator);
        value.append(chunk.data(), got);
        if (rc == SQL_SUCCESS) break;
    }
    *out = std::move(value);
    return Ret::Success;
}

Ret Statement::rowCount(std::int64_t* count) {
    SQLLEN n = 0;
    Ret r = toRet(SQLRowCount(m_handle, &n));
    *count = n;
    return r;
}

Ret Statement::moreResults() {
    return toRet(SQLMoreResults(m_handle));
}

Ret Statement::closeCursor() {
    if (m_block) {
        m_block->fetched = 0;
        m_block->current = 0;
    }
    return toRet(SQLFreeStmt(m_handle, SQL_CLOSE));
}

Ret Statement::cancel() {
    return toRet(SQLCancel(m_handle));
}

Ret Statement::tables(std::u16string_view catalog, std::u16string_view schema,
                      std::u16string_view table, std::u16string_view types) {
    CatalogArg c(catalog), s(schema), t(table), y(types);
    return toRet(SQLTablesW(m_handle, c.ptr(), c.len(), s.ptr(), s.len(), t.ptr(), t.len(), y.ptr(),
                            y.len()));
}

Ret Statement::columns(std::u16string_view catalog, std::u16string_view schema,
                       std::u16string_view table) {
    CatalogArg c(catalog), s(schema), t(table);
    return toRet(
        SQLColumnsW(m_handle, c.ptr(), c.len(), s.ptr(), s.len(), t.ptr(), t.len(), nullptr, 0));
}

Ret Statement::primaryKeys(std::u16string_view catalog, std::u16string_view schema,
                           std::u16string_view table) {
    CatalogArg c(catalog), s(schema), t(table);
    return toRet(SQLPrimaryKeysW(m_handle, c.ptr(), c.len(), s.ptr(), s.len(), t.ptr(), t.len()));
}

Ret Statement::statistics(std::u16string_view catalog, std::u16string_view schema,
                          std::u16string_view table, bool uniqueOnly) {
    CatalogArg c(catalog), s(schema), t(table);
    return toRet(SQLStatisticsW(m_handle, c.ptr(), c.len(), s.ptr(), s.len(), t.ptr(), t.len(),
                                uniqueOnly ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL, SQL_QUICK));
}

Ret Statement::typeInfo(std::int16_t sqlType) {
    return toRet(SQLGetTypeInfoW(m_handle, sqlType ? sqlType : SQL_ALL_TYPES));
}

std::vector<Diagnostic> Statement::diagnostics() const {
    return readDiagnostics(SQL_HANDLE_STMT, m_handle);
}

// ---- Connection --------------------------------------------------------------------------

std::unique_ptr<Connection> Connection::connect(std::u16string_view connectionString,
                                                std::vector<Diagnostic>* diagnostics) {
    if (diagnostics) diagnostics->clear();
    SQLHENV env = Environment::handle();
    if (!env) {
        if (diagnostics)
            diagnostics->push_back({"HY000", 0, "The ODBC driver manager could not start."});
        return nullptr;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        if (diagnostics) *diagnostics = readDiagnostics(SQL_HANDLE_ENV, env);
        return nullptr;
    }
    std::u16string in(connectionString);
    // Never let the driver manager or the driver put up a dialog: the layer prompts itself. No
    // completed string is asked for: it would echo the password, and a driver that leaves it
    // unwritten (mdbtools) has the driver manager read past the end of its own copy of it.
    SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, wide(in), SQLSMALLINT(in.size()), nullptr, 0,
                                     nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        if (diagnostics) *diagnostics = readDiagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(dbc));
}

Connection::~Connection() {
    SQLEndTran(SQL_HANDLE_DBC, m_handle, SQL_ROLLBACK);
    SQLDisconnect(m_handle);
    SQLFreeHandle(SQL_HANDLE_DBC, m_handle);
}

std::u16string Connection::infoText(Info item) const {
    std::u16string text(256, u'\0');
    SQLSMALLINT bytes = 0;
    SQLRETURN rc = SQLGetInfoW(m_handle, SQLUSMALLINT(item), wide(text),
                               SQLSMALLINT(text.size() * sizeof(char16_t)), &bytes);
    if (!SQL_SUCCEEDED(rc)) return {};
    text.resize(std::min(text.size() - 1, std::size_t(std::max<SQLSMALLINT>(0, bytes)) / 2));
    return text;
}

std::uint32_t Connection::infoNumber32(Info item) const {
    SQLUINTEGER value = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(m_handle, SQLUSMALLINT(item), &value, sizeof value, nullptr)))
        return 0;
    return value;
}

std::uint16_t Connection::infoNumber16(Info item) const {
    SQLUSMALLINT value = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(m_handle, SQLUSMALLINT(item), &value, sizeof value, nullptr)))
        return 0;
    return value;
}

bool Connection::autoCommit() const {
    SQLULEN value = SQL_AUTOCOMMIT_ON;
    if (!SQL_SUCCEEDED(SQLGetConnectAttrW(m_handle, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr)))
        return false;
    return value == SQL_AUTOCOMMIT_ON;
}

Ret Connection::begin() {
    m_endDiagnostics.clear();
    return toRet(SQLSetConnectAttrW(m_handle, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
}

Ret Connection::commit() {
    return endTransaction(true);
}

Ret Connection::rollback() {
    return endTransaction(false);
}

Ret Connection::endTransaction(bool commit) {
    Ret r = toRet(SQLEndTran(SQL_HANDLE_DBC, m_handle, commit ? SQL_COMMIT : SQL_ROLLBACK));
    m_endDiagnostics.clear();
    if (!succeeded(r)) m_endDiagnostics = readDiagnostics(SQL_HANDLE_DBC, m_handle);
    SQLSetConnectAttrW(m_handle, SQL_ATTR_AUTOCOMMIT,
                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return r;
}

std::unique_ptr<Statement> Connection::newStatement() {
    m_endDiagnostics.clear();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_handle, &stmt))) return nullptr;
    return std::unique_ptr<Statement>(new Statement(stmt, m_handle));
}

std::vector<Diagnostic> Connection::diagnostics() const {
    std::vector<Diagnostic> now = readDiagnostics(SQL_HANDLE_DBC, m_handle);
    return now.empty() ? m_endDiagnostics : now;
}

// ---- Lists -------------------------------------------------------------------------------

std::vector<DataSourceEntry> listDataSources() {
    std::vector<DataSourceEntry> out;
    SQLHENV env = Environment::handle();
    if (!env) return out;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        std::u16string name(SQL_MAX_DSN_LENGTH + 1, u'\0'), driver(512, u'\0');
        SQLSMALLINT nameLength = 0, driverLength = 0;
        SQLRETURN rc =
            SQLDataSourcesW(env, direction, wide(name), SQLSMALLINT(name.size()), &nameLength,
                            wide(driver), SQLSMALLINT(driver.size()), &driverLength);
        if (!SQL_SUCCEEDED(rc)) break;
        name.resize(std::min(name.size() - 1, std::size_t(std::max<SQLSMALLINT>(0, nameLength))));
        driver.resize(
            std::min(driver.size() - 1, std::size_t(std::max<SQLSMALLINT>(0, driverLength))));
        out.push_back({std::move(name), std::move(driver)});
        direction = SQL_FETCH_NEXT;
    }
    return out;
}

std::vector<DriverEntry> listDrivers() {
    std::vector<DriverEntry> out;
    SQLHENV env = Environment::handle();
    if (!env) return out;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        std::u16string description(512, u'\0'), attributes(2048, u'\0');
        SQLSMALLINT descriptionLength = 0, attributesLength = 0;
        SQLRETURN rc = SQLDriversW(
            env, direction, wide(description), SQLSMALLINT(description.size()), &descriptionLength,
            wide(attributes), SQLSMALLINT(attributes.size()), &attributesLength);
        if (!SQL_SUCCEEDED(rc)) break;
        description.resize(std::min(description.size() - 1,
                                    std::size_t(std::max<SQLSMALLINT>(0, descriptionLength))));
        DriverEntry entry{std::move(description), {}};
        // Attributes are "key=value" strings, each ended by a NUL, the list by a second NUL.
        const std::size_t end =
            std::min(attributes.size(), std::size_t(std::max<SQLSMALLINT>(0, attributesLength)));
        std::size_t start = 0;
        for (std::size_t i = 0; i < end; ++i) {
            if (attributes[i] != u'\0') continue;
            if (i > start) entry.attributes.emplace_back(attributes.data() + start, i - start);
            start = i + 1;
        }
        if (start < end) entry.attributes.emplace_back(attributes.data() + start, end - start);
        out.push_back(std::move(entry));
        direction = SQL_FETCH_NEXT;
    }
    return out;
}

std::u16string quoteOdbcValue(std::u16string_view value) {
    bool plain = !value.empty() && value.front() != u' ' && value.back() != u' ';
    for (char16_t c : value)
        if (c == u';' || c == u'{' || c == u'}' || c == u'=' || c == u'\0') plain = false;
    if (plain) return std::u16string(value);
    std::u16string out = u"{";
    for (char16_t c : value) {
        if (c == u'\0') continue; // a NUL would end the string inside the driver
        out += c;
        if (c == u'}') out += u'}';
    }
    out += u'}';
    return out;
}

} // namespace dbprov::odbc
