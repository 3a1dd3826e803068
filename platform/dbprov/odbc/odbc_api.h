// A thin C++ face of the unixODBC C API for the ODBC provider: the shared environment,
// connections, statements, diagnostics and the driver manager's lists of sources and drivers.
// It is the only place that includes the ODBC headers, whose typedefs (WCHAR, DWORD, GUID, ...)
// clash with this layer's own; everything here speaks UTF-16 (char16_t) through the wide entry
// points and plain fixed-width integers. UI thread only, like the rest of the layer.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbprov::odbc {

// One diagnostic record of a handle (SQLGetDiagRec).
struct Diagnostic {
    std::string sqlState; // five characters
    std::int32_t native = 0;
    std::string message; // UTF-8
};

// The outcome of a call, as the driver manager reported it.
enum class Ret : std::int16_t {
    Success,
    SuccessWithInfo,
    NoData,
    NeedData,
    StillExecuting,
    Error,
    InvalidHandle,
};
inline bool succeeded(Ret r) {
    return r == Ret::Success || r == Ret::SuccessWithInfo;
}

// SQLGetInfo items the provider reads (the values are ODBC's own; checked in the source file).
enum class Info : std::uint16_t {
    DriverName = 6,
    DriverVer = 7,
    ServerName = 13,
    DatabaseName = 16,
    DbmsName = 17,
    DbmsVer = 18,
    DataSourceReadOnly = 25,
    IdentifierCase = 28,
    IdentifierQuoteChar = 29,
    UserName = 47,
    QuotedIdentifierCase = 93,
    AlterTable = 86,
    TxnCapable = 46,
};

// SQLColAttribute fields the provider reads.
enum class ColumnField : std::uint16_t {
    AutoUniqueValue = 11,
    Updatable = 10,
    BaseColumnName = 22,
    BaseTableName = 23,
    SchemaName = 16,
    TableName = 15,
    Nullable = 1008,
    ConciseType = 2,
    Length = 1003,
    Precision = 1005,
    Scale = 1006,
    OctetLength = 1013,
    Unsigned = 8,
    TypeName = 14,
};

struct ColumnDescription {
    std::u16string name;
    std::int16_t sqlType = 0;
    std::uint64_t size = 0;
    std::int16_t decimalDigits = 0;
    std::int16_t nullable = 2; // 0 no nulls, 1 nullable, 2 unknown
};

class Connection;

// A statement handle; freed with the object. Calls return the driver's outcome; the handle's
// diagnostics() explain a failure.
class KV_EXPORT Statement {
public:
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Ret execDirect(std::u16string_view sql);
    Ret prepare(std::u16string_view sql);
    Ret execute();
    // Binds parameter `number` (1-based) as text (null when value is empty); the text must stay
    // alive until execute() returns. Values travel as text and are converted by the driver.
    Ret bindTextParameter(std::uint16_t number, const std::u16string* value);
    // Binds parameter `number` as bytes; the bytes must stay alive until execute() returns.
    Ret bindBytesParameter(std::uint16_t number, const std::string& value);
    // Forgets the parameter bindings (before a statement is bound again with other values).
    Ret resetParameters();
    Ret numResultCols(std::int16_t* count);
    Ret describeColumn(std::uint16_t column, ColumnDescription* out);
    Ret columnAttributeNumber(std::uint16_t column, ColumnField field, std::int64_t* out);
    Ret columnAttributeText(std::uint16_t column, ColumnField field, std::u16string* out);
    Ret fetch();

    // How a column is bound for fetch() to fill (SQLBindCol, a block of rows per driver call), so
    // that rows need no call per cell. Text is bound with a short buffer; a longer value reads
    // whole with getText.
    enum class Bind : std::uint8_t { None, Int64, Double, Text };
    // Binds columns 1..n as `kinds` says; false (nothing bound) when the driver cannot mix bound
    // columns with reads by getText in any column order (SQL_GETDATA_EXTENSIONS).
    bool bindForFetch(const std::vector<Bind>& kinds);
    // The current row's cell of a column bound by bindForFetch.
    bool isBound(std::uint16_t column) const;
    bool boundNull(std::uint16_t column) const;
    std::int64_t boundInt64(std::uint16_t column) const;
    double boundDouble(std::uint16_t column) const;
    // The text as bound; *complete is false when the value did not fit the buffer.
    std::u16string_view boundText(std::uint16_t column, bool* complete) const;

