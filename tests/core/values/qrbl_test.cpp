// QRbl: the cursor rules on lists of 0, 1 and 3 elements, insertion and deletion, property
// records, and serialisation with the empty-element convention and the cancel callback.
#include "core/values/QRbl.h"
#include "core/values/resbuf.h"
#include "platform/fw/archive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

QRbl listOf(std::initializer_list<int> values) {
    QRbl list;
    for (int v : values)
        list.append(QRb(90, v));
    return list;
}

std::string contents(const QRbl& list) {
    std::string s;
    for (int i = 0; i < list.count(); ++i)
        s += std::to_string(int(list.getatk(i).find(90))) + " ";
    return s;
}

int current(const QRbl& list) {
    return int(list.get().find(90));
}

} // namespace

TEST(ValueQRbl, CursorWalks) {
    QRbl three = listOf({1, 2, 3});
    three.reset();
    EXPECT_TRUE(three.next());
    EXPECT_TRUE(three.next());
    EXPECT_TRUE(three.next());
    EXPECT_FALSE(three.next()); // wrapped: the cursor stands on the first again
    EXPECT_EQ(current(three), 1);
    EXPECT_FALSE(three.prev()); // from the first to the last
    EXPECT_EQ(current(three), 3);
    EXPECT_TRUE(three.prev());
    EXPECT_TRUE(three.isbottom() == false && three.istop() == false);

    QRb v;
    three.reset();
    int seen = 0;
    while (three.getnext(&v))
        ++seen;
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(three.getpos(), nullptr);
    EXPECT_TRUE(three.getnext(&v)); // starts again at the first
    EXPECT_EQ(int(v.find(90)), 1);

    QRbl empty;
    EXPECT_FALSE(empty.next());
    EXPECT_FALSE(empty.prev());
    EXPECT_EQ(empty.getindex(), 0);
    EXPECT_FALSE(empty.setindex(0));
    EXPECT_TRUE(empty.istop());
    three.reset();
    EXPECT_EQ(three.getindex(), -1);
    EXPECT_TRUE(three.prev()); // no cursor: nothing moves
    EXPECT_EQ(three.getpos(), nullptr);
    EXPECT_TRUE(three.setindex(2));
    EXPECT_EQ(three.getindex(), 2);
    EXPECT_FALSE(three.setindex(3));
    EXPECT_EQ(three.getpos(), nullptr);
    EXPECT_EQ(int(three.getat(1).find(90)), 2);
    EXPECT_TRUE(three.getat(7).isempty());
    EXPECT_EQ(three.getpos(), nullptr);
}

TEST(ValueQRbl, DeleteAtEveryPosition) {
    struct Case {
        std::initializer_list<int> values;
        int index;
        bool toPrev;
        bool result;
        const char* after;
        int cursor; // value under the cursor afterwards, 0: none
    };
    const Case cases[] = {
        {{1, 2, 3}, 0, false, true, "2 3 ", 2},  {{1, 2, 3}, 1, false, true, "1 3 ", 3},
        {{1, 2, 3}, 2, false, false, "1 2 ", 1}, {{1, 2, 3}, 0, true, false, "2 3 ", 3},
        {{1, 2, 3}, 1, true, true, "1 3 ", 1},   {{1, 2, 3}, 2, true, true, "1 2 ", 2},
        {{1}, 0, false, false, "", 0},           {{1}, 0, true, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.toPrev ? " back" : " forward"));
        QRbl list = listOf(c.values);
        ASSERT_TRUE(list.setindex(c.index));
        QRb out;
        EXPECT_EQ(list.del(c.toPrev, &out), c.result);
        EXPECT_EQ(contents(list), c.after);
        EXPECT_EQ(int(out.find(90)), *(c.values.begin() + c.index));
        if (c.cursor)
            EXPECT_EQ(current(list), c.cursor);
        else
            EXPECT_EQ(list.getpos(), nullptr);
    }
    QRbl none;
    EXPECT_FALSE(none.del(false, nullptr));
    QRbl list = listOf({1, 2, 3});
    EXPECT_TRUE(list.delat(2));
    EXPECT_EQ(current(list), 2);
    EXPECT_FALSE(list.delat(5));
}

TEST(ValueQRbl, InsertAndSet) {
    QRbl list = listOf({1, 2, 3});
    list.insertat(QRb(90, 9), 5, false); // past the end: appended and current
    EXPECT_EQ(contents(list), "1 2 3 9 ");
    EXPECT_EQ(current(list), 9);
    list.insertat(QRb(90, 8), -1, true); // no cursor: before the first
    EXPECT_EQ(contents(list), "8 1 2 3 9 ");
    EXPECT_EQ(list.getindex(), 0);
    list.insertat(QRb(90, 7), 2, false);
    EXPECT_EQ(contents(list), "8 1 2 7 3 9 ");

    QRbl empty;
    QRb v(90, 4);
    empty.insert(&v, true, false);
    EXPECT_EQ(contents(empty), "4 ");
    EXPECT_EQ(empty.getpos(), nullptr);
    EXPECT_TRUE(v.isempty());

    QRbl cur = listOf({1, 2});
    cur.reset();
    cur.insert(QRb(90, 5), true, false); // before the first; the cursor stays on it
    EXPECT_EQ(contents(cur), "5 1 2 ");
    EXPECT_EQ(current(cur), 1);
    cur.set(QRb(90, 6, 1, "x"), true);
    EXPECT_EQ(cur.get().length(), 2);
    EXPECT_EQ(current(cur), 6);
    cur.setat(2, QRb(90, 3));
    EXPECT_EQ(contents(cur), "5 6 3 ");

    QRbl more = listOf({10, 11});
    cur.append(&more);
    EXPECT_TRUE(more.isempty());
    EXPECT_EQ(contents(cur), "5 6 3 10 11 ");
    QRb taken;
    cur.top();
    EXPECT_TRUE(cur.get(&taken));
    EXPECT_EQ(cur.count(), 5);
    EXPECT_TRUE(cur.get().isempty());
    EXPECT_FALSE(cur.isempty(true));
    QRbl copy(cur);
    EXPECT_TRUE(copy == cur);
    copy.setat(1, QRb(90, 0));
    EXPECT_TRUE(copy != cur);
}

