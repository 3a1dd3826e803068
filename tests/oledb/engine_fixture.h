// Helpers of the engine's read and write tests: a capture of everything the engine reports (the
// host's message service and the qprintf diagnostics), a counter of question boxes with a
// scripted answer, and shorthands for reading cells of row lists.
#pragma once

#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "core/values/QRbl.h"
#include "platform/fw/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

namespace enginetest {

class Messages {
public:
    Messages() {
        all().clear();
        CqVanduAgentManager::Instance().pfnResults = &record;
        gpqprintfcb = &recordPrintf;
    }
    ~Messages() {
        CqVanduAgentManager::Instance().pfnResults = nullptr;
        gpqprintfcb = nullptr;
    }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    static std::vector<std::string>& all() {
        static std::vector<std::string> list;
        return list;
    }
    bool has(const std::string& text) const {
        return std::find(all().begin(), all().end(), text) != all().end();
    }
    bool hasPrefix(const std::string& prefix) const {
        return std::any_of(all().begin(), all().end(),
                           [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    void clear() { all().clear(); }

private:
    static void record(const char* text, bool, bool, bool, bool) {
        all().push_back(text ? text : "");
    }
    static void recordPrintf(const char* text) {
        std::string s = text ? text : "";
        if (!s.empty() && s.front() == '\n') s.erase(0, 1);
        all().push_back(s);
    }
};

// Answers every box with `answer` and counts the boxes.
class Boxes {
public:
    explicit Boxes(int answer)
        : m_hook([this, answer](const fw::MessageBoxRequest&) {
              ++count;
              return answer;
          }) {}
    int count = 0;

private:
    fw::ScopedMessageBoxHook m_hook;
};

inline std::string cellText(const QRbl& rows, int row, int col) {
    const QRb r = rows.getatk(row);
    const resbuf* rb = rbfindnth(r.getrb(), col);
    return rb && rb->restype != RTVOID ? rbstring(rb) : std::string();
}
inline short cellCode(const QRbl& rows, int row, int col) {
    const QRb r = rows.getatk(row);
    const resbuf* rb = rbfindnth(r.getrb(), col);
    return rb ? rb->restype : 0;
}
inline long code(const QRbl& header, int col, short c, int n = 1) {
    QRb d = header.getatk(col);
    return d.bfind(c, n) ? static_cast<long>(d.find(c, n)) : -9999;
}
inline std::string codeText(const QRbl& header, int col, short c, int n = 1) {
    QRb d = header.getatk(col);
    return d.bfind(c, n) ? static_cast<std::string>(d.find(c, n)) : std::string("<absent>");
}

} // namespace enginetest
