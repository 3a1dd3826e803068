// Reading tables and queries into a data list and a header list: the engine's GetTable and
// GetQuery, the rowset openers for a table and a command text, and the work on an open rowset,
// which flattens chapter columns (hierarchical rowsets) into the same two lists.
#include "oledb/CqOleDbColumnInfo.h"
#include "oledb/CqOleDbRowset.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbDataSource.h"
#include "oledb/qOleDbError.h"
#include "oledb/qOleDbRead.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "platform/dbprov/dbguids.h"

#include <charconv>
#include <cstdio>

namespace {

enum : short { kType = colcode::Type, kOrdinal = colcode::Ordinal, kFlags = colcode::Flags };

// The buffer leaves 256 bytes for the fixed text of fmt beside one use of each string, so a longer
// message text needs a bigger allowance. A negative snprintf result gives an empty string.
std::string format(const char* fmt, const std::string& a, const std::string& b) {
    std::string out(a.size() + b.size() + 256, '\0');
    int n = std::snprintf(out.data(), out.size(), fmt, a.c_str(), b.c_str());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Descriptors carry their properties as coded entries, and an absent code yields def. Callers
// choose a def that cannot match, such as -1 for a parent index.
long codeValue(const QRb& d, short code, long def) {
    return d.bfind(code) ? static_cast<long>(d.find(code)) : def;
}

// The ring nodes of a list in list order.
std::vector<rblist*> nodesOf(const QRbl& list) {
    std::vector<rblist*> out;
    rblist* head = list.getrbl();
    // The last node links back to the head, so the walk stops there. Collecting the pointers first
    // lets callers insert nodes into the list while they loop over the result.
    for (rblist* n = head; n; n = n->next == head ? nullptr : n->next)
        out.push_back(n);
    return out;
}

// Gives 0 for a negative position, a missing cell, a void cell or one that does not convert.
// Callers can therefore read 0 as "no chapter handle in this row".
long cellNumber(const resbuf* row, int pos) {
    const resbuf* rb = pos < 0 ? nullptr : rbfindnth(row, pos);
    std::int64_t v = 0;
    return rb && rb->restype != RTVOID && rbtoint64(rb, &v, false, false, false)
               ? static_cast<long>(v)
               : 0;
}

// Inserts the cell into the chain at pos (at the end when the chain is shorter).
void insertCell(resbuf** row, int pos, resbuf* cell) {
    // Walking the links rather than the cells means that inserting at position 0, or into an empty
    // chain, needs no special case: the caller's own head pointer is rewritten.
    resbuf** at = row;
    for (int i = 0; i < pos && *at; ++i)
        at = &(*at)->rbnext;
    cell->rbnext = *at;
    *at = cell;
}

// Replaces the value at pos with a copy of src (code included).
void setCell(resbuf* row, int pos, const resbuf* src) {
    resbuf* dst = rbfindnth(row, pos);
    if (dst && src) rbcopyval(dst, src, true);
}

// The cell is a new chain that the caller must free after copying from it, or hand over to a row
// with rbadd.
resbuf* handleCell(long h) {
    return rbbuild(kCodeChapterHandle, static_cast<int>(h));
}

// Adds child column k to the parent rows as a new column at pos, matching rows by the chapter
// handle in column p. With parent handles 5 and 7 and child rows a/5, b/5, c/7, the result is 5a,
// 5b, 7c: b gets an inserted row. This works in one forward pass, so child rows must be grouped by
// handle and follow the order of the parent rows, as qOleDbGetChapter delivers them.
void mergeChapterColumn(QRbl* data, int p, int pos, const QRbl& childData, int k) {
    for (rblist* n : nodesOf(*data))
        insertCell(&n->rb, pos, adads_newrb(RTVOID));
    // This vector mirrors the list order and must be kept in step with every row inserted below,
    // because cursor indexes it.
    std::vector<rblist*> rows = nodesOf(*data);
    size_t cursor = 0;
    long lastHandle = 0;
    bool haveLast = false;
    for (rblist* child : nodesOf(childData)) {
        const resbuf* childRow = child->rb;
        const int width = rblen(childRow);
        // The last cell of a child row is the handle that qOleDbGetChapter appended, not a column
        // of the child rowset.
        const long h = cellNumber(childRow, width - 1);
        const resbuf* value = rbfindnth(childRow, k);
        if (!haveLast || h != lastHandle) {
            // A new handle means the next chapter. The search goes on from the cursor, passing
            // extra rows of the previous chapter and parent rows without children, and never turns
            // back.
            while (cursor < rows.size() && cellNumber(rows[cursor]->rb, p) != h)
                ++cursor;
            if (cursor >= rows.size()) return;
            setCell(rows[cursor]->rb, pos, value);
            lastHandle = h;
            haveLast = true;
            continue;
        }
        // Only the first child column creates rows for the second and later children of a chapter.
        // Columns with k above 0 find those rows in place and just step onto them, so column 0 has
        // to be merged first.
        if (k == 0) {
            resbuf* extra = nullptr;
            // The extra row is made as wide as its parent row, which already includes the new
            // column. All its cells are void except the handle and the child value, so the
            // parent's other values are not repeated and its other chapter columns are not read
            // again for this row.
            const int cells = rblen(rows[cursor]->rb);
            for (int i = cells - 1; i >= 0; --i)
                insertCell(&extra, 0, adads_newrb(RTVOID));
            resbuf* hc = handleCell(h);
            setCell(extra, p, hc);
            rbfreeall(hc);
            setCell(extra, pos, value);
            data->setpos(rows[cursor]);
            data->insert(QRb::fromChain(extra), false, true);
            // After the insert the list's position is the new node. Putting it right behind the
            // cursor and stepping onto it makes the following child land after this one.
            rows.insert(rows.begin() + static_cast<long>(cursor) + 1, data->getpos());
            ++cursor;
        } else {
            if (++cursor >= rows.size()) return;
            resbuf* hc = handleCell(h);
            setCell(rows[cursor]->rb, p, hc);
            rbfreeall(hc);
            setCell(rows[cursor]->rb, pos, value);
        }
    }
}

// Every code-92 value at or beyond pos grows by one.
void shiftParentIndex(QRbl* header, int pos) {
    // Code 92 holds the index of the chapter column a descriptor came from. When a column inserted
    // at 2 pushes column 3 to 4, descriptors that name 3 must name 4 from then on.
    for (rblist* n : nodesOf(*header)) {
        resbuf* rb = rbfindcode(n->rb, kCodeChapterParent);
        if (rb && rb->resval.rlong >= pos) ++rb->resval.rlong;
    }
}

} // namespace

// Stores in each chapter column's descriptor the child rowset its handles refer to. A column whose
// child rowset cannot be had keeps its descriptor unchanged, and qOleDbGetTable then leaves that
// column unexpanded instead of failing.
void qOleDbAttachChapterRowsets(IUnknown* rowset, QRbl* header) {
    auto info = com::ComPtr<IUnknown>(rowset).as<IRowsetInfo>();
    if (!info) return;
    const int n = header->count();
    for (int i = 0; i < n; ++i) {
        QRb d = header->getat(i);
        if (codeValue(d, kType, 0) != DBTYPE_HCHAPTER) continue;
        com::ComPtr<IUnknown> child;
        HRESULT hr = info->GetReferencedRowset(static_cast<DBORDINAL>(codeValue(d, kOrdinal, 0)),
                                               IUnknown::iid, child.put());
        if (FAILED(hr) || !child) continue;
        d.append(kCodeChildRowset, child.get());
        header->setat(i, d);
    }
}

// The list is emptied before any check, so it never keeps rows of an earlier read. Rows appended
// before a failure stay in it, which is how GetTable can report a partial read.
bool qOleDbGetTableCi(QRbl* pRows, const CqOleDbColumnInfo& columns, IUnknown* pRowset,
                      qOleDbUserbrkFn pfnUserbrk, HCHAPTER hChapter, bool bAtStart) {
    if (pRows) pRows->empty();
    if (!pRows) return false;
    return qOleDbGetTableEach(columns, pRowset, pfnUserbrk, hChapter, bAtStart,
                              [pRows](QRb& row) { pRows->append(&row); });
}

bool qOleDbGetTableEach(const CqOleDbColumnInfo& columns, IUnknown* pRowset,
                        qOleDbUserbrkFn pfnUserbrk, HCHAPTER hChapter, bool bAtStart,
                        const std::function<void(QRb&)>& take,
                        std::vector<std::uint64_t>* pBookmarks) {
    if (pBookmarks) pBookmarks->clear();
    // A negative count means the column information could not be obtained and is an error, while
    // zero columns is a valid result with nothing to read.
    if (!pRowset || columns.count() < 0) return false;
    if (columns.count() == 0) return true;
    CqOleDbRowset binder(columns);
    if (!binder.CreateAccessor(pRowset)) return false;
    if (binder.ReadRowsEach(pRowset, hChapter, pfnUserbrk, bAtStart, take, pBookmarks)) return true;
    // The binder's message replaces the global error only when it recorded one; with S_OK the
    // error already set elsewhere stays.
    if (binder.lastWarningHr() != S_OK) {
        ghrqOleDbError = binder.lastWarningHr();
        gsqOleDbErrorMessage = binder.lastWarning();
    }
    return false;
}

// Reads the child rows of chapter column col for all parent rows, in parent order. It prepares
// them for qOleDbMergeChapter: each child descriptor gets col as its parent index, and each child
// row gets its handle as an extra last cell. A false return can leave both child lists partly
// filled.
bool qOleDbGetChapter(QRbl* pChildData, QRbl* pChildHeader, QRbl* pData, QRbl* pHeader, int col,
                      qOleDbUserbrkFn pfnUserbrk) {
    const QRb d = pHeader->getat(col);
    IUnknown* child =
        d.bfind(kCodeChildRowset) ? static_cast<IUnknown*>(d.find(kCodeChildRowset)) : nullptr;
    if (codeValue(d, kOrdinal, 0) == 0 || !(codeValue(d, kFlags, 0) & DBCOLUMNFLAGS_ISCHAPTER) ||
        !child)
        return false;
    com::ComPtr<IUnknown> childRowset(child);
    CqOleDbColumnInfo columns(child, nullptr, nullptr);
    if (columns.count() < 0) return false;
    columns.GetInfoRbl(pChildHeader);
    for (rblist* n : nodesOf(*pChildHeader)) {
        resbuf* parent = rbbuild(kCodeChapterParent, col);
        rbadd(&n->rb, &parent);
    }
    qOleDbAttachChapterRowsets(child, pChildHeader);
    // One accessor on the child rowset serves all chapters; only the handle passed to ReadRows
    // selects the rows.
    CqOleDbRowset binder(columns);
    if (!binder.CreateAccessor(child)) return false;
    for (rblist* n : nodesOf(*pData)) {
        const long h = cellNumber(n->rb, col);
        // Rows without a chapter, among them the extra rows made by an earlier merge for another
        // column, contribute no children.
        if (h == 0) continue;
        QRbl rows;
        if (!binder.ReadRows(&rows, child, static_cast<HCHAPTER>(h), pfnUserbrk, false))
            return false;
        for (rblist* r : nodesOf(rows)) {
            // The child header has no descriptor for this cell, so the merge never takes it for a
            // data column.
            resbuf* hc = handleCell(h);
            rbadd(&r->rb, &hc);
        }
        pChildData->append(&rows);
    }
    return true;
}

// Inserts the child columns directly behind their chapter column and returns how many, so that the
// caller can step over them. With parent columns A, C, B, where C is the chapter, and child
// columns X, Y, the header becomes A, C, X, Y, B and the result is 2.
int qOleDbMergeChapter(QRbl* pData, QRbl* pHeader, QRbl* pChildData, QRbl* pChildHeader) {
    int inserted = 0;
    for (int p = 0; p < pHeader->count(); ++p) {
        if (codeValue(pHeader->getat(p), kType, 0) != DBTYPE_HCHAPTER) continue;
        int pos = p;
        int k = 0;
        int forThis = 0;
        for (rblist* c : nodesOf(*pChildHeader)) {
            QRb childDesc(c->rb);
            if (codeValue(childDesc, kCodeChapterParent, -1) == p) {
                ++pos;
                // Header and data must change together: indexes are shifted, the descriptor is
                // inserted at pos, and then a cell is inserted at the same pos in every row.
                shiftParentIndex(pHeader, pos);
                pHeader->insertat(childDesc, pos, true);
                mergeChapterColumn(pData, p, pos, *pChildData, k);
                ++forThis;
            }
            // k counts child descriptors of other parents too, because it must equal the cell
            // position in the child rows.
            ++k;
        }
        inserted += forThis;
        // Steps over the inserted columns, since a chapter column among them belongs to the next
        // level.
        p += forThis;
    }
    return inserted;
}

// Reads the rowset, then flattens its chapters level by level. nChapterLevels 0 leaves chapters
// alone, a positive value limits the number of passes, and a negative one repeats until a pass
// expands nothing. Without pData only the header is filled.
bool qOleDbGetTable(QRbl* pData, QRbl* pHeader, IUnknown* pRowset, IUnknown* pSession,
                    const char* table, qOleDbUserbrkFn pfnUserbrk, int nChapterLevels,
                    bool bAtStart) {
    QRbl localHeader;
    // Expanding chapters works from the descriptors, so a header is kept even when the caller
    // wants none.
    QRbl* header = pHeader ? pHeader : &localHeader;
    CqOleDbColumnInfo columns(pRowset, pSession, table);
    if (columns.count() < 0) return false;
    columns.GetInfoRbl(header);
    if (nChapterLevels != 0) qOleDbAttachChapterRowsets(pRowset, header);
    if (pData) {
        if (!qOleDbGetTableCi(pData, columns, pRowset, pfnUserbrk, DB_NULL_HCHAPTER, bAtStart))
            return false;
        bool expanded = true;
        for (bool first = true; nChapterLevels != 0 && (first || expanded); first = false) {
            expanded = false;
            if (nChapterLevels > 0) --nChapterLevels;
            for (int i = 0; i < header->count(); ++i) {
                QRb d = header->getat(i);
                if (codeValue(d, kType, 0) != DBTYPE_HCHAPTER || !d.bfind(kCodeChildRowset))
                    continue;
                QRbl childData, childHeader;
                if (!qOleDbGetChapter(&childData, &childHeader, pData, header, i, pfnUserbrk))
                    return false;
                const int n = qOleDbMergeChapter(pData, header, &childData, &childHeader);
                // Dropping the child rowset marks the column as done, otherwise the next pass
                // would expand it again. The copy in d still belongs at index i, because the merge
                // inserts only behind that column.
                d.del(kCodeChildRowset);
                header->setat(i, d);
                // Skips the new columns, so chapters nested in them wait for the next pass and one
                // pass equals one level.
                i += n;
                expanded = true;
            }
        }
    }
    if (pData) pData->reset();
    header->reset();
    return true;
}

bool CqVanduOleDbEngine::getTableRowset(IUnknown** ppRowset, IUnknown* pSession,
                                        const std::string& table, bool flag) {
    return getTableRowsetIndex(ppRowset, nullptr, pSession, table, std::string(), flag);
}

namespace {

// The properties a table's rowset is opened with; `update` asks for a rowset that writes.
class TableRowsetProperties {
public:
    // Required properties make the open fail when the provider cannot meet them; optional ones do
    // not. Write access is therefore demanded, while column information and bookmarks are only
    // requested.
    explicit TableRowsetProperties(bool update) {
        if (update || qOleDbProvider::m_bpexMySql) {
            add(DBPROP_IRowsetChange, com::Variant(true), DBPROPOPTIONS_REQUIRED);
            add(DBPROP_UPDATABILITY, com::Variant(std::int32_t{7}), DBPROPOPTIONS_REQUIRED);
        }
        add(DBPROP_IColumnsRowset, com::Variant(true), DBPROPOPTIONS_OPTIONAL);
        if (qOleDbProvider::m_bpexExcel || qOleDbProvider::m_bpexOdbc)
            add(DBPROP_BOOKMARKS, com::Variant(true), DBPROPOPTIONS_OPTIONAL);
    }
    // Each property owns a VARIANT copied in add, so it has to be cleared here. Copying the object
    // is disabled because two copies would clear the same contents twice.
    ~TableRowsetProperties() {
        for (DBPROP& p : m_props)
            VariantClear(&p.vValue);
    }
    TableRowsetProperties(const TableRowsetProperties&) = delete;
    TableRowsetProperties& operator=(const TableRowsetProperties&) = delete;