TEST(ValueQRbl, PropertyRecords) {
    QRbl records;
    records.append(QRb(1, "first", 40, 2.5));
    records.append(QRb(1, "second", 40, 1.5));
    QRb key(40, 1.5);
    records.reset();
    EXPECT_TRUE(records.propfind(key)); // any real matches a real
    EXPECT_STREQ(static_cast<const char*>(records.get().find(1)), "first");
    EXPECT_STREQ(static_cast<const char*>(records.propget(key).find(1)), "second");
    EXPECT_TRUE(records.propget(QRb(40, 9.0)).isempty());
    EXPECT_EQ(records.getpos(), nullptr);

    EXPECT_FALSE(records.propset(QRb(2, "no key"), 1)); // lacks the key code
    EXPECT_EQ(records.count(), 2);
    EXPECT_TRUE(records.propset(QRb(1, "first", 90, 7), 1)); // merged
    EXPECT_EQ(records.getatk(0).length(), 3);
    EXPECT_TRUE(records.propset(QRb(1, "first", 90, 8), 1, true)); // replaced
    EXPECT_EQ(records.getatk(0).length(), 2);
    EXPECT_FALSE(records.propset(QRb(1, "third"), 1)); // appended
    EXPECT_EQ(records.count(), 3);

    EXPECT_FALSE(records.propsetkey(QRb(1, "second"), QRb(1, "third"), 1)); // new key taken
    EXPECT_TRUE(records.propsetkey(QRb(1, "fourth"), QRb(1, "third"), 1));
    EXPECT_STREQ(static_cast<const char*>(records.getatk(2).find(1)), "fourth");
    EXPECT_TRUE(records.propclear(QRb(1, "second"), 1));
    EXPECT_FALSE(records.propclear(QRb(1, "second"), 1));
    EXPECT_EQ(records.count(), 2);
    EXPECT_TRUE(records.bfind(90));
    EXPECT_FALSE(records.bfind(91));
    EXPECT_TRUE(records.findval(QRb(90, 8)));
    EXPECT_EQ(records.getindex(), 0);
}

namespace {
int g_calls = 0;
bool cancelAtTwo(long count) {
    ++g_calls;
    return count == 2;
}
bool constructsAList(long) {
    ++g_calls;
    QRbl inner; // clears the slot, as every construction does
    return false;
}
} // namespace

TEST(ValueQRbl, SerializeCancelAndEmptyElements) {
    QRbl rows;
    rows.append(QRb(5019, 1, "after")); // a chain that starts with nil stays whole
    rows.append(QRb());
    rows.append(QRb(90, 3));
    CArchive out = CArchive::memoryStore();
    rows.Serialize(out);
    EXPECT_EQ(rows.getatk(0).length(), 2);

    g_calls = 0;
    QRbl back;
    QRbl::m_pcbSerializeCancel = cancelAtTwo;
    CArchive in = CArchive::memoryLoad(out.memoryData());
    EXPECT_THROW(back.Serialize(in), CArchiveException);
    EXPECT_EQ(back.count(), 2); // the elements read so far stay
    EXPECT_EQ(back.getatk(0).length(), 2);
    EXPECT_TRUE(back.getatk(1).isempty());
    EXPECT_EQ(g_calls, 2);

    // Storing asks once, before the end mark; a cancel leaves the mark out.
    QRbl::m_pcbSerializeCancel = [](long count) { return count == 1; };
    CArchive cancelled = CArchive::memoryStore();
    EXPECT_THROW(rows.Serialize(cancelled), CArchiveException);
    EXPECT_FALSE(cancelled.memoryData().ends_with("5000\r\n5000\r\n"));

    g_calls = 0;
    QRbl::m_pcbSerializeCancel = constructsAList;
    CArchive again = CArchive::memoryLoad(out.memoryData());
    QRbl full;
    QRbl::m_pcbSerializeCancel = constructsAList; // set after the list was made
    full.Serialize(again);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(QRbl::m_pcbSerializeCancel, nullptr);
    EXPECT_TRUE(full == rows);
}

TEST(ValueQRbl, MeasuredLoadGivesTheElementsShape) {
    QRbl rows;
    rows.append(QRb(90, 1, 90, 2, 90, 3));
    rows.append(QRb());
    rows.append(QRb(90, 4));
    CArchive out = CArchive::memoryStore();
    rows.Serialize(out);
    QRbl back;
    QRbl::LoadShape shape{7, 7, 7};
    CArchive in = CArchive::memoryLoad(out.memoryData());
    back.LoadMeasured(in, &shape);
    EXPECT_TRUE(back == rows);
    EXPECT_EQ(shape.count, 3);
    EXPECT_EQ(shape.shortest, 0); // the empty element
    EXPECT_EQ(shape.longest, 3);

    QRbl none;
    CArchive empty = CArchive::memoryStore();
    none.Serialize(empty);
    CArchive emptyIn = CArchive::memoryLoad(empty.memoryData());
    back.LoadMeasured(emptyIn, &shape);
    EXPECT_EQ(shape.count, 0);
    EXPECT_EQ(shape.longest, 0);
}
