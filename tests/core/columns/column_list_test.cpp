// The column list's logic without a window: new, delete and move, cut, copy and paste, drag and
// drop by the transfer text, and what the transfer text reader makes of texts that are no column.
#include "core/columns/column_list_model.h"
#include "core/values/value_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Label(const QRb& column) {
    const resbuf* rb = rbfindcode(column.getrb(), colcode::Label);
    return rb ? rbstring(rb) : "<absent>";
}

struct Lists {
    CqVanduColumnPropertiesModel dlg{false, false, false, nullptr};
    CqVanduColumnListModel list{dlg};
    explicit Lists(int n) {
        for (int i = 0; i < n; ++i) {
            QRb c(colcode::Label, "c" + std::to_string(i));
            c.append(colcode::Index, i);
            c.append(colcode::Ordinal, i + 1);
            c.append(colcode::Type, 3);
            dlg.m_rblColumns.append(c);
        }
        dlg.Initialize();
        list.SelectColumn(0);
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> out;
        for (int i = 0; i < dlg.m_rblColumns.count(); ++i)
            out.push_back(Label(dlg.m_rblColumns.getat(i)));
        return out;
    }
    QRb At(int i) const { return dlg.m_rblColumns.getat(i); }
};

using V = std::vector<std::string>;

} // namespace

TEST(ColumnList, NewDeleteAndMove) {
    Lists l(2);
    l.list.OnNewTextColumn();
    l.list.OnNewFormulaColumn();
    l.list.OnNewDataColumn();
    EXPECT_EQ(l.Labels(), (V{"c0", "c1", "New Column", "New Formula", "NewData5"}));
    EXPECT_EQ(l.dlg.m_nSelected, 4);
    EXPECT_EQ(CqVanduColumnPropertiesModel::ColumnImage(l.At(2)), 10);
    EXPECT_EQ(CqVanduColumnPropertiesModel::ColumnImage(l.At(3)), 9);
    EXPECT_EQ(CqVanduColumnPropertiesModel::ColumnImage(l.At(4)), 0);
    EXPECT_EQ(rbstring(rbfindcode(l.At(4).getrb(), colcode::Type)), "130");
    EXPECT_EQ(rbstring(rbfindcode(l.At(4).getrb(), colcode::Size)), "50");

    l.list.OnEditClear(); // the last item: the new last one is selected
    EXPECT_EQ(l.dlg.m_nSelected, 3);
    l.list.OnMoveColumnUp();
    EXPECT_EQ(l.Labels(), (V{"c0", "c1", "New Formula", "New Column"}));
    EXPECT_EQ(l.dlg.m_nSelected, 2);
    l.list.SelectColumn(0);
    EXPECT_FALSE(l.list.CanMoveUp());
    l.list.OnMoveColumnDown();
    EXPECT_EQ(l.Labels(), (V{"c1", "c0", "New Formula", "New Column"}));

    Lists one(1);
    one.list.OnEditClear();
    EXPECT_EQ(one.dlg.m_nSelected, -1) << "the only item gone: no current column";
    EXPECT_TRUE(one.Labels().empty());
}

TEST(ColumnList, CutPasteMovesKeepingIdentityCopyPasteInsertsANewColumn) {
    Lists l(6);
    l.list.SelectColumn(2);
    const std::string text = l.list.CopyColumn(true);
    EXPECT_EQ(l.list.m_nCutItem, 2);
    EXPECT_EQ(l.Labels().size(), 6u) << "cut removes nothing yet";
    l.list.SelectColumn(5);
    std::string message;
    ASSERT_TRUE(l.list.OnEditPaste(text, &message)) << message;
    EXPECT_EQ(l.Labels(), (V{"c0", "c1", "c3", "c4", "c2", "c5"}));
    EXPECT_EQ(l.dlg.m_nSelected, 4);
    EXPECT_EQ(rbstring(rbfindcode(l.At(4).getrb(), colcode::Index)), "2");
    EXPECT_EQ(rbstring(rbfindcode(l.At(4).getrb(), colcode::Ordinal)), "3");
    EXPECT_EQ(l.list.m_nCutItem, -1);

    const std::string copy = l.list.CopyColumn(false);
    ASSERT_TRUE(l.list.OnEditPaste(copy, &message));
    EXPECT_EQ(l.Labels(), (V{"c0", "c1", "c3", "c4", "c2", "c2", "c5"}));
    EXPECT_EQ(rbfindcode(l.At(4).getrb(), colcode::Index), nullptr) << "a copy has no identity";
    EXPECT_EQ(rbfindcode(l.At(4).getrb(), colcode::Ordinal), nullptr);
    EXPECT_NE(rbfindcode(l.At(5).getrb(), colcode::Index), nullptr);

    // Paste onto the cut item only clears the cut mark.
    l.list.SelectColumn(1);
    const std::string cut = l.list.CopyColumn(true);
    l.list.SelectColumn(1);
    EXPECT_FALSE(l.list.OnEditPaste(cut, &message));
    EXPECT_EQ(l.list.m_nCutItem, -1);
    EXPECT_EQ(l.Labels().size(), 7u);
}

