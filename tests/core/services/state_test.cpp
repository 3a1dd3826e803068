// The state word guard and the call trackers: nesting, the routed-command parameter pointer,
// exceptions unwinding, and the start-up bit.
#include "core/services/CqVanduState.h"
#include "core/services/trackers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct StateTest : ::testing::Test {
    void SetUp() override {
        CqVanduState::m_fState = 0;
        CqVanduState::m_pVoidCmd = nullptr;
    }
};

} // namespace

TEST_F(StateTest, NestedGuardsKeepABitUntilTheOutermostEnds) {
    using S = CqVanduState;
    {
        S outer(S::esNoRecord);
        {
            S inner(S::esNoRecord | S::esQuiet);
            EXPECT_EQ(S::m_fState, S::esNoRecord | S::esQuiet);
        }
        // The inner guard set only esQuiet itself; esNoRecord stays for the outer one.
        EXPECT_EQ(S::m_fState, S::esNoRecord);
        EXPECT_TRUE(S::IsSet(S::esNoRecord));
    }
    EXPECT_EQ(S::m_fState, 0);
}

TEST_F(StateTest, GuardsEndingOutOfOrderLeaveNoBitBehind) {
    using S = CqVanduState;
    auto* a = new S(S::esIdleJob);
    auto* b = new S(S::esIdleJob | S::esUndoRedo);
    delete a; // the first guard ends first: it set esIdleJob, so the bit goes
    EXPECT_EQ(S::m_fState, S::esUndoRedo);
    delete b;
    EXPECT_EQ(S::m_fState, 0);
}

TEST_F(StateTest, VoidCommandParameterTravelsWithItsGuard) {
    using S = CqVanduState;
    int outerBlock = 1, innerBlock = 2;
    {
        S guard(S::esVoidCmd | S::esGridStructureCmd);
        S::m_pVoidCmd = &outerBlock;
        {
            S other(S::esNoRecord); // no esVoidCmd: the pointer is left alone
        }
        EXPECT_EQ(S::m_pVoidCmd, &outerBlock);
        {
            S nested(S::esVoidCmd); // a command routed from inside a routed command
            S::m_pVoidCmd = &innerBlock;
        }
        EXPECT_EQ(S::m_pVoidCmd, &outerBlock);
        EXPECT_TRUE(S::IsSet(S::esVoidCmd));
    }
    EXPECT_EQ(S::m_pVoidCmd, nullptr);
    EXPECT_EQ(S::m_fState, 0);
}

TEST_F(StateTest, ExceptionsUnwindGuardsAndTrackers) {
    using S = CqVanduState;
    try {
        S guard(S::esFormulaEval);
        CqAutomationTracker a;
        CqInterfaceTracker i;
        CqLoadingTracker l;
        CqCommandTracker c(41010);
        EXPECT_EQ(CqCommandTracker::m_nCmdID, 41010u);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(S::m_fState, 0);
    EXPECT_EQ(CqAutomationTracker::m_nAutomationCalls, 0);
    EXPECT_EQ(CqInterfaceTracker::m_nInterfaceCalls, 0);
    EXPECT_EQ(CqLoadingTracker::m_nLoadingCalls, 0);
    EXPECT_EQ(CqCommandTracker::m_nCmdID, 0u);
}

TEST_F(StateTest, TrackersNest) {
    {
        CqLoadingTracker a;
        {
            CqLoadingTracker b;
            EXPECT_EQ(CqLoadingTracker::m_nLoadingCalls, 2);
        }
        EXPECT_EQ(CqLoadingTracker::m_nLoadingCalls, 1);
    }
    EXPECT_EQ(CqLoadingTracker::m_nLoadingCalls, 0);
}

TEST_F(StateTest, StartupBitEndsOnceAndStaysEnded) {
    using S = CqVanduState;
    S::BeginStartup();
    {
        S guard(S::esStartup | S::esOnIdle); // start-up already set: the guard leaves it
    }
    EXPECT_EQ(S::m_fState, S::esStartup);
    S::EndStartup();
    S::EndStartup(); // a second end must not bring it back
    EXPECT_EQ(S::m_fState, 0);
}
