// The data-type and column-flag pickers: their entries in table and bit order, the
// preselection, OK and double click, flags without a name dropped; with screenshots.
#include "oledb/dialogs/CqOledbColTypeDlg.h"
#include "oledb/qOleDbTypeInfo.h"
#include "tests/qt_app.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QApplication& App() {
    return *EnsureQApp();
}

void Screenshot(QWidget* w, const char* name) {
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png", "PNG"));
}

} // namespace

TEST(TypePicker, EntriesStandInTableOrder) {
    const std::vector<CqOledbTypeEntry> entries = qOleDbTypePickerEntries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kOleDbInfoRows));
    EXPECT_EQ(entries[0].text, "<None> - No Data Link");
    EXPECT_EQ(entries[1].text, "WSTR - Text");
    EXPECT_EQ(entries.back().text,
              "VARNUMERIC - Fixed-precision fixed-scale variable length numeric");
}

TEST(TypePicker, PreselectsTheTypeAndOkOrDoubleClickConfirmsIt) {
    App();
    struct Case {
        DBTYPE type;
        int row;
        DBTYPE confirmed;
    } cases[] = {{0, 0, 0}, {9999, 0, 0}, {139, kOleDbInfoRows - 1, 139}, {130, 1, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CqOledbColTypeDlg dlg(nullptr);
        dlg.m_eType = c.type;
        dlg.OnInitDialog();
        QListWidget* list = dlg.findChild<QListWidget*>(QStringLiteral("1238"));
        ASSERT_EQ(list, dlg.list());
        EXPECT_EQ(list->currentRow(), c.row) << "the preselected entry is the current one";
        dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_eType, c.confirmed);
    }
    CqOledbColTypeDlg dlg(nullptr);
    dlg.OnInitDialog();
    QListWidget* list = dlg.list();
    list->setCurrentRow(3);
    emit list->itemDoubleClicked(list->item(3));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_eType, 3);
    // Without a current entry OK leaves the dialog open.
    CqOledbColTypeDlg none(nullptr);
    none.OnInitDialog();
    none.list()->setCurrentRow(-1);
    none.m_eType = 77;
    none.OnOK();
    EXPECT_EQ(none.m_eType, 77);
    Screenshot(&dlg, "data-type-picker");
}

TEST(FlagsPicker, NamedBitsInAscendingOrderCheckedFromTheFlags) {
    App();
    const std::vector<CqOledbFlagEntry> entries = qOleDbFlagPickerEntries();
    ASSERT_EQ(entries.size(), 23u);
    EXPECT_EQ(entries.front().text, " ISBOOKMARK");
    EXPECT_EQ(entries[1].text, " MAYDEFER");
    EXPECT_EQ(entries.back().text, " ISUNIQUE");

    struct Case {
        DBCOLUMNFLAGS shown, returned;
        std::vector<std::string> checked;
    } cases[] = {
        {0x80000011, 0x80000011, {" ISBOOKMARK", " ISFIXEDLENGTH", " ISUNIQUE"}},
        {0x400 | 0x4, 0x4, {" WRITE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CqOledbColFlagsDlg dlg(nullptr);
        dlg.m_flags = c.shown;
        dlg.OnInitDialog();
        QListWidget* list = dlg.findChild<QListWidget*>(QStringLiteral("1236"));
        ASSERT_NE(list, nullptr);
        std::vector<std::string> checked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                checked.push_back(list->item(i)->text().toStdString());
        EXPECT_EQ(checked, c.checked);
        dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
        EXPECT_EQ(dlg.m_flags, c.returned);
        if (c.shown == 0x80000011) Screenshot(&dlg, "data-flags-picker");
    }
}
