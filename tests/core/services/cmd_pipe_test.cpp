// The command pipe: a random send/undo/redo sequence against a reference model of the document's
// states, the history cases of the pipe, undo forms, disabling, and targets sharing one pipe.
#include "core/services/CqVanduCmdPipe.h"
#include "core/services/CqVanduState.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

enum Op { Insert = 0, Delete = 1, Set = 2, InsertPair = 3 };

QRb args(int a, int b = 0) {
    QRb q(a);
    q.append(QRb(b));
    return q;
}

// A document of integers edited through the pipe. Insert and Set register inverse messages,
// Delete saves the removed value in a bag, InsertPair sends two inserts from its own handler.
class IntDoc : public CqVanduCmdTarget {
public:
    explicit IntDoc(CqVanduCmdPipeSlot* slot) : CqVanduCmdTarget(slot) {}
    ~IntDoc() override = default;

    std::vector<int> values;
    std::vector<bool> undoingSeen;
    int statesWithUndoRedo = 0;
    bool tryUndoCmdWhileReplaying = false;

    bool OnEditMessage(int, int op, const QRb& a, bool undoing) override {
        undoingSeen.push_back(undoing);
        if (CqVanduState::IsSet(CqVanduState::esUndoRedo)) ++statesWithUndoRedo;
        const int pos = a.nth(0);
        const int val = a.nth(1);
        // Only formed once pos is known to be in range.
        auto at = [&] { return values.begin() + pos; };
        switch (op) {
        case Insert:
            if (pos < 0 || pos > int(values.size())) return false;
            values.insert(at(), val);
            cmdSetUndoCmd(Delete, args(pos));
            return true;
        case Delete:
            if (undoing) {
                values.insert(at(), int(cmdGetCbag()));
                return true;
            }
            if (pos < 0 || pos >= int(values.size())) return false;
            cmdSetCbag(QRb(*at()));
            values.erase(at());
            return true;
        case Set: {
            if (pos < 0 || pos >= int(values.size())) return false;
            if (tryUndoCmdWhileReplaying && (cmdIsUndo() || cmdIsRedo()))
                cmdSetUndoCmd(Set, args(pos, -999)); // must have no effect
            const int old = *at();
            *at() = val;
            cmdSetUndoCmd(Set, args(pos, old));
            return true;
        }
        case InsertPair:
            if (undoing) {
                values.erase(at(), at() + 2);
                return true;
            }
            if (pos < 0 || pos > int(values.size())) return false;
            SendMsg(Insert, args(pos, val));
            SendMsg(Insert, args(pos, val + 1));
            cmdSetCbag(QRb(pos));
            return true;
        }
        return false;
    }
    using CqVanduCmdTarget::cmdSetCbag;
};

} // namespace

TEST(CmdPipe, RandomSequencesMatchAReferenceModel) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        CqVanduCmdPipeSlot slot;
        IntDoc doc(&slot);
        CqVanduCmdPipe& pipe = *slot;
        std::vector<std::vector<int>> states{{}};
        size_t cur = 0;
        for (int step = 0; step < 300; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 9)(rng);
            const int size = int(doc.values.size());
            if (action < 6) {
                const int op = std::uniform_int_distribution<int>(0, 3)(rng);
                // Positions sometimes out of range, so that failing commands occur.
                const int pos = std::uniform_int_distribution<int>(-1, size + 1)(rng);
                const int val = std::uniform_int_distribution<int>(0, 99)(rng);
                std::vector<int> expected = states[cur];
                bool ok = pos >= 0;
                auto it = [&] { return expected.begin() + pos; };
                switch (op) {
                case Insert:
                    ok = ok && pos <= size;
                    if (ok) expected.insert(it(), val);
                    break;
                case Delete:
                    ok = ok && pos < size;
                    if (ok) expected.erase(it());
                    break;
                case Set:
                    ok = ok && pos < size;
                    if (ok) *it() = val;
                    break;
                case InsertPair:
                    ok = ok && pos <= size;
                    if (ok) expected.insert(it(), {val + 1, val});
                    break;
                }
                ASSERT_EQ(doc.SendMsg(op, args(pos, val)), ok) << seed << ":" << step;
                if (ok) {
                    states.resize(cur + 1);
                    states.push_back(expected);
                    ++cur;
                }
            } else if (action < 8) {
                const bool more = pipe.undo();
                if (cur > 0) --cur;
                EXPECT_EQ(more, cur > 0);
            } else {
                const bool more = pipe.redo();
                if (cur + 1 < states.size()) ++cur;
                EXPECT_EQ(more, cur + 1 < states.size());
            }
            ASSERT_EQ(doc.values, states[cur]) << "seed " << seed << " step " << step;
            ASSERT_EQ(pipe.undoavail(), cur > 0);
            ASSERT_EQ(pipe.redoavail(), cur + 1 < states.size());
            ASSERT_EQ(pipe.undocount(), int(cur));
        }
        EXPECT_EQ(CqVanduState::m_fState, 0);
    }
}

