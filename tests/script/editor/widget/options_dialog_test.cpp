// The Script Editor Options dialog on the offscreen platform: it shows an editor's options,
// refuses a tab width outside 1..20, ties Keyword Case to Syntax Coloring, edits a category's
// colour and style, and applies the result to the editor on OK only.
#include "script/editor/CJxEditorOptionsDlg.h"
#include "tests/qt_app.h"

#include "../editor_fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

template <class T> T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(OptionsDialogTest, ShowsTheEditorsOptionsAndValidatesTheTabWidth) {
    EnsureQApp();
    EditorFixture<> f;
    f.editor.SetTabSize(6);
    f.editor.colors[jxcatConstants] = {0x0000F0, true, false}; // not in the palette
    CJxEditorOptionsDlg dialog(nullptr, 96);
    dialog.LoadFrom(f.editor);
    dialog.show();
    QApplication::processEvents();
    auto* tabs = child<QSpinBox>(dialog, "tabWidth");
    EXPECT_EQ(tabs->value(), 6);
    EXPECT_EQ(child<QLabel>(dialog, "fontText")->text(), "Courier New, 10 pt");
    auto* list = child<QListWidget>(dialog, "categories");
    ASSERT_EQ(list->count(), kJxColourCategoryCount);
    EXPECT_EQ(list->item(10)->text(), "User Defined 2");
    EXPECT_EQ(list->currentRow(), 0);

    // Category 6 shows its style and the nearest palette entry (pure red) but keeps its colour.
    list->setCurrentRow(jxcatConstants);
    auto* colour = child<QComboBox>(dialog, "colour");
    EXPECT_EQ(CJxEditorOptionsDlg::Palette()[std::size_t(colour->currentIndex())], 0x0000FFu);
    EXPECT_TRUE(child<QCheckBox>(dialog, "bold")->isChecked());
    EXPECT_EQ(dialog.colors[jxcatConstants].color, 0x0000F0u);
    child<QCheckBox>(dialog, "italic")->click();
    EXPECT_TRUE(dialog.colors[jxcatConstants].italic);
    emit colour->activated(2); // green
    EXPECT_EQ(dialog.colors[jxcatConstants].color, 0x008000u);

    auto* syntax = child<QCheckBox>(dialog, "syntaxColoring");
    auto* keyword = child<QCheckBox>(dialog, "keywordCase");
    syntax->click();
    EXPECT_FALSE(keyword->isEnabled());
    EXPECT_TRUE(keyword->isChecked()); // still saved as it is

    auto* edit = tabs->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    for (const char* refused : {"0", "21", "x"}) {
        edit->setText(refused);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << refused;
        EXPECT_FALSE(dialog.ValidationMessage().isEmpty()) << refused;
    }
    edit->setText("8");
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.ApplyTo(f.editor);
    EXPECT_EQ(f.editor.TabSize(), 8);
    EXPECT_FALSE(f.editor.syntaxColoring);
    EXPECT_TRUE(f.editor.keywordCase);
    EXPECT_EQ(f.editor.colors[jxcatConstants], (JxColourEntry{0x008000, true, true}));
}

TEST(OptionsDialogTest, NearestPaletteEntryTakesTheFirstOfEqualDistances) {
    struct Case {
        COLORREF colour;
        COLORREF expected;
    } cases[] = {
        {0x000000, 0x000000}, {0x800000, 0x800000}, {0x010101, 0x000000},
        {0xFEFEFE, 0xFFFFFF}, {0x000040, 0x000000}, // halfway to 0x000080: the first wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(CJxEditorOptionsDlg::Palette()[std::size_t(
                      CJxEditorOptionsDlg::NearestPaletteIndex(c.colour))],
                  c.expected)
            << std::hex << c.colour;
}

TEST(OptionsDialogTest, TheOptionsCommandAppliesAndSavesOnOkOnly) {
    EnsureQApp();
    EditorFixture<> f;
    f.editor.SetText("dim x");
    auto answer = [](bool ok, int tabs) {
        QTimer::singleShot(0, [ok, tabs] {
            auto* dialog = dynamic_cast<CJxEditorOptionsDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QSpinBox*>("tabWidth")->setValue(tabs);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    answer(false, 9);
    EXPECT_FALSE(f.editor.OptionsDialog());
    EXPECT_EQ(f.editor.TabSize(), 4);
    answer(true, 9);
    EXPECT_TRUE(f.editor.OptionsDialog());
    EXPECT_EQ(f.editor.TabSize(), 9);
    EXPECT_EQ(f.editor.GetText(), "dim x"); // recoloured, not re-cased
    EXPECT_EQ(f.ColourAt(0), 0x800000u);
}

TEST(OptionsDialogTest, Screenshot) {
    EnsureQApp();
    EditorFixture<> f;
    CJxEditorOptionsDlg dialog(nullptr, 96);
    dialog.LoadFrom(f.editor);
    dialog.show();
    QApplication::processEvents();
    const QImage image = dialog.grab().toImage();
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + "/editor-options-dialog.png", "PNG"));
}

} // namespace
