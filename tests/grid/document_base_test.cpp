// The document base: names and types, Save and Save As with their recorded lines and the
// read-only refusal, the extension Save As adds, closing with its recorded line and the
// automation references it cuts off, and the save question for hidden windows.
#include "grid_fixture.h"

#include "grid/CqVanduDoc.h"
#include "platform/com/dispatch_object.h"
#include "platform/fw/doc_template.h"
#include "platform/fw/message_box.h"
#include "platform/fw/view.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace gridtest;
namespace fs = std::filesystem;

// A document whose save writes a one-line file.
class PlainDoc : public CqVanduDoc {
public:
    bool OnSaveDocument(const std::string& path) override {
        std::ofstream(path) << "saved\n";
        SetModifiedFlag(false);
        return true;
    }
};

struct DocumentBase : GridTest {
    DocumentBase()
        : grids(201, "\nGrid\nGrid\nKelvo Grid (*.qvg)\n.qvg\nKelvo.Grid\nKelvo Grid", nullptr,
                nullptr, nullptr),
          folder(fs::path(::testing::TempDir()) / "docbase") {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~DocumentBase() override {
        std::error_code ec;
        fs::permissions(folder / "locked.qvg", fs::perms::owner_all, ec);
        fs::remove_all(folder, ec);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    CDocTemplate grids;
    fs::path folder;
};

std::string Member(IDispatch* object, const char16_t* name, HRESULT* hr = nullptr) {
    com::Variant result;
    const HRESULT h = com::InvokeByName(object, name, DISPATCH_PROPERTYGET, {}, &result);
    if (hr) *hr = h;
    return SUCCEEDED(h) ? result.toUtf8() : std::string();
}

TEST_F(DocumentBase, NamesAndTypes) {
    PlainDoc doc;
    doc.SetTitle("Grid1");
    EXPECT_EQ(doc.GetDocType(), "???");
    grids.AddDocument(&doc);
    EXPECT_EQ(doc.GetDocName(), "Grid1.QVG");
    IDispatch* d = doc.GetIDispatch(false);
    EXPECT_EQ(Member(d, u"Name"), "Grid1.QVG");
    EXPECT_EQ(Member(d, u"FullName"), "");
    EXPECT_EQ(Member(d, u"Path"), "");
    EXPECT_EQ(Member(d, u"DocType"), "QVG");
    EXPECT_EQ(Member(d, u"Saved"), "True");
    doc.SetPathName(Path("sales.qvg"), false);
    EXPECT_EQ(doc.GetDocName(), "sales.qvg");
    EXPECT_EQ(Member(d, u"Path"), folder.string() + "/");
    grids.RemoveDocument(&doc);
}

TEST_F(DocumentBase, SaveAsAddsTheTypeOnlyWhereTheNameHasNoExtension) {
    struct Case {
        const char* given;
        const char* saved;
    } cases[] = {
        {"report", "report.QVG"}, {"notes.txt", "notes.txt"}, {"v1.2/data", "v1.2/data.QVG"}};
    fs::create_directories(folder / "v1.2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        PlainDoc doc;
        grids.AddDocument(&doc);
        doc.SetTitle("Grid1");
        Lines().clear();
        ASSERT_TRUE(doc.SaveAs(Path(c.given)));
        EXPECT_TRUE(fs::exists(Path(c.saved)));
        EXPECT_EQ(doc.GetPathName(), Path(c.saved));
        EXPECT_EQ(Lines(),
                  std::vector<std::string>{"App.ActiveDocument.SaveAs \"" + Path(c.saved) + "\""});
        grids.RemoveDocument(&doc);
    }
}

TEST_F(DocumentBase, SavingRecordsSaveForAFileAndSaveAsForANewDocument) {
    PlainDoc doc;
    grids.AddDocument(&doc);
    const std::string path = Path("q\"uote.qvg");
    ASSERT_TRUE(doc.DoSave(path, true)); // the first save of a new document
    ASSERT_TRUE(doc.DoFileSave());       // the file exists now
    EXPECT_EQ(Lines(), (std::vector<std::string>{"App.ActiveDocument.SaveAs \"" +
                                                     Path("q\"\"uote.qvg") + "\"",
                                                 "App.ActiveDocument.Save"}));
    grids.RemoveDocument(&doc);
}

TEST_F(DocumentBase, AReadOnlyFileIsNotSavedOver) {
    const std::string path = Path("locked.qvg");
    std::ofstream(path) << "original\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    PlainDoc doc;
    grids.AddDocument(&doc);
    doc.SetPathName(path, false);
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.DoFileSave());
    EXPECT_FALSE(doc.SaveAs(path));
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"\nWARNING: Did not save " + path +
                                            " because existing file is read-only.",
                                        "Save to " + path + " failed.  File may be read-only."}));
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "original");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(Lines().empty());
    grids.RemoveDocument(&doc);
}

TEST_F(DocumentBase, ClosingRecordsTheCloseAndCutsOffScriptReferences) {
    auto* doc = new PlainDoc;
    grids.AddDocument(doc);
    doc->SetTitle("Grid1");
    com::ComPtr<IDispatch> held(doc->GetIDispatch(false)); // as a script keeps it
    doc->OnCloseDocument();                                // deletes the document
    EXPECT_EQ(Lines(), std::vector<std::string>{"App.Documents.Close \"Grid1.QVG\""});
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Warning: Scripts have been reset to release an Active reference "
                              "to Grid1.QVG."});
    HRESULT hr = S_OK;
    Member(held.get(), u"Name", &hr);
    EXPECT_EQ(hr, RPC_E_DISCONNECTED);
}

TEST_F(DocumentBase, ABasicScriptClosesWithoutARecordedLine) {
    CDocTemplate scripts(202, "\nScript\nScript\nBasic Script (*.qvb)\n.qvb\n\n", nullptr, nullptr,
                         nullptr);
    auto* doc = new PlainDoc;
    scripts.AddDocument(doc);
    doc->OnCloseDocument();
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DocumentBase, AModifiedDocumentIsAskedAboutEvenWhenItsWindowIsHidden) {
    std::vector<std::string> asked;
    fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest& r) {
        asked.push_back(r.text);
        return IDNO;
    });
    PlainDoc doc;
    doc.SetTitle("Hidden");
    CView view; // never shown
    doc.AddView(&view);
    EXPECT_TRUE(doc.SaveModified()); // unmodified: nothing to ask
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(asked.size(), 1u);
    {
        CqVanduState closing(CqVanduState::esMainFrameClosing);
        EXPECT_TRUE(doc.SaveModified());
        EXPECT_EQ(asked.size(), 1u);
    }
    doc.RemoveView(&view);
}

} // namespace