// With a bound on the history, the oldest steps are forgotten first: what is left undoes and
// redoes as the reference model of the last states says, and a saved state's tag names the
// document's state again exactly when undo or redo brings that state back.
TEST(CmdPipe, ABoundedHistoryForgetsItsOldestStepsFirst) {
    constexpr int kLimit = 7;
    CqVanduCmdPipe::SetHistoryLimit(kLimit);
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        CqVanduCmdPipeSlot slot;
        IntDoc doc(&slot);
        CqVanduCmdPipe& pipe = *slot;
        std::vector<std::vector<int>> states{{}};
        size_t cur = 0;
        long saved = 0; // the model's saved state, -1 once no state of the history is it
        std::uint64_t savedTag = pipe.statetag();
        for (int step = 0; step < 400; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 9)(rng);
            if (action < 6) {
                const int val = std::uniform_int_distribution<int>(0, 99)(rng);
                ASSERT_TRUE(doc.SendMsg(Insert, args(0, val)));
                std::vector<int> expected = states[cur];
                expected.insert(expected.begin(), val);
                if (saved > long(cur)) saved = -1;
                states.resize(cur + 1);
                states.push_back(expected);
                ++cur;
                if (states.size() > size_t(kLimit) + 1) {
                    states.erase(states.begin());
                    --cur;
                    saved = saved > 0 ? saved - 1 : -1;
                }
            } else if (action < 8) {
                pipe.undo();
                if (cur > 0) --cur;
            } else if (action < 9) {
                pipe.redo();
                if (cur + 1 < states.size()) ++cur;
            } else {
                saved = long(cur);
                savedTag = pipe.statetag();
            }
            ASSERT_EQ(doc.values, states[cur]) << "seed " << seed << " step " << step;
            ASSERT_LE(pipe.historysize(), kLimit);
            ASSERT_EQ(pipe.undocount(), int(cur));
            ASSERT_EQ(pipe.redoavail(), cur + 1 < states.size());
            ASSERT_EQ(pipe.statetag() == savedTag, saved == long(cur))
                << "seed " << seed << " step " << step;
        }
    }
    CqVanduCmdPipe::SetHistoryLimit(0);
    EXPECT_EQ(CqVanduCmdPipe::HistoryLimit(), CqVanduCmdPipe::kDefaultHistoryLimit);
}

TEST(CmdPipe, NewCommandAfterUndoDiscardsTheRedoTail) {
    CqVanduCmdPipeSlot slot;
    IntDoc doc(&slot);
    for (int v : {1, 2, 3})
        doc.SendMsg(Insert, args(0, v));
    EXPECT_FALSE(slot->redoavail());
    slot->undo();
    slot->undo();
    EXPECT_TRUE(slot->redoavail());
    // A failing command keeps what can be redone.
    EXPECT_FALSE(doc.SendMsg(Delete, args(7)));
    EXPECT_TRUE(slot->redoavail());
    EXPECT_EQ(slot->historysize(), 3);

    doc.SendMsg(Insert, args(0, 9));
    EXPECT_EQ(slot->historysize(), 2); // the first command and the new one
    EXPECT_EQ(slot->undocount(), 2);
    EXPECT_FALSE(slot->redoavail());
    EXPECT_FALSE(slot->redo());
    EXPECT_EQ(doc.values, (std::vector<int>{9, 1}));

    // Undo everything, then redo everything.
    EXPECT_TRUE(slot->undo());
    EXPECT_FALSE(slot->undo());
    EXPECT_FALSE(slot->undoavail());
    EXPECT_TRUE(slot->redoavail());
    EXPECT_FALSE(slot->undo());
    EXPECT_TRUE(slot->redo());
    EXPECT_FALSE(slot->redo());
    EXPECT_FALSE(slot->redoavail());
    EXPECT_EQ(doc.values, (std::vector<int>{9, 1}));
}

TEST(CmdPipe, UndoFormsAndFlags) {
    CqVanduCmdPipeSlot slot;
    IntDoc doc(&slot);
    doc.tryUndoCmdWhileReplaying = true;
    doc.SendMsg(Insert, args(0, 5));
    doc.SendMsg(Set, args(0, 6));
    doc.SendMsg(Delete, args(0));
    doc.undoingSeen.clear();
    doc.statesWithUndoRedo = 0;

    slot->undo(); // the bag form: the delete is re-sent with undoing true
    slot->undo(); // the inverse form: Set 0, 5 with undoing false
    EXPECT_EQ(doc.values, (std::vector<int>{5}));
    EXPECT_EQ(doc.undoingSeen, (std::vector<bool>{true, false}));
    EXPECT_EQ(doc.statesWithUndoRedo, 2);
    EXPECT_EQ(CqVanduState::m_fState, 0);

    slot->redo(); // the Set again; its attempt to change the undo record had no effect
    slot->undo();
    EXPECT_EQ(doc.values, (std::vector<int>{5}));
}

