// The OLE DB agent through the real plug-in: what the host reads of it (metadata, class, texts,
// descriptors), the link a data file gives, reading tables and queries into row and column
// lists, the native type list, and writing rows back by key into SQLite files.
#include "tests/agent_oledb/agent_fixture.h"

#include "app/CqVanduApp.h"
#include "core/services/prop_desc.h"
#include "core/values/value_codes.h"
#include "platform/dbprov/data_link_file.h"
#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/sqlite_fixture.h"
#include "tests/platform/dbprov/sqlite_fixture.h"

#include <filesystem>
#include <fstream>

using namespace agenttest;
using enginetest::SqliteFile;

namespace {

const char* const kPeople =
    "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, score REAL);"
    "INSERT INTO people VALUES (1, 'Ann', 1.5), (2, 'Bob', 2.5), (3, 'Cy', 3.5);";

std::string linkText(const QRbl& link, int element, short code) {
    const QRb value = link.getat(element).find(code);
    return value.isempty() ? "<none>" : static_cast<std::string>(value);
}

// Loads the link's data into fresh lists.
bool load(CqVanduAgent* agent, QRbl* link, QRbl* columns, QRbl* rows) {
    return agent->DataLoad(nullptr, link, columns, rows);
}

} // namespace

TEST_F(AgentTest, HostAcceptsThePluginAndFindsItsOneAgent) {
    AgentVersionInfo info;
    ASSERT_TRUE(CqVanduApp::GetAgentVersionInfo(KELVO_AGENT_OLEDB, info));
    EXPECT_TRUE(AgentRefusalMessages(KELVO_AGENT_OLEDB, info).empty());
    EXPECT_EQ(agent->GetName(), "OleDb");
    EXPECT_EQ(agent->GetDescription(), "Microsoft Data Access");
    EXPECT_NE(agent->GetFileFilter().find("*.sqlite"), std::string::npos);

    const CqVanduPropDesc* link = nullptr;
    const CqVanduPropDesc* table = nullptr;
    agent->GetPropDesc(&link, &table);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link, table);
    EXPECT_STREQ(CqVanduPropDesc::Desc(link, 94), "Update Key");
    EXPECT_EQ(CqVanduPropDesc::Flag(link, 94), CqVanduPropDesc::pfHex);
    EXPECT_EQ(CqVanduPropDesc::Key(link, "UpdateFlag"), 94);
    EXPECT_EQ(CqVanduPropDesc::Key(link, "Init String"), 5);
    EXPECT_EQ(CqVanduPropDesc::Flag(link, 505), CqVanduPropDesc::pfNoLog);

    agent->Initialize();
    ASSERT_EQ(messages().size(), 1u);
    const Message& m = messages()[0];
    EXPECT_EQ(m.text, "OleDb Agent 1.0 Loaded.");
    EXPECT_TRUE(m.results);
    EXPECT_FALSE(m.status || m.box || m.error);
}

TEST_F(AgentTest, DataFileGivesTheLinkOfItsProvider) {
    SqliteFile one("one.sqlite3", kPeople);
    QRbl link;
    std::string table;
    ASSERT_TRUE(newLink(&link, one.path(), &table));
    EXPECT_EQ(table, "people");
    ASSERT_EQ(link.count(), 2);
    EXPECT_EQ(linkText(link, 0, 5), "Provider=Kelvo.SQLite.1;Data Source=\"" + one.path() + "\"");
    EXPECT_EQ(linkText(link, 1, 1), "people");
    EXPECT_EQ(static_cast<int>(link.getat(1).find(95)), 0);
    // A list that already holds a link is left as it is.
    const QRbl before = link;
    std::string other = "x";
    EXPECT_TRUE(newLink(&link, "/nowhere/else.db", &other));
    EXPECT_TRUE(link == before);
    EXPECT_EQ(other, "x");
}

TEST_F(AgentTest, ChoosingTheTableOfAFile) {
    // A file whose only table-like object is a view: the view's own name, without its suffix.
    SqliteFile viewOnly("v.db", "CREATE VIEW answers AS SELECT 42 AS answer;");
    QRbl link;
    std::string table;
    ASSERT_TRUE(newLink(&link, viewOnly.path(), &table));
    EXPECT_EQ(table, "answers");

    // No table at all: true, no table name, and the user is told.
    SqliteFile empty("e.db3", "CREATE TABLE x (a INTEGER); DROP TABLE x;");
    QRbl emptyLink;
    table.clear();
    ASSERT_TRUE(newLink(&emptyLink, empty.path(), &table));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(said("No Tables available."));
    EXPECT_EQ(linkText(emptyLink, 1, 1), "<none>");

    // A table named in the request is taken as given.
    SqliteFile two("two.db", std::string(kPeople) + "CREATE TABLE pets (n TEXT);");
    QRbl named;
    table = "pets";
    ASSERT_TRUE(newLink(&named, two.path(), &table));
    EXPECT_EQ(linkText(named, 1, 1), "pets");
}

