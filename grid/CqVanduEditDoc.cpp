// The text document and its view: raw text serialisation and the Value member.
#include "grid/CqVanduEditDoc.h"

#include "platform/fw/archive.h"
#include "platform/fw/command_ids.h"
#include "platform/fw/print_setup.h"
#include "script/automation/kelvo_typelib_ids.h"

#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

using com::Args;
using com::Variant;

KV_IMPLEMENT_DYNCREATE(CqVanduEditDoc, CqVanduDoc)

CqVanduEditDoc::CqVanduEditDoc() = default;
CqVanduEditDoc::~CqVanduEditDoc() = default;

CqVanduEditView* CqVanduEditDoc::GetEditView() const {
    for (CView* view : GetViews())
        if (auto* edit = dynamic_cast<CqVanduEditView*>(view)) return edit;
    return nullptr;
}

std::string CqVanduEditDoc::GetValue() const {
    const CqVanduEditView* view = GetEditView();
    return view ? view->GetText() : m_strPendingText;
}

void CqVanduEditDoc::SetValue(const std::string& text) {
    if (CqVanduEditView* view = GetEditView())
        view->SetText(text, true);
    else
        m_strPendingText = text;
    SetModifiedFlag(true);
}

void CqVanduEditDoc::DeleteContents() {
    m_strPendingText.clear();
    m_form = {};
    if (CqVanduEditView* view = GetEditView()) view->SetText({}, false);
    CqVanduDoc::DeleteContents();
}

void CqVanduEditDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const std::string bytes = EncodeTextFile(GetValue(), m_form);
        ar.Write(bytes.data(), bytes.size());
        return;
    }
    std::string bytes;
    char buffer[65536];
    while (std::size_t n = ar.Read(buffer, sizeof buffer))
        bytes.append(buffer, n);
    const std::string text = DecodeTextFile(bytes, m_form);
    if (CqVanduEditView* view = GetEditView())
        view->SetText(text, false);
    else
        m_strPendingText = text;
}

const com::DispatchTableBase* CqVanduEditDoc::OwnDispatchTable() const {
    return &EditDispatchTable();
}

const com::DispatchTable<CqVanduEditDoc>& CqVanduEditDoc::EditDispatchTable() {
    static const com::DispatchTable<CqVanduEditDoc> table = [] {
        com::DispatchTable<CqVanduEditDoc> t;
        t.property(
            "Value", 1, VT_BSTR,
            [](CqVanduEditDoc& d, Args&, Variant& r) { r = Variant::fromUtf8(d.GetValue()); },
            [](CqVanduEditDoc& d, Args& a) { d.SetValue(com::BstrToUtf8(a.value().bstrVal)); });
        return t;
    }();
    return table;
}

// ---- View --------------------------------------------------------------------------------

CqVanduEditView::CqVanduEditView() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pEdit = new QPlainTextEdit(this);
    // Lines wrap at the window's edge instead of scrolling sideways; the file keeps each
    // long line as one line.
    m_pEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_pEdit);
    connect(m_pEdit->document(), &QTextDocument::contentsChanged, this,
            [this] { OnContentsChanged(); });
    MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(true); });
    MapCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(false); });
    MapCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

void CqVanduEditView::OnFilePrint(bool askFirst) {
    QPrinter printer(QPrinter::HighResolution);
    if (!AfxPreparePrinter(printer, this, askFirst)) return;
    if (printer.isValid()) m_pEdit->print(&printer);
}

void CqVanduEditView::OnFilePrintPreview() {
    QPrinter printer(QPrinter::HighResolution);
    AfxLoadPrinterSetup(printer);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { m_pEdit->print(p); });
    preview.exec();
}

CqVanduEditView::~CqVanduEditView() = default;

// The text as it was set and typed: only the paragraph breaks between the editor's blocks become
// line ends again. (The plain-text form would also turn no-break spaces into spaces and line
// separators into line ends, so a file saved without an edit would change.)
std::string CqVanduEditView::GetText() const {
    QString text = m_pEdit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

void CqVanduEditView::SetText(const std::string& text, bool markModified) {
    m_bLoading = !markModified;
    m_pEdit->setPlainText(QString::fromStdString(text));
    m_bLoading = false;
}

void CqVanduEditView::OnInitialUpdate() {
    CView::OnInitialUpdate();
}

void CqVanduEditView::OnContentsChanged() {
    if (m_bLoading) return;
    if (CDocument* doc = GetDocument()) doc->SetModifiedFlag(true);
}

bool CqVanduEditView::OnCmdMsg(unsigned id, int code, void* extra, CmdHandlerInfo* info) {
    return CView::OnCmdMsg(id, code, extra, info);
}
