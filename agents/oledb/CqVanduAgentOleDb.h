// CqVanduAgentOleDb: the one agent of the plug-in VanduAgentOleDb. It links grid documents to
// data sources through the OLE DB engine: builds a grid's link from a data file, reads the linked
// table or query into the grid's lists and writes them back by key, and edits the link in its
// Data Link dialog. The host creates it when it loads the plug-in and calls it on the UI thread.
#pragma once

#include "agents/oledb/data_source_tree_model.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/prop_desc.h"
#include "core/values/QRb.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>

class QRbl;

class CqVanduAgentOleDb : public CqVanduAgent {
    KV_DECLARE_SERIAL(CqVanduAgentOleDb)

public:
    CqVanduAgentOleDb();
    ~CqVanduAgentOleDb() override;

    std::string GetName() override;
    std::string GetDescription() override;
    void GetPropDesc(const CqVanduPropDesc** link, const CqVanduPropDesc** table) override;
    std::string GetFileFilter() override;
    bool OnFileLinkProperties(const char* file, const char* detail, bool* changed) override;
    bool NewDocument(CDocument* doc, QRbl* link, QRbl* columns, std::string* file,
                     std::string* table, std::string* type) override;
    bool DataLoad(CDocument* doc, QRbl* link, QRbl* columns, QRbl* rows) override;
    bool DataWrite(CDocument* doc, QRbl* link, QRbl* columns, QRbl* rows) override;
    bool ApplyColumnsToLink(QRbl* link, const QRbl& columns) override;
    QRb Automation(const char* verb, const QRb& a, const QRb& b) override;
    // The data source tree (data_source_tree.cpp); the parent owns it.
    QWidget* CreateDataWindow(QWidget* parent, unsigned id) override;
    bool OnDataLinkProperties(QRbl* link, QRbl* columns, QRbl* rows) override;
    void Initialize() override;

    // The descriptors of the link and table properties (code 94 stands twice: by key it is
    // "Update Key", recorded in hexadecimal; by name both rows find it).
    static const CqVanduPropDesc m_pdLink[];

    // Connection strings last built or edited for data files, by full path; memory only.
    std::map<std::string, std::string> m_mapConnectString;

private:
    // The data source tree's selected table or query as a new grid's link (false when there
    // is no tree, no selection, or its source holds no object).
    bool linkFromTree(oledbagent::DataSourceTreeModel::TableLink* link);
    void resetSourceTree();
    void deleteSourceTree();

    // The data window made by CreateDataWindow; the host's data bar shows it, the agent
    // deletes it when the bar has not.
    QPointer<QWidget> m_pSourceTree;

    IUnknown* dataSource(QRb* linkProps);
    bool GetGridData(QRbl* rows, QRbl* columns, QRb* tableProps, IUnknown* ds);
};