    // The whole value of a column of the current row as UTF-16 text, read in chunks (long values
    // included); nullopt for NULL.
    Ret getText(std::uint16_t column, std::optional<std::u16string>* out);
    // The whole value as bytes; nullopt for NULL.
    Ret getBytes(std::uint16_t column, std::optional<std::string>* out);
    // The value converted by the driver to a 64-bit integer or a double; nullopt for NULL.
    Ret getInt64(std::uint16_t column, std::optional<std::int64_t>* out);
    Ret getDouble(std::uint16_t column, std::optional<double>* out);
    Ret rowCount(std::int64_t* count);
    Ret moreResults();
    Ret closeCursor();
    Ret cancel();

    // Catalog functions; empty views pass NULL (no restriction).
    Ret tables(std::u16string_view catalog, std::u16string_view schema, std::u16string_view table,
               std::u16string_view types);
    Ret columns(std::u16string_view catalog, std::u16string_view schema, std::u16string_view table);
    Ret primaryKeys(std::u16string_view catalog, std::u16string_view schema,
                    std::u16string_view table);
    Ret statistics(std::u16string_view catalog, std::u16string_view schema,
                   std::u16string_view table, bool uniqueOnly);
    Ret typeInfo(std::int16_t sqlType = 0);

    std::vector<Diagnostic> diagnostics() const;

private:
    friend class Connection;
    Statement(void* handle, void* connection);
    void* m_handle = nullptr;
    void* m_connection = nullptr; // the connection's handle, owned by the Connection
    std::map<std::uint16_t, std::int64_t> m_indicators; // node-based: bound addresses stay put
    std::u16string m_chunk; // the buffer long values are read through, kept between calls
    // The bound buffers, a block of rows at a time, and which row of the block is current; on the
    // heap, as the driver holds their addresses until the handle is freed.
    struct Block;
    std::unique_ptr<Block> m_block;
    Ret positionForGetData();
};

// A connected database; disconnects and frees its handle when destroyed.
class KV_EXPORT Connection {
public:
    // Connects with SQLDriverConnect without any driver prompt. On failure returns null and
    // fills *diagnostics.
    static std::unique_ptr<Connection> connect(std::u16string_view connectionString,
                                               std::vector<Diagnostic>* diagnostics);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::u16string infoText(Info item) const;
    std::uint32_t infoNumber32(Info item) const;
    std::uint16_t infoNumber16(Info item) const;

    // Starts a transaction (auto-commit off) or ends one (commit or roll back, auto-commit on).
    Ret begin();
    Ret commit();
    Ret rollback();
    // Whether auto-commit is on, as the driver reports it (off while a transaction is open).
    bool autoCommit() const;

    // A new statement; null (with diagnostics on the connection) when the driver refuses.
    std::unique_ptr<Statement> newStatement();
    std::vector<Diagnostic> diagnostics() const;

private:
    explicit Connection(void* handle) : m_handle(handle) {}
    Ret endTransaction(bool commit);
    void* m_handle;
    // Why the last commit or roll back failed: turning auto-commit on again clears the handle's
    // own records. Kept until the next transaction call or statement.
    std::vector<Diagnostic> m_endDiagnostics;
};

// The data sources (DSNs) and drivers the driver manager knows.
struct DataSourceEntry {
    std::u16string name;
    std::u16string driver; // the driver's description
};
struct DriverEntry {
    std::u16string description;
    std::vector<std::u16string> attributes; // "key=value" pairs
};
KV_EXPORT std::vector<DataSourceEntry> listDataSources();
KV_EXPORT std::vector<DriverEntry> listDrivers();

// An ODBC connection-string value: plain when it holds no special character, else in braces with
// closing braces doubled, so that no value can add or change another key.
KV_EXPORT std::u16string quoteOdbcValue(std::u16string_view value);

} // namespace dbprov::odbc
