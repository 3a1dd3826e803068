// The grid file (.qvg): five lists in the value text form, one after another: a header naming
// the kind and format version, the grid properties, the link list, the columns and the rows.
// These functions write and read the lists and check them; they know no document, so the grid
// document's Serialize, the benchmark and the fuzz target share them. UI thread only.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"

#include <functional>
#include <string>

class CArchive;

// Codes of the link list's first element that the file treats specially.
namespace linkcode {
enum : short {
    ConnectionString = 5, // "Init String" of the data source
};
} // namespace linkcode

// The format version written, and the newest one read (major in the high byte).
inline constexpr int kGridFileAppVersion = 0x100;
inline constexpr int kGridFileVersion = 0x107;

struct GridFileLists {
    QRb grid;
    QRbl link;
    QRbl columns;
    QRbl rows;
    QRbl::LoadShape rowShape; // the rows' shape, as ReadGridFile measured them
};

// Asked every 100 rows while a file is written or read; true cancels. The default polls the
// keyboard for Esc (qwndusercanceled). Tests replace it.
using GridFileCancelPoll = std::function<bool()>;
void SetGridFileCancelPoll(GridFileCancelPoll poll);

// The progress text for done of total rows.
std::string GridFileProgressText(long done, long total);

// Writes the header with docType and the four lists. A link list is written without any
// password its connection string holds (unless it asks to persist it). Throws CArchiveException.
void WriteGridFile(CArchive& ar, const std::string& docType, const GridFileLists& lists);
// Reads and checks the header against docType, then the four lists into out. A wrong kind
// throws cause badIndex, a development or newer version badSchema (each with its message
// shown), a damaged or cancelled file genericException.
void ReadGridFile(CArchive& ar, const std::string& docType, GridFileLists* out);

// The consistency check of a grid's lists: column indexes equal to their positions, every row
// one value per column, the row count equal to code 91. Reports what fails.
bool AuditGridLists(const QRb& grid, const QRbl& columns, const QRbl& rows);

// How many rows a list holds and the fewest and most values one of them holds.
struct GridRowShape {
    long count = 0;
    long shortest = 0;
    long longest = 0;
};
// The shape of rows, found in one walk.
GridRowShape ShapeOfRows(const QRbl& rows);
// The same check for rows whose shape was just taken and that have not changed since: when
// every row holds one value per column the rows are not walked again; otherwise they are, to
// name the first row that fails.
bool AuditGridLists(const QRb& grid, const QRbl& columns, const QRbl& rows,
                    const GridRowShape& shape);

// The connection string without its password attributes (also those of a driver's string in
// Extended Properties), each other part as it was written. A grid file keeps them when the string
// holds "Persist Security Info=True"; a recorded line never does.
enum class PersistedSecrets { Kept, Dropped };
std::string StripConnectionSecrets(const std::string& connection,
                                   PersistedSecrets persisted = PersistedSecrets::Kept);
