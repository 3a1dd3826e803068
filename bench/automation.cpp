// bench_automation: 100,000 property reads (App.Name) by kelvo-script through the automation
// channel of a running kelvo, against the same number of bare request/answer round trips of
// the same sizes over a local socket between two threads of this process; and cell sets of a
// grid (Grid.Cell(c, r) = v) from kelvo-script against the same number of App.Name reads from
// kelvo-script in the same run. Both programs run from this build's bin folder with a private
// runtime folder.
#include "platform/desktop/automation_request.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kReads = 100000;
constexpr int kCellSets = 2000;

std::string BinFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string me = n > 0 ? std::string(buffer, std::size_t(n)) : std::string("./x");
    return me.substr(0, me.rfind('/') + 1);
}

pid_t Spawn(const std::string& program, std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

bool CanConnect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool ReadFull(int fd, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

// The bare round trips: the answer of the same size as kelvo's goes back for every request.
double BareSeconds(std::size_t requestSize, std::size_t answerSize) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    std::thread server([&] {
        std::string in(requestSize, '\0'), out(answerSize, 'a');
        for (int i = 0; i < kReads; ++i) {
            if (!ReadFull(fds[1], in.data(), in.size())) return;
            if (::write(fds[1], out.data(), out.size()) != ssize_t(out.size())) return;
        }
    });
    std::string request(requestSize, 'r'), answer(answerSize, '\0');
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) {
        if (::write(fds[0], request.data(), request.size()) != ssize_t(request.size())) break;
        if (!ReadFull(fds[0], answer.data(), answer.size())) break;
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    server.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return s;
}

} // namespace

int main() {
    char folder[] = "/tmp/kelvo-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string root = folder;
    const std::string runtime = root + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string bin = BinFolder();
    const std::string socket = runtime + "/kelvo/shell";

    // Started as the user starts it: the program stays between the client runs (one started
    // for automation would end with the first). The reads run against a hidden window; the
    // cell sets and their reads against a program whose window shows, as a user's does.
    auto start = [&](std::vector<std::string> args) {
        const pid_t pid = Spawn(bin + "kelvo", std::move(args));
        for (int i = 0; i < 200 && !CanConnect(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return pid;
    };
    auto stop = [](pid_t pid) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    };
    pid_t kelvo = start({"/hide"});
    const std::string script = root + "/reads.vbs";
    std::ofstream(script) << "For i = 1 To " << kReads << "\n  x = App.Name\nNext\n";

    // Sizes of one read's request and answer on the wire.
    desktop::AutomationMessage call;
    call.kind = desktop::AutomationKind::Call;
    call.handle = 1;
    call.flags = 2 | 1; // a property read as a script makes it
    call.member = "Name";
    desktop::AutomationMessage result;
    result.kind = desktop::AutomationKind::Result;
    result.args.resize(1);
    result.args[0].type = VT_BSTR;
    result.args[0].value = com::Variant::fromUtf8("Kelvo");
    std::string request, answer;
    desktop::EncodeAutomationMessage(call, request);
    desktop::EncodeAutomationMessage(result, answer);

    // Cell sets into a grid that the script makes in a window, and as many reads; the grid's
    // making is timed in both, so that only the calls differ.
    const std::string sets = root + "/sets.vbs";
    const std::string reads = root + "/same-reads.vbs";
    const std::string grid = "Set g = App.Documents.New(\"Grid\", \"bench\")\n"
                             "g.NumRows = 100\ng.NumCols = 4\n";
    std::ofstream(sets) << grid << "For i = 1 To " << kCellSets
                        << "\n  g.Cell(1 + (i Mod 4), 1 + (i Mod 100)) = i\nNext\n"
                           "App.Documents.Close \"bench\"\n";
    std::ofstream(reads) << grid << "For i = 1 To " << kCellSets
                         << "\n  x = App.Name\nNext\nApp.Documents.Close \"bench\"\n";
    auto timed = [&](const std::string& file, int& status) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t client = Spawn(bin + "kelvo-script", {"--no-start", file});
        ::waitpid(client, &status, 0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    // The machine is shared: the two are measured in turn three times and the best of each
    // is compared.
    double channel = 1e9, bare = 1e9, cellSets = 1e9, nameReads = 1e9;
    int status = 0;
    for (int round = 0; round < 3 && status == 0; ++round) {
        channel = std::min(channel, timed(script, status));
        bare = std::min(bare, BareSeconds(request.size(), answer.size()));
    }
    stop(kelvo);
    kelvo = start({});
    for (int round = 0; round < 3 && status == 0; ++round) {
        cellSets = std::min(cellSets, timed(sets, status));
        if (status == 0) nameReads = std::min(nameReads, timed(reads, status));
    }
    stop(kelvo);
    std::system(("rm -rf " + root).c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "kelvo-script failed (status %d)\n", status);
        return 1;
    }
    std::printf("channel %.3f s, bare %.3f s for %d reads\n", channel, bare, kReads);
    std::printf("RATIO automation_property_read %.2f goal 2.0\n", channel / bare);
    std::printf("cell sets %.3f s, App.Name reads %.3f s for %d calls\n", cellSets, nameReads,
                kCellSets);
    std::printf("RATIO automation_cell_set %.2f goal 3.0\n", cellSets / nameReads);
    return 0;
}
