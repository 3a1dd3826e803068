// What the OLE DB agent's data path and dialogs share about a grid's link: the codes of its two
// property lists, the data source helpers on link element 0, the choice of provider for a data
// file, and the translation of connection strings of providers that do not exist here into ours.
// Called by CqVanduAgentOleDb and the dialogs; pure functions apart from the engine calls.
#pragma once

#include "core/values/QRb.h"
#include "platform/dbprov/dbinterfaces.h"

#include <optional>
#include <string>

namespace oledbagent {

// Codes of the link list. Element 0: the link (data source) properties; element 1: the table.
enum : short {
    kTableName = 1,
    kTableType = 2,
    kSql = 3,
    kUpdateValue = 4,
    kConnect = 5,
    kNativeTypes = 6,
    kUdl = 7,
    kUpdateFlags = 94,
    kTableFlag = 95,
    kSynchColumn = 100,
    kInitialized = 296,
    kNodeType = 409,
    kTreeItem = 459,
    kDsObject = 505,
};

// The text of a code of a property list ("" when absent or not text).
std::string textOf(const QRb& props, short code);
// Sets a code, or removes it when the value is empty.
void setOrRemove(QRb* props, short code, const QRb& value);

// The data source object stored under 505 (no reference added), null when none.
IUnknown* linkObject(const QRb& props);
// Uninitialises the stored source; true when nothing was to do or it worked (then 296 is false
// when the record has it).
bool uninitializeLinkSource(QRb* props);
// uninitializeLinkSource, then removes 505 and 296; false (codes kept) when that failed.
bool releaseLinkSource(QRb* props);

// How the table of a data file is found.
enum class FileTable { Choose, BaseName, WholePath };

struct FileRule {
    std::string connect; // the connection string built for the file
    FileTable table = FileTable::Choose;
    bool fromDataLink = false; // the string comes from opening the data link file
    std::string refusal;       // not empty: the format is known and not supported here
};

// The rule for a file by its extension (from the type text when given, else from the path);
// nothing for an extension the agent does not know.
std::optional<FileRule> fileRule(const std::string& path, const std::string& typeText);

// The connection string to open for a stored one: strings of the file providers of other
// platforms (Jet for Access files, Jet for Excel, FoxPro) are turned into ours or refused with a
// message in *refusal; any other string is returned unchanged.
std::string translateConnect(const std::string& connect, std::string* refusal);

// Access files are read through the mdbtools driver, which cannot write: every change of one is
// refused at once with this sentence.
inline constexpr const char* kAccessReadOnly = "Access files are read-only here.";
// Said when an Access table opens in a grid.
inline constexpr const char* kAccessOpensReadOnly =
    "Access files are read-only here: the grid opens read-only, and its edits cannot be written "
    "back to the file.";
// Whether a connection string (translated as above) reads an Access file through mdbtools, or an
// open data source is one (by the DBMS name its driver reports, as for a DSN of that driver).
bool isAccessConnect(const std::string& connect);
bool isAccessSource(IUnknown* ds);
// Whether a statement would change a source: any but a SELECT (the only statement mdbtools runs).
bool changesData(const std::string& sql);

// A connection string with its password replaced by "*****", for messages.
std::string maskedConnect(const std::string& connect);

// Opens a data source from a link's connection string (translated as above), initialised when
// asked; prompting is allowed as the engine's own policy has it. On failure *hr gets the code.
bool openSource(IUnknown** ds, const std::string& connect, bool initialize, HRESULT* hr,
                std::string* refusal);

} // namespace oledbagent