TEST_F(AgentTest, FileFormatsWithoutAProviderAreRefusedClearly) {
    enginetest::TempFolder folder;
    struct Case {
        std::string file, type;
        const char* message; // null: refused without a message
    };
    const Case cases[] = {
        {"book.xls", "", "Excel workbook files are not supported"},
        {"book.XLSX", "", "Excel workbook files are not supported"},
        {"table.dbf", "", "dBASE and FoxPro files are not supported"},
        {"notes.txt", "", nullptr},
        {"data.db", "*.dbf", "dBASE and FoxPro files are not supported"}, // the type text decides
        {"link.udl", "", "Could not read the data link file"}, // no data link file inside
    };
    for (const Case& c : cases) {
        messages().clear();
        const std::string path = folder.file(c.file);
        std::ofstream(path) << "x";
        QRbl link;
        std::string table;
        EXPECT_FALSE(newLink(&link, path, &table, c.type)) << c.file;
        EXPECT_TRUE(link.isempty()) << c.file;
        if (c.message) {
            EXPECT_TRUE(said(c.message)) << c.file;
        } else {
            EXPECT_TRUE(messages().empty()) << c.file;
        }
    }
    // An XML file is its own table.
    QRbl xml;
    std::string table;
    const std::string path = folder.file("rows.xml");
    std::ofstream(path) << "<rows/>";
    ASSERT_TRUE(newLink(&xml, path, &table));
    EXPECT_EQ(table, path);
}

TEST_F(AgentTest, LoadReadsTableAndQueryAndLeavesNoTransientCodes) {
    SqliteFile db("p.db", kPeople);
    QRbl link;
    std::string table;
    ASSERT_TRUE(newLink(&link, db.path(), &table));
    QRbl columns;
    QRbl rows;
    ASSERT_TRUE(load(agent, &link, &columns, &rows));
    EXPECT_TRUE(said("Data Read"));
    ASSERT_EQ(rows.count(), 3);
    const int name = columnOf(columns, "name");
    ASSERT_GE(name, 0);
    EXPECT_EQ(cellText(rows, 1, name), "Bob");
    EXPECT_EQ(static_cast<std::string>(columns.getat(name).find(colcode::Name)), "name");
    EXPECT_FALSE(link.getat(0).bfind(505));
    EXPECT_FALSE(link.getat(0).bfind(296));

    // A query grid.
    QRbl query;
    query.append(link.getat(0));
    QRb tableProps(95, short(1));
    tableProps.append(QRb(3, std::string("SELECT name, score * 2 AS doubled FROM people "
                                         "WHERE id > 1 ORDER BY id")));
    query.append(tableProps);
    QRbl qColumns;
    QRbl qRows;
    ASSERT_TRUE(load(agent, &query, &qColumns, &qRows));
    ASSERT_EQ(qRows.count(), 2);
    EXPECT_EQ(cellText(qRows, 1, columnOf(qColumns, "name")), "Cy");
    EXPECT_EQ(static_cast<double>(qRows.getat(0).nth(columnOf(qColumns, "doubled"))), 5.0);

    // No connection string: nothing to read, and that is no failure.
    QRbl bare;
    bare.append(QRb(95, short(0)));
    bare.append(QRb(1, std::string("people")));
    QRbl bareColumns;
    QRbl bareRows;
    EXPECT_TRUE(load(agent, &bare, &bareColumns, &bareRows));
    EXPECT_EQ(bareRows.count(), 0);
    EXPECT_EQ(bareColumns.count(), 0);
}

