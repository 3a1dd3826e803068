// Writing, reading and checking the lists of a grid file. The grid document's Serialize calls
// these around its own agent binding; bench/grid_file and the fuzz target call them directly.
// Every line ends in CR LF; text is written as the bytes it holds (no transcoding).
#include "grid/grid_file.h"

#include "core/services/messages.h"
#include "core/services/window_helpers.h"
#include "core/values/value_codes.h"
#include "core/values/value_text.h"
#include "grid/grid_limits.h"
#include "grid/grid_lists.h"
#include "platform/dbprov/connection_string.h"
#include "platform/fw/archive.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr long kProgressStep = 100;

GridFileCancelPoll& CancelPoll() {
    static GridFileCancelPoll poll;
    return poll;
}

// Polling the keyboard lets the window system's queue through; every 100 rows of a fast file
// would make that the larger part of the work, so the Esc key is looked for at most every
// kEscPollInterval, which still answers within a blink.
constexpr auto kEscPollInterval = std::chrono::milliseconds(25);

bool UserCancelled() {
    if (const GridFileCancelPoll& poll = CancelPoll()) return poll();
    static std::chrono::steady_clock::time_point last;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kEscPollInterval) return false;
    last = now;
    return qwndusercanceled(nullptr);
}

// The row total the progress callback measures against (code 91 of the list being moved).
long g_progressTotal = 0;

// Shows progress at every 100th row and at the last one; true when the user cancels.
bool ReportProgress(long done) {
    if (done % kProgressStep != 0 && done != g_progressTotal) return false;
    PrintMessage(GridFileProgressText(done, g_progressTotal).c_str(), true, false, false);
    return UserCancelled();
}

// Installs the progress callback for the rows and takes it away again, also on a throw.
class ProgressScope {
public:
    explicit ProgressScope(long total) {
        g_progressTotal = total;
        QRbl::m_pcbSerializeCancel = ReportProgress;
    }
    ~ProgressScope() { QRbl::m_pcbSerializeCancel = nullptr; }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

// A list as QRbl::Serialize writes it, with progress per element when asked.
void WriteList(CArchive& ar, const QRbl& list, bool progress) {
    std::string text;
    long done = 0;
    gridlists::ForEachChain(list, [&](const resbuf* chain) {
        text.clear();
        if (chain)
            rbformatchain(text, chain, 3, -1, kCrLf);
        else
            text += "5019\r\n"; // an empty element travels as a lone nil
        text += "5000\r\n";
        ar.Write(text.data(), text.size());
        if (progress && ReportProgress(++done))
            ar.fail(CArchiveException::userCancel, "Cancelled.");
    });
    ar.WriteString("5000\r\n");
}

QRb Header(const std::string& docType) {
    return QRb(gridcode::AppName, "1.0", gridcode::AppVer, static_cast<short>(kGridFileAppVersion),
               gridcode::DocType, docType, gridcode::DocVer, static_cast<short>(kGridFileVersion));
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

[[noreturn]] void Refuse(CArchive& ar, CArchiveException::Cause cause, const std::string& text,
                         bool asError) {
    if (asError)
        PrintError(text.c_str());
    else
        PrintMessage(text.c_str(), true, false, true);
    ar.fail(cause, text);
}

void CheckHeader(CArchive& ar, const QRb& header, const std::string& docType) {
    const resbuf* h = header.getrb();
    const resbuf* kind = h ? rbfindcode(h, gridcode::DocType) : nullptr;
    if (!kind || !SameTextIgnoringCase(rbstring(kind), docType))
        Refuse(ar, CArchiveException::badIndex, "File not recognized as a Grid file.", true);
    const long v = gridlists::CodeInt(h, gridcode::DocVer, 0);
    const long w = gridlists::CodeInt(h, gridcode::AppVer, 0);
    if (((v >> 8) & 0xFF) == 0)
        Refuse(ar, CArchiveException::badSchema,
               "Different development versions are intentionally incompatible.", false);
    if (v > kGridFileVersion) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "File is from a newer version (%lx.%lx) and cannot be read.", (w >> 8) & 0xFF,
                      w & 0xFF);
        Refuse(ar, CArchiveException::badSchema, text, false);
    }
}