// A document of one value of any kind: Set replaces it and keeps the old one in its bag.
class ValueDoc : public CqVanduCmdTarget {
public:
    explicit ValueDoc(CqVanduCmdPipeSlot* slot) : CqVanduCmdTarget(slot) {}
    QRb value;
    bool OnEditMessage(int, int, const QRb& a, bool undoing) override {
        if (undoing) {
            value = cmdGetCbag();
            return true;
        }
        cmdSetCbag(value);
        value = a;
        return true;
    }
};

// The history keeps every kind of value through undo and redo: texts and bytes as it packs
// them, and a list of rows or an object (which it keeps as they are) beside them.
TEST(CmdPipe, EveryKindOfValueComesBackThroughUndoAndRedo) {
    CqVanduCmdPipeSlot slot;
    ValueDoc doc(&slot);
    resbuf* list = adads_newrb(RTLIST);
    QRb row = QRb("row") + QRb(1);
    resbuf* chain = row.detach();
    rblappend(&list->resval.rlist, &chain);
    const std::vector<QRb> values = {
        QRb("caf\xE9"),
        QRb(2.5) + QRb(7),
        QRb::fromChain(rbbuild(RTBINARY, 3L, static_cast<const void*>("\0\1\2"))),
        QRb::fromChain(list),
        QRb(),
        QRb(std::string(1000, 'x'))};
    for (const QRb& v : values)
        ASSERT_TRUE(doc.SendMsg(Set, v));
    for (std::size_t i = values.size(); i-- > 0;) {
        EXPECT_TRUE(doc.value == values[i]) << i;
        slot->undo();
    }
    EXPECT_TRUE(doc.value.isempty());
    for (const QRb& v : values) {
        slot->redo();
        EXPECT_TRUE(doc.value == v);
    }
    // A new command after undoing drops what could be redone, packed or kept whole.
    slot->undo();
    slot->undo();
    slot->undo();
    ASSERT_TRUE(doc.SendMsg(Set, QRb("new")));
    EXPECT_EQ(slot->historysize(), 4);
    slot->undo();
    EXPECT_TRUE(doc.value == values[2]);
}

TEST(CmdPipe, DisabledPipePassesMessagesWithoutRecording) {
    CqVanduCmdPipeSlot slot;
    IntDoc doc(&slot);
    doc.SendMsg(Insert, args(0, 1));
    slot->enable(false);
    EXPECT_EQ(slot->historysize(), 0); // disabling forgets the history
    EXPECT_TRUE(doc.SendMsg(Insert, args(0, 2)));
    EXPECT_FALSE(slot->undo());
    EXPECT_FALSE(slot->undoavail());
    slot->enable(true);
    EXPECT_EQ(slot->historysize(), 0);
    EXPECT_EQ(doc.values, (std::vector<int>{2, 1}));
    doc.SendMsg(Insert, args(0, 3));
    slot->reset();
    EXPECT_FALSE(slot->undoavail());
    EXPECT_FALSE(slot->redoavail());
}

TEST(CmdPipe, TargetsShareOneSlot) {
    CqVanduCmdPipeSlot slot;
    auto first = std::make_unique<IntDoc>(&slot);
    auto second = std::make_unique<IntDoc>(&slot);
    EXPECT_EQ(first->GetCmdId(), 1);
    EXPECT_EQ(second->GetCmdId(), 2);
    EXPECT_EQ(first->GetPipe(), second->GetPipe());

    second->SendMsg(Insert, args(0, 4));
    first->SendMsg(Insert, args(0, 8));
    slot->undo(); // reaches the first target
    slot->undo(); // reaches the second
    EXPECT_TRUE(first->values.empty());
    EXPECT_TRUE(second->values.empty());
    slot->redo();

    second.reset();
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->release(nullptr), 1); // a stranger changes nothing
    EXPECT_FALSE(slot->redo()); // its target is gone: nothing happens, and no more to redo
    EXPECT_EQ(first->values, (std::vector<int>{8}));
    first.reset();
    EXPECT_FALSE(slot); // the last target deleted the pipe

    struct Unbound : CqVanduCmdTarget {
        bool OnEditMessage(int, int, const QRb&, bool) override { return true; }
    } unbound;
    EXPECT_FALSE(unbound.SendMsg(0, QRb()));
}
