// Opening a 1,000,000-row, 6-column SQLite table into a grid document through the OLE DB agent
// plug-in (the link built from the file, the table read through DataLoad, the columns completed
// and the document audited) and showing it in its grid view (offscreen: the agent's grid control
// made, sized and painted once), against the engine's own GetTable of the same table in the
// same run. The two are timed in turn five times and the fastest of each compared, so a busy
// moment of the machine weighs on neither alone. Prints the time ratio; the goal is at most 1.3.
// Pass a smaller row count as the first argument for a quick run.
#include "bench/sqlite_bench_table.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "grid/CqVanduGridDoc.h"
#include "grid/CqVanduGridView.h"
#include "oledb/CqVanduOleDbEngine.h"
#include "platform/dbprov/prompt_service.h"
#include "platform/fw/plugin_module.h"
#include "platform/fw/runtime_class.h"

#include <QApplication>
#include <QPixmap>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

double engine(const std::string& path, long* count) {
    const auto start = Clock::now();
    IUnknown* ds = nullptr;
    HRESULT hr = 0;
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + path + "\"";
    if (!CqVanduOleDbEngine::InitDataSource(&ds, connect.c_str(), nullptr,
                                            CqVanduOleDbEngine::eShowDlgNever, &hr))
        return -1;
    QRbl data, header;
    const bool ok = CqVanduOleDbEngine::GetTable(&data, &header, ds, "t", nullptr, 0);
    ds->Release();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *count = data.count();
    return ok ? seconds : -1;
}

double grid(CqVanduAgent* agent, const std::string& path, long* count) {
    const auto start = Clock::now();
    auto doc = std::make_unique<CqVanduGridDoc>();
    doc->m_pAgent = agent;
    std::string file = path, table, type;
    if (!agent->NewDocument(doc.get(), &doc->m_rblLink, &doc->m_rblColumns, &file, &table, &type) ||
        !doc->OnNewDocument())
        return -1;
    // The grid as a user first sees it: its view makes the agent's control, which is sized and
    // painted once (grab paints the view and the control into a pixmap there and then).
    auto view = std::make_unique<CqVanduGridView>();
    doc->AddView(view.get());
    view->resize(1000, 700);
    view->OnInitialUpdate();
    view->show();
    const QPixmap painted = view->grab();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *count = doc->GetRowCount();
    const CqVanduCug* ctrl = doc->GetGridCtrl();
    const bool shown = ctrl && ctrl->GetNumberRows() == *count && !painted.isNull();
    doc->RemoveView(view.get());
    view.reset();
    return shown ? seconds : -1;
}

void quiet(const char*, bool, bool, bool, bool) {}

} // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    char name[] = "bench_open_data";
    char* qtArgv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(qtArgc, qtArgv);
    dbprov::setNoUi(true);
    CqVanduAgentManager::Instance().pfnResults = &quiet;
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string path =
        (std::filesystem::temp_directory_path() / "kelvo-bench-open-data.db").string();
    benchdata::makeTable(path, rows);
    fw::PluginModule module(KELVO_AGENT_OLEDB);
    const CRuntimeClass* cls =
        module.Load() ? CRuntimeClass::FromName("CqVanduAgentOleDb") : nullptr;
    std::unique_ptr<CObject> object(cls ? cls->CreateObject() : nullptr);
    auto* agent = dynamic_cast<CqVanduAgent*>(object.get());
    long engineRows = 0;
    long gridRows = 0;
    engine(path, &engineRows); // the file's pages come into the cache for both figures alike
    double base = -1;
    double mine = -1;
    for (int round = 0; round < kRounds && agent; ++round) {
        const double e = engine(path, &engineRows);
        const double g = grid(agent, path, &gridRows);
        if (e < 0 || g < 0 || gridRows != rows || engineRows != rows) {
            base = mine = -1;
            break;
        }
        base = base < 0 ? e : std::min(base, e);
        mine = mine < 0 ? g : std::min(mine, g);
    }
    std::filesystem::remove(path);
    if (base < 0 || mine < 0) {
        std::fprintf(stderr, "read %ld (engine) and %ld (grid) of %ld rows\n", engineRows, gridRows,
                     rows);
        return 1;
    }
    std::printf("RATIO open_data_grid_vs_engine %.3f goal 1.3\n", mine / base);
    return 0;
}