// The attribute name of one "name=value" part, trimmed and in lower case.
std::string AttributeName(std::string_view part) {
    const std::size_t eq = part.find('=');
    std::string_view name = part.substr(0, eq);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
        name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.remove_suffix(1);
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string AttributeValue(std::string_view part) {
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) return {};
    std::string_view value = part.substr(eq + 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
        value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// The "name=value" parts of a connection string; semicolons inside quoted values stay.
std::vector<std::string_view> ConnectionParts(std::string_view text) {
    enum { inName, beforeValue, inValue, inQuotes } state = inName;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (state == inQuotes) {
            if (c == quote) state = inValue;
            continue;
        }
        if (c == ';') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
            state = inName;
        } else if (state == inName && c == '=') {
            state = beforeValue;
        } else if (state == beforeValue && (c == '"' || c == '\'')) {
            quote = c;
            state = inQuotes;
        } else if (state == beforeValue && !std::isspace(static_cast<unsigned char>(c))) {
            state = inValue;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool IsSecretAttribute(const std::string& name) {
    return name == "password" || name == "pwd" || name == "jet oledb:database password";
}

} // namespace

void SetGridFileCancelPoll(GridFileCancelPoll poll) {
    CancelPoll() = std::move(poll);
}

std::string GridFileProgressText(long done, long total) {
    char text[96];
    if (total > 0)
        std::snprintf(text, sizeof text, "Loading %3d%% of %ld rows.",
                      static_cast<int>(done * 100 / total), total);
    else
        std::snprintf(text, sizeof text, "%ld rows.", done);
    return text;
}

std::string StripConnectionSecrets(const std::string& connection, PersistedSecrets persisted) {
    const std::vector<std::string_view> parts = ConnectionParts(connection);
    for (std::string_view part : parts)
        if (persisted == PersistedSecrets::Kept && AttributeName(part) == "persist security info") {
            std::string value = AttributeValue(part);
            for (char& c : value)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (value == "true" || value == "yes") return connection;
        }
    std::string kept;
    bool first = true;
    for (std::string_view part : parts) {
        const std::string name = AttributeName(part);
        if (IsSecretAttribute(name)) continue;
        if (!first) kept += ';';
        first = false;
        // A provider that passes a driver's connection string on carries it in Extended
        // Properties; its password goes too. A part without one is kept as it was written.
        if (name == "extended properties") {
            const std::string inner = AttributeValue(part);
            const std::string innerKept = StripConnectionSecrets(inner, persisted);
            if (innerKept != inner) {
                kept += part.substr(0, part.find('=') + 1);
                kept += dbprov::formatConnectionValue(innerKept);
                continue;
            }
        }
        kept.append(part);
    }
    return kept;
}

void WriteGridFile(CArchive& ar, const std::string& docType, const GridFileLists& lists) {
    rbwritearchive(ar, Header(docType).getrb(), 3, -1, kCrLf);
    const resbuf* g = lists.grid.getrb();
    rbwritearchive(ar, g, 3, -1, kCrLf);

    // A grid switched to another agent drops the old agent's link; the new agent makes its own.
    if (g && rbfindcode(g, gridcode::NewAgent)) {
        std::string from = gridlists::CodeText(g, gridcode::Agent);
        std::string to = gridlists::CodeText(g, gridcode::NewAgent);
        PrintfMessage("Agent link information removed (%s has been changed to %s).",
                      from.empty() ? "<No Agent>" : from.c_str(),
                      to.empty() ? "<No Agent>" : to.c_str());
        WriteList(ar, QRbl(), false);
    } else {
        QRbl link(lists.link);
        if (!link.isempty()) {
            QRb first = link.getatk(0);
            if (const resbuf* cs = rbfindcode(first.getrb(), linkcode::ConnectionString)) {
                const std::string text = rbstring(cs);
                const std::string kept = StripConnectionSecrets(text);
                if (kept != text) {
                    first.set(QRb(kept), linkcode::ConnectionString);
                    link.setat(0, first);
                }
            }
        }
        WriteList(ar, link, false);
    }
    WriteList(ar, lists.columns, false);
    g_progressTotal = gridlists::CodeInt(g, gridcode::NumRows, 0);
    WriteList(ar, lists.rows, true);
}

void ReadGridFile(CArchive& ar, const std::string& docType, GridFileLists* out) {
    QRb header;
    try {
        header.Serialize(ar);
    } catch (const CArchiveException&) {
        // Bytes that are no value list at all are no grid file either.
        Refuse(ar, CArchiveException::badIndex, "File not recognized as a Grid file.", true);
    }
    CheckHeader(ar, header, docType);
    out->grid.Serialize(ar);
    out->link.Serialize(ar);
    out->columns.Serialize(ar);
    const long total = gridlists::CodeInt(out->grid.getrb(), gridcode::NumRows, 0);
    ProgressScope progress(total);
    out->rows.LoadMeasured(ar, &out->rowShape);
}

namespace {

// Nothing stored: the stated size is what the grid is made with, so it must be one the grid can
// hold.
bool StatedSizeAllowed(const QRb& grid) {
    std::string message;
    const long statedColumns = gridlists::CodeInt(grid.getrb(), gridcode::NumCols, 26);
    const long statedRows = gridlists::CodeInt(grid.getrb(), gridcode::NumRows, 100);
    if (GridDimensionsAllowed(statedRows, statedColumns, &message)) return true;
    PrintError(message.c_str());
    return false;
}

bool ColumnIndexesMatch(const QRbl& columns) {
    bool indexesOk = true;
    long position = 0;
    gridlists::ForEachChain(columns, [&](const resbuf* column) {
        if (gridlists::CodeInt(column, colcode::Index, -1) != position) indexesOk = false;
        ++position;
    });
    if (!indexesOk) PrintError("Grid column indexes do not match their positions.");
    return indexesOk;
}

// Walks the rows: false (naming the first row that fails) unless each holds nColumns values.
bool EveryRowFits(const QRbl& rows, long nColumns) {
    bool rowsOk = true;
    long rowNumber = 0;
    gridlists::ForEachChain(rows, [&](const resbuf* row) {
        ++rowNumber;
        if (rowsOk && rblen(row) != nColumns) {
            rowsOk = false;
            char text[128];
            std::snprintf(text, sizeof text, "Row %ld holds %ld values for %ld columns.", rowNumber,
                          static_cast<long>(rblen(row)), nColumns);
            PrintError(text);
        }
    });
    return rowsOk;
}

bool RowCountAsStated(const QRb& grid, long found) {
    const long stated = gridlists::CodeInt(grid.getrb(), gridcode::NumRows, 0);
    if (stated == found) return true;
    char text[96];
    std::snprintf(text, sizeof text, "Expected %ld Rows (%ld found).", stated, found);
    PrintError(text);
    return false;
}

} // namespace

GridRowShape ShapeOfRows(const QRbl& rows) {
    GridRowShape shape;
    gridlists::ForEachChain(rows, [&shape](const resbuf* row) {
        const long length = rblen(row);
        shape.shortest = shape.count == 0 ? length : std::min(shape.shortest, length);
        shape.longest = std::max(shape.longest, length);
        ++shape.count;
    });
    return shape;
}

bool AuditGridLists(const QRb& grid, const QRbl& columns, const QRbl& rows) {
    // One walk finds the row count and every row's length.
    return AuditGridLists(grid, columns, rows, ShapeOfRows(rows));
}

bool AuditGridLists(const QRb& grid, const QRbl& columns, const QRbl& rows,
                    const GridRowShape& shape) {
    if (columns.isempty() && rows.isempty()) return StatedSizeAllowed(grid);
    if (!ColumnIndexesMatch(columns)) return false;
    const long nColumns = columns.count();
    const bool fits = shape.count == 0 || (shape.shortest == nColumns && shape.longest == nColumns);
    if (!fits && !EveryRowFits(rows, nColumns)) return false;
    return RowCountAsStated(grid, shape.count);
}
