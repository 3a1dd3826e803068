// Opening a 1,000,000-row, 6-column SQLite table into a grid document through the OLE DB agent
// plug-in (the link built from the file, the table read through DataLoad, the columns completed
// and the document audited) and showing it in its grid view (offscreen: the agent's grid control
// made, sized and painted once), against the engine's own GetTable of the same table in the
// same run. The two are timed in turn five times and the fastest of each compared, so a busy
// moment of the machine weighs on neither alone. Prints the time ratio; the goal is at most 1.3.
//
// Before any of that, the first open of the process is measured for memory: the resident memory
// it adds at its peak and once it is done (the document still open), each against the floor of
// what the document holds (its rows, columns and link): every cell's resbuf and the bytes of
// every text (with its end zero) and blob. Goals: peak at most 1.3, after at most 1.15. Then the
// document is closed and the resident memory taken two seconds later against what it was before
// that open (the host's idle deletion queue stands by, as in the program, and never runs):
// goal at most 1.2. Pass a smaller row count as the first argument for a quick run.
#include "bench/sqlite_bench_table.h"
#include "core/gridctl/CqVanduCug.h"
#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "core/values/QRbl.h"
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// A grid document opened on the table and shown in its view.
struct OpenGrid {
    std::unique_ptr<CqVanduGridDoc> doc;
    std::unique_ptr<CqVanduGridView> view;
    bool shown = false;

    ~OpenGrid() {
        if (doc && view) doc->RemoveView(view.get());
    }
};

void openGrid(CqVanduAgent* agent, const std::string& path, OpenGrid* open) {
    open->doc = std::make_unique<CqVanduGridDoc>();
    CqVanduGridDoc* doc = open->doc.get();
    doc->m_pAgent = agent;
    std::string file = path, table, type;
    if (!agent->NewDocument(doc, &doc->m_rblLink, &doc->m_rblColumns, &file, &table, &type) ||
        !doc->OnNewDocument())
        return;
    // The grid as a user first sees it: its view makes the agent's control, which is sized and
    // painted once (grab paints the view and the control into a pixmap there and then).
    open->view = std::make_unique<CqVanduGridView>();
    doc->AddView(open->view.get());
    open->view->resize(1000, 700);
    open->view->OnInitialUpdate();
    open->view->show();
    const QPixmap painted = open->view->grab();
    const CqVanduCug* ctrl = doc->GetGridCtrl();
    open->shown = ctrl && ctrl->GetNumberRows() == doc->GetRowCount() && !painted.isNull();
}

double grid(CqVanduAgent* agent, const std::string& path, long* count) {
    const auto start = Clock::now();
    OpenGrid open;
    openGrid(agent, path, &open);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *count = open.doc ? open.doc->GetRowCount() : 0;
    return open.shown ? seconds : -1;
}

// The process's resident bytes: VmRSS now, or VmHWM, the peak since the last resetPeak.
double residentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) * 1024.0;
    return -1;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The least memory a list can take: each cell and the bytes of each text and blob.
double floorBytes(const QRbl& list) {
    double bytes = 0;
    const rblist* head = list.getrbl();
    for (const rblist* n = head; n; n = n->next == head ? nullptr : n->next) {
        for (const resbuf* rb = n->rb; rb; rb = rb->rbnext) {
            bytes += sizeof(resbuf);
            if (rbclass(rb->restype) == RTSTR && rb->resval.rstring)
                bytes += double(std::strlen(rb->resval.rstring) + 1);
            else if (rbclass(rb->restype) == RTBINARY)
                bytes += rb->resval.rbinary.len;
        }
    }
    return bytes;
}

struct MemoryFigures {
    double peak = -1;
    double after = -1;
    double floor = -1;
};

MemoryFigures openMemory(CqVanduAgent* agent, const std::string& path, long rows) {
    MemoryFigures m;
    const double before = residentBytes("VmRSS");
    resetPeak();
    OpenGrid open;
    openGrid(agent, path, &open);
    if (!open.shown || open.doc->GetRowCount() != rows) return m;
    m.peak = residentBytes("VmHWM") - before;
    m.after = residentBytes("VmRSS") - before;
    // The document's rows and what it keeps beside them (its columns, its link).
    m.floor = floorBytes(open.doc->m_rblRows) + floorBytes(open.doc->m_rblColumns) +
              floorBytes(open.doc->m_rblLink);
    return m;
}

// Resident memory two seconds after a grid of the table was opened and closed, against the
// resident memory before it was opened.
double closedMemory(CqVanduAgent* agent, const std::string& path, long rows) {
    const double idle = residentBytes("VmRSS");
    {
        OpenGrid open;
        openGrid(agent, path, &open);
        if (!open.shown || open.doc->GetRowCount() != rows) return -1;
        open.doc->m_bAutoDelete = false; // the document is this bench's to delete
        open.doc->OnCloseDocument();
        open.view.reset();
        open.doc.reset();
    }
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return residentBytes("VmRSS") / idle;
}

// The program's idle deletion queue, which frees its lists a piece per idle pass: here it only
// keeps them, so that what a close leaves to it shows.
std::vector<std::unique_ptr<QRbl>>& idleQueue() {
    static std::vector<std::unique_ptr<QRbl>> queue;
    return queue;
}

void queueIdleDelete(QRbl* list) {
    idleQueue().emplace_back(list);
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
    // The memory of the first open, while nothing has been read into the process yet (the
    // file's pages are in the system's cache since the table was written).
    const MemoryFigures memory = agent ? openMemory(agent, path, rows) : MemoryFigures{};
    CqVanduAgentManager::Instance().pfnIdleDelete = &queueIdleDelete;
    const double closed = agent ? closedMemory(agent, path, rows) : -1;
    CqVanduAgentManager::Instance().pfnIdleDelete = nullptr;
    idleQueue().clear();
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
    if (base < 0 || mine < 0 || memory.floor <= 0 || closed < 0) {
        std::fprintf(stderr, "read %ld (engine) and %ld (grid) of %ld rows\n", engineRows, gridRows,
                     rows);
        return 1;
    }
    std::printf("RATIO open_data_grid_vs_engine %.3f goal 1.3\n", mine / base);
    std::printf("RATIO open_data_peak_memory_vs_floor %.3f goal 1.3\n", memory.peak / memory.floor);
    std::printf("RATIO open_data_memory_after_vs_floor %.3f goal 1.15\n",
                memory.after / memory.floor);
    std::printf("RATIO open_data_memory_after_close_vs_idle %.3f goal 1.2\n", closed);
    std::fprintf(stderr, "floor %.1f MB, peak +%.1f MB, after +%.1f MB\n", memory.floor / 1e6,
                 memory.peak / 1e6, memory.after / 1e6);
    return 0;
}
