// The editor's search: the wrap-once search step, Mark All, Replace All as one undo step, the
// commands that run the Find and Replace dialogs, and the dialogs themselves.
#include "script/editor/editor_find.h"

#include "script/textblock/control/CWylTextBlockWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void FillCombo(QComboBox* box, const std::vector<std::string>& items, const std::string& text) {
    box->clear();
    for (const std::string& item : items)
        box->addItem(Q(item));
    box->setEditText(Q(text));
}

int CompareText(const std::string& a, const std::string& b, bool matchCase) {
    if (matchCase) return a.compare(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

CJxFindReplaceInfo& CJxFindReplaceInfo::Shared() {
    static CJxFindReplaceInfo info;
    return info;
}

std::vector<std::string>& CJxFindReplaceInfo::RecentFinds() {
    static std::vector<std::string> list;
    return list;
}

std::vector<std::string>& CJxFindReplaceInfo::RecentReplacements() {
    static std::vector<std::string> list;
    return list;
}

void CJxFindReplaceInfo::Remember(std::vector<std::string>& list, const std::string& text) {
    std::erase(list, text);
    list.insert(list.begin(), text);
}

// ---- the editor's side ----

bool CJxEditCtrl::FindNext(const CJxFindReplaceInfo& info) {
    if (info.findText.empty()) return false;
    int start, end;
    GetSel(start, end);
    if (newSearch_) {
        wrapOrigin_ = start;
        newSearch_ = false;
    }
    const int length = model_.Length();
    const unsigned flags =
        (info.wholeWord ? FR_WHOLEWORD : 0) | (info.matchCase ? FR_MATCHCASE : 0);
    auto search = [&](int from, int to) {
        FINDTEXTEXA ft;
        ft.chrg = {from, std::clamp(to, from, length)};
        ft.lpstrText = info.findText.c_str();
        if (FindTextEx(flags, ft) < 0) return false;
        SetSel(ft.chrgText.cpMin, ft.chrgText.cpMax);
        ScrollCaret();
        return true;
    };
    const int from = start != end ? model_.NextChar(start) : start;
    if (search(from, wrapOrigin_ >= 0 ? length : length + wrapOrigin_)) return true;
    if (wrapOrigin_ <= 0) return false;
    // Once round from the top; a match that starts at the origin is found again.
    const int origin = wrapOrigin_;
    wrapOrigin_ -= length;
    return search(0, origin + int(info.findText.size()));
}

void CJxEditCtrl::ReportNotFound(const std::string&) {
    newSearch_ = true;
    MessageBeep();
}

bool CJxEditCtrl::MatchesSelection(const std::string& text, bool matchCase) const {
    int start, end;
    GetSel(start, end);
    if (end - start != int(text.size())) return false;
    return CompareText(GetRangeText(start, end), text, matchCase) == 0;
}

int CJxEditCtrl::MarkAll(const CJxFindReplaceInfo& info) {
    if (info.findText.empty()) return 0;
    const unsigned flags =
        (info.wholeWord ? FR_WHOLEWORD : 0) | (info.matchCase ? FR_MATCHCASE : 0);
    int count = 0;
    for (int from = 0; from < model_.Length();) {
        FINDTEXTEXA ft;
        ft.chrg = {from, model_.Length()};
        ft.lpstrText = info.findText.c_str();
        if (FindTextEx(flags, ft) < 0) break;
        MarkLine(LineFromChar(ft.chrgText.cpMin));
        ++count;
        from = std::max(ft.chrgText.cpMax, model_.NextChar(ft.chrgText.cpMin));
    }
    return count;
}

int CJxEditCtrl::ReplaceAll(const CJxFindReplaceInfo& info, bool inSelection) {
    if (info.findText.empty()) return 0;
    int selStart, selEnd;
    GetSel(selStart, selEnd);
    const int anchor = model_.Anchor(), caret = model_.Caret();
    int from = inSelection ? selStart : 0;
    int end = inSelection ? selEnd : model_.Length();
    const unsigned flags =
        (info.wholeWord ? FR_WHOLEWORD : 0) | (info.matchCase ? FR_MATCHCASE : 0);
    const int difference = int(info.findText.size()) - int(info.replaceText.size());
    undo_.BeginGroup();
    LockRedraw();
    int count = 0;
    while (from <= end) {
        FINDTEXTEXA ft;
        ft.chrg = {from, end};
        ft.lpstrText = info.findText.c_str();
        if (FindTextEx(flags, ft) < 0) break;
        SetSel(ft.chrgText.cpMin, ft.chrgText.cpMax);
        const int before = model_.Length();
        ReplaceSel(info.replaceText);
        if (model_.Length() == before + int(info.replaceText.size()) - int(info.findText.size())) {
            ++count;
        } else if (model_.Length() == before) {
            break; // refused: the rest would be refused as well
        }
        end -= difference;
        from = ft.chrgText.cpMax - difference;
    }
    newSearch_ = true;
    if (count == 0) ReportNotFound(info.findText);
    if (inSelection)
        SetSel(selStart, end);
    else
        SetSel(std::min(anchor, model_.Length()), std::min(caret, model_.Length()));
    UnlockRedraw();
    undo_.EndGroup();
    return count;
}

int CJxEditCtrl::OnFindMessage(unsigned id, CJxReplaceDlg& dialog) {
    CJxFindReplaceInfo& info = CJxFindReplaceInfo::Shared();
    dialog.Store(info);
    auto findNext = [&] {
        if (!FindNext(info)) {
            ReportNotFound(info.findText);
            return 0;
        }
        // Keeps the found text visible: the dialog moves off the caret.
        if (auto* view = dynamic_cast<CWylTextBlockWidget*>(host_)) {
            const POINT p = PosFromChar(model_.Caret());
            const QPoint caret = view->viewport()->mapToGlobal(QPoint(p.x, p.y));
            const QRect box = dialog.frameGeometry();
            if (box.contains(caret)) {
                const int screenHeight =
                    view->screen() ? view->screen()->geometry().bottom() + 1 : 1 << 20;
                if (caret.y() <= box.height()) {
                    if (caret.y() + 40 + box.height() < screenHeight)
                        dialog.move(box.left(), caret.y() + 40);
                } else {
                    dialog.move(box.left(), caret.y() - 20 - box.height());
                }
            }
        }
        return 1;
    };
    switch (id) {
    case IDC_JX_FIND_NEXT:
        return findNext();
    case IDC_JX_REPLACE:
        if (MatchesSelection(info.findText, info.matchCase)) ReplaceSel(info.replaceText);
        return findNext();
    case IDC_JX_REPLACE_ALL:
        return ReplaceAll(info, dialog.SelectionMode()) > 0 ? 1 : 0;
    default:
        return 0;
    }
}

void CJxEditCtrl::Find() {
    CJxFindReplaceInfo& info = CJxFindReplaceInfo::Shared();
    CJxFindDlg dialog(dynamic_cast<QWidget*>(host_));
    dialog.Load(info);
    dialog.exec();
    if (dialog.Button() == IDC_JX_FIND_NEXT) {
        dialog.Store(info);
        if (!FindNext(info)) ReportNotFound(info.findText);
    } else if (dialog.Button() == IDC_JX_MARK_ALL) {
        dialog.Store(info);
        MarkAll(info);
    }
}

void CJxEditCtrl::Replace() {
    int start, end;
    GetSel(start, end);
    const bool hasSelection = start != end;
    const bool manyLines = hasSelection && LineFromChar(start) != LineFromChar(end);
    CJxReplaceDlg dialog(*this, hasSelection, manyLines, dynamic_cast<QWidget*>(host_));
    dialog.Load(CJxFindReplaceInfo::Shared());
    dialog.exec();
}

void CJxEditCtrl::RepeatFind() {
    const CJxFindReplaceInfo& info = CJxFindReplaceInfo::Shared();
    if (FindNext(info)) return;
    newSearch_ = true;
    FindNext(info);
}

// ---- the dialogs ----

CJxFindDlg::CJxFindDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Find"));
    auto* grid = new QGridLayout(this);
    text_ = new QComboBox(this);
    text_->setObjectName("findText");
    text_->setEditable(true);
    text_->setMinimumWidth(220);
    auto* label = new QLabel(tr("Fi&nd what:"), this);
    label->setBuddy(text_);
    matchCase_ = new QCheckBox(tr("Match &case"), this);
    wholeWord_ = new QCheckBox(tr("Match &whole word only"), this);
    regex_ = new QCheckBox(tr("Regular &expression"), this);
    auto* direction = new QGroupBox(tr("Direction"), this);
    auto* row = new QHBoxLayout(direction);
    up_ = new QRadioButton(tr("&Up"), direction);
    down_ = new QRadioButton(tr("&Down"), direction);
    row->addWidget(up_);
    row->addWidget(down_);
    down_->setChecked(true);
    auto* findNext = new QPushButton(tr("&Find Next"), this);
    findNext->setObjectName("findNext");
    findNext->setDefault(true);
    auto* markAll = new QPushButton(tr("&Mark All"), this);
    markAll->setObjectName("markAll");
    auto* cancel = new QPushButton(tr("Cancel"), this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(text_, 0, 1);
    grid->addWidget(matchCase_, 1, 0, 1, 2);
    grid->addWidget(wholeWord_, 2, 0, 1, 2);
    grid->addWidget(regex_, 3, 0, 1, 2);
    grid->addWidget(direction, 4, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(findNext);
    buttons->addWidget(markAll);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 5, 1);
    connect(findNext, &QPushButton::clicked, this, [this] { Press(IDC_JX_FIND_NEXT); });
    connect(markAll, &QPushButton::clicked, this, [this] { Press(IDC_JX_MARK_ALL); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CJxFindDlg::Load(const CJxFindReplaceInfo& info) {
    FillCombo(text_, CJxFindReplaceInfo::RecentFinds(), info.findText);
    matchCase_->setChecked(info.matchCase);
    wholeWord_->setChecked(info.wholeWord);
    regex_->setChecked(info.regularExpression);
    (info.down ? down_ : up_)->setChecked(true);
}

void CJxFindDlg::Store(CJxFindReplaceInfo& info) const {
    info.findText = text_->currentText().toStdString();
    info.matchCase = matchCase_->isChecked();
    info.wholeWord = wholeWord_->isChecked();
    info.regularExpression = regex_->isChecked();
    info.down = down_->isChecked();
}

void CJxFindDlg::Press(unsigned id) {
    const std::string text = text_->currentText().toStdString();
    if (text.empty()) {
        button_ = 0;
        reject();
        return;
    }
    CJxFindReplaceInfo::Remember(CJxFindReplaceInfo::RecentFinds(), text);
    button_ = id;
    accept();
}

CJxReplaceDlg::CJxReplaceDlg(CJxEditCtrl& editor, bool hasSelection, bool selectionMode,
                             QWidget* parent)
    : QDialog(parent), editor_(editor), hasSelection_(hasSelection) {
    setWindowTitle(tr("Replace"));
    auto* grid = new QGridLayout(this);
    text_ = new QComboBox(this);
    text_->setObjectName("findText");
    text_->setEditable(true);
    text_->setMinimumWidth(220);
    replacement_ = new QComboBox(this);
    replacement_->setObjectName("replaceText");
    replacement_->setEditable(true);
    auto* findLabel = new QLabel(tr("Fi&nd what:"), this);
    findLabel->setBuddy(text_);
    auto* replaceLabel = new QLabel(tr("Re&place with:"), this);
    replaceLabel->setBuddy(replacement_);
    matchCase_ = new QCheckBox(tr("Match &case"), this);
    wholeWord_ = new QCheckBox(tr("Match &whole word only"), this);
    regex_ = new QCheckBox(tr("Regular &expression"), this);
    auto* scope = new QGroupBox(tr("Replace in"), this);
    auto* row = new QHBoxLayout(scope);
    wholeFile_ = new QRadioButton(tr("&Whole file"), scope);
    wholeFile_->setObjectName("wholeFile");
    selection_ = new QRadioButton(tr("&Selection"), scope);
    selection_->setObjectName("selection");
    row->addWidget(selection_);
    row->addWidget(wholeFile_);
    findNext_ = new QPushButton(tr("&Find Next"), this);
    findNext_->setObjectName("findNext");
    replace_ = new QPushButton(tr("&Replace"), this);
    replace_->setObjectName("replace");
    replaceAll_ = new QPushButton(tr("Replace &All"), this);
    replaceAll_->setObjectName("replaceAll");
    cancel_ = new QPushButton(tr("Cancel"), this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(text_, 0, 1);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(replacement_, 1, 1);
    grid->addWidget(matchCase_, 2, 0, 1, 2);
    grid->addWidget(wholeWord_, 3, 0, 1, 2);
    grid->addWidget(regex_, 4, 0, 1, 2);
    grid->addWidget(scope, 5, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {findNext_, replace_, replaceAll_, cancel_})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 6, 1);

    (hasSelection_ && selectionMode ? selection_ : wholeFile_)->setChecked(true);
    selection_->setEnabled(hasSelection_);
    connect(findNext_, &QPushButton::clicked, this, [this] { Press(IDC_JX_FIND_NEXT); });
    connect(replace_, &QPushButton::clicked, this, [this] { Press(IDC_JX_REPLACE); });
    connect(replaceAll_, &QPushButton::clicked, this, [this] { Press(IDC_JX_REPLACE_ALL); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(text_, &QComboBox::editTextChanged, this, [this] { SetButtons(IDC_JX_FIND_NEXT); });
    connect(wholeFile_, &QRadioButton::toggled, this, [this] { SetButtons(IDC_JX_FIND_NEXT); });
    SetButtons(IDC_JX_FIND_NEXT);
}

void CJxReplaceDlg::Load(const CJxFindReplaceInfo& info) {
    FillCombo(text_, CJxFindReplaceInfo::RecentFinds(), info.findText);
    FillCombo(replacement_, CJxFindReplaceInfo::RecentReplacements(),
              CJxFindReplaceInfo::RecentReplacements().empty()
                  ? info.replaceText
                  : CJxFindReplaceInfo::RecentReplacements().front());
    matchCase_->setChecked(info.matchCase);
    wholeWord_->setChecked(info.wholeWord);
    regex_->setChecked(info.regularExpression);
    SetButtons(IDC_JX_FIND_NEXT);
}

void CJxReplaceDlg::Store(CJxFindReplaceInfo& info) const {
    info.findText = text_->currentText().toStdString();
    info.replaceText = replacement_->currentText().toStdString();
    info.matchCase = matchCase_->isChecked();
    info.wholeWord = wholeWord_->isChecked();
    info.regularExpression = regex_->isChecked();
}

bool CJxReplaceDlg::SelectionMode() const {
    return selection_->isChecked();
}

void CJxReplaceDlg::SetButtons(unsigned preferred) {
    const bool inSelection = SelectionMode();
    findNext_->setEnabled(!inSelection);
    replace_->setEnabled(!inSelection);
    replaceAll_->setEnabled(true);
    default_ = inSelection ? IDC_JX_REPLACE_ALL : preferred;
    findNext_->setDefault(default_ == IDC_JX_FIND_NEXT);
    replace_->setDefault(default_ == IDC_JX_REPLACE);
    replaceAll_->setDefault(default_ == IDC_JX_REPLACE_ALL);
    cancel_->setDefault(default_ == 2);
}

int CJxReplaceDlg::Press(unsigned id) {
    const std::string text = text_->currentText().toStdString();
    if (!text.empty()) CJxFindReplaceInfo::Remember(CJxFindReplaceInfo::RecentFinds(), text);
    CJxFindReplaceInfo::Remember(CJxFindReplaceInfo::RecentReplacements(),
                                 replacement_->currentText().toStdString());
    const int result = editor_.OnFindMessage(id, *this);
    if (id == IDC_JX_REPLACE_ALL)
        SetButtons(2);
    else
        SetButtons(result ? IDC_JX_REPLACE : 2);
    return result;
}
