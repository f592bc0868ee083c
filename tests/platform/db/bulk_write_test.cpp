// The many-row writes of platform/db on both engines: values arrive as bound, rows in order, a
// refused row fails its batch and the transaction takes everything back, and rows travel in few
// statements. Also the ordering of texts that lets a run sort instead of the engine.

#include "platform/db/bulk_write.h"
#include "platform/db/text_order.h"
#include "tests/support/db/fault_trigger.h"
#include "tests/support/db/test_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace tessaly;
using db::BoundValues;
using db::BulkInsert;

namespace {

class BulkWriteTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override { db = tessaly::testing::TestDatabase::create(GetParam()); }
    db::Connection& c() { return db->conn(); }
    QStringList rows(const QString& sql)
    {
        QStringList out;
        const db::Recordset rs = c().query(sql);
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList fields;
            for (const QVariant& v : rs.row(r)) fields << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    }
    // Punches with keys 1..n and R_State 0.
    void punches(int n)
    {
        BulkInsert ins(c(), "TA_Record_Info", {"ID", "Per_Code", "Date_Time"});
        for (int k = 1; k <= n; ++k) ins.add(BoundValues().number(k).number(k % 7).text(QString("2024-03-%1 08:00:00").arg(1 + k % 28, 2, 10, QChar('0'))));
        ins.finish();
    }
    std::unique_ptr<tessaly::testing::TestDatabase> db;
};

INSTANTIATE_TEST_SUITE_P(Engines, BulkWriteTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// Texts stored several hundred rows per statement come back in write order, keys in order, and
// sort by textOrder exactly as the engine's ORDER BY on a text column sorts them.
TEST_P(BulkWriteTest, TextOrderAndRanksSortAsTheEngineDoes)
{
    const char* texts[] = {"Dept", "dept", "DEPT", "Dept_", "Dept ", "Depta", "DeptA", "Dep", "[x]", "_x", "Zz", "zZ",
                           "a", "A", "", "2009-03-01 07:00:05", "2009-03-01 7:00", "10", "9", "Émile", "émile", "Zoë",
                           "工作日", "休息日", "a\tb", "~"};
    const int n = static_cast<int>(std::size(texts));
    // More rows than one statement holds, so the last statement is a shorter one.
    const int rows = BulkInsert::rowsPerStatement(2, GetParam()) + 7;
    BulkInsert ins(c(), "TA_QJ_End", {"QJ_Type", "Per_Code"});
    BoundValues row;
    for (int k = 0; k < rows; ++k) {
        row.clear();
        row.text(QString::fromUtf8(texts[k % n])).number(k);
        ins.add(row);
    }
    ins.finish();

    const db::Recordset byKey = c().query("SELECT QJ_Type, Per_Code FROM TA_QJ_End ORDER BY ID");
    ASSERT_EQ(byKey.recordCount(), rows);
    for (int k = 0; k < rows; ++k) ASSERT_EQ(byKey.row(k)[1].toInt(), k);

    const db::Recordset sorted = c().query("SELECT QJ_Type, Per_Code FROM TA_QJ_End ORDER BY QJ_Type, ID");
    std::vector<int> expected(static_cast<std::size_t>(rows));
    for (int k = 0; k < rows; ++k) expected[static_cast<std::size_t>(k)] = k;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return db::textOrder(texts[a % n], texts[b % n]) < 0; });
    db::TextRanks ranks;
    std::vector<std::uint32_t> ids;
    for (const char* t : texts) ids.push_back(ranks.add(t));
    ranks.rank();
    for (int k = 0; k < rows; ++k) {
        const int got = sorted.row(k)[1].toInt();
        ASSERT_EQ(got, expected[static_cast<std::size_t>(k)]) << "position " << k << ": " << texts[got % n];
        if (k > 0) {
            const int before = sorted.row(k - 1)[1].toInt();
            EXPECT_LE(ranks.rankOf(ids[static_cast<std::size_t>(before % n)]), ranks.rankOf(ids[static_cast<std::size_t>(got % n)]));
            EXPECT_EQ(ranks.rankOf(ids[static_cast<std::size_t>(before % n)]) == ranks.rankOf(ids[static_cast<std::size_t>(got % n)]),
                      db::textOrder(texts[before % n], texts[got % n]) == 0);
        }
    }
}

