// The files of the script and text documents: a Basic script saved and opened again keeps its
// module (objects, procedures, every character) and lists an object no named item stands
// behind; a VBScript file is plain text whose procedure markers never reach the file; a text
// file comes back byte for byte in its encoding and with its line ends, and its view prints.
#include "docs_fixture.h"

#include "grid/CqVanduEditDoc.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/print_setup.h"

#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using docstest::Basic;
using docstest::Vbs;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Files : ::testing::Test {
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    docstest::ErrorAnswers answers;
    QTemporaryDir dir;
};

TEST_F(Files, ABasicScriptKeepsItsModuleAndItsForeignObjects) {
    std::string saved;
    {
        Basic basic;
        ASSERT_TRUE(basic.create());
        ASSERT_TRUE(basic.view->SetProcedureText(kGeneralObject, "Main", "\tA = \"\xC3\xA9\"",
                                                 nullptr, 0, false));
        ASSERT_TRUE(basic.view->SetProcedureText("Sheet", "Calc", "\tB = 2", nullptr, 0, false));
        saved = basic.view->GetModuleText();
        ASSERT_TRUE(basic.doc->OnSaveDocument(path("a.qvb")));
    }
    Basic opened;
    ASSERT_TRUE(opened.doc->OnOpenDocument(path("a.qvb")));
    EXPECT_EQ(opened.view->GetModuleText(), saved);
    const std::vector<std::string> objects = opened.view->ObjectBoxNames();
    EXPECT_NE(std::find(objects.begin(), objects.end(), "Sheet"), objects.end());
    ASSERT_NE(opened.view->FindModuleObject("Sheet"), nullptr);
    EXPECT_TRUE(opened.view->FindModuleObject("Sheet")->bForeign);
}

TEST_F(Files, AnEmptyBasicModuleIsFourZeroBytes) {
    Basic basic;
    ASSERT_TRUE(basic.create());
    basic.view->ResetContent();
    ASSERT_TRUE(basic.doc->OnSaveDocument(path("e.qvb")));
    EXPECT_EQ(ReadBytes(path("e.qvb")), std::string(4, '\0'));
}

TEST_F(Files, VbsFilesArePlainText) {
    struct Case {
        std::string file, savedBack;
    };
    const Case cases[] = {
        {"a\r\nb", "a\r\nb\r\n"},
        {"", "\r\n"},
        {"\r\n\r\nx\r\n\r\ny\n", "x\r\n\r\ny\r\n"}, // leading empty lines are lost
        {"a\r\n'VBS\r\nb", "a\r\nb\r\n"},           // a marker line never reaches the file
    };
    for (const Case& c : cases) {
        WriteBytes(path("s.vbs"), c.file);
        Vbs vbs;
        ASSERT_TRUE(vbs.doc->OnOpenDocument(path("s.vbs")));
        EXPECT_EQ(vbs.view->GetCurrentProcedure(), kVbsProcedure);
        ASSERT_TRUE(vbs.doc->OnSaveDocument(path("t.vbs")));
        EXPECT_EQ(ReadBytes(path("t.vbs")), c.savedBack) << c.file;
    }
}

TEST_F(Files, AVbsFileWithAByteOrderMarkRunsAndKeepsIt) {
    const std::string file = "\xEF\xBB\xBFProbe.Value = 5\r\n";
    WriteBytes(path("s.vbs"), file);
    Vbs vbs;
    ASSERT_TRUE(vbs.doc->OnOpenDocument(path("s.vbs")));
    vbs.doc->RouteCommand(ID_JX_SCRIPT_RUN);
    EXPECT_TRUE(answers.descriptions.empty()) << answers.descriptions[0];
    EXPECT_EQ(vbs.doc->probe->value.lVal, 5);
    ASSERT_TRUE(vbs.doc->OnSaveDocument(path("t.vbs")));
    EXPECT_EQ(ReadBytes(path("t.vbs")), file);
}

