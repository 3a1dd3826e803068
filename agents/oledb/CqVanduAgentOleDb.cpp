// The OLE DB agent object: its run-time class, fixed texts, property descriptors and start-up
// message. The data operations are in agent_data_path.cpp, the dialogs in agent_dialogs.cpp.
#include "agents/oledb/CqVanduAgentOleDb.h"

#include "agents/oledb/CqVanduOleDbCug.h"
#include "core/services/CqVanduAgentManager.h"

KV_IMPLEMENT_SERIAL(CqVanduAgentOleDb, CqVanduAgent, 1)

const CqVanduPropDesc CqVanduAgentOleDb::m_pdLink[] = {
    {1, "Table Name", CqVanduPropDesc::pfPlain},
    {2, "Table Type", CqVanduPropDesc::pfPlain},
    {3, "Sql", CqVanduPropDesc::pfPlain},
    {95, "Table Flag", CqVanduPropDesc::pfPlain},
    {94, "Update Key", CqVanduPropDesc::pfHex},
    {5, "Init String", CqVanduPropDesc::pfPlain},
    {6, "Provider Column Types", CqVanduPropDesc::pfPlain},
    {7, "Udl", CqVanduPropDesc::pfPlain},
    {505, "DsObject", CqVanduPropDesc::pfNoLog},
    {296, "DsInitialized", CqVanduPropDesc::pfNoLog},
    {94, "UpdateFlag", CqVanduPropDesc::pfPlain},
    {4, "UpdateVal", CqVanduPropDesc::pfPlain},
    {100, "UpdateTimestamp", CqVanduPropDesc::pfPlain},
    {409, "NodeType", CqVanduPropDesc::pfNoLog},
    {459, "Hti", CqVanduPropDesc::pfNoLog},
    {0, nullptr, CqVanduPropDesc::pfPlain},
};

// Every grid view of a document linked to this agent makes the agent's own grid control.
CqVanduAgentOleDb::CqVanduAgentOleDb() {
    pGridCtrlClass = CqVanduOleDbCug::GetThisClass();
}

CqVanduAgentOleDb::~CqVanduAgentOleDb() {
    deleteSourceTree();
    m_mapConnectString.clear();
}

std::string CqVanduAgentOleDb::GetName() {
    return "OleDb";
}

std::string CqVanduAgentOleDb::GetDescription() {
    return "Microsoft Data Access";
}

void CqVanduAgentOleDb::GetPropDesc(const CqVanduPropDesc** link, const CqVanduPropDesc** table) {
    if (link) *link = m_pdLink;
    if (table) *table = m_pdLink;
}

// The files the agent opens: our SQLite and Access routes first, then the formats whose grids
// may still name them (Excel and FoxPro files get a clear refusal), XML and data link files.
std::string CqVanduAgentOleDb::GetFileFilter() {
    return "SQLite Database (*.db)|*.db|SQLite Database (*.sqlite)|*.sqlite|"
           "SQLite Database (*.sqlite3)|*.sqlite3|SQLite Database (*.db3)|*.db3|"
           "Access (*.mdb)|*.mdb|Access (*.accdb)|*.accdb|Excel Worksheet (*.xls)|*.xls|"
           "FoxPro Tables (*.dbf)|*.dbf|FoxPro Database (*.dbc)|*.dbc|"
           "XML Simple Provider (*.xml)|*.xml|Data Link (*.udl)|*.udl";
}

void CqVanduAgentOleDb::Initialize() {
    GetManager()->Results("OleDb Agent 1.0 Loaded.", false, false, true, false);
    resetSourceTree();
}