// Every kind of value arrives as bound, through an insert and through a statement's read, and a
// '?' inside a quoted text of the statement stays a character.
TEST_P(BulkWriteTest, ValuesArriveAsBound)
{
    struct Case {
        const char* name;  // Per_Name
        QVariant code;     // Per_Code
        QVariant type;     // QJ_Type
        const char* back;  // the row read back
    };
    const Case cases[] = {
        {"plain", 1, "Day", "plain|1|Day"},
        {"null text", 2, QVariant(), "null text|2|<null>"},
        {"empty text", 3, "", "empty text|3|"},
        {"negative", -2147483647, "x", "negative|-2147483647|x"},
        {"quotes ' and \" and ?", 5, "$1 ? '?'", "quotes ' and \" and ?|5|$1 ? '?'"},
        {"病假", 6, "事假 Ü", "病假|6|事假 Ü"},
        {"true as a number", true, "t", "true as a number|1|t"},
        {"a null text is null", 8, QString(), "a null text is null|8|<null>"},
        {"tab\tline\nback\\slash\rcr", 9, "\\N \\t", "tab\tline\nback\\slash\rcr|9|\\N \\t"},
    };
    BulkInsert ins(c(), "TA_QJ_End", {"Per_Name", "Per_Code", "QJ_Type"});
    for (const Case& k : cases) ins.add(QVariantList{QString::fromUtf8(k.name), k.code, k.type});
    ins.finish();
    EXPECT_EQ(ins.written(), std::size(cases));

    QStringList expected;
    for (const Case& k : cases) expected << QString::fromUtf8(k.back);
    EXPECT_EQ(rows("SELECT Per_Name, Per_Code, QJ_Type FROM TA_QJ_End ORDER BY ID"), expected);

    // Read through a statement run several times (the server prepares it at its second run).
    db::Statement read(c(), "SELECT Per_Name, Per_Code, QJ_Type FROM TA_QJ_End WHERE Per_Name <> 'a?b' AND Per_Code >= ? ORDER BY ID");
    for (int from : {1, 5, 6, 7}) {
        SCOPED_TRACE(from);
        QStringList got;
        read.run(BoundValues().number(from), [&](const db::RowReader& r) {
            EXPECT_EQ(r.view(0), r.utf8(0));
            got << QStringLiteral("%1|%2|%3").arg(r.text(0)).arg(r.integer(1)).arg(r.isNull(2) ? QStringLiteral("<null>") : r.text(2));
        });
        QStringList want;
        for (const Case& k : cases)
            if (QVariant(k.code).toInt() >= from) want << QString::fromUtf8(k.back);
        EXPECT_EQ(got, want);
    }
}

// Rows handed over in blocks of any size, across statement boundaries, arrive whole and in order;
// read from memory they are what the table hands back.
TEST_P(BulkWriteTest, RowsInBlocksArriveInOrder)
{
    const int per = BulkInsert::rowsPerStatement(3, GetParam());
    BulkInsert ins(c(), "TA_QJ_End", {"Per_Code", "QJ_Type", "Per_Name"});
    BoundValues all;
    int next = 0;
    for (int size : {0, 1, per - 2, 3, per + 5, 1}) {
        BoundValues block;
        for (int k = 0; k < size; ++k, ++next) {
            block.number(next).text(QString("type %1").arg(next % 13));
            if (next % 5 == 0) block.null(); else block.text(QString::fromUtf8("名%1").arg(next));
        }
        ins.addRows(block);
        all.append(block);
    }
    ins.finish();
    EXPECT_EQ(ins.written(), std::size_t(next));
    EXPECT_THROW(ins.addRows(BoundValues().number(1)), db::DbError);

    QStringList memory;
    db::readRows(all, 3, 0, [&](const db::RowReader& r) {
        memory << QStringLiteral("%1|%2|%3").arg(r.integer(0)).arg(r.text(1), r.isNull(2) ? QStringLiteral("<null>") : r.text(2));
    });
    EXPECT_EQ(memory.size(), next);
    EXPECT_EQ(rows("SELECT Per_Code, QJ_Type, Per_Name FROM TA_QJ_End ORDER BY ID"), memory);
}

