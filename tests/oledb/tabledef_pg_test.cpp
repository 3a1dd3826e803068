// The table-definition commands through the ODBC provider on the PostgreSQL test cluster (skipped
// without one): odd names round-trip, and the column and index commands in PostgreSQL's dialect.
#include "oledb/CqVanduOleDbEngine.h"
#include "oledb/qOleDbIndex.h"

#include "tests/oledb/engine_fixture.h"
#include "tests/oledb/odbc_fixture.h"
#include "tests/oledb/tabledef_roundtrip.h"

#include <gtest/gtest.h>

using Engine = CqVanduOleDbEngine;
using enginetest::Rows;

namespace {

class PostgresTableDefinition : public testing::Test {
protected:
    void SetUp() override {
        if (!m_server.available()) GTEST_SKIP() << m_server.reason();
        m_direct = std::make_unique<enginetest::DirectOdbc>(m_server.directConnection());
        m_source = std::make_unique<enginetest::EngineSource>(m_server.engineConnection());
    }
    void TearDown() override {
        m_source.reset();
        for (const std::string& t : m_tables)
            m_direct->exec("DROP TABLE IF EXISTS " + t);
    }
    // A table of this test's alone (the tests run side by side on one cluster), dropped at the
    // end; any left by an earlier run goes first.
    void own(const std::string& quotedName) {
        m_direct->exec("DROP TABLE IF EXISTS " + quotedName);
        m_tables.push_back(quotedName);
    }

    enginetest::PostgresServer m_server;
    std::unique_ptr<enginetest::DirectOdbc> m_direct;
    std::unique_ptr<enginetest::EngineSource> m_source;
    std::vector<std::string> m_tables;
};

} // namespace

TEST_F(PostgresTableDefinition, NamesWithBlankQuoteAndKeywordRoundTrip) {
    own("\"select 'from' pg\"");
    tabledeftest::expectOddNamesRoundTrip(m_source->ds(), "select 'from' pg");
}

TEST_F(PostgresTableDefinition, ColumnsReplacedAndIndexesMade) {
    own("tabledef_cols");
    m_direct->exec("CREATE TABLE tabledef_cols(id integer PRIMARY KEY, a varchar(20), b text)");
    m_direct->exec("INSERT INTO tabledef_cols VALUES (1, 'x', 'y')");
    enginetest::Messages messages;
    QRbl data, local;
    ASSERT_TRUE(Engine::GetTable(&data, &local, m_source->ds(), "tabledef_cols", nullptr, 0));
    for (int i = 0; i < local.count(); ++i) {
        QRb d = local.getatk(i);
        if (static_cast<std::string>(d.find(1)) == "a") d.set(QRb(40L), 93, 1);
        local.setat(i, d);
    }
    std::vector<unsigned short> collations{1};
    ASSERT_TRUE(qOleDbAddIndex(&local, "by b", {"b"}, collations, false, true, ""));
    const Engine::eUpdateFlag flags = Engine::eKeyPrimary | Engine::eUpdateReplaceModified;
    ASSERT_TRUE(
        Engine::TableSetColumns(m_source->ds(), "tabledef_cols", local, flags, nullptr, false));
    ASSERT_TRUE(Engine::TableAddIndex(m_source->ds(), "tabledef_cols", local, flags));
    EXPECT_EQ(m_direct->query("SELECT column_name, character_maximum_length FROM "
                              "information_schema.columns WHERE table_name = 'tabledef_cols' "
                              "ORDER BY ordinal_position"),
              (Rows{{"id", "<null>"}, {"b", "<null>"}, {"a", "40"}}));
    EXPECT_EQ(m_direct->query("SELECT indexname FROM pg_indexes WHERE tablename = "
                              "'tabledef_cols' ORDER BY 1"),
              (Rows{{"by b"}, {"tabledef_cols_pkey"}}));
    EXPECT_EQ(m_direct->query("SELECT id, a, b FROM tabledef_cols"), (Rows{{"1", "x", "y"}}))
        << "the larger column keeps its values";
}

