// The data-type and column-flag pickers (see CqOledbColTypeDlg.h).
#include "oledb/dialogs/CqOledbColTypeDlg.h"

#include "oledb/qOleDbTypeInfo.h"
#include "oledb/qdbuNames.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog's list and its OK and Cancel buttons, named by their control ids.
QListWidget* BuildPicker(QDialog* dlg, const char* title, int listId, bool okFirst, QSize size) {
    dlg->setWindowTitle(QString::fromLatin1(title));
    auto* layout = new QVBoxLayout(dlg);
    auto* list = new QListWidget(dlg);
    list->setObjectName(QString::number(listId));
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), dlg);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dlg);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addStretch();
    buttons->addWidget(okFirst ? ok : cancel);
    buttons->addWidget(okFirst ? cancel : ok);
    buttons->addStretch();
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    dlg->resize(size);
    return list;
}

} // namespace

std::vector<CqOledbTypeEntry> qOleDbTypePickerEntries() {
    std::vector<CqOledbTypeEntry> out;
    for (int row = 0; sqOleDbInfo[row].name; ++row) {
        const QOLEDBINFO& info = sqOleDbInfo[row];
        if (info.flags & QOLEDBINFO_NOPICK) continue;
        out.push_back({std::string(info.name) + " - " + info.description, row});
    }
    return out;
}

int qOleDbTypePickerEntryOf(DBTYPE type) {
    const std::vector<CqOledbTypeEntry> entries = qOleDbTypePickerEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (sqOleDbInfo[entries[i].row].type == static_cast<std::int32_t>(type))
            return static_cast<int>(i);
    return 0;
}

std::vector<CqOledbFlagEntry> qOleDbFlagPickerEntries() {
    std::vector<CqOledbFlagEntry> out;
    for (int i = 0; i < 32; ++i) {
        const DBCOLUMNFLAGS bit = DBCOLUMNFLAGS(1u) << i;
        const std::string name = qdbuNameOfDbColumnflag(bit);
        if (!name.empty()) out.push_back({" " + name, bit});
    }
    return out;
}

// ---- Data Type ---------------------------------------------------------------------------

CqOledbColTypeDlg::CqOledbColTypeDlg(QWidget* parent) : QDialog(parent) {
    m_list = BuildPicker(this, "Data Type", kIdList, false, QSize(320, 260));
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &CqOledbColTypeDlg::OnOK);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

void CqOledbColTypeDlg::showEvent(QShowEvent* event) {
    if (!m_initialized) OnInitDialog();
    QDialog::showEvent(event);
}

void CqOledbColTypeDlg::OnInitDialog() {
    m_initialized = true;
    m_list->clear();
    for (const CqOledbTypeEntry& e : qOleDbTypePickerEntries()) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.text), m_list);
        item->setData(Qt::UserRole, e.row);
    }
    // The preselected entry is made the current one as well, so that OK confirms what is shown.
    const int entry = qOleDbTypePickerEntryOf(m_eType);
    m_list->setCurrentRow(entry);
    m_list->scrollToItem(m_list->item(entry));
}

void CqOledbColTypeDlg::OnOK() {
    const QListWidgetItem* item = m_list->currentItem();
    if (!item) return;
    m_eType = static_cast<DBTYPE>(sqOleDbInfo[item->data(Qt::UserRole).toInt()].type);
    accept();
}

// ---- Data Flags --------------------------------------------------------------------------

CqOledbColFlagsDlg::CqOledbColFlagsDlg(QWidget* parent) : QDialog(parent) {
    m_list = BuildPicker(this, "Data Flags", kIdList, true, QSize(230, 460));
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &CqOledbColFlagsDlg::OnOK);
}

void CqOledbColFlagsDlg::showEvent(QShowEvent* event) {
    if (!m_initialized) OnInitDialog();
    QDialog::showEvent(event);
}

void CqOledbColFlagsDlg::OnInitDialog() {
    m_initialized = true;
    m_list->clear();
    for (const CqOledbFlagEntry& e : qOleDbFlagPickerEntries()) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.text), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState((m_flags & e.bit) ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, static_cast<unsigned>(e.bit));
    }
}

void CqOledbColFlagsDlg::OnOK() {
    m_flags = 0;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        if (item->checkState() == Qt::Checked)
            m_flags |= static_cast<DBCOLUMNFLAGS>(item->data(Qt::UserRole).toUInt());
    }
    accept();
}
