// The column properties dialog on a grid document's column list: OK makes one undoable change
// with its recorded lines (undo restores columns and cells, redo and the replayed lines make the
// same grid), and a list the dialog left as it was changes nothing.
#include "core/columns/CqVanduColumnPropertiesDlg.h"
#include "core/columns/column_list_model.h"
#include "core/columns/column_properties_model.h"
#include "grid_fixture.h"
#include "replay_host.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace gridtest;

namespace {

// Checks how edits made in the column properties dialog reach a grid document. Most tests drive
// the dialog's models without a window: Dlg takes over the document's lists, the edits go to the
// models, and ApplyEditedColumns brings the resulting column list back into the document. StateOf
// takes snapshots to compare before and after. Lines() gathers the recorded lines across
// documents, so a test copies and clears them before it goes on, and Replay runs them on a second
// document filled the same way. The last test runs the real modal dialog.
struct ColumnDialog : GridTest {};

// The dialog as the Columns command opens it on the grid.
struct Dlg {
    CqVanduColumnPropertiesModel m{false, false, false, nullptr};
    // Works on m, so it has to be declared after it: members are built in the order of their
    // declaration.
    CqVanduColumnListModel list{m};
    explicit Dlg(const CqVanduGridDoc& doc) {
        m.m_rblColumns = doc.m_rblColumns;
        m.m_rbGrid = doc.m_rbGrid;
        m.Initialize();
        // The first column is selected from the start, so an edit can set the fields of m at once
        // and mean that column.
        list.SelectColumn(0);
    }
    // For edits that OK accepts without a question. Where a question is expected, the test calls
    // OnOK itself.
    QRbl Ok() {
        std::string message;
        EXPECT_EQ(m.OnOK(&message), CqVanduColumnPropertiesModel::OkResult::Accept) << message;
        return m.m_rblColumns;
    }
};

} // namespace

