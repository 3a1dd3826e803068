// The provider framework: what the data source, the session and the command of every provider do
// alike, in bases that a provider fills with what its source does differently (as RowsetBase
// does for rowsets). A provider supplies:
// - its data source: the initialisation and data-source-information properties it offers
//   (defineDataSourceProperties), whether it is initialised, open() (which calls opened() once
//   the source is usable), close() and newSession(); a SQL source also its identifier quote and
//   its part of creating and destroying a database;
// - its session: openTable(), the rowset of a named table, and the wording of its refusals; a
//   SQL session also its schema list and rows, newCommand(), definer() (its SqlTableDefiner) and
//   its local transactions;
// - its command (sources that take query text): run(), the text run as typed;
// - its registry listing (registerProvider).
// Everything else (argument checks, property forwarding, the session count that keeps a data
// source initialised, the command text and its rowset properties) lives here. UI thread only.
#pragma once

#include "platform/dbprov/dbinterfaces.h"
#include "platform/dbprov/error_records.h"
#include "platform/dbprov/property_store.h"
#include "platform/dbprov/provider_registry.h"
#include "platform/dbprov/rowset_base.h"
#include "platform/dbprov/schema_rowset.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dbprov {

// The class identifiers of the built-in providers: one family, told apart by kind and number.
constexpr CLSID providerClsid(std::uint16_t kind, std::uint8_t number) {
    return {0x4b564442, kind, 0x4c31, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, number}};
}

// How a provider is listed in the registry: under its ProgID and CLSID, and under an alias.
struct ProviderListing {
    const char* progId;
    CLSID clsid;
    const char* friendlyName;
    const char* description;
    const char* aliasProgId;
    CLSID aliasClsid;
};

// Registers a provider whose objects start from Source, its data source, and its alias.
template <class Source>
void registerProvider(ProviderRegistry& registry, const ProviderListing& listing) {
    registry.add({listing.progId, listing.clsid, listing.friendlyName, listing.description,
                  [](const CLSID& reportAs) {
                      return com::ComPtr<IUnknown>(com::make<Source>(reportAs)->identity());
                  },
                  ""});
    registry.addAlias(listing.aliasProgId, listing.aliasClsid, listing.progId);
}

// Makes an object for a Create* call (no aggregation) and hands out the interface asked for; a
// maker that gives nothing (there is nothing to make it from yet) is E_UNEXPECTED.
template <class Make>
HRESULT createObject(IUnknown* outer, REFIID riid, IUnknown** out, Make make) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    const com::ComPtr<IUnknown> object = make();
    if (!object) return E_UNEXPECTED;
    return object->QueryInterface(riid, reinterpret_cast<void**>(out));
}

// A data source's own starting value for one of the properties it offers.
struct OwnInitialValue {
    DBPROPID id;
    com::Variant value;
};

// Defines the DBINIT properties, then the DATASOURCEINFO ones, in the order given (the order in
// which GetProperties and GetPropertyInfo list them), with their standard types, descriptions
// and starting values (most start empty) except where ownValues gives one, and
// DBPROP_CURRENTCATALOG when asked for. Only the DBINIT set is available until the source is
// initialised.
void defineDataSourceProperties(PropertyStore& store, std::initializer_list<DBPROPID> init,
                                std::initializer_list<DBPROPID> sourceInfo,
                                std::initializer_list<OwnInitialValue> ownValues,
                                bool currentCatalog);

// While a data source is initialised its information sets show and its DBINIT set is frozen.
void showDataSourceInfo(PropertyStore& store, bool initialised);
// The DBPROP_INIT_PROMPT value, DBPROMPT_NOPROMPT when unset.
std::int16_t promptModeOf(const PropertyStore& store);

