// The package dialogs' windows inside the program: Create Package from the command with its
// members, its screenshot (<build>/screenshots/create-package.png), and a package file opened
// through the document manager that unpacks and hands its start-up grid to the idle open.
#include "tests/app/app_harness.h"

#include "app/CqVanduDocManager.h"
#include "app/CqVanduPackageDlg.h"
#include "app/app_ids.h"
#include "platform/fw/message_box.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Acts on the modal dialog once it is shown.
template <typename Dialog, typename Act> void whenShown(Act act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
}

} // namespace

TEST(PackageWindows, CreatePackageShowsItsMembersAndWritesThePackage) {
    QTemporaryDir dir;
    AppHarness h;
    ASSERT_TRUE(h.Init());
    const QString grid = writeFile(dir.path() + "/Sales 2026.qvg", "Region\tQ1\r\n");
    const QString script = writeFile(dir.path() + "/Sales 2026.qvb", "Sub Main\r\nEnd Sub\r\n");

    CqVanduPackageDlg dialog(h.Frame());
    dialog.m_astrMembers = {grid.toStdString(), script.toStdString()};
    dialog.OnInitDialog();
    auto* list = dialog.findChild<QListWidget*>("1133");
    auto* output = dialog.findChild<QLineEdit*>("1585");
    auto* ok = dialog.findChild<QPushButton*>("1132");
    auto* startup = dialog.findChild<QPushButton*>("1136");
    auto* password = dialog.findChild<QLineEdit*>("1589");
    ASSERT_TRUE(list && output && ok && startup && password);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(output->text(), dir.path() + "/Sales 2026.qvp");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password); // a typed password is never shown
    list->setCurrentRow(0);
    startup->click();
    EXPECT_EQ(startup->text(), "Clear");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("1124")->text(), grid);

    dialog.show();
    QCoreApplication::processEvents();
    const QImage image = dialog.grab().toImage();
    const QString shots = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(shots));
    ASSERT_TRUE(image.save(shots + "/create-package.png", "PNG"));

    ok->click();
    EXPECT_EQ(h.boxes, std::vector<std::string>{output->text().toStdString() + " created."});
    EXPECT_TRUE(QFile::exists(output->text()));
    EXPECT_FALSE(dialog.isVisible()); // closed after writing
}

TEST(PackageWindows, APackageOpenedAsADocumentUnpacksAndOpensItsGridAtIdle) {
    QTemporaryDir dir;
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    kv::package::CreatePackageModel create;
    create.Init({writeFile(dir.path() + "/notes.txt", "n").toStdString(),
                 writeFile(dir.path() + "/b.qvg", "grid").toStdString()},
                "");
    ASSERT_EQ(create.Ok(), kv::package::DialogResult::Close);
    const std::string package = create.Output();
    const QString out = dir.path() + "/unpacked";
    ASSERT_TRUE(QDir().mkpath(out));

    whenShown<CqVanduPackageOpenDlg>([&](CqVanduPackageOpenDlg* d) {
        EXPECT_EQ(d->findChild<QListWidget*>("1133")->count(), 2);
        EXPECT_EQ(d->findChild<QLineEdit*>("1124")->text(), "b.qvg");
        d->findChild<QLineEdit*>("1585")->setText(out);
        d->findChild<QPushButton*>("1")->click();
    });
    CqVanduApp::GetDocManager()->OpenDocumentFile(package);
    EXPECT_TRUE(QFile::exists(out + "/notes.txt"));
    EXPECT_EQ(h.app->m_strPackageStartFile, (out + "/b.qvg").toStdString());
}

// Work no one watches does not open the Open Package dialog: a package opened from there is not
// unpacked, and the failure says that it needs the user.
TEST(PackageWindows, UnattendedAPackageIsNotOpenedAndTheFailureSaysWhy) {
    QTemporaryDir dir;
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    kv::package::CreatePackageModel create;
    create.Init({writeFile(dir.path() + "/b.qvg", "grid").toStdString()}, "");
    ASSERT_EQ(create.Ok(), kv::package::DialogResult::Close);
    bool shown = false;
    // A timer of this test: it never fires into the next one.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    closer.start(0);
    fw::UnattendedScope unattended;
    fw::FailureCollector failures;
    EXPECT_EQ(CqVanduApp::GetDocManager()->OpenDocumentFile(create.Output()), nullptr);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(failures.Unanswered());
    EXPECT_NE(failures.First().find("Open Package dialog"), std::string::npos) << failures.First();
    EXPECT_TRUE(h.app->m_strPackageStartFile.empty());
}

// OK in Open Package with a folder that is not there yet: the folder is made (with the folders
// above it) and the members go into it; one that cannot be made (a file stands on its way) is
// named with the reason, nothing is extracted and the dialog stays for another folder.
TEST(PackageWindows, OpenPackageMakesAMissingOutputFolderOrSaysWhyItCannot) {
    QTemporaryDir dir;
    AppHarness h;
    ASSERT_TRUE(h.Init());
    h.RunIdle();
    kv::package::CreatePackageModel create;
    create.Init({writeFile(dir.path() + "/city.qvg", "grid").toStdString()}, "");
    ASSERT_EQ(create.Ok(), kv::package::DialogResult::Close);
    writeFile(dir.path() + "/a file", "not a folder");
    struct Case {
        QString folder;
        bool made;
    };
    for (const Case& c :
         {Case{dir.path() + "/new/unpacked", true}, Case{dir.path() + "/a file/unpacked", false}}) {
        SCOPED_TRACE(c.folder.toStdString());
        h.boxes.clear();
        h.app->m_strPackageStartFile.clear();
        bool stayed = false;
        whenShown<CqVanduPackageOpenDlg>([&](CqVanduPackageOpenDlg* d) {
            d->findChild<QLineEdit*>("1585")->setText(c.folder);
            d->findChild<QPushButton*>("1")->click();
            stayed = d->isVisible();
            if (stayed) d->reject();
        });
        CqVanduApp::GetDocManager()->OpenDocumentFile(create.Output());
        EXPECT_EQ(QFile::exists(c.folder + "/city.qvg"), c.made);
        EXPECT_EQ(stayed, !c.made);
        if (c.made) {
            EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
            EXPECT_EQ(h.app->m_strPackageStartFile, (c.folder + "/city.qvg").toStdString());
        } else {
            ASSERT_EQ(h.boxes.size(), 1u);
            EXPECT_EQ(h.boxes[0], "Could not extract the package into " + c.folder.toStdString() +
                                      ": Not a directory.");
        }
    }
}
