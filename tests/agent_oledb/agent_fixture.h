// The OLE DB agent as the host sees it: the real plug-in loaded from the build's Agent folder, its
// agent object made from the class the module registered, and the messages it sends through the
// agent manager collected per test. Prompting is off: no dialog ever waits for an answer.
#pragma once

#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/plugin_module.h"
#include "platform/fw/runtime_class.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace agenttest {

struct Message {
    std::string text;
    bool status, box, results, error;
};

inline std::vector<Message>& messages() {
    static std::vector<Message> all;
    return all;
}

inline void collect(const char* text, bool status, bool box, bool results, bool error) {
    messages().push_back({text ? text : "", status, box, results, error});
}

// True when some message holds the text.
inline bool said(const std::string& part) {
    for (const Message& m : messages())
        if (m.text.find(part) != std::string::npos) return true;
    return false;
}

inline fw::PluginModule& pluginModule() {
    static fw::PluginModule module(KELVO_AGENT_OLEDB);
    return module;
}

class AgentTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureQApp();
        dbprov::setNoUi(true);
        ASSERT_TRUE(pluginModule().Load()) << pluginModule().ErrorString();
        const CRuntimeClass* cls = CRuntimeClass::FromName("CqVanduAgentOleDb");
        ASSERT_NE(cls, nullptr);
        m_object.reset(cls->CreateObject());
        agent = dynamic_cast<CqVanduAgent*>(m_object.get());
        ASSERT_NE(agent, nullptr);
        agent->hAgentModule = &pluginModule();
        CqVanduAgentManager::Instance().pfnResults = collect;
        messages().clear();
    }
    void TearDown() override {
        if (HasFailure())
            for (const Message& m : messages())
                std::fprintf(stderr, "message: %s\n", m.text.c_str());
        CqVanduAgentManager::Instance().pfnResults = nullptr;
    }

    // A new document's link from a file; the table text in and out.
    bool newLink(QRbl* link, const std::string& path, std::string* table,
                 const std::string& type = {}) {
        QRbl columns;
        std::string file = path;
        std::string t = type;
        return agent->NewDocument(nullptr, link, &columns, &file, table, &t);
    }

    CqVanduAgent* agent = nullptr;

private:
    std::unique_ptr<CObject> m_object;
};

// The text of one cell of a row list ("<void>" for none).
inline std::string cellText(const QRbl& rows, int row, int column) {
    const QRb value = rows.getat(row).nth(column);
    if (value.isempty()) return "<void>";
    return static_cast<std::string>(value);
}

// The index of the column with the label, -1 when none.
inline int columnOf(const QRbl& columns, const std::string& label) {
    for (int i = 0; i < columns.count(); ++i) {
        const QRb name = columns.getat(i).find(6);
        if (!name.isempty() && static_cast<std::string>(name) == label) return i;
    }
    return -1;
}

} // namespace agenttest