// The data source: IDBInitialize, IDBProperties, IDBCreateSession (offered once initialised, as
// consumers test for initialisation by asking for it) and IPersist, with the interfaces of Extra.
template <class... Extra>
class DataSourceBase
    : public com::ComObject<IDBInitialize, IDBProperties, IDBCreateSession, IPersist, Extra...> {
    using Base = com::ComObject<IDBInitialize, IDBProperties, IDBCreateSession, IPersist, Extra...>;

public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!offers(riid)) {
            if (ppv) *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Base::QueryInterface(riid, ppv);
    }

    HRESULT Initialize() override {
        clearErrors();
        if (initialized()) return DB_E_ALREADYINITIALIZED;
        return open();
    }
    HRESULT Uninitialize() override {
        if (!initialized()) return S_OK;
        if (m_openSessions > 0 && sessionsNeedSource()) return DB_E_OBJECTOPEN;
        close();
        showSourceInfo(false);
        return S_OK;
    }

    HRESULT GetProperties(ULONG c, const DBPROPIDSET sets[], ULONG* pc, DBPROPSET** out) override {
        return m_properties.getProperties(c, sets, pc, out);
    }
    HRESULT GetPropertyInfo(ULONG c, const DBPROPIDSET sets[], ULONG* pc, DBPROPINFOSET** out,
                            WCHAR** descriptions) override {
        return m_properties.getPropertyInfo(c, sets, pc, out, descriptions);
    }
    HRESULT SetProperties(ULONG c, DBPROPSET sets[]) override {
        return m_properties.setProperties(c, sets);
    }

    HRESULT CreateSession(IUnknown* outer, REFIID riid, IUnknown** out) override {
        return createObject(outer, riid, out,
                            [&] { return initialized() ? newSession() : com::ComPtr<IUnknown>(); });
    }

    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = m_reportAs;
        return S_OK;
    }

    // Sessions count themselves in and out.
    void sessionOpened() { ++m_openSessions; }
    void sessionClosed() { --m_openSessions; }
    // Posts an error record signed with the class the source was created as; returns hr.
    HRESULT fail(HRESULT hr, REFIID iid, const std::string& description, long native = 0) const {
        return postProviderError(signature(), hr, iid, description, native);
    }
    // The name on this source's error records: the class it was created as.
    ProviderName signature() const { return {m_reportAs, m_progId}; }

protected:
    DataSourceBase(const CLSID& reportAs, const char* progId)
        : m_reportAs(reportAs), m_progId(progId) {}

    // What the provider supplies.
    virtual bool initialized() const = 0;
    // Opens the source from the DBINIT properties; on success it calls opened().
    virtual HRESULT open() = 0;
    virtual void close() = 0;
    virtual com::ComPtr<IUnknown> newSession() = 0;
    // Whether open sessions keep the source initialised (they share its connection).
    virtual bool sessionsNeedSource() const { return true; }
    virtual bool offers(REFIID riid) const {
        return riid != IDBCreateSession::iid || initialized();
    }

    // The source is usable: its information shows and the DBINIT properties no longer change.
    void opened() { showSourceInfo(true); }
    // The DBPROP_INIT_PROMPT value.
    std::int16_t promptMode() const { return promptModeOf(m_properties); }

    PropertyStore m_properties;
    int m_openSessions = 0;

private:
    void showSourceInfo(bool show) { showDataSourceInfo(m_properties, show); }

    CLSID m_reportAs;
    const char* m_progId;
};

// The data source of a provider whose sessions run SQL: IDBInfo (no keywords beyond the standard
// ones, literals that differ only in the identifier quote) and IDBDataSourceAdmin.
class SqlDataSourceBase : public DataSourceBase<IDBInfo, IDBDataSourceAdmin> {
public:
    HRESULT GetKeywords(WCHAR** ppwszKeywords) override;
    HRESULT GetLiteralInfo(ULONG cLiterals, const DBLITERAL rgLiterals[], ULONG* pcLiteralInfo,
                           DBLITERALINFO** prgLiteralInfo, WCHAR** ppCharBuffer) override;
    // Refused while a session uses the source; then destroy() does the provider's part.
    HRESULT DestroyDataSource() override;

protected:
    using DataSourceBase::DataSourceBase;

