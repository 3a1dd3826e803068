// Driver profiles and the SQLDriverConnect string. The findings behind each flag: mdbtools reports
// success from catalog and positioning calls that do nothing, converts cells to text only (see
// cellsAsText), gives no size of a text column and calls every column NOT NULL, lists saved
// queries as views it cannot read, reports '"' as its quote but is documented with names in
// [brackets] (its parser takes both), writes its reasons to the standard error stream only, and
// refuses SQL_DRIVER_NAME (it is known by its DBMS name); the SQLite driver reports DESC index
// columns as ASC, ignores column-ignore on bulk adds and creates missing files; psqlODBC folds
// unquoted names to lower case and supports RETURNING.
#include "platform/dbprov/odbc/odbc_profile.h"

#include "platform/dbprov/odbc/odbc_api.h"

namespace dbprov::odbc {

namespace {

char16_t lowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool containsIgnoringCase(std::u16string_view text, std::u16string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < part.size() && same; ++j)
            same = lowerAscii(text[i + j]) == lowerAscii(part[j]);
        if (same) return true;
    }
    return false;
}

bool equalIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && containsIgnoringCase(a, b);
}

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && s.front() == u' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

DriverProfile profileFor(std::u16string_view driverName, std::u16string_view dbmsName) {
    DriverProfile p;
    if (containsIgnoringCase(driverName, u"psqlodbc") ||
        containsIgnoringCase(driverName, u"postgres") ||
        containsIgnoringCase(dbmsName, u"postgresql")) {
        p.kind = DriverKind::PostgreSql;
        p.name = "PostgreSQL";
        p.foldsUnquotedToLower = true;
        p.insertReadBack = InsertReadBack::Returning;
    } else if (containsIgnoringCase(driverName, u"sqlite")) {
        p.kind = DriverKind::SqliteOdbc;
        p.name = "SQLite ODBC";
        p.descendingReportedAscending = true;
        p.needsNoCreate = true;
        p.cellsAsText = true;
        p.insertReadBack = InsertReadBack::LastInsertRowid;
    } else if (containsIgnoringCase(driverName, u"mdb") ||
               containsIgnoringCase(dbmsName, u"mdbtools")) {
        p.kind = DriverKind::MdbTools;
        p.name = "MDB Tools";
        p.quote = u'[';
        p.catalogStubs = true;
        p.readOnly = true;
        p.cellsAsText = true;
        p.nullabilityUnknown = true;
        p.viewsUnreadable = true;
        p.reportsOnStderr = true;
    }
    return p;
}

bool findOdbcKey(std::u16string_view text, std::u16string_view key, std::u16string* value) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t eq = text.find(u'=', i);
        if (eq == std::u16string_view::npos) return false;
        const std::u16string_view name = trim(text.substr(i, eq - i));
        std::size_t j = eq + 1;
        std::u16string current;
        if (j < text.size() && text[j] == u'{') {
            // A braced value runs to the first single closing brace; "}}" stands for "}".
            ++j;
            while (j < text.size()) {
                if (text[j] == u'}') {
                    if (j + 1 < text.size() && text[j + 1] == u'}') {
                        current += u'}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                current += text[j++];
            }
            const std::size_t semi = text.find(u';', j);
            j = semi == std::u16string_view::npos ? text.size() : semi + 1;
        } else {
            const std::size_t semi = text.find(u';', j);
            const std::size_t end = semi == std::u16string_view::npos ? text.size() : semi;
            current = std::u16string(trim(text.substr(j, end - j)));
            j = semi == std::u16string_view::npos ? text.size() : semi + 1;
        }
        if (equalIgnoringCase(name, key)) {
            if (value) *value = std::move(current);
            return true;
        }
        i = j;
    }
    return false;
}

std::u16string buildConnectionString(const LoginValues& v) {
    std::u16string out(trim(v.providerString));
    auto add = [&out](std::u16string_view key, std::u16string_view value) {
        if (value.empty() || findOdbcKey(out, key)) return;
        if (!out.empty() && out.back() != u';') out += u';';
        out += key;
        out += u'=';
        out += quoteOdbcValue(value);
    };
    std::u16string driver;
    const bool namesDriver = findOdbcKey(out, u"DRIVER", &driver) || findOdbcKey(out, u"FILEDSN");
    if (!findOdbcKey(out, u"DRIVER")) driver = v.dsnDriver;
    const DriverProfile profile = profileFor(driver, u"");
    const bool sqliteDriver = profile.needsNoCreate;
    if (!namesDriver) {
        add(u"DSN", v.dataSource);
    } else if (sqliteDriver) {
        add(u"DATABASE", v.dataSource); // the SQLite driver's database is the file
    } else if (v.location.empty()) {
        add(u"SERVER", v.dataSource); // with a driver named, the data source is its server
    }
    add(u"SERVER", v.location);
    add(u"DATABASE", v.catalog);
    add(u"UID", v.userId);
    add(u"PWD", v.password);
    if (sqliteDriver) add(u"NoCreat", u"1");
    // psqlODBC wraps every statement in a savepoint of its own unless told to leave a failure to
    // the caller: in a large write each savepoint holds a lock until the transaction ends.
    if (profile.kind == DriverKind::PostgreSql) add(u"Protocol", u"7.4-0");
    return out;
}

} // namespace dbprov::odbc
