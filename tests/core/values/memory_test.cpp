// Library heap and task-memory helpers: null handling, zeroing and the freeing-and-nulling forms.
#include "core/values/memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Memory, DuplicatesAndZeroes) {
    EXPECT_EQ(qstrdup(nullptr), nullptr);
    qheap_ptr<char> copy(qstrdup("grid"));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "grid");

    const unsigned char bytes[] = {0, 0xFF, 7};
    qheap_ptr<unsigned char> dup(static_cast<unsigned char*>(qmemdup(bytes, sizeof bytes)));
    EXPECT_EQ(std::memcmp(dup.get(), bytes, sizeof bytes), 0);
    EXPECT_EQ(qmemdup(nullptr, 4), nullptr);

    qheap_ptr<unsigned char> zeroed(static_cast<unsigned char*>(qmallocz(64)));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(zeroed.get()[i], 0);
    // A zero-byte request is not a failure.
    qheap_ptr<void> empty(qmallocz(0));
    EXPECT_NE(empty, nullptr);
}

TEST(Memory, FreeAndNullForms) {
    void* p = qmallocz(8);
    qfreez(&p);
    EXPECT_EQ(p, nullptr);
    qfreez(&p); // a second call on the nulled pointer is harmless
    qfreez(static_cast<void**>(nullptr));

    char* text = qstrdup("x");
    qfreez(&text);
    EXPECT_EQ(text, nullptr);

    void* task = qsysmallocz(16);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(task)[15], 0);
    qsysfreez(&task);
    EXPECT_EQ(task, nullptr);
    qsysfree(nullptr);
    qfree(nullptr);
}