    void add(DBPROPID pid, const com::Variant& v, DBPROPOPTIONS option) {
        DBPROP p{};
        p.dwPropertyID = pid;
        p.dwOptions = option;
        p.colid = makeNullDbid();
        // VariantCopy first clears its destination, so the destination must be initialised before
        // the copy.
        VariantInit(&p.vValue);
        VariantCopy(&p.vValue, &v);
        m_props.push_back(p);
    }
    // The returned set points into m_props. Call it after the last add, which may move the array,
    // and keep this object alive until OpenRowset has returned.
    DBPROPSET set() {
        return DBPROPSET{m_props.data(), static_cast<ULONG>(m_props.size()), DBPROPSET_ROWSET};
    }

private:
    std::vector<DBPROP> m_props;
};

} // namespace

// Makes up to three attempts: the name with properties, for Excel the quoted name with the same
// properties, and finally the plain name without properties. An error is recorded and printed
// before the last attempt.
bool CqVanduOleDbEngine::getTableRowsetIndex(IUnknown** ppRowset, IUnknown** /*ppIndex*/,
                                             IUnknown* pSession, const std::string& table,
                                             const std::string& /*index*/, bool update) {
    auto open = com::ComPtr<IUnknown>(pSession).as<IOpenRowset>();
    if (!open) {
        PrintError("IOpenRowset (mandatory) not available from Session.");
        return false;
    }
    std::u16string wide = com::Utf8ToUtf16(table);
    DBID id{};
    id.eKind = DBKIND_NAME;
    // The DBID only borrows the string's buffer, so wide must outlive every OpenRowset call that
    // uses id.
    id.uName.pwszName = wide.data();

    TableRowsetProperties props(update);
    DBPROPSET set = props.set();
    HRESULT hr = open->OpenRowset(nullptr, &id, nullptr, IUnknown::iid, 1, &set, ppRowset);
    if (FAILED(hr) && qOleDbProvider::m_bpexExcel) {
        // For Excel a name such as Sheet1$ is tried again as "Sheet1$", with the quotes as part of
        // the name.
        std::u16string quoted = u"\"" + wide + u"\"";
        DBID qid = id;
        qid.uName.pwszName = quoted.data();
        hr = open->OpenRowset(nullptr, &qid, nullptr, IUnknown::iid, 1, &set, ppRowset);
    }
    if (SUCCEEDED(hr)) return true;

    qOleDbSetError(hr, nullptr);
    PrintError(hr,
               ("Could not open (" + table + (update ? ") with Update rights." : ").")).c_str());
    // This attempt asks for no properties at all, so when it succeeds with update set, the rowset
    // was opened without demanding write access.
    HRESULT plain = open->OpenRowset(nullptr, &id, nullptr, IUnknown::iid, 0, nullptr, ppRowset);
    if (SUCCEEDED(plain)) {
        // The table did open, so the error recorded for the earlier attempts must not reach the
        // caller.
        qOleDbClearError();
        return true;
    }
    // The reason is the first attempt's, which stands on the Results page already.
    qOleDbSetError(hr, nullptr);
    PrintError(format("OpenRowset failed to open for table \"%s\".", table, "").c_str());
    return false;
}

// Passes the keys to the provider as comma-separated text, for example 3,17,42. The property is
// required and there is no second attempt without it, so false tells the caller that no such
// rowset was had. Failures are not printed here.
bool CqVanduOleDbEngine::getTableRowsetOfKeys(IUnknown** ppRowset, IUnknown* pSession,
                                              const std::string& table,
                                              const std::vector<std::int64_t>& keys) {
    auto open = com::ComPtr<IUnknown>(pSession).as<IOpenRowset>();
    if (!open) return false;
    std::string list;
    char buffer[24];
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) list += ',';
        // The longest 64-bit value takes 20 characters with its sign, so it fits the buffer.
        // to_chars writes no terminator, hence the append up to the returned end pointer.
        list.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, keys[i]).ptr);
    }
    std::u16string wide = com::Utf8ToUtf16(table);
    DBID id{};
    id.eKind = DBKIND_NAME;
    id.uName.pwszName = wide.data();
    TableRowsetProperties props(true);
    props.add(DBPROP_KV_FIRSTPASSKEYS, com::Variant::fromUtf8(list), DBPROPOPTIONS_REQUIRED);
    DBPROPSET set = props.set();
    return SUCCEEDED(open->OpenRowset(nullptr, &id, nullptr, IUnknown::iid, 1, &set, ppRowset)) &&
           *ppRowset;
}

