#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "pool/global_pool.h"

namespace {

using velmora::pool::global;

TEST(GlobalPool, IsOnePoolForTheWholeProcess) {
    EXPECT_EQ(&global(), &global());
    EXPECT_EQ(velmora::pool::worker_count(), global().worker_count());
    EXPECT_GE(global().worker_count(), 1u);
    const auto [left, right] = global().join([](bool moved) { return moved; }, [](bool moved) { return moved; });
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

// The sanitizers' run-times cannot follow a fork of a multi-threaded process: the thread
// sanitizer refuses it, and the address sanitizer's allocator may stay locked in the child.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// A forked child has none of the parent's workers: it must get a pool of its own, not hand its
// joins to threads that do not exist.
TEST(GlobalPool, AForkedChildStartsItsOwnPool) {
    global().join([](bool) { return 0; }, [](bool) { return 0; });
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        alarm(20);  // a hang ends the child with SIGALRM instead of blocking the test
        const auto [left, right] = global().join([](bool) { return std::this_thread::get_id(); },
                                                 [](bool) { return std::this_thread::get_id(); });
        _exit(left != std::this_thread::get_id() && right != std::this_thread::get_id() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
