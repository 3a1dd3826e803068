// The Data Links dialog: its model (connection strings per provider page with quotes and
// passwords, a source read back for editing and edited in place, the connection test, what OK
// needs), the dialog over it offscreen (provider choice switching the page, OK refused while a
// field is missing, the edit mode without the Provider page) with screenshots, and the prompt
// handler making a data source.
#include "platform/dbprov/data_links_dialog.h"
#include "tests/qt_app.h"

#include "platform/dbprov/data_initialize.h"
#include "platform/dbprov/dbguids.h"
#include "platform/dbprov/dbprops.h"
#include "platform/fw/message_box.h"
#include "sqlite_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

using dbprov::DataLinksDialog;
using dbprov::DataLinksModel;
using Page = DataLinksModel::Page;

namespace {

QApplication& app() {
    return *EnsureQApp();
}

DataLinksModel modelFor(const char* progId) {
    DataLinksModel m;
    EXPECT_TRUE(m.selectProvider(progId)) << progId;
    return m;
}

void saveScreenshot(QWidget* w, const char* name) {
    const QString dir = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(dir + "/" + name + ".png", "PNG"));
}

} // namespace

TEST(DataLinksModel, ConnectionStringsOfEachPage) {
    struct Case {
        const char* progId;
        Page page;
        std::function<void(DataLinksModel&)> fill;
        const char* connect;
        const char* shown;
    };
    const Case cases[] = {
        {"Kelvo.SQLite.1", Page::Sqlite,
         [](DataLinksModel& m) {
             m.file = "/data/my;shop.db";
             m.readOnly = true;
         },
         "Provider=Kelvo.SQLite.1;Data Source=\"/data/my;shop.db\";Mode=Read", nullptr},
        {"Kelvo.ODBC.1", Page::Odbc,
         [](DataLinksModel& m) {
             m.dsn = "Sales";
             m.user = "ann";
             m.password = "p'w";
         },
         "Provider=Kelvo.ODBC.1;Data Source=Sales;User ID=ann;Password=\"p'w\"",
         "Provider=Kelvo.ODBC.1;Data Source=Sales;User ID=ann;Password=********"},
        {"Kelvo.ODBC.1", Page::Odbc,
         [](DataLinksModel& m) {
             m.useDsn = false;
             m.driver = "PostgreSQL Unicode";
             m.server = "/run/pg";
             m.database = "shop";
             m.attributes = "Port=5433";
             m.password = "x";
             m.persistPassword = true;
         },
         "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={PostgreSQL "
         "Unicode};Port=5433\";Location=/run/pg;Initial Catalog=shop;Password=x;Persist Security "
         "Info=True",
         // Shown masked even when it may be kept.
         "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={PostgreSQL "
         "Unicode};Port=5433\";Location=/run/pg;Initial Catalog=shop;Password=********;Persist "
         "Security Info=True"},
        {"MSDAOSP.1", Page::Xml, [](DataLinksModel&) {}, "Provider=Kelvo.XML.1", nullptr},
    };
    for (const Case& c : cases) {
        DataLinksModel m = modelFor(c.progId);
        EXPECT_EQ(m.page(), c.page);
        c.fill(m);
        EXPECT_EQ(m.connectionString(), c.connect);
        EXPECT_EQ(m.connectionString(true), c.shown ? c.shown : c.connect);
        // Every string the dialog builds opens as a data source of its provider.
        com::ComPtr<IUnknown> ds;
        EXPECT_EQ(m.create(&ds), S_OK) << c.connect;
    }
}

TEST(DataLinksModel, ReadsASourceBackAndEditsItInPlace) {
    DataLinksModel first = modelFor("Kelvo.ODBC.1");
    first.useDsn = false;
    first.driver = "SQLite3";
    first.database = "/tmp/a.db";
    first.attributes = "Timeout=5";
    first.user = "u";
    com::ComPtr<IUnknown> ds;
    // A key the pages do not show (the mode) survives the edit.
    ASSERT_EQ(testdb::dataSourceFrom(first.connectionString() + ";Mode=Read", &ds), S_OK);

    DataLinksModel edit;
    ASSERT_TRUE(edit.load(ds.get(), true));
    EXPECT_TRUE(edit.providerFixed());
    EXPECT_EQ(edit.page(), Page::Odbc);
    EXPECT_FALSE(edit.useDsn);
    EXPECT_EQ(edit.driver, "SQLite3");
    EXPECT_EQ(edit.attributes, "Timeout=5");
    EXPECT_EQ(edit.database, "/tmp/a.db");
    EXPECT_EQ(edit.user, "u");
    edit.setProvider(0); // the provider of a source being edited stays
    EXPECT_EQ(edit.page(), Page::Odbc);

    edit.database = "/tmp/b.db";
    edit.user.clear();
    ASSERT_EQ(edit.apply(ds.get()), S_OK);
    EXPECT_EQ(testdb::propertyText(ds.get(), DBPROPSET_DBINIT, DBPROP_INIT_CATALOG), "/tmp/b.db");
    EXPECT_EQ(testdb::propertyText(ds.get(), DBPROPSET_DBINIT, DBPROP_AUTH_USERID), "");
    EXPECT_EQ(testdb::propertyText(ds.get(), DBPROPSET_DBINIT, DBPROP_INIT_MODE),
              std::to_string(DB_MODE_READ));
    std::string canonical;
    ASSERT_TRUE(dbprov::initializationString(ds.get(), false, &canonical));
    EXPECT_EQ(canonical.find("User ID"), std::string::npos) << canonical;
}