TEST_F(PostgresTableDefinition, AReplacementFailingHalfWayLeavesTheTableAsItWas) {
    own("tabledef_fault");
    m_direct->exec("CREATE TABLE tabledef_fault(id integer PRIMARY KEY, a text, b text)");
    m_direct->exec("CREATE INDEX tabledef_fault_a ON tabledef_fault(a)");
    m_direct->exec("INSERT INTO tabledef_fault VALUES (1, 'x', 'y'), (2, 'z', 'w')");
    auto snapshot = [&] {
        Rows all = m_direct->query("SELECT column_name, data_type FROM information_schema.columns "
                                   "WHERE table_name = 'tabledef_fault' ORDER BY ordinal_position");
        for (auto& r : m_direct->query("SELECT indexname, indexdef FROM pg_indexes WHERE "
                                       "tablename = 'tabledef_fault' ORDER BY 1"))
            all.push_back(r);
        for (auto& r : m_direct->query("SELECT * FROM tabledef_fault ORDER BY id"))
            all.push_back(r);
        return all;
    };
    const Rows before = snapshot();
    enginetest::Messages messages;
    QRbl data, local;
    ASSERT_TRUE(Engine::GetTable(&data, &local, m_source->ds(), "tabledef_fault", nullptr, 0));
    // b is dropped, then its new definition (a second primary key) is refused.
    for (int i = 0; i < local.count(); ++i) {
        QRb d = local.getatk(i);
        if (static_cast<std::string>(d.find(1)) == "b") d.set(QRb(1), 292, 1);
        local.setat(i, d);
    }
    EXPECT_FALSE(Engine::TableSetColumns(m_source->ds(), "tabledef_fault", local,
                                         Engine::eKeyPrimary | Engine::eUpdateReplaceModified,
                                         nullptr, false));
    EXPECT_TRUE(messages.has("ITableDefinition::AddColumn failed attempting to add \"b\"."));
    EXPECT_EQ(snapshot(), before);
}

// An integer column made a text long enough for its numbers keeps them unasked, and its index.
TEST_F(PostgresTableDefinition, AnIntegerMadeATextKeepsItsValuesAndIndex) {
    own("tabledef_itt");
    m_direct->exec("CREATE TABLE tabledef_itt(id integer PRIMARY KEY, n integer, s text)");
    m_direct->exec("CREATE INDEX tabledef_itt_n ON tabledef_itt(n)");
    m_direct->exec("INSERT INTO tabledef_itt VALUES (1, 7, 'x'), (2, -14, 'y')");
    enginetest::Messages messages;
    QRbl data, local;
    ASSERT_TRUE(Engine::GetTable(&data, &local, m_source->ds(), "tabledef_itt", nullptr, 0));
    for (int i = 0; i < local.count(); ++i) {
        QRb d = local.getatk(i);
        if (static_cast<std::string>(d.find(1)) == "n") {
            d.set(QRb(static_cast<int>(DBTYPE_WSTR)), 70, 1);
            d.set(QRb(11L), 93, 1);
        }
        local.setat(i, d);
    }
    Engine::PrepareColumnForWrite(&local, false);
    enginetest::Boxes none(IDNO);
    EXPECT_TRUE(
        Engine::TableSetColumns(m_source->ds(), "tabledef_itt", local, 0x140010, nullptr, true))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(m_direct->query("SELECT id, n, s FROM tabledef_itt ORDER BY id"),
              (Rows{{"1", "7", "x"}, {"2", "-14", "y"}}));
    EXPECT_EQ(m_direct->query("SELECT data_type FROM information_schema.columns WHERE "
                              "table_name = 'tabledef_itt' AND column_name = 'n'"),
              (Rows{{"character varying"}}));
    EXPECT_EQ(m_direct->query("SELECT indexname FROM pg_indexes WHERE tablename = "
                              "'tabledef_itt' ORDER BY 1"),
              (Rows{{"tabledef_itt_n"}, {"tabledef_itt_pkey"}}));
}