// Creates a command, sets its rowset properties and text, and executes it. The properties have to
// be set before Execute, because they shape the rowset it creates.
bool CqVanduOleDbEngine::getQueryRowset(IUnknown** ppRowset, IUnknown* pSession,
                                        const std::string& query, bool update,
                                        bool rowsOfTheirKeys) {
    auto create = com::ComPtr<IUnknown>(pSession).as<IDBCreateCommand>();
    if (!create) {
        PrintError(E_NOINTERFACE, "Could not acquire IDBCreateCommandPtr.");
        return false;
    }
    com::ComPtr<IUnknown> unknown;
    HRESULT hr = create->CreateCommand(nullptr, ICommandText::iid, unknown.put());
    auto command = unknown.as<ICommandText>();
    if (FAILED(hr) || !command) {
        PrintError(FAILED(hr) ? hr : E_NOINTERFACE, "Could not acquire ICreateCommand.");
        return false;
    }
    auto props = command.as<ICommandProperties>();
    if (!props) {
        PrintError(E_NOINTERFACE, "Could not acquire ICommandProperties from command.");
        return false;
    }
    std::vector<DBPROPSET> sets;
    // Every property travels in a set of its own, built by qOleDbSetProp and released with
    // qOleDbFreeProp once SetProperties has returned.
    auto add = [&](DBPROPID id, const com::Variant& v) {
        DBPROPSET s{};
        qOleDbSetProp(DBPROPSET_ROWSET, id, v, &s);
        sets.push_back(s);
    };
    if (update) {
        add(DBPROP_IRowsetChange, com::Variant(true));
        add(DBPROP_UPDATABILITY, com::Variant(std::int32_t{7}));
    }
    add(DBPROP_IColumnsRowset, com::Variant(true));
    if (rowsOfTheirKeys) add(DBPROP_KV_ROWSOFTHEIRKEYS, com::Variant(true));
    // The result is not examined, so the query still runs when the provider turns a property down.
    props->SetProperties(static_cast<ULONG>(sets.size()), sets.data());
    for (DBPROPSET& s : sets)
        qOleDbFreeProp(&s);

    const std::u16string wide = com::Utf8ToUtf16(query);
    hr = command->SetCommandText(DBGUID_DEFAULT, wide.c_str());
    if (FAILED(hr)) {
        PrintError(hr, "ICommandText::SetCommandText failed.");
        return false;
    }
    hr = command->Execute(nullptr, IRowset::iid, nullptr, nullptr, ppRowset);
    if (FAILED(hr)) {
        qOleDbSetError(hr, nullptr);
        PrintError(hr, ("ICommandText::Execute - \"" + query + "\".").c_str());
        return false;
    }
    // Execute can succeed without a rowset, for instance for a statement that only changes data.
    // For a read this counts as failure, although hr is a success code.
    if (!*ppRowset) {
        PrintError(hr, kNoRowsetMessage);
        return false;
    }
    return true;
}