TEST(ColumnList, DragMovesOrCopiesOntoTheDropItem) {
    Lists l(6);
    l.list.SelectColumn(1);
    std::string text = l.list.BeginDrag();
    l.list.m_nDropItem = 4;
    std::string message;
    ASSERT_TRUE(l.list.DropColumn(text, true, &message)) << message;
    l.list.EndDrag(true);
    EXPECT_EQ(l.Labels(), (V{"c0", "c2", "c3", "c1", "c4", "c5"}));
    EXPECT_EQ(l.dlg.m_nSelected, 3);
    EXPECT_EQ(rbstring(rbfindcode(l.At(3).getrb(), colcode::Index)), "1");

    // With Ctrl (copy) the dragged column stays and the copy has no identity.
    l.list.SelectColumn(0);
    text = l.list.BeginDrag();
    l.list.m_nDropItem = 2;
    ASSERT_TRUE(l.list.DropColumn(text, false, &message));
    l.list.EndDrag(false);
    EXPECT_EQ(l.Labels(), (V{"c0", "c2", "c0", "c3", "c1", "c4", "c5"}));
    EXPECT_EQ(rbfindcode(l.At(2).getrb(), colcode::Index), nullptr);

    // A move to another list: the column leaves this one.
    Lists other(2);
    l.list.SelectColumn(1);
    text = l.list.BeginDrag();
    other.list.m_nDropItem = 1;
    ASSERT_TRUE(other.list.DropColumn(text, true, &message));
    l.list.EndDrag(true);
    EXPECT_EQ(other.Labels(), (V{"c0", "c2", "c1"}));
    EXPECT_EQ(l.Labels(), (V{"c0", "c0", "c3", "c1", "c4", "c5"}));
}

// Text that is no column, pasted or dropped, goes in as what the value text reader makes of
// it: the values it reads up to the first line it cannot read, or an item with an empty label
// when it reads none.
TEST(ColumnList, TextThatIsNoColumnGoesInAsWhatTheReaderMakesOfIt) {
    const struct Case {
        const char* text;
        const char* label; // of the column that went in
        int values;        // in that column
    } cases[] = {
        {"hello world", "", 1},                             // no code line
        {"6\r\nfine\r\n70\r\nnot a number\r\n", "fine", 1}, // a value that does not parse
        {"5005\r\njust a value\r\n", "<absent>", 1},        // a value but no property
        {"", "", 1},                                        // nothing
        {"6\r\nok\r\ngarbage after\r\n", "ok", 1},          // a good property, then text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Lists l(3);
        l.list.SelectColumn(0);
        std::string message;
        ASSERT_TRUE(l.list.OnEditPaste(c.text, &message)) << message;
        l.list.m_nDropItem = 2;
        ASSERT_TRUE(l.list.DropColumn(c.text, true, &message)) << message;
        EXPECT_EQ(l.Labels(), (V{c.label, "c0", c.label, "c1", "c2"}));
        for (int at : {0, 2})
            EXPECT_EQ(rblen(l.At(at).getrb()), c.values) << sprintrb(l.At(at).getrb());
        EXPECT_EQ(l.dlg.m_nSelected, 2);
        EXPECT_TRUE(message.empty()) << message;
    }
}

TEST(ColumnTransfer, ColumnsTravelAsValueTextWithCrLfAndReadBackEqual) {
    QRb column(colcode::Label, "Line\nbreak \"quoted\"");
    column.append(colcode::Type, 131);
    column.set(QRb(char(10)), colcode::Precision);
    column.append(colcode::DefaultValue, "");
    column.set(QRb(2.5), colcode::Width);
    const std::string text = coltransfer::ColumnToText(column);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "line ends are CR LF";
    for (const std::string& form : {text, text + std::string(1, '\0'), text + "\r\n"}) {
        const QRb back = coltransfer::ColumnFromText(form);
        EXPECT_TRUE(back == column) << sprintrb(back.getrb());
    }
}
