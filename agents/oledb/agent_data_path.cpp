// The OLE DB agent's data operations, called by grid documents through the agent contract: the
// link of a new grid from a data file, reading the linked table or query into the grid's lists,
// writing them back by key, the native type list, the file and link property dialogs and the
// scripts' Execute. All data work goes through the OLE DB engine.
#include "agents/oledb/CqVanduAgentOleDb.h"

#include "agents/oledb/agent_dialogs.h"
#include "agents/oledb/link_support.h"
#include "core/services/CqVanduState.h"
#include "core/services/messages.h"
#include "core/services/new_document_cancel.h"
#include "core/services/window_helpers.h"
#include "core/tables/CqVanduRblUtil.h"
#include "core/values/QRbl.h"
#include "oledb/CqOleDbReadSnapshot.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbIndex.h"
#include "platform/dbprov/data_link_file.h"
#include "platform/dbprov/dberrors.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbtypes.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/message_box.h"
#include "platform/fw/win_app.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <vector>

using namespace oledbagent;

namespace {

void statusAndResults(const char* text) {
    PrintMessage(text, true, false, true);
}

// The end of a write that succeeded: its line, and then on the status bar, where the user looks
// for how the write went, the rows it kept that the user had deleted (said on Results already).
void writeSucceeded(const char* text) {
    statusAndResults(text);
    const std::string& kept = CqVanduOleDbEngine::m_strKeptRowsNote;
    if (!kept.empty()) PrintMessage(kept.c_str(), true, false, false);
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

com::ComPtr<IUnknown> adopt(IUnknown* p) {
    return com::ComPtr<IUnknown>::adopt(p);
}

// Esc polling while rows are read; the count alone goes to the status bar.
bool readProgress(int count) {
    if (count % 100 != 0) return false;
    const std::string text = std::to_string(count) + " rows.";
    PrintMessage(text.c_str(), true, false, false);
    return qwndusercanceled();
}

void reportOpenFailure(HRESULT hr, const std::string& refusal) {
    if (!refusal.empty()) {
        PrintError(refusal.c_str());
        return;
    }
    if (FAILED(hr) && hr != DB_E_CANCELED) PrintError(hr, gsqOleDbErrorMessage.c_str());
}

// Lets the user pick the table of a source. *table is emptied first; true with an empty name
// means "no table" (none available or "<None>" chosen); false when the source cannot be opened
// or the choice was cancelled.
bool chooseTable(std::string* table, const std::string& connect, com::ComPtr<IUnknown>* dsOut) {
    table->clear();
    com::ComPtr<IUnknown> ds = dsOut ? *dsOut : nullptr; // a source opened already
    if (!ds) {
        IUnknown* raw = nullptr;
        HRESULT hr = 0;
        std::string refusal;
        if (!openSource(&raw, connect, true, &hr, &refusal)) {
            reportOpenFailure(hr, refusal);
            return false;
        }
        ds = adopt(raw);
    }
    QRbl listed;
    CqVanduOleDbEngine::GetTables(&listed, ds.get());
    std::vector<std::string> offered;
    std::vector<std::string> names;
    for (int i = 0; i < listed.count(); ++i) {
        const QRb row = listed.getat(i);
        const std::string name = textOf(row, kTableName);
        const std::string type = upper(textOf(row, kTableType));
        if (type == "TABLE") {
            offered.push_back(name);
        } else if (type == "VIEW") {
            offered.push_back(name + " (" + "View" + ")");
        } else {
            continue;
        }
        names.push_back(name);
    }
    if (offered.empty()) {
        statusAndResults("No Tables available.");
        return true;
    }
    if (offered.size() == 1) {
        *table = names.front();
    } else {
        CqVanduChooseTableDlg dlg(AfxGetMainWnd(), true);
        dlg.m_asTables = offered;
        if (dlg.exec() != QDialog::Accepted) {
            NoteNewDocumentCancelled();
            return false;
        }
        if (dlg.m_nChosen < 0) return true;
        *table = names[static_cast<size_t>(dlg.m_nChosen)];
    }
    if (dsOut) *dsOut = ds;
    return true;
}

// The connection string (and when wanted the table) of a data file. An extension the agent does
// not know fails without a message; a known format without a provider here fails with one.
bool linkFromFile(const std::string& path, const std::string& typeText, std::string* connect,
                  std::string* table, com::ComPtr<IUnknown>* dsOut) {
    const std::optional<FileRule> rule = fileRule(path, typeText);
    if (!rule) return false;
    if (!rule->refusal.empty()) {
        PrintError(rule->refusal.c_str());
        return false;
    }
    const bool wantTable = table && table->empty();
    if (connect->empty()) {
        if (rule->fromDataLink) {
            IUnknown* raw = nullptr;
            if (!CqVanduOleDbEngine::UdlOpen(path, &raw) || !raw) {
                // The engine is silent when the file holds no connection string; its reader's
                // reason and the file are said here.
                qOleDbSetError(E_FAIL, nullptr);
                PrintError(ghrqOleDbError,
                           ("Could not read the data link file \"" + path + "\".").c_str());
                return false;
            }
            *connect = CqVanduOleDbEngine::GetConnectString(adopt(raw).get());
            // A password the file holds without keeping it (no Persist Security Info) is not in
            // the link's string, which is saved and shown: the source is opened here with the
            // file's own string and travels with the link, the password in memory only.
            std::string own, persisted;
            if (dsOut && dbprov::readDataLinkFile(path, &own, nullptr) &&
                dbprov::connectStringToPersist(own, &persisted, nullptr) && persisted != own) {
                HRESULT hr = 0;
                std::string refusal;
                IUnknown* opened = nullptr;
                if (!openSource(&opened, own, true, &hr, &refusal)) {
                    reportOpenFailure(hr, refusal);
                    return false;
                }
                *dsOut = adopt(opened);
            }
        } else {
            *connect = rule->connect;
        }
    }
    if (!wantTable) return true;
    switch (rule->table) {
    case FileTable::WholePath:
        *table = path;
        return true;
    case FileTable::BaseName:
        *table = std::filesystem::path(path).stem().string();
        return true;
    case FileTable::Choose:
        break;
    }
    return chooseTable(table, *connect, dsOut);
}

void storeLink(QRbl* link, const QRb& props, const QRb& table) {
    // The records of the read (elements 2 on) stay with the link while the link changes.
    while (link->count() < 2)
        link->append(QRb());
    link->setat(0, props);
    link->setat(1, table);
}

// The cells of the link's records of the read (elements 2 on), read where they lie: each is as
// large as its table has rows.
std::vector<const resbuf*> recordCells(const QRbl& link) {
    std::vector<const resbuf*> cells;
    rblist* const head = link.getrbl();
    int i = 0;
    for (rblist* n = head; n; n = n->next == head ? nullptr : n->next, ++i)
        if (i >= 2) cells.push_back(n->rb);
    return cells;
}

// Elements 2 on of the link: per table the grid was read from or written to, the rows as they
// were last read from it or written to it, so that a write-back writes only what the user changed
// and leaves other users' changes alone. A record belongs to its table: a grid pointed at another
// table and back finds its own again. A new record of a table (or a query's, which names none)
// takes the place of the one before.
void storeSnapshot(QRbl* link, const CqOleDbReadSnapshot& snapshot) {
    while (link->count() < 2)
        link->append(QRb());
    const std::string table = snapshot.Table().value_or(std::string());
    const std::vector<const resbuf*> cells = recordCells(*link);
    for (int i = static_cast<int>(cells.size()) - 1; i >= 0; --i) {
        const std::optional<std::string> of = CqOleDbReadSnapshot::TableOfCell(cells[i]);
        if (!of || of->empty() || table.empty() || *of == table) link->delat(i + 2);
    }
    QRb cell = snapshot.ToCell();
    link->append(&cell); // taken over, not copied: it is as large as the table has rows
}

// The record of the rows a grid read, made once the rows are read or written: it names the table
// they are the rows of (a query's rows name none).
CqOleDbReadSnapshot snapshotOfRows(const QRbl& rows, const QRbl& columns, const QRb& props,
                                   const QRb& tableProps) {
    using E = CqVanduOleDbEngine;
    const auto flags = static_cast<E::eUpdateFlag>(static_cast<long>(props.find(kUpdateFlags)));
    const std::string key = textOf(props, kUpdateValue);
    CqOleDbReadSnapshot snapshot =
        E::TakeReadSnapshot(rows, columns, flags, key.empty() ? nullptr : key.c_str());
    if (static_cast<int>(tableProps.find(kTableFlag)) == 0)
        snapshot.SetTable(textOf(tableProps, kTableName));
    return snapshot;
}

// The record of the rows read from the table (a query's: the one that names no table); a record
// kept before records named their tables is taken for any table.
std::optional<CqOleDbReadSnapshot> snapshotOf(const QRbl& link, const std::string& table) {
    const resbuf* unnamed = nullptr;
    for (const resbuf* cell : recordCells(link)) {
        const std::optional<std::string> of = CqOleDbReadSnapshot::TableOfCell(cell);
        if (!of) continue;
        if (of->empty() && !unnamed) unnamed = cell;
        if (!table.empty() && *of == table) return CqOleDbReadSnapshot::FromCell(cell);
    }
    return unnamed ? CqOleDbReadSnapshot::FromCell(unnamed) : std::nullopt;
}

} // namespace

bool CqVanduAgentOleDb::NewDocument(CDocument* doc, QRbl* link, QRbl*, std::string* file,
                                    std::string* table, std::string* type) {
    if (!link->isempty()) return true;
    std::string connect;
    std::string sql;
    std::string nativeTypes;
    std::string tableName = table ? *table : std::string();
    short tableFlag = 0;
    com::ComPtr<IUnknown> ds;
    bool initialized = false;

    const std::string path = file ? *file : std::string();
    if (!path.empty()) {
        const auto cached = m_mapConnectString.find(path);
        if (cached != m_mapConnectString.end()) connect = cached->second;
        if (!linkFromFile(path, type ? *type : std::string(), &connect, &tableName, &ds))
            return false;
        if (table) *table = tableName;
        initialized = ds != nullptr;
    } else if (CqVanduState::IsSet(CqVanduState::esAgentNewDocument)) {
        // The request came from the data source tree: its selected table or query names the
        // source, which the tree keeps open.
        oledbagent::DataSourceTreeModel::TableLink fromTree;
        if (!linkFromTree(&fromTree)) return false;
        connect = fromTree.connect;
        tableName = fromTree.table;
        sql = fromTree.sql;
        nativeTypes = fromTree.nativeTypes;
        tableFlag = fromTree.tableFlag;
        ds = com::ComPtr<IUnknown>(fromTree.ds);
        initialized = fromTree.initialized;
    }

    if (!tableName.empty() && doc) doc->SetTitle(tableName);

    QRb props(kConnect, connect);
    if (ds) props.append(QRb(kDsObject, ds.get()));
    props.append(QRb(kInitialized, initialized));
    QRb tableProps(kTableFlag, tableFlag);
    tableProps.append(QRb(kNativeTypes, nativeTypes));
    if (!tableName.empty()) tableProps.append(QRb(kTableName, tableName));
    if (!sql.empty()) tableProps.append(QRb(kSql, sql));
    storeLink(link, props, tableProps);
    return true;
}

IUnknown* CqVanduAgentOleDb::dataSource(QRb* props) {
    qOleDbProvider::ClearExceptions();
    IUnknown* ds = linkObject(*props);
    if (ds) {
        ds->AddRef();
    } else {
        const std::string connect = textOf(*props, kConnect);
        if (connect.empty()) return nullptr;
        HRESULT hr = 0;
        std::string refusal;
        if (!openSource(&ds, connect, true, &hr, &refusal)) {
            if (!refusal.empty()) {
                PrintError(refusal.c_str());
            } else {
                // The source's reason (a file locked by another program) is part of the one
                // failure an outside caller is given.
                const std::string reason =
                    !gsqOleDbErrorMessage.empty() ? gsqOleDbErrorMessage : qOleDbError(hr);
                const std::string text = "Could not create data source: \"" +
                                         maskedConnect(connect) + "\"" +
                                         (reason.empty() ? "." : ": " + reason);
                PrintError(text.c_str());
            }
            return nullptr;
        }
        props->set(QRb(kDsObject, ds));
        props->set(QRb(kInitialized, true));
    }
    if (static_cast<bool>(props->find(kInitialized))) {
        qOleDbProvider::SetExceptions(ds);
        return ds;
    }
    ds->Release();
    return nullptr;
}

bool CqVanduAgentOleDb::GetGridData(QRbl* rows, QRbl* columns, QRb* tableProps, IUnknown* ds) {
    QRbl header;
    const bool query = static_cast<int>(tableProps->find(kTableFlag)) != 0;
    if (query) {
        if (!CqVanduOleDbEngine::GetQuery(rows, &header, ds, textOf(*tableProps, kSql),
                                          readProgress, -1))
            return false;
    } else {
        const std::string name = textOf(*tableProps, kTableName);
        if (name.empty()) return true;
        if (!CqVanduOleDbEngine::GetTable(rows, &header, ds, name, readProgress, -1)) return false;
        std::vector<unsigned> order;
        const std::string types = textOf(*tableProps, kNativeTypes);
        if (!types.empty() && CqVanduRblUtil::ColumnDataOrdinals(&order, header)) {
            std::vector<std::string> fields;
            size_t start = 0;
            for (;;) {
                const size_t bar = types.find('|', start);
                fields.push_back(types.substr(start, bar - start));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            if (fields.size() == order.size()) {
                for (size_t i = 0; i < order.size(); ++i) {
                    if (fields[i].empty()) continue;
                    QRb column = header.getat(static_cast<int>(order[i]));
                    column.set(QRb(colcode::TypeName, fields[i]));
                    if (fields[i] == "bit") column.set(QRb(colcode::Type, short(DBTYPE_BOOL)));
                    header.setat(static_cast<int>(order[i]), column);
                }
            }
        }
    }
    for (int i = 0; i < header.count(); ++i) {
        QRb column = header.getat(i);
        // The grid shows a data column under its name.
        const std::string label = textOf(column, colcode::Name);
        column.set(QRb(colcode::Label, label));
        const bool bookmark = (static_cast<int>(column.find(colcode::Flags)) & 1) != 0;
        if (bookmark || label.rfind('$', 0) == 0) column.set(QRb(colcode::Hidden, true));
        columns->append(column);
    }
    return true;
}

bool CqVanduAgentOleDb::DataLoad(CDocument*, QRbl* link, QRbl* columns, QRbl* rows) {
    QRb props = link->getat(0);
    QRb tableProps = link->getat(1);
    // The old contents go when the load ends, whatever its outcome.
    QRbl oldRows(std::move(*rows));
    QRbl oldColumns(std::move(*columns));
    rows->empty();
    columns->empty();
    // A source handed in with the link (the data source tree's) stays initialised for its
    // owner; one opened here from the connection string is closed again.
    const bool handedIn = linkObject(props) != nullptr;
    com::ComPtr<IUnknown> ds = adopt(dataSource(&props));
    if (!ds) return textOf(props, kConnect).empty();
    fw::ResultsLineCollector said;
    const bool ok = GetGridData(rows, columns, &tableProps, ds.get());
    // The engine's last error, unless the engine said it while it failed.
    if (!ok && std::find(said.Lines().begin(), said.Lines().end(), gsqOleDbErrorMessage) ==
                   said.Lines().end())
        PrintError(gsqOleDbErrorMessage.c_str());
    const bool access = isAccessConnect(textOf(props, kConnect)) || isAccessSource(ds.get());
    ds = nullptr;
    if (!handedIn) releaseLinkSource(&props);
    props.del(kDsObject);
    props.del(kInitialized);
    storeLink(link, props, tableProps);
    if (ok) {
        storeSnapshot(link, snapshotOfRows(*rows, *columns, props, tableProps));
        statusAndResults("Data Read");
        // Said when the grid opens, not first when Write Data is refused: the edits the grid
        // takes stay in it.
        if (access) statusAndResults(kAccessOpensReadOnly);
    }
    return ok;
}

namespace {

// Rows another user added or deleted since the read shift the rows paired by position: a row
// added would take a grid row's values, and a row deleted would come back in the place of the
// row before it.
bool sameRowsAsRead(const QRbl& external, const CqOleDbReadSnapshot* snapshot) {
    const auto held = static_cast<size_t>(external.count());
    if (!snapshot || !snapshot->ByPosition() || held == snapshot->LiveRows()) return true;
    const std::string text =
        "The table holds " + std::to_string(held) + " rows and the grid read " +
        std::to_string(snapshot->LiveRows()) + ": another user " +
        (held > snapshot->LiveRows() ? "added rows to" : "deleted rows from") +
        " the table since. A write by natural order would pair rows with the wrong ones. "
        "Reload the grid, or choose a key in the Data Link dialog.";
    PrintError(text.c_str());
    return false;
}

// Pairing by position after a local row was deleted would give every later row its neighbour's
// values: such a write is refused. The rows of the table are counted against the grid's, and
// against the rows the grid read.
bool naturalOrderSafe(IUnknown* ds, const std::string& table, const QRbl& rows,
                      CqVanduOleDbEngine::eUpdateFlag flags, const CqOleDbReadSnapshot* snapshot) {
    using E = CqVanduOleDbEngine;
    if ((flags & E::eKeyMask) != E::eKeyNaturalOrder) return true;
    if (flags & (E::eUpdateAppendAll | E::eUpdateCreateTable)) return true;
    QRbl external;
    QRbl header;
    if (!E::GetTable(&external, &header, ds, table, nullptr, 0)) return true;
    if (external.count() <= rows.count()) return sameRowsAsRead(external, snapshot);
    // Which side changed the count cannot be told by position: both are named.
    const std::string text =
        "The table holds " + std::to_string(external.count()) + " rows and the grid " +
        std::to_string(rows.count()) +
        ": rows were deleted from the grid, or another user added rows to the table. A write by "
        "natural order would pair rows with the wrong ones. Reload the grid, or choose a key in "
        "the Data Link dialog.";
    PrintError(text.c_str());
    return false;
}

// A view cannot be changed: that is the reason a write to one fails, said before any key is
// looked for (a view has none, and Natural Order would only fail later for the same reason).
bool refusedAsView(IUnknown* ds, const std::string& table) {
    QRbl listed;
    {
        CqVanduState quiet(CqVanduState::esQuiet);
        if (!CqVanduOleDbEngine::GetTables(&listed, ds)) return false;
    }
    for (int i = 0; i < listed.count(); ++i) {
        const QRb row = listed.getat(i);
        if (textOf(row, kTableName) != table || upper(textOf(row, kTableType)) != "VIEW") continue;
        PrintError(("Nothing was written: " + table +
                    " is a view, and a view cannot be changed. To keep the grid's changes, save "
                    "the grid, or write them to a table.")
                       .c_str());
        return true;
    }
    return false;
}

bool writeTable(IUnknown* ds, const QRb& tableProps, const QRb& props, QRbl* rows,
                const QRbl& columns, CqOleDbReadSnapshot* snapshot) {
    using E = CqVanduOleDbEngine;
    const std::string table = textOf(tableProps, kTableName);
    if (refusedAsView(ds, table)) return false;
    E::eUpdateFlag flags = static_cast<E::eUpdateFlag>(static_cast<long>(props.find(kUpdateFlags)));
    const std::string key = textOf(props, kUpdateValue);
    const char* keyName = key.empty() ? nullptr : key.c_str();
    if (!naturalOrderSafe(ds, table, *rows, flags, snapshot)) return false;
    // The table is made and given the grid's new columns and indexes by the write itself, so
    // that a write that is refused or fails leaves the table as it was.
    auto shapeTable = [&] {
        if (!E::CreateTable(ds, table, columns, &flags, false, nullptr)) {
            if (flags & E::eUpdateCreateTable) return false;
            statusAndResults("Table status unknown. Continuing update.");
        }
        if (!E::TableSetColumns(ds, table, columns, flags, keyName, true)) return false;
        if (!E::TableAddIndex(ds, table, columns, flags)) {
            if (flags & E::eUpdateCreateIndex) return false;
            statusAndResults("Index status unknown. Continuing update.");
        }
        return true;
    };
    if (!E::UpdateTable(rows, columns, ds, table, flags, keyName, nullptr, 0, snapshot, shapeTable))
        return false;
    writeSucceeded("Table Write");
    return true;
}

// A Join brings the other table's columns with that table's index entries: its primary key
// beside the grid's own. The base table of the grid's first data column is the grid's own;
// the columns of any other lose their index entries and key marks (true when one did).
bool dropIndexesAJoinBrought(QRbl* columns) {
    constexpr short kBaseTable = 430;
    constexpr short kIndexCodes[] = {colcode::IndexExpression, colcode::IndexName,
                                     colcode::IndexOrdinal,    colcode::IndexPrimary,
                                     colcode::IndexUnique,     colcode::IndexCollation};
    std::string own;
    bool dropped = false;
    for (int c = 0; c < columns->count(); ++c) {
        QRb column = columns->getat(c);
        if (!column.bfind(kBaseTable)) continue;
        const std::string base = static_cast<std::string>(column.find(kBaseTable));
        if (own.empty()) own = base;
        if (base.empty() || base == own) continue;
        const bool keyed = column.bfind(colcode::IndexName) || column.bfind(colcode::KeyOrdinal);
        if (!keyed) continue;
        for (short code : kIndexCodes)
            while (column.bfind(code))
                column.del(code);
        // Nor is it a key, or unique, in this table (a country's code repeats in its cities).
        column.del(colcode::KeyOrdinal);
        column.set(QRb(colcode::KeyColumn, short(0)));
        column.set(QRb(colcode::Unique, short(0)));
        columns->setat(c, column);
        dropped = true;
    }
    return dropped;
}

} // namespace

bool CqVanduAgentOleDb::DataWrite(CDocument*, QRbl* link, QRbl* columns, QRbl* rows) {
    using E = CqVanduOleDbEngine;
    QRb props = link->getat(0);
    const QRb tableProps = link->getat(1);
    if (isAccessConnect(textOf(props, kConnect)) || isAccessSource(linkObject(props))) {
        PrintError(kAccessReadOnly);
        return false;
    }
    com::ComPtr<IUnknown> ds = adopt(dataSource(&props));
    if (!ds) return textOf(props, kConnect).empty();

    bool ok = false;
    bool singleSession = false;
    std::string message;
    // The record of the read is of the table the rows were read from. A grid that holds records
    // of other tables only has read none of this table's rows: its rows are written as rows that
    // table may not hold (appended; a row paired by key with one of the table's that differs from
    // it is a conflict, not overwritten).
    const bool toTable = static_cast<int>(tableProps.find(kTableFlag)) == 0;
    std::optional<CqOleDbReadSnapshot> snapshot =
        snapshotOf(*link, toTable ? textOf(tableProps, kTableName) : std::string());
    if (!snapshot && toTable && !recordCells(*link).empty())
        snapshot = snapshotOfRows(QRbl(), *columns, props, tableProps);
    // A table the write makes anew holds none of the rows read, so nothing is checked against the
    // record; the record made after the write is keyed as the writes that follow it are, by the
    // key of the table now there, not keyless as the making write is.
    const auto writeFlags =
        static_cast<E::eUpdateFlag>(static_cast<long>(props.find(kUpdateFlags)));
    const bool remakesTable = toTable && (writeFlags & E::eUpdateCreateTable);
    if (remakesTable) snapshot.reset();
    // A joined grid holds the keys of two tables; a table made anew from it gets the grid's
    // own key, and an existing table cannot take the other table's columns.
    QRbl ownKeys = *columns;
    const bool joined = dropIndexesAJoinBrought(&ownKeys);
    if (joined && remakesTable) *columns = ownKeys;
    QRbl fixed;
    if (!qOleDbIndexValidate(*columns, &message, true, &fixed)) {
        if (fixed.isempty()) {
            if (joined) {
                PrintError("Nothing was written: a Join brought another table's key into the "
                           "grid. A joined grid is written only as a new table: give the link a "
                           "new table name with Create Table checked (Data > Data Link..., "
                           "Update - Advanced), and Write Data again.");
                return false;
            }
            PrintError(message.c_str());
            statusAndResults("If you do not need to hold index definitions in the Grid, you may "
                             "Delete them using the Data Link Dialog.");
            return false;
        }
        *columns = fixed;
    }
    // Rows the write would delete are deleted only with the leave of a user who watches; work
    // no one watches (an outside program, a hidden script) goes ahead and is told what went.
    struct AskBeforeDeleting {
        const bool kept = E::m_bAskBeforeDeleting;
        AskBeforeDeleting() { E::m_bAskBeforeDeleting = !fw::IsUnattended(); }
        ~AskBeforeDeleting() { E::m_bAskBeforeDeleting = kept; }
    } askBeforeDeleting;
    [&] {
        if (qOleDbProvider::m_bpexVfp) {
            IUnknown* session = nullptr;
            if (!E::CreateSession(ds.get(), &session)) return;
            E::m_pSessionSingle = session;
            E::m_pDsSingle = ds.get();
            singleSession = true;
        }
        E::m_bcompareCaseSensitive = false;
        com::Variant readOnly;
        E::GetProperty(&readOnly, ds.get(), eqOleDbPropDataSource, DBPROPSET_DATASOURCEINFO,
                       DBPROP_DATASOURCEREADONLY);
        const bool isReadOnly = readOnly.vt == VT_BOOL && readOnly.boolVal != 0;
        if (isReadOnly || qOleDbProvider::m_bpexOsp) {
            PrintError("The data store is read-only.");
            return;
        }
        com::Variant identifierCase;
        E::GetProperty(&identifierCase, ds.get(), eqOleDbPropDataSource, DBPROPSET_DATASOURCEINFO,
                       DBPROP_IDENTIFIERCASE);
        E::m_bcompareCaseSensitive =
            identifierCase.convertedTo(VT_I4).lVal == static_cast<long>(DBPROPVAL_IC_SENSITIVE);
        if (static_cast<int>(tableProps.find(kTableFlag)) != 0) {
            const auto flags =
                static_cast<E::eUpdateFlag>(static_cast<long>(props.find(kUpdateFlags)));
            ok = E::UpdateQuery(rows, *columns, ds.get(), textOf(tableProps, kSql), flags, nullptr,
                                0, snapshot ? &*snapshot : nullptr);
            if (ok) writeSucceeded("Query Update");
        } else {
            ok = writeTable(ds.get(), tableProps, props, rows, *columns,
                            snapshot ? &*snapshot : nullptr);
        }
    }();
    if (singleSession) {
        if (E::m_pSessionSingle) E::m_pSessionSingle->Release();
        E::m_pSessionSingle = nullptr;
        E::m_pDsSingle = nullptr;
    }
    ds = nullptr;
    releaseLinkSource(&props);
    props.del(kDsObject);
    props.del(kInitialized);
    link->setat(0, props);
    // What was written is what the table holds now, also when some rows were left as conflicts.
    // A grid that had no record of its read (a file from before) has one once a write made the
    // table's rows equal to it.
    if (snapshot) {
        storeSnapshot(link, *snapshot);
    } else if (ok) {
        QRb keyed = props;
        if (remakesTable)
            keyed.set(QRb(kUpdateFlags, static_cast<long>(writeFlags & ~E::eUpdateCreateTable)));
        storeSnapshot(link, snapshotOfRows(*rows, *columns, keyed, tableProps));
    }
    return ok;
}

bool CqVanduAgentOleDb::ApplyColumnsToLink(QRbl* link, const QRbl& columns) {
    std::vector<unsigned> order;
    std::string joined;
    if (CqVanduRblUtil::ColumnDataOrdinals(&order, columns)) {
        for (size_t i = 0; i < order.size(); ++i) {
            const QRb column = columns.getat(static_cast<int>(order[i]));
            const QRb ordinal = column.find(colcode::Ordinal);
            if (ordinal.isempty() || static_cast<long>(ordinal) < 1) {
                joined.clear();
                break;
            }
            if (i) joined += "|";
            joined += textOf(column, colcode::TypeName);
        }
    }
    while (link->count() < 2)
        link->append(QRb());
    QRb tableProps = link->getat(1);
    setOrRemove(&tableProps, kNativeTypes, QRb(joined));
    link->setat(1, tableProps);
    return true;
}

bool CqVanduAgentOleDb::OnFileLinkProperties(const char* file, const char*, bool*) {
    const std::string path = file ? file : "";
    std::string connect = m_mapConnectString[path];
    if (connect.empty() && !linkFromFile(path, {}, &connect, nullptr, nullptr)) return false;
    IUnknown* raw = nullptr;
    HRESULT hr = 0;
    std::string refusal;
    if (!openSource(&raw, connect, false, &hr, &refusal)) {
        reportOpenFailure(hr, refusal);
        return false;
    }
    com::ComPtr<IUnknown> ds = adopt(raw);
    if (CqVanduOleDbEngine::DlgPropertiesDataSource(ds.get(), AfxGetMainWnd(), false))
        m_mapConnectString[path] = CqVanduOleDbEngine::GetConnectString(ds.get());
    return true;
}

bool CqVanduAgentOleDb::OnDataLinkProperties(QRbl* link, QRbl* columns, QRbl*) {
    QRb props = link->getat(0);
    props.del(kInitialized);
    const QRb tableProps = link->getat(1);
    CqVanduOleDbLinkDlg dlg(AfxGetMainWnd());
    dlg.m_rbLink = props;
    dlg.m_rbTable = tableProps;
    dlg.m_rblColumns = *columns;
    if (dlg.exec() != QDialog::Accepted) return false;
    const bool linkChanged = dlg.m_rbLink != props;
    const bool tableChanged = dlg.m_rbTable != tableProps;
    const bool columnsChanged = dlg.m_rblColumns != *columns;
    if (!linkChanged && !tableChanged && !columnsChanged) return false;
    if (linkChanged) link->setat(0, dlg.m_rbLink);
    if (tableChanged) link->setat(1, dlg.m_rbTable);
    if (columnsChanged) *columns = dlg.m_rblColumns;
    return true;
}

QRb CqVanduAgentOleDb::Automation(const char* verb, const QRb& a, const QRb& b) {
    // READONLY (the link's properties): why a grid of the link takes no edits, or nothing.
    if (verb && upper(verb) == "READONLY")
        return isAccessConnect(textOf(a, kConnect)) || isAccessSource(linkObject(a))
                   ? QRb(std::string(kAccessReadOnly))
                   : QRb();
    if (!verb || upper(verb) != "EXECUTE") return {};
    const std::string connect = static_cast<std::string>(a);
    const std::string command = static_cast<std::string>(b);
    if (command.empty()) return {};
    std::string refusal;
    const std::string usable = translateConnect(connect, &refusal);
    if (usable.empty()) {
        PrintError(refusal.c_str());
        return {};
    }
    IUnknown* raw = nullptr;
    HRESULT hr = 0;
    if (!CqVanduOleDbEngine::InitDataSource(&raw, usable.c_str(), nullptr,
                                            CqVanduOleDbEngine::eShowDlgOnFailure, &hr))
        return {};
    com::ComPtr<IUnknown> ds = adopt(raw);
    if (changesData(command) && isAccessSource(ds.get())) {
        PrintError(kAccessReadOnly);
        return {};
    }
    std::string output;
    if (!CqVanduOleDbEngine::Execute(ds.get(), command, &output, false, false))
        PrintError(ghrqOleDbError, nullptr);
    return QRb(output);
}
