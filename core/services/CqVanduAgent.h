// The agent contract, host side of the call: CqVanduAgent is the base of every agent, the plug-in
// object that connects grid documents to an outside data source. The host creates one object of
// every run-time class derived from it found in the loaded agent modules, gives it its module
// handle, calls Initialize on the first idle pass and the other operations as documents need
// them, and deletes it at exit. Table data crosses as QRbl lists: the link list (link and table
// properties), the column list (column definition codes) and the row list. Agents reach the host
// only through the agent manager (GetManager). UI thread only.
#pragma once

#include "core/services/CqVanduAgentManager.h"
#include "core/services/prop_desc.h"
#include "core/values/QRb.h"
#include "platform/export.h"
#include "platform/fw/cmd_target.h"
#include "platform/fw/plugin_module.h"

#include <string>

class CDocument;
class QRbl;
class QWidget;

class KV_EXPORT CqVanduAgent : public CCmdTarget {
    KV_DECLARE_DYNAMIC(CqVanduAgent)

public:
    ~CqVanduAgent() override;

    static CqVanduAgentManager* GetManager();
    // The agent's support folder: the agent folder, the agent's name and a separator, without a
    // build-output folder "_VanduRelease" of the program (ignoring case).
    std::string GetSupportPath();
    static std::string SupportPathOf(const std::string& agentFolder, const std::string& name);

    // The operations the host calls, in slot order, with the base behaviour where there is one.
    virtual std::string GetName();        // the name of the object's run-time class
    virtual std::string GetDescription(); // empty
    // The agent's descriptor tables of link and table properties; both null here.
    virtual void GetPropDesc(const CqVanduPropDesc** link, const CqVanduPropDesc** table);
    virtual std::string GetFileFilter(); // file-dialog filter of the files the agent opens
    // Shows which agent supports the file; true.
    virtual bool OnFileLinkProperties(const char* file, const char* detail, bool* changed);
    // Fills the link and column lists of a new document from the three texts of the open
    // request (which it may change).
    virtual bool NewDocument(CDocument* doc, QRbl* link, QRbl* columns, std::string* a,
                             std::string* b, std::string* c) = 0;
    virtual bool DataLoad(CDocument* doc, QRbl* link, QRbl* columns, QRbl* rows); // false
    virtual bool DataWrite(CDocument* doc, QRbl* link, QRbl* columns, QRbl* rows) = 0;
    // Whether the column change is allowed; true.
    virtual bool OnModifyColumns(CDocument* doc, const QRbl& newColumns, const QRbl& oldColumns);
    virtual bool ApplyColumnsToLink(QRbl* link, const QRbl& columns);     // true
    virtual QRb Automation(const char* verb, const QRb& a, const QRb& b); // empty
    // The agent's page in the data bar; none here.
    virtual QWidget* CreateDataWindow(QWidget* parent, unsigned id);
    virtual bool OnDataLinkProperties(QRbl* link, QRbl* columns, QRbl* rows); // false
    virtual void Initialize();                                                // nothing

    // The run-time class of the grid control the agent's documents use (null: the standard
    // grid control); set by a concrete agent in its constructor.
    const CRuntimeClass* pGridCtrlClass = nullptr;
    // The agent's library, set by the host after it created the object.
    HMODULE hAgentModule = nullptr;

protected:
    CqVanduAgent() = default;
};
