/*
 * Table tests for reading a CPU limit from cgroup quota text, for available_cpus, and for parsing
 * a worker count setting. Each case pairs an input with the expected optional, where nullopt means
 * no limit or no valid setting.
 */
#include <gtest/gtest.h>

#include <optional>

#include "pool/available_cpus.h"
#include "pool/worker_count_setting.h"

namespace {

using namespace velmora::pool;

TEST(CgroupQuota, CpuMaxGivesTheQuotaRoundedUp) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> cpus;
    };
    // A quota is divided by the period and rounded up: 150000 over 100000 gives 2, and even 0 or 1
    // give 1. The word max, a missing period, a zero period or a non-number all give no limit.
    const Case cases[] = {
        {"max 100000\n", std::nullopt},
        {"200000 100000\n", 2},
        {"150000 100000", 2},
        {"50000 100000\n", 1},
        {"1 100000", 1},
        {"0 100000", 1},
        {"400000 100000", 4},
        {"", std::nullopt},
        {"100000", std::nullopt},
        {"100000 0", std::nullopt},
        {"abc 100000", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cpu_limit_from_cpu_max(c.text), c.cpus) << c.text;
}

TEST(CgroupQuota, CfsQuotaAndPeriodGiveTheQuotaRoundedUp) {
    struct Case {
        const char* quota;
        const char* period;
        std::optional<std::uint64_t> cpus;
    };
    // A quota of 250000 over a period of 100000 rounds up to 3. A quota of -1, a zero period or a
    // non-number give no limit.
    const Case cases[] = {
        {"-1\n", "100000\n", std::nullopt},
        {"300000\n", "100000\n", 3},
        {"250000", "100000", 3},
        {"10000", "100000", 1},
        {"100000", "0", std::nullopt},
        {"x", "100000", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cpu_limit_from_cfs(c.quota, c.period), c.cpus) << c.quota << " / " << c.period;
    }
}

TEST(AvailableCpus, IsAtLeastOne) { EXPECT_GE(available_cpus(), 1u); }

TEST(WorkerCountSetting, OnlyAPositiveDecimalNumberCounts) {
    struct Case {
        const char* value;
        std::optional<std::size_t> workers;
    };
    // Leading zeros are accepted, but all-zero values are not. Values above 1024, even ones too
    // large for 64 bits, clamp to 1024. Signs, spaces and fractions make the setting invalid.
    const Case cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"1", 1},
        {"4", 4},
        {"0012", 12},
        {"1024", 1024},
        {"1025", 1024},
        {"99999999999999999999999", 1024},
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"-2", std::nullopt},
        {"+2", std::nullopt},
        {" 2", std::nullopt},
        {"2 ", std::nullopt},
        {"2x", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        // A null value stands for an unset setting and is shown as (unset) in the failure message.
        EXPECT_EQ(parse_worker_count_setting(c.value), c.workers) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