    // The identifier quote of the initialised source; u'\0' when it quotes nothing.
    virtual char16_t identifierQuote() const = 0;
    // The character that closes a quoted name; u'\0' for the opening one.
    virtual char16_t identifierQuoteSuffix() const { return u'\0'; }
    virtual HRESULT destroy() = 0;
    // The end of CreateDataSource: the session asked for, if any.
    HRESULT sessionAfterCreate(REFIID riid, IUnknown** ppSession);
};

// What OpenRowset says when it refuses: the provider's name and its wording.
struct SessionWording {
    ProviderName provider;
    const char* noIndex = "Opening a table through an index is not supported.";
    const char* noTable = "No table name was given.";
};

// The session: IGetDataSource, ISessionProperties and IOpenRowset (tables by name), with the
// interfaces of Extra. It keeps its data source alive and counted as in use while it exists.
template <class Source, class... Extra>
class SessionBase
    : public com::ComObject<IGetDataSource, ISessionProperties, IOpenRowset, Extra...> {
public:
    ~SessionBase() override { m_dataSource->sessionClosed(); }

    HRESULT GetDataSource(REFIID riid, IUnknown** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        return m_dataSource->QueryInterface(riid, reinterpret_cast<void**>(out));
    }
    HRESULT GetProperties(ULONG c, const DBPROPIDSET sets[], ULONG* pc, DBPROPSET** out) override {
        return m_properties.getProperties(c, sets, pc, out);
    }
    HRESULT SetProperties(ULONG c, DBPROPSET sets[]) override {
        return m_properties.setProperties(c, sets);
    }

    HRESULT OpenRowset(IUnknown* outer, DBID* pTableID, DBID* pIndexID, REFIID riid, ULONG cSets,
                       DBPROPSET sets[], IUnknown** out) override {
        if (out) *out = nullptr;
        if (!pTableID && !pIndexID) return E_INVALIDARG;
        if (outer) return DB_E_NOAGGREGATION;
        clearErrors();
        if (pIndexID) return refuse(DB_E_NOINDEX, m_wording.noIndex);
        const bool named = pTableID->eKind == DBKIND_NAME || pTableID->eKind == DBKIND_GUID_NAME ||
                           pTableID->eKind == DBKIND_PGUID_NAME;
        if (!named || !pTableID->uName.pwszName || !*pTableID->uName.pwszName)
            return refuse(DB_E_NOTABLE, m_wording.noTable);
        const std::string table = com::Utf16ToUtf8(pTableID->uName.pwszName);
        com::ComPtr<RowsetBase> rowset;
        std::string unchangeable;
        HRESULT hr = openTable(table, &rowset, &unchangeable);
        if (FAILED(hr)) return hr;
        const HRESULT props = rowset->applyProperties(cSets, sets);
        if (FAILED(props))
            return refuse(props, "The rowset of \"" + table +
                                     "\" cannot have the properties asked for" + unchangeable);
        if (!out) return props;
        hr = rowset->QueryInterface(riid, reinterpret_cast<void**>(out));
        return FAILED(hr) ? hr : props;
    }

protected:
    SessionBase(com::ComPtr<Source> dataSource, const SessionWording& wording)
        : m_dataSource(std::move(dataSource)), m_wording(wording) {
        m_dataSource->sessionOpened();
    }

    // The rowset of a table by name; `unchangeable` ends the message when the rowset cannot
    // have the properties asked for (why it cannot be changed, down to the full stop).
    virtual HRESULT openTable(const std::string& name, com::ComPtr<RowsetBase>* out,
                              std::string* unchangeable) = 0;

    const ProviderName& provider() const { return m_wording.provider; }

    com::ComPtr<Source> m_dataSource;
    PropertyStore m_properties;

private:
    HRESULT refuse(HRESULT hr, const std::string& text) const {
        return postProviderError(m_wording.provider, hr, IOpenRowset::iid, text);
    }

    SessionWording m_wording;
};

// The table name a DBID carries; none when it carries no name or an empty one.
std::optional<std::string> tableNameOfDbid(const DBID* id);
// A DBID of the name, in task memory (the caller frees the name, then the DBID).
DBID* taskNameDbid(const std::string& name);

