// The document and grid lists over the application's templates, and shortcut files.
#include "core/shell/doc_list.h"

#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/fw/doc_manager.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/document.h"
#include "platform/fw/frame_wnd.h"
#include "platform/fw/view.h"
#include "platform/fw/win_app.h"

#include <algorithm>
#include <cstring>

namespace {

bool isShown(CDocument* doc) {
    CView* view = doc->GetFirstView();
    if (!view || view->isHidden()) return false;
    CFrameWndBase* frame = view->GetParentFrame();
    return !frame || !frame->GetFrameWidget()->isHidden();
}

void copyCut(const std::string& text, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

bool VaAfxGetDocumentList(std::vector<CDocument*>& list, const char* typeName, bool includeHidden) {
    list.clear();
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pDocManager) return false;
    for (CDocTemplate* t : app->m_pDocManager->GetTemplates()) {
        if (typeName && t->GetDocString(CDocTemplate::docName) != typeName) continue;
        for (CDocument* doc : t->GetDocuments()) {
            CView* view = doc->GetFirstView();
            if (view && (includeHidden || isShown(doc))) list.push_back(doc);
        }
    }
    return !list.empty();
}

bool VaAfxGetGridList(std::vector<CqVanduCug*>& list, bool includeHidden) {
    list.clear();
    std::vector<CDocument*> docs;
    VaAfxGetDocumentList(docs, "Grid", includeHidden);
    for (CDocument* doc : docs)
        list.push_back(CqVanduAgent::GetManager()->GetGridCtrl(doc));
    return !list.empty();
}

CqVanduCug* VaAfxGetNextGrid(CqVanduCug* grid, bool wrap) {
    std::vector<CqVanduCug*> grids;
    if (!VaAfxGetGridList(grids, false)) return nullptr;
    if (!grid) return wrap ? nullptr : grids.front();
    const auto it = std::find(grids.begin(), grids.end(), grid);
    if (it == grids.end()) return nullptr;
    if (it + 1 != grids.end()) return *(it + 1);
    return wrap ? grids.front() : nullptr;
}

bool VaAfxResolveShortcut(QWidget*, const char* link, char* target, std::size_t targetSize,
                          char* description, std::size_t descriptionSize, char* arguments,
                          std::size_t argumentsSize) {
    copyCut({}, target, targetSize);
    desktop::DesktopShortcut shortcut;
    if (!link || !desktop::ReadDesktopShortcut(link, shortcut)) return false;
    copyCut(shortcut.target, target, targetSize);
    copyCut(shortcut.description, description, descriptionSize);
    copyCut(shortcut.arguments, arguments, argumentsSize);
    return true;
}

bool VaAfxCreateShortcut(const char* link, const char* target, const char* description,
                         const char* arguments) {
    if (!link || !target) return false;
    return desktop::WriteDesktopShortcut(
        link, {target, description ? description : "", arguments ? arguments : ""});
}