TEST_F(ColumnDialog, OkIsOneUndoableRecordedChange) {
    struct Case {
        const char* name;
        std::function<void(Dlg&)> edit;
        std::function<void(CqVanduGridDoc&)> check;
    };
    const Case cases[] = {
        {"rename a column and widen another",
         [](Dlg& d) {
             d.m.m_sName = "Item";
             // The fields of m are those of the selected column, so changing the selection must
             // first keep the name typed for column 0. The width below is still pending when OK is
             // pressed and must be taken over then.
             d.list.SelectColumn(1);
             d.m.m_sWidth = "80";
         },
         [](CqVanduGridDoc& doc) {
             EXPECT_EQ(doc.ListPosFromLabel("Item"), 0);
             // The cells stay with their column when it gets another name.
             EXPECT_EQ(std::string(doc.GetCellValue(0, 2, false)), "gamma");
         }},
        {"delete a column and move another",
         [](Dlg& d) {
             d.list.SelectColumn(1);
             d.list.OnEditClear(); // Qty goes
             // Positions have moved up by one after the deletion: 3 is now Data, and moving it up
             // puts it at 2, in front of Price.
             d.list.SelectColumn(3);
             d.list.OnMoveColumnUp(); // Data before Price
         },
         [](CqVanduGridDoc& doc) {
             EXPECT_EQ(doc.m_rblColumns.count(), 5);
             EXPECT_EQ(doc.ListPosFromLabel("Qty"), -1);
             EXPECT_EQ(doc.ListPosFromLabel("Data"), 2);
         }},
        {"cut and paste a column, add a text column",
         [](Dlg& d) {
             d.list.SelectColumn(0);
             const std::string text = d.list.CopyColumn(true);
             d.list.SelectColumn(3);
             std::string message;
             ASSERT_TRUE(d.list.OnEditPaste(text, &message)) << message;
             d.list.OnNewTextColumn();
         },
         [](CqVanduGridDoc& doc) {
             EXPECT_EQ(doc.ListPosFromLabel("Name"), 2);
             // The cut and pasted column counts once, so the six columns remain six, and the new
             // one comes last at position 6.
             EXPECT_EQ(doc.ListPosFromLabel("New Column"), 6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqVanduGridDoc doc;
        FillTypedGrid(doc);
        const GridState before = StateOf(doc);
        // Counted before the edit, so that the check below shows exactly one step added, however
        // many columns the edit touched.
        const int undo = doc.GetCmdPipe()->undocount();

        Dlg dlg(doc);
        c.edit(dlg);
        ASSERT_TRUE(doc.ApplyEditedColumns(dlg.Ok()));
        // Taken before the undo, to be compared with the state after redo and after the replay.
        const GridState after = StateOf(doc);
        c.check(doc);
        EXPECT_EQ(doc.GetCmdPipe()->undocount(), undo + 1) << "one undoable change";
        EXPECT_FALSE(Lines().empty()) << "the change is recorded";
        EXPECT_TRUE(doc.IsModified());
        // A copy, because Lines() is cleared next to show that undo and redo add nothing to it.
        const std::vector<std::string> recorded = Lines();
        Lines().clear();

        ASSERT_TRUE(doc.GetCmdPipe()->undoavail());
        doc.Undo();
        EXPECT_TRUE(StateOf(doc) == before) << Describe(StateOf(doc));
        // The change was the only one since the grid was filled, so undoing it also takes back the
        // modified mark.
        EXPECT_FALSE(doc.IsModified());
        doc.Redo();
        EXPECT_TRUE(StateOf(doc) == after) << Describe(StateOf(doc));
        EXPECT_TRUE(Lines().empty()) << "undo and redo record nothing";

        CqVanduGridDoc copy;
        // Starts from the same contents as the first document, so the recorded lines alone have to
        // bring about the change.
        FillTypedGrid(copy);
        EXPECT_EQ(Replay(copy, recorded), "");
        // The replay is compared by its columns only, while undo and redo are compared by the
        // whole state.
        EXPECT_TRUE(StateOf(copy).columns == after.columns) << Describe(StateOf(copy));
    }
}

// Yes to the question about broken data ordinals: the grid drops every data ordinal, and the
// recorded lines say that, not the ordinal typed.
TEST_F(ColumnDialog, YesToBrokenOrdinalsRecordsWhatTheGridDid) {
    // Numbers the columns that have a data type 1, 2, 3 and so on, and skips those with none or
    // with type 0. Both documents go through it, so that the replay starts from the same ordinals.
    auto withOrdinals = [](CqVanduGridDoc& doc) {
        FillTypedGrid(doc);
        long ordinal = 1;
        for (int i = 0; i < doc.m_rblColumns.count(); ++i) {
            QRb column = doc.m_rblColumns.getat(i);
            if (column.find(colcode::Type).isempty() ||
                static_cast<long>(column.find(colcode::Type)) == 0)
                continue;
            column.set(QRb(ordinal++), colcode::Ordinal);
            // The ordinal was set on the column taken out of the list, so the column is put back
            // in its place.
            doc.m_rblColumns.setat(i, column);
        }
        doc.RefreshGrid(false, true, true, false);
        // Leaves only the lines of the dialog's change to be looked at later.
        Lines().clear();
    };
    CqVanduGridDoc doc;
    withOrdinals(doc);
    // Makes sure there was an ordinal to lose; without one, the check that they are gone would
    // prove nothing.
    ASSERT_TRUE(doc.m_rblColumns.getat(1).bfind(colcode::Ordinal));
    Dlg dlg(doc);
    dlg.list.SelectColumn(1);
    dlg.m.m_adv.sOrdinal = "9"; // beyond the columns there are
    std::string message;
    // OK stops at the question instead of accepting, and the column list is ready only after the
    // answer.
    ASSERT_EQ(dlg.m.OnOK(&message), CqVanduColumnPropertiesModel::OkResult::AskOrdinals);
    ASSERT_TRUE(dlg.m.OrdinalsAnswer(true)); // Yes
    ASSERT_TRUE(doc.ApplyEditedColumns(dlg.m.m_rblColumns));
    for (int i = 0; i < doc.m_rblColumns.count(); ++i)
        EXPECT_FALSE(doc.m_rblColumns.getat(i).bfind(colcode::Ordinal)) << i;
    // Copied now, because preparing the second document clears Lines().
    const std::vector<std::string> recorded = Lines();
    // With no lines at all, the loop below would pass without checking anything.
    ASSERT_FALSE(recorded.empty());
    for (const std::string& line : recorded)
        EXPECT_EQ(line.find("= 9"), std::string::npos) << line;

    CqVanduGridDoc copy;
    withOrdinals(copy);
    EXPECT_EQ(Replay(copy, recorded), "");
    EXPECT_TRUE(StateOf(copy).columns == StateOf(doc).columns) << Describe(StateOf(copy));
}

TEST_F(ColumnDialog, AnUnchangedListChangesNothing) {
    CqVanduGridDoc doc;
    FillTypedGrid(doc);
    const GridState before = StateOf(doc);
    Dlg dlg(doc);
    // Moving the selection and pressing OK pass the columns through the dialog's fields. The list
    // must come out equal, or an untouched dialog would leave an undo step behind.
    dlg.list.SelectColumn(3);
    EXPECT_FALSE(doc.ApplyEditedColumns(dlg.Ok()));
    EXPECT_TRUE(StateOf(doc) == before);
    EXPECT_FALSE(doc.GetCmdPipe()->undoavail());
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(doc.IsModified());
}

// The Columns command runs the real dialog: Cancel after an edit changes nothing, OK applies
// the edit as one undoable change.
TEST_F(ColumnDialog, TheColumnsCommandAppliesOnOkAndNothingOnCancel) {
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CqVanduGridDoc doc;
        FillTypedGrid(doc);
        const GridState before = StateOf(doc);
        // Queued before EditColumns, which does not return while the modal dialog is open; the
        // lambda then runs inside the dialog's own event loop.
        QTimer::singleShot(0, [ok] {
            auto* dlg =
                qobject_cast<CqVanduColumnPropertiesDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("1513"));
            name->setText(QStringLiteral("Item"));
            // setText does not emit textEdited, so the signals that typing and leaving the field
            // would give are sent by hand.
            emit name->textEdited(name->text());
            emit name->editingFinished();
            // Closes the dialog, which lets EditColumns below return.
            dlg->findChild<QPushButton*>(QString::fromLatin1(ok ? "1" : "2"))->click();
        });
        EXPECT_EQ(doc.EditColumns(nullptr), ok);
        if (!ok) {
            EXPECT_TRUE(StateOf(doc) == before);
            EXPECT_FALSE(doc.GetCmdPipe()->undoavail());
            EXPECT_TRUE(Lines().empty());
            continue;
        }
        EXPECT_EQ(doc.ListPosFromLabel("Item"), 0);
        // The document is new in each round, so the count is exactly the one change.
        EXPECT_EQ(doc.GetCmdPipe()->undocount(), 1);
        EXPECT_FALSE(Lines().empty());
        doc.Undo();
        EXPECT_TRUE(StateOf(doc) == before);
    }
}