// What a SQL provider does to define tables and indexes. Its session has checked the arguments
// and read the table's name; column and index identifiers come as given, for the provider to read
// in its own order of checks.
class SqlTableDefiner {
public:
    virtual ~SqlTableDefiner() = default;
    // S_OK, or DB_S_ERRORSOCCURRED when optional column properties were not applied.
    virtual HRESULT createTable(const std::string& table, DBORDINAL count,
                                const DBCOLUMNDESC descs[]) = 0;
    virtual HRESULT dropTable(const std::string& table) = 0;
    virtual HRESULT addColumn(const std::string& table, DBCOLUMNDESC& desc) = 0;
    virtual HRESULT dropColumn(const std::string& table, const DBID* column) = 0;
    virtual HRESULT createIndex(const std::string& table, const DBID* index, DBORDINAL count,
                                const DBINDEXCOLUMNDESC columns[], ULONG cSets,
                                DBPROPSET sets[]) = 0;
    // A null index drops every index of the table.
    virtual HRESULT dropIndex(const std::string& table, const DBID* index) = 0;
};

// The session of a provider that runs SQL: schema rowsets, commands, table and index definition
// and local transactions besides the tables by name.
template <class Source>
class SqlSessionBase : public SessionBase<Source, IDBSchemaRowset, IDBCreateCommand,
                                          ITableDefinition, IIndexDefinition, ITransactionLocal> {
public:
    HRESULT GetSchemas(ULONG* pcSchemas, GUID** prgSchemas, ULONG** prgRestrictions) override {
        return listOfferedSchemas(offeredSchemas(), pcSchemas, prgSchemas, prgRestrictions);
    }
    HRESULT CreateCommand(IUnknown* outer, REFIID riid, IUnknown** out) override {
        return createObject(outer, riid, out, [&] { return newCommand(); });
    }

    HRESULT CreateTable(IUnknown* outer, DBID* pTableID, DBORDINAL count,
                        const DBCOLUMNDESC descs[], REFIID riid, ULONG, DBPROPSET[],
                        DBID** ppTableID, IUnknown** ppRowset) override {
        if (ppTableID) *ppTableID = nullptr;
        if (ppRowset) *ppRowset = nullptr;
        if (outer) return DB_E_NOAGGREGATION;
        clearErrors();
        std::string table;
        if (HRESULT hr = tableName(pTableID, ITableDefinition::iid, &table); FAILED(hr)) return hr;
        const HRESULT hr = definer()->createTable(table, count, descs);
        if (FAILED(hr)) return hr;
        if (HRESULT handed = handOutNewTable(table, riid, ppTableID, ppRowset); FAILED(handed))
            return handed;
        return hr;
    }
    HRESULT DropTable(DBID* pTableID) override {
        clearErrors();
        std::string table;
        if (HRESULT hr = tableName(pTableID, ITableDefinition::iid, &table); FAILED(hr)) return hr;
        return definer()->dropTable(table);
    }
    HRESULT AddColumn(DBID* pTableID, DBCOLUMNDESC* pColumnDesc, DBID** ppColumnID) override {
        if (ppColumnID) *ppColumnID = nullptr;
        if (!pColumnDesc) return E_INVALIDARG;
        clearErrors();
        std::string table;
        if (HRESULT hr = tableName(pTableID, ITableDefinition::iid, &table); FAILED(hr)) return hr;
        return definer()->addColumn(table, *pColumnDesc);
    }
    HRESULT DropColumn(DBID* pTableID, DBID* pColumnID) override {
        clearErrors();
        std::string table;
        if (HRESULT hr = tableName(pTableID, ITableDefinition::iid, &table); FAILED(hr)) return hr;
        return definer()->dropColumn(table, pColumnID);
    }
    HRESULT CreateIndex(DBID* pTableID, DBID* pIndexID, DBORDINAL count,
                        const DBINDEXCOLUMNDESC columns[], ULONG cSets, DBPROPSET sets[],
                        DBID** ppIndexID) override {
        if (ppIndexID) *ppIndexID = nullptr;
        clearErrors();
        std::string table;
        if (HRESULT hr = tableName(pTableID, IIndexDefinition::iid, &table); FAILED(hr)) return hr;
        return definer()->createIndex(table, pIndexID, count, columns, cSets, sets);
    }
    HRESULT DropIndex(DBID* pTableID, DBID* pIndexID) override {
        clearErrors();
        std::string table;
        if (HRESULT hr = tableName(pTableID, IIndexDefinition::iid, &table); FAILED(hr)) return hr;
        return definer()->dropIndex(table, pIndexID);
    }

protected:
    using SessionBase<Source, IDBSchemaRowset, IDBCreateCommand, ITableDefinition, IIndexDefinition,
                      ITransactionLocal>::SessionBase;

    // The schema rowsets GetRowset serves and the restrictions it honours.
    virtual std::span<const OfferedSchema> offeredSchemas() const = 0;
    virtual com::ComPtr<IUnknown> newCommand() = 0;
    // The table definition of this session's connection.
    virtual std::unique_ptr<SqlTableDefiner> definer() = 0;

    // The end of CreateTable: the new table's id and its rowset, where asked for.
    HRESULT handOutNewTable(const std::string& table, REFIID riid, DBID** ppTableID,
                            IUnknown** ppRowset) {
        if (ppTableID) *ppTableID = taskNameDbid(table);
        if (!ppRowset || riid == GUID_NULL) return S_OK;
        std::u16string wide = com::Utf8ToUtf16(table);
        DBID id{};
        id.eKind = DBKIND_NAME;
        id.uName.pwszName = wide.data();
        return this->OpenRowset(nullptr, &id, nullptr, riid, 0, nullptr, ppRowset);
    }

private:
    HRESULT tableName(const DBID* id, REFIID iid, std::string* out) const {
        std::optional<std::string> name = tableNameOfDbid(id);
        if (!name)
            return postProviderError(this->provider(), DB_E_BADTABLEID, iid,
                                     "No table name was given.");
        *out = std::move(*name);
        return S_OK;
    }
};