// A row the database refuses fails its statement, whatever its place in the batch, and the
// transaction around the writes takes every row of every statement back.
TEST_P(BulkWriteTest, ARefusedRowRollsEveryBatchBack)
{
    const int per = BulkInsert::rowsPerStatement(3, GetParam());
    struct Case {
        const char* what;
        int refused; // the key of the refused row
    };
    const Case cases[] = {{"first row", 1}, {"last row of the first statement", per}, {"a row of the last, short statement", per + 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c().execute("DELETE FROM TA_Record_Info");
        punches(per + 10);
        const QStringList before = rows("SELECT ID, R_State FROM TA_Record_Info ORDER BY ID");

        // Inserts: the refused row lies in one of two statements.
        tessaly::testing::refuseWrites(c(), "TA_QJ_End", "INSERT", QString("NEW.Per_Code = %1").arg(k.refused));
        {
            db::Transaction t(c());
            BulkInsert ins(c(), "TA_QJ_End", {"Per_Code", "QJ_Date", "QJ_Type"});
            try {
                for (int n = 1; n <= per + 10; ++n) ins.add(BoundValues().number(n).text("2024-03-01").text("Day"));
                ins.finish();
                ADD_FAILURE() << "the refused row was stored";
            } catch (const db::DbError& e) {
                EXPECT_TRUE(e.description().contains("refused by the test")) << e.description().toStdString();
            }
        }
        EXPECT_EQ(rows("SELECT COUNT(*) FROM TA_QJ_End"), QStringList{"0"});

        // Key-list updates: every state stays as it was.
        tessaly::testing::refuseWrites(c(), "TA_Record_Info", "UPDATE", QString("NEW.ID = %1").arg(k.refused));
        {
            db::Transaction t(c());
            std::vector<qint64> keys;
            for (int n = 1; n <= per + 10; ++n) keys.push_back(n);
            EXPECT_THROW(db::runForKeys(c(), "UPDATE TA_Record_Info SET R_State = ? WHERE ID IN (%1)", BoundValues().number(3), keys, per),
                         db::DbError);
        }
        EXPECT_EQ(rows("SELECT ID, R_State FROM TA_Record_Info ORDER BY ID"), before);

        if (GetParam() == db::Engine::Sqlite) {
            c().execute("DROP TRIGGER refuse_ta_qj_end_insert");
            c().execute("DROP TRIGGER refuse_ta_record_info_update");
        } else {
            c().execute("DROP TRIGGER refuse_ta_qj_end_insert ON TA_QJ_End");
            c().execute("DROP FUNCTION refuse_ta_qj_end_insert_f");
            c().execute("DROP TRIGGER refuse_ta_record_info_update ON TA_Record_Info");
            c().execute("DROP FUNCTION refuse_ta_record_info_update_f");
        }
    }
}

// Key lists reach exactly their keys, in slices, with the values bound ahead of each slice.
TEST_P(BulkWriteTest, KeyListsUpdateAndDeleteExactlyTheirKeys)
{
    punches(30);
    std::vector<qint64> even;
    for (qint64 k = 2; k <= 30; k += 2) even.push_back(k);
    EXPECT_EQ(db::runForKeys(c(), "UPDATE TA_Record_Info SET R_State = ? WHERE ID IN (%1)", BoundValues().number(4), even, 4), 4u);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TA_Record_Info WHERE R_State = 4"), QStringList{"15"});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TA_Record_Info WHERE R_State = 4 AND ID % 2 = 1"), QStringList{"0"});

    const std::vector<qint64> codes{1, 3, 99};
    db::runForKeys(c(), "DELETE FROM TA_Record_Info WHERE Date_Time >= ? AND Date_Time <= ? AND Per_Code IN (%1)",
                   BoundValues().text("2024-03-01").text("2024-03-10 23:59:59"), codes);
    // Per_Code is the key modulo 7, the day 1 + key modulo 28.
    QStringList left;
    for (int k = 1; k <= 30; ++k) {
        const bool gone = (k % 7 == 1 || k % 7 == 3) && 1 + k % 28 <= 10;
        if (!gone) left << QString::number(k);
    }
    EXPECT_EQ(rows("SELECT ID FROM TA_Record_Info ORDER BY ID"), left);
    EXPECT_EQ(db::runForKeys(c(), "DELETE FROM TA_Record_Info WHERE ID IN (%1)", {}, {}), 0u);
}