TEST_F(Files, TextFilesComeBackAsTheyWere) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* text; // as the view shows it
    };
    const Case cases[] = {
        {"utf-8, CR LF", "caf\xC3\xA9\r\nline two\r\n", "caf\xC3\xA9\nline two\n"},
        {"windows-1252, LF", "caf\xE9 \x80\nzwei", "caf\xC3\xA9 \xE2\x82\xAC\nzwei"},
        {"empty", "", ""},
        // No-break spaces and the line separator are characters of the text, not blanks or
        // line ends to be normalised.
        {"no-break space, utf-8",
         "a\xC2\xA0"
         "b\n",
         "a\xC2\xA0"
         "b\n"},
        {"no-break space, windows-1252",
         "a\xA0"
         "b \xE9\n",
         "a\xC2\xA0"
         "b \xC3\xA9\n"},
        {"line separator", "one\xE2\x80\xA8two\n", "one\xE2\x80\xA8two\n"},
        {"long line", std::string(5000, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        WriteBytes(path("t.qvt"), c.bytes);
        EnsureQApp();
        CqVanduEditView view;
        CqVanduEditDoc doc;
        doc.AddView(&view);
        ASSERT_TRUE(doc.OnOpenDocument(path("t.qvt"))) << c.name;
        if (c.text) {
            EXPECT_EQ(doc.GetValue(), c.text) << c.name;
        }
        EXPECT_FALSE(doc.IsModified()) << c.name;
        ASSERT_TRUE(doc.OnSaveDocument(path("u.qvt"))) << c.name;
        EXPECT_EQ(ReadBytes(path("u.qvt")), c.bytes) << c.name;
        doc.RemoveView(&view);
    }
}

TEST_F(Files, TextValueReplacesTheTextAndMarksTheDocumentModified) {
    EnsureQApp();
    CqVanduEditView view;
    CqVanduEditDoc doc;
    doc.AddView(&view);
    ASSERT_TRUE(doc.OnNewDocument());
    IDispatch* dispatch = doc.GetIDispatch(false);
    com::Variant value = com::Variant::fromUtf8("one\ntwo");
    ASSERT_EQ(com::InvokeByName(dispatch, u"Value", DISPATCH_PROPERTYPUT, {&value, 1}, nullptr),
              S_OK);
    EXPECT_TRUE(doc.IsModified());
    com::Variant back;
    ASSERT_EQ(com::InvokeByName(dispatch, u"Value", DISPATCH_PROPERTYGET, {}, &back), S_OK);
    EXPECT_EQ(com::BstrToUtf8(back.bstrVal), "one\ntwo");

    // A text typed into a Windows-1252 file that the code page cannot hold is kept (UTF-8).
    TextFileForm form{TextFileEncoding::Windows1252, false};
    EXPECT_EQ(EncodeTextFile("\xE2\x9C\x93", form), "\xE2\x9C\x93");
    EXPECT_EQ(form.encoding, TextFileEncoding::Utf8);
    doc.RemoveView(&view);
}

// The text view prints: the direct print goes to the printer kept for the run (a PDF file here)
// without a dialog, File Print asks first and prints nothing when the dialog is cancelled, and
// Print Preview lays the text out in its window.
TEST_F(Files, TheTextViewPrintsAndPreviews) {
    EnsureQApp();
    CqVanduEditView view;
    CqVanduEditDoc doc;
    doc.AddView(&view);
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetValue("first line\nsecond line\n");
    QPrinter kept;
    kept.setOutputFormat(QPrinter::PdfFormat);
    kept.setOutputFileName(dir.filePath("text.pdf"));
    AfxStorePrinterSetup(kept);

    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_DIRECT, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(ReadBytes(path("text.pdf")).rfind("%PDF", 0), 0u);

    std::filesystem::remove(path("text.pdf"));
    std::vector<std::string> dialogs;
    const auto answer = [&dialogs] {
        QWidget* modal = QApplication::activeModalWidget();
        dialogs.push_back(modal ? modal->metaObject()->className() : "none");
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    };
    QTimer::singleShot(0, answer);
    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr, nullptr));
    EXPECT_FALSE(std::filesystem::exists(path("text.pdf"))) << "cancelled: nothing printed";
    QTimer::singleShot(0, answer);
    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(dialogs, (std::vector<std::string>{"QPrintDialog", "QPrintPreviewDialog"}));

    AfxStorePrinterSetup(QPrinter());
    doc.RemoveView(&view);
}

} // namespace