TEST_F(AgentTest, NativeTypeListFollowsTheColumns) {
    SqliteFile db("t.db", "CREATE TABLE flags (id INTEGER PRIMARY KEY, on_off INTEGER, note TEXT);"
                          "INSERT INTO flags VALUES (1, 1, 'a');");
    QRbl link;
    std::string table;
    ASSERT_TRUE(newLink(&link, db.path(), &table));
    QRb tableProps = link.getat(1);
    tableProps.set(QRb(6, std::string("INTEGER|bit|TEXT")));
    link.setat(1, tableProps);
    QRbl columns;
    QRbl rows;
    ASSERT_TRUE(load(agent, &link, &columns, &rows));
    const QRb onOff = columns.getat(columnOf(columns, "on_off"));
    EXPECT_EQ(static_cast<std::string>(onOff.find(colcode::TypeName)), "bit");
    EXPECT_EQ(static_cast<int>(onOff.find(colcode::Type)), 11);

    // A list with another number of fields is ignored.
    tableProps.set(QRb(6, std::string("bit|bit")));
    link.setat(1, tableProps);
    ASSERT_TRUE(load(agent, &link, &columns, &rows));
    EXPECT_NE(static_cast<int>(columns.getat(columnOf(columns, "id")).find(colcode::Type)), 11);

    // The grid's columns give the list back; a column without a data ordinal removes it.
    ASSERT_TRUE(agent->ApplyColumnsToLink(&link, columns));
    const std::string joined = linkText(link, 1, 6);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), '|'), 2) << joined;
    QRb first = columns.getat(0);
    first.set(QRb(colcode::Ordinal, 0L));
    columns.setat(0, first);
    ASSERT_TRUE(agent->ApplyColumnsToLink(&link, columns));
    EXPECT_FALSE(link.getat(1).bfind(6));
}

TEST_F(AgentTest, WriteBackByKeyUpdatesAppendsAndDeletes) {
    SqliteFile db("w.db", kPeople);
    QRbl link;
    std::string table;
    ASSERT_TRUE(newLink(&link, db.path(), &table));
    QRbl columns;
    QRbl rows;
    ASSERT_TRUE(load(agent, &link, &columns, &rows));
    const int id = columnOf(columns, "id");
    const int name = columnOf(columns, "name");
    const int score = columnOf(columns, "score");

    QRb bob = rows.getat(1);
    QRb renamed(std::string("Bobby"));
    bob.setat(renamed, name);
    rows.setat(1, bob);
    rows.delat(0); // Ann goes
    QRb added = rows.getat(0);
    added.setat(QRb(7L), id);
    added.setat(QRb(std::string("Dee")), name);
    added.setat(QRb(9.25), score);
    rows.append(added);
    QRb props = link.getat(0);
    props.set(QRb(94, long(0x10000 | 1))); // primary key, delete unmatched rows
    link.setat(0, props);

    {
        // Someone watches: the delete is asked for once, and No writes nothing.
        enginetest::Boxes no(IDNO);
        EXPECT_FALSE(agent->DataWrite(nullptr, &link, &columns, &rows));
        EXPECT_EQ(no.count, 1);
        EXPECT_TRUE(said("Nothing was written: the rows to delete were kept."));
        EXPECT_EQ(db.query("SELECT count(*) FROM people")[0][0], "3");
    }
    enginetest::Boxes yes(IDYES);
    ASSERT_TRUE(agent->DataWrite(nullptr, &link, &columns, &rows));
    EXPECT_EQ(yes.count, 1);
    EXPECT_TRUE(said("Table Write"));
    EXPECT_FALSE(link.getat(0).bfind(505));
    db.close();
    const auto stored = db.query("SELECT id, name, score FROM people ORDER BY id");
    const std::vector<std::vector<std::string>> expected = {
        {"2", "Bobby", "2.5"}, {"3", "Cy", "3.5"}, {"7", "Dee", "9.25"}};
    EXPECT_EQ(stored, expected);
}

TEST_F(AgentTest, RefusedWrites) {
    // Natural order after a local row was deleted would shift every later row.
    SqliteFile db("n.db", kPeople);
    QRbl link;
    std::string table;
    ASSERT_TRUE(newLink(&link, db.path(), &table));
    QRbl columns;
    QRbl rows;
    ASSERT_TRUE(load(agent, &link, &columns, &rows));
    rows.delat(0);
    QRb props = link.getat(0);
    props.set(QRb(94, long(16)));
    link.setat(0, props);
    messages().clear();
    EXPECT_FALSE(agent->DataWrite(nullptr, &link, &columns, &rows));
    EXPECT_TRUE(said("natural order"));
    EXPECT_EQ(db.query("SELECT count(*) FROM people")[0][0], "3");

    // A read-only file: the store says so, the write fails and the link keeps no source.
    SqliteFile ro("ro.db", kPeople);
    QRbl roLink;
    ASSERT_TRUE(newLink(&roLink, ro.path(), &table));
    QRbl roColumns;
    QRbl roRows;
    ASSERT_TRUE(load(agent, &roLink, &roColumns, &roRows));
    QRb roProps = roLink.getat(0);
    roProps.set(QRb(5, static_cast<std::string>(roProps.find(5)) + ";Mode=1"));
    roLink.setat(0, roProps);
    messages().clear();
    EXPECT_FALSE(agent->DataWrite(nullptr, &roLink, &roColumns, &roRows));
    EXPECT_TRUE(said("The data store is read-only."));
    EXPECT_FALSE(roLink.getat(0).bfind(505));
    EXPECT_FALSE(roLink.getat(0).bfind(296));
}