bool CqVanduOleDbEngine::GetTable(QRbl* pData, QRbl* pHeader, IUnknown* pDs,
                                  const std::string& table, qOleDbUserbrkFn pfnUserbrk,
                                  int nChapterLevels) {
    // Both lists are emptied before the session and the rowset are opened, so a failure there
    // leaves no rows of an earlier call behind.
    if (pData) pData->empty();
    if (pHeader) pHeader->empty();
    qOleDbClearError();
    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    com::ComPtr<IUnknown> rowset;
    if (!getTableRowset(rowset.put(), session.get(), table, false)) return false;
    bool ok = qOleDbGetTable(pData, pHeader, rowset.get(), session.get(), table.c_str(), pfnUserbrk,
                             nChapterLevels, true);
    if (!ok) {
        // Rows delivered before the failure remain in pData, and the message then says "not
        // completely read" instead of "not read".
        const bool some = pData && pData->count() > 0;
        PrintError(
            format("Data was not %sread from table \"%s\".", some ? "completely " : "", table)
                .c_str());
    }
    return ok;
}

bool CqVanduOleDbEngine::GetQuery(QRbl* pData, QRbl* pHeader, IUnknown* pDs,
                                  const std::string& query, qOleDbUserbrkFn pfnUserbrk,
                                  int nChapterLevels) {
    qOleDbClearError();
    com::ComPtr<IUnknown> session;
    if (!CreateSession(pDs, session.put())) return false;
    com::ComPtr<IUnknown> rowset;
    if (!getQueryRowset(rowset.put(), session.get(), query, false)) return false;
    // A query has no table name, so nullptr goes where GetTable passes one for the column
    // information.
    bool ok = qOleDbGetTable(pData, pHeader, rowset.get(), session.get(), nullptr, pfnUserbrk,
                             nChapterLevels, true);
    if (!ok) {
        const bool some = pData && pData->count() > 0;
        CqVanduAgentManager::Instance().Results(
            format("Data was not %s read from query \"%s\".", some ? "completely " : "", query)
                .c_str(),
            true, false, true, false);
    }
    return ok;
}