// A table made from the columns a grid read from a table has that table's shape: the columns the
// server reads as unbounded (text, bytea, numeric without precision) are made unbounded, so a
// 9,000-character text and a numeric of 38 digits copy into the new table whole; bounded ones
// keep their bounds, numeric(28,6) among them (the driver reports a numeric without precision as
// numeric(28,6) too).
TEST_F(PostgresTableDefinition, ATableMadeFromReadColumnsKeepsUnboundedTypesUnbounded) {
    own("tabledef_shape_src");
    own("tabledef_shape_copy");
    m_direct->exec("CREATE TABLE tabledef_shape_src(id integer PRIMARY KEY, t text, b bytea, "
                   "v varchar(20), m numeric(10,2), n numeric, d numeric(28,6))");
    m_direct->exec("INSERT INTO tabledef_shape_src VALUES (1, repeat('x', 9000), "
                   "decode(repeat('ab', 9000), 'hex'), 'short', 12345678.91, "
                   "12345678901234567890123456789.123456789, 1234567890123456789012.123456), "
                   "(2, '', '', '', -0.01, 0.1234567890123, -0.000001)");
    enginetest::Messages messages;
    QRbl data, header;
    ASSERT_TRUE(Engine::GetTable(&data, &header, m_source->ds(), "tabledef_shape_src", nullptr, 0));
    Engine::eUpdateFlag flags = 0;
    ASSERT_TRUE(
        Engine::CreateTable(m_source->ds(), "tabledef_shape_copy", header, &flags, false, nullptr))
        << ::testing::PrintToString(messages.all());
    ASSERT_TRUE(Engine::TableAddIndex(m_source->ds(), "tabledef_shape_copy", header,
                                      Engine::eUpdateCreateIndex));
    const auto shape = [&](const std::string& table) {
        return m_direct->query("SELECT column_name, data_type, character_maximum_length, "
                               "numeric_precision, numeric_scale FROM information_schema.columns "
                               "WHERE table_name = '" +
                               table + "' ORDER BY ordinal_position");
    };
    EXPECT_EQ(shape("tabledef_shape_copy"), shape("tabledef_shape_src"));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&header, false));
    ASSERT_TRUE(Engine::UpdateTable(&data, header, m_source->ds(), "tabledef_shape_copy",
                                    Engine::eUpdateAppendAll, nullptr, nullptr, 0))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(m_direct->query("SELECT length(t), length(b), v, m::text, n::text, d::text "
                              "FROM tabledef_shape_copy ORDER BY id"),
              (Rows{{"9000", "9000", "short", "12345678.91",
                     "12345678901234567890123456789.123456789", "1234567890123456789012.123456"},
                    {"0", "0", "", "-0.01", "0.1234567890123", "-0.000001"}}));
}