// Rows travel together: the statements sent grow with the statements needed, not with the rows.
TEST_P(BulkWriteTest, StatementsAreCountedAndFew)
{
    const std::uint64_t start = c().statementsSent();
    punches(10000);
    const int per = BulkInsert::rowsPerStatement(3, GetParam()); // SQLite: four statements; a server: one copy
    EXPECT_EQ(c().statementsSent() - start, std::uint64_t((10000 + per - 1) / per));
    std::vector<qint64> keys(2500);
    for (std::size_t k = 0; k < keys.size(); ++k) keys[k] = qint64(k + 1);
    const std::uint64_t before = c().statementsSent();
    db::runForKeys(c(), "UPDATE TA_Record_Info SET R_State = ? WHERE ID IN (%1)", BoundValues().number(2), keys);
    EXPECT_LE(c().statementsSent() - before, 5u);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TA_Record_Info WHERE R_State = 2"), QStringList{"2500"});
    // Ordinary statements count too.
    const std::uint64_t plain = c().statementsSent();
    c().query("SELECT COUNT(*) FROM TA_Record_Info");
    EXPECT_EQ(c().statementsSent(), plain + 1);
}

// A width check refused on a bulk path reads as the layer's own description.
TEST_P(BulkWriteTest, RefusalsAreDescribed)
{
    BulkInsert ins(c(), "TA_QJ_End", {"Per_Code", "QJ_Date"});
    ins.add(BoundValues().number(1).text("2024-03-01 too long"));
    try {
        ins.finish();
        FAIL() << "an over-long date was stored";
    } catch (const db::DbError& e) {
        // The check's own text, as a single-row statement gets it: the limit, never the table or column.
        EXPECT_EQ(e.description(), db::describeConstraint("width_TA_QJ_End_QJ_Date"));
        EXPECT_TRUE(e.description().contains("10")) << e.description().toStdString();
    }
    c().close();
    EXPECT_THROW(db::Statement(c(), "SELECT 1").run(BoundValues()), db::DbError);
}

// A connection lent to another thread (its own thread leaves it alone meanwhile) writes there.
TEST_P(BulkWriteTest, WritesOnALentConnection)
{
    std::exception_ptr error;
    db::Transaction t(c());
    std::thread([&] {
        try {
            punches(500);
            db::runForKeys(c(), "UPDATE TA_Record_Info SET R_State = ? WHERE ID IN (%1)", BoundValues().number(1), std::vector<qint64>{7, 8});
        } catch (...) {
            error = std::current_exception();
        }
    }).join();
    ASSERT_FALSE(error);
    t.commit();
    EXPECT_EQ(rows("SELECT COUNT(*), SUM(R_State) FROM TA_Record_Info"), QStringList{"500|2"});
}

} // namespace