TEST_F(AgentTest, ExecuteRunsACommandForScripts) {
    SqliteFile db("x.db", kPeople);
    const std::string connect = "Provider=Kelvo.SQLite.1;Data Source=\"" + db.path() + "\"";
    agent->Automation("execute", QRb(connect), QRb(std::string("DELETE FROM people WHERE id = 1")));
    EXPECT_EQ(db.query("SELECT count(*) FROM people")[0][0], "2");
    EXPECT_TRUE(
        agent->Automation("Other", QRb(connect), QRb(std::string("DELETE FROM people"))).isempty());
    EXPECT_EQ(db.query("SELECT count(*) FROM people")[0][0], "2");
}

TEST_F(AgentTest, ARowTheSourceRefusesFailsTheWrite) {
    SqliteFile db("u.db", "CREATE TABLE tags (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                          "INSERT INTO tags VALUES (1, 'red'), (2, 'blue');");
    QRbl link;
    std::string table;
    ASSERT_TRUE(newLink(&link, db.path(), &table));
    QRbl columns;
    QRbl rows;
    ASSERT_TRUE(load(agent, &link, &columns, &rows));
    QRb copy = rows.getat(0);
    copy.setat(QRb(5L), columnOf(columns, "id"));
    rows.append(copy); // a second "red"
    QRb props = link.getat(0);
    props.set(QRb(94, long(1)));
    link.setat(0, props);
    messages().clear();
    EXPECT_FALSE(agent->DataWrite(nullptr, &link, &columns, &rows));
    EXPECT_FALSE(said("Table Write"));
    EXPECT_EQ(db.query("SELECT count(*) FROM tags")[0][0], "2");
}

TEST_F(AgentTest, TheSampleDatabaseBesideTheProgramOpens) {
    const std::string path = std::string(KELVO_BINARY_DIR) + "/bin/Sample.db";
    ASSERT_TRUE(std::filesystem::exists(path));
    struct Case {
        const char* table;
        int rows;
    };
    for (const Case& c : {Case{"", 5}, Case{"products", 5}}) { // its one table is chosen alone
        QRbl link;
        std::string table = c.table;
        ASSERT_TRUE(newLink(&link, path, &table)) << c.table;
        QRbl columns;
        QRbl rows;
        ASSERT_TRUE(load(agent, &link, &columns, &rows)) << c.table;
        EXPECT_EQ(rows.count(), c.rows) << c.table;
        EXPECT_EQ(table, "products");
    }
}

// A data link file that holds a password without keeping it (no Persist Security Info) opens its
// source with the password; the link's string, which is saved and shown, goes without it.
TEST_F(AgentTest, ADataLinksPasswordOpensTheSourceAndStaysOutOfTheLink) {
    if (!enginetest::haveOdbcDriver(u"SQLite3")) GTEST_SKIP() << "no SQLite3 ODBC driver";
    SqliteFile db("secret.db", kPeople);
    enginetest::TempFolder folder;
    const std::string udl = folder.file("secret.udl");
    const std::string connect = "Provider=Kelvo.ODBC.1;Extended Properties=\"Driver={SQLite3}\";"
                                "Data Source=\"" +
                                db.path() + "\";User ID=me;Password=s3cret";
    std::ofstream(udl, std::ios::binary) << dbprov::formatDataLink(connect);
    QRbl link;
    std::string table;
    ASSERT_TRUE(newLink(&link, udl, &table));
    EXPECT_EQ(table, "people");
    EXPECT_EQ(linkText(link, 0, 5).find("s3cret"), std::string::npos) << linkText(link, 0, 5);
    const QRb ds = link.getat(0).find(505);
    ASSERT_FALSE(ds.isempty());
    IUnknown* source = ds.getrb()->resval.runk;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(testdb::propertyText(source, DBPROPSET_DBINIT, DBPROP_AUTH_PASSWORD), "s3cret");
}