// A numeric column changed to one that holds all its values (the unbounded numeric among them)
// takes them across unasked; one with fewer digits before or after the point would round or
// refuse them, so the user is asked and, saying no, keeps the column as it was.
TEST_F(PostgresTableDefinition, ANumericChangedKeepsItsValuesOnlyWhereTheyFit) {
    struct Case {
        const char* declared;
        long precision, scale;
        const char* becomes; // the type afterwards, as format_type spells it
        int asked;
        const char* after; // the value afterwards
    };
    const Case cases[] = {
        {"numeric(10,2)", 0, 0, "numeric", 0, "12345678.91"},
        {"numeric(10,2)", 12, 3, "numeric(12,3)", 0, "12345678.910"},
        {"numeric(10,2)", 11, 5, "numeric(10,2)", 1, "12345678.91"},
        {"numeric", 28, 6, "numeric", 1, "0.1234567890123"},
        {"numeric", 10, 2, "numeric", 1, "0.1234567890123"},
    };
    own("tabledef_num");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declared) + " -> (" + std::to_string(c.precision) + ", " +
                     std::to_string(c.scale) + ")");
        m_direct->exec("DROP TABLE IF EXISTS tabledef_num");
        m_direct->exec("CREATE TABLE tabledef_num(id integer PRIMARY KEY, x " +
                       std::string(c.declared) + ")");
        const std::string value =
            std::string(c.declared) == "numeric" ? "0.1234567890123" : "12345678.91";
        m_direct->exec("INSERT INTO tabledef_num VALUES (1, " + value + ")");
        enginetest::Messages messages;
        QRbl data, local;
        ASSERT_TRUE(Engine::GetTable(&data, &local, m_source->ds(), "tabledef_num", nullptr, 0));
        for (int i = 0; i < local.count(); ++i) {
            QRb d = local.getatk(i);
            if (static_cast<std::string>(d.find(1)) == "x") {
                d.set(QRb(c.precision), colcode::Precision, 1);
                d.set(QRb(c.scale), colcode::Scale, 1);
            }
            local.setat(i, d);
        }
        Engine::PrepareColumnForWrite(&local, false);
        enginetest::Boxes no(IDNO);
        EXPECT_EQ(Engine::TableSetColumns(m_source->ds(), "tabledef_num", local,
                                          Engine::eKeyPrimary | Engine::eUpdateReplaceModified,
                                          nullptr, true),
                  c.asked == 0)
            << ::testing::PrintToString(messages.all());
        EXPECT_EQ(no.count, c.asked);
        EXPECT_EQ(m_direct->query("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                                  "WHERE attrelid = 'tabledef_num'::regclass AND attname = 'x'"),
                  (Rows{{c.becomes}}));
        EXPECT_EQ(m_direct->query("SELECT x::text FROM tabledef_num"), (Rows{{c.after}}));
    }
}

// A query's columns taken straight from a table are known as the table's: a table made from a
// joined query's grid (read only) gets an unbounded numeric where the table has one, and keeps
// every digit.
TEST_F(PostgresTableDefinition, ATableMadeFromAJoinedQueryKeepsTheTablesUnboundedNumerics) {
    own("tabledef_qsrc");
    own("tabledef_qother");
    own("tabledef_qcopy");
    m_direct->exec("CREATE TABLE tabledef_qsrc(id integer PRIMARY KEY, n numeric)");
    m_direct->exec("CREATE TABLE tabledef_qother(id integer PRIMARY KEY, d numeric(28,6))");
    m_direct->exec("INSERT INTO tabledef_qsrc VALUES (1, 12345678901234567890123456789.123456789)");
    m_direct->exec("INSERT INTO tabledef_qother VALUES (1, 1234567890123456789012.123456)");
    const std::string query = "SELECT a.id, a.n, b.d FROM tabledef_qsrc a JOIN tabledef_qother b "
                              "ON b.id = a.id";
    enginetest::Messages messages;
    QRbl data, header;
    ASSERT_TRUE(Engine::GetQuery(&data, &header, m_source->ds(), query, nullptr, 0));
    Engine::eUpdateFlag flags = 0;
    ASSERT_TRUE(
        Engine::CreateTable(m_source->ds(), "tabledef_qcopy", header, &flags, false, nullptr))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(m_direct->query("SELECT column_name, numeric_precision, numeric_scale FROM "
                              "information_schema.columns WHERE table_name = 'tabledef_qcopy' "
                              "ORDER BY ordinal_position"),
              (Rows{{"id", "32", "0"}, {"n", "<null>", "<null>"}, {"d", "28", "6"}}));
    ASSERT_TRUE(Engine::PrepareColumnForWrite(&header, false));
    ASSERT_TRUE(Engine::UpdateTable(&data, header, m_source->ds(), "tabledef_qcopy",
                                    Engine::eUpdateAppendAll, nullptr, nullptr, 0))
        << ::testing::PrintToString(messages.all());
    EXPECT_EQ(m_direct->query("SELECT n::text, d::text FROM tabledef_qcopy"),
              (Rows{{"12345678901234567890123456789.123456789", "1234567890123456789012.123456"}}));
}