TEST(DataLinksModel, TestConnectionAndWhatOkNeeds) {
    testdb::TempDir dir;
    const std::string path = dir.file("shop.db");
    testdb::makeDatabase(path);
    DataLinksModel m = modelFor("Kelvo.SQLite.1");
    EXPECT_EQ(m.missing(), "Name the database file.");
    m.file = path;
    EXPECT_EQ(m.missing(), "");
    std::string message;
    EXPECT_TRUE(m.testConnection(&message));
    EXPECT_EQ(message, "Test connection succeeded.");
    m.file = dir.file("none.db");
    EXPECT_FALSE(m.testConnection(&message));
    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;

    DataLinksModel odbc = modelFor("Kelvo.ODBC.1");
    EXPECT_EQ(odbc.missing(), "Choose an ODBC data source.");
    odbc.useDsn = false;
    EXPECT_EQ(odbc.missing(), "Choose an ODBC driver.");
    EXPECT_EQ(DataLinksModel().missing(), "Choose a provider.");

    // The PostgreSQL test cluster through the driver page, when it runs.
    const char* host = std::getenv("KELVO_TEST_PG_HOST");
    if (!host) return;
    odbc.driver = "PostgreSQL Unicode";
    odbc.server = host;
    odbc.attributes = std::string("Port=") + std::getenv("KELVO_TEST_PG_PORT");
    odbc.database = std::getenv("KELVO_TEST_PG_DB");
    odbc.user = std::getenv("KELVO_TEST_PG_USER");
    EXPECT_TRUE(odbc.testConnection(&message)) << message;
    odbc.database = "no_such_database_i23";
    EXPECT_FALSE(odbc.testConnection(&message));
    EXPECT_NE(message.find("no_such_database_i23"), std::string::npos) << message;
}

TEST(DataLinksDialog, ProviderChoiceSwitchesThePageAndOkNeedsItsFields) {
    app();
    DataLinksModel model;
    DataLinksDialog dialog(&model);
    dialog.show();
    EXPECT_EQ(dialog.tabs()->currentIndex(), 0);
    EXPECT_FALSE(dialog.tabs()->isTabEnabled(1)) << "no provider yet";
    int sqlite = -1, odbc = -1;
    for (int i = 0; i < int(model.providers().size()); ++i) {
        if (model.providers()[i].progId == "Kelvo.SQLite.1") sqlite = i;
        if (model.providers()[i].progId == "Kelvo.ODBC.1") odbc = i;
    }
    ASSERT_GE(sqlite, 0);
    ASSERT_GE(odbc, 0);
    saveScreenshot(&dialog, "data-links-provider");

    dialog.providerList()->setCurrentRow(odbc);
    dialog.showConnectionPage();
    EXPECT_EQ(dialog.tabs()->currentIndex(), 1);
    EXPECT_EQ(dialog.pages()->currentIndex(), int(Page::Odbc));
    dialog.useDriverButton()->setChecked(true);
    dialog.driverBox()->setCurrentText("PostgreSQL Unicode");
    dialog.serverEdit()->setText("db.example");
    dialog.databaseEdit()->setText("shop");
    dialog.userEdit()->setText("ann");
    dialog.passwordEdit()->setText("secret");
    QCoreApplication::processEvents();
    saveScreenshot(&dialog, "data-links-connection");

    dialog.providerList()->setCurrentRow(sqlite);
    EXPECT_EQ(dialog.pages()->currentIndex(), int(Page::Sqlite));
    QCoreApplication::processEvents();
    saveScreenshot(&dialog, "data-links-sqlite");
    // A label's "&" marks its key only where the label has a field to go to; elsewhere the user
    // sees the "&" itself.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().contains(u'&')) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    int boxes = 0;
    fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest& r) {
        ++boxes;
        EXPECT_EQ(r.text, "Name the database file.");
        return IDOK;
    });
    dialog.accept();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "still open";
    dialog.fileEdit()->setText("/data/shop.db");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.connectionString(true),
              "Provider=Kelvo.SQLite.1;Data Source=/data/shop.db;User ID=ann;Password=********");
}

TEST(DataLinksDialog, PromptHandlerMakesAndEditsSources) {
    app();
    dbprov::DataLinksPromptHandler handler;
    // A new source: choose SQLite, name the file, OK.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<DataLinksDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto items =
            dialog->providerList()->findItems("Kelvo SQLite Provider", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        dialog->providerList()->setCurrentItem(items[0]);
        dialog->fileEdit()->setText("/data/new.db");
        dialog->accept();
    });
    com::ComPtr<IUnknown> created;
    ASSERT_EQ(handler.promptDataSource(nullptr, DBPROMPTOPTIONS_PROPERTYSHEET, nullptr, &created),
              S_OK);
    ASSERT_TRUE(created);
    EXPECT_EQ(testdb::propertyText(created.get(), DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE),
              "/data/new.db");

    // Editing it in place hides the Provider page; Cancel changes nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<DataLinksDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->tabs()->isTabVisible(0));
        EXPECT_EQ(dialog->fileEdit()->text(), "/data/new.db");
        dialog->fileEdit()->setText("/data/other.db");
        dialog->reject();
    });
    EXPECT_EQ(handler.promptDataSource(created.get(),
                                       DBPROMPTOPTIONS_PROPERTYSHEET |
                                           DBPROMPTOPTIONS_DISABLE_PROVIDER_SELECTION,
                                       nullptr, nullptr),
              DB_E_CANCELED);
    EXPECT_EQ(testdb::propertyText(created.get(), DBPROPSET_DBINIT, DBPROP_INIT_DATASOURCE),
              "/data/new.db");
}