// The command: ICommandText and ICommandProperties over the text as typed (default or SQL
// dialect). The rowset properties set on the command are wishes passed on to its rowset.
class CommandBase : public com::ComObject<ICommandText, ICommandProperties> {
public:
    HRESULT Cancel() override;
    // Checks the arguments and that there is text, then run() does the work.
    HRESULT Execute(IUnknown* pUnkOuter, REFIID riid, DBPARAMS* pParams, DBROWCOUNT* pcRowsAffected,
                    IUnknown** ppRowset) override;
    HRESULT GetDBSession(REFIID riid, IUnknown** ppSession) override;
    HRESULT GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) override;
    HRESULT SetCommandText(REFGUID rguidDialect, const OLECHAR* pwszCommand) override;
    HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                          ULONG* pcPropertySets, DBPROPSET** prgPropertySets) override;
    HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) override;

protected:
    explicit CommandBase(com::ComPtr<IUnknown> session);

    // Runs the text: without a rowset asked for (riid IID_NULL) every statement, counting the
    // rows changed into *affected when given; else the rowset into *out, or none.
    virtual HRESULT run(const std::u16string& text, REFIID riid, DBROWCOUNT* affected,
                        IUnknown** out) = 0;

    // The session's identity.
    IUnknown* session() const { return m_session.get(); }
    // Gives the rowset the rowset properties set on the command and hands out riid: S_OK, or
    // DB_S_ERRORSOCCURRED when some wish could not be met (a query that cannot be changed still
    // gives its rows, without IRowsetChange; the consumer reports that).
    HRESULT handOut(RowsetBase& rowset, REFIID riid, IUnknown** out) const;

private:
    struct AskedProperty {
        DBPROPID id;
        DBPROPOPTIONS options;
        com::Variant value;
    };

    com::ComPtr<IUnknown> m_session;
    std::optional<std::u16string> m_text;
    GUID m_dialect{};
    PropertyStore m_properties;
    std::vector<AskedProperty> m_asked; // the rowset properties set, passed on to the rowset
};

} // namespace dbprov
