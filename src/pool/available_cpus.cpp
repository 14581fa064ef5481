/*
 * Counts the CPUs the process may use: the affinity mask gives the base count, and the CPU quota
 * of each of the process's control groups caps it at the smallest quota found. The quota is read
 * from the cgroup v2 cpu.max file or the v1 CFS files, in every directory from the process's own
 * cgroup up to the mount. own_cgroups parses /proc/self/cgroup into entries, cgroup_directories
 * expands each path into directories, and take_smaller keeps the minimum. Unreadable or malformed
 * files are skipped, so the result falls back to the affinity count and is at least 1.
 */
#include "pool/available_cpus.h"

#include <sched.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace velmora::pool {
namespace {

// Strips only space, tab, newline and carriage return from both ends, which covers the trailing
// newline of a file's content.
std::string_view trim_blanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Accepts only text that from_chars consumes whole. Empty text, a leading '+' or blank, trailing
// characters, or a value out of range for Integer give nullopt, so "12\n" must be trimmed first.
template <class Integer>
std::optional<Integer> parse_whole(std::string_view text) {
    Integer value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// A file that cannot be opened, or a read that fails badly, gives nullopt; an empty file gives an
// empty string.
std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return std::nullopt;
    return content;
}

std::size_t affinity_cpu_count() {
    // The mask may be wider than the fixed cpu_set_t on machines with many CPUs: grow until
    // the kernel accepts the size.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        // errno is read at once, before the set is freed.
        const int error = errno;
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        // A successful call on an empty mask still counts as 1 CPU.
        if (rc == 0) return count > 0 ? static_cast<std::size_t>(count) : 1;
        // Only EINVAL (mask too small) doubles the size, trying 1024 up to 1048576 CPUs in eleven
        // steps. Other errors, or a failed allocation, fall back to hardware_concurrency.
        if (error != EINVAL) break;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

// One line of /proc/self/cgroup, in the form "id:controllers:path".
struct CgroupEntry {
    std::string controllers;  // empty for the cgroup v2 entry "0::<path>"
    std::string path;
};

std::vector<CgroupEntry> own_cgroups() {
    std::vector<CgroupEntry> entries;
    const auto content = read_small_file("/proc/self/cgroup");
    if (!content) return entries;
    std::string_view rest = *content;
    while (!rest.empty()) {
        const std::size_t line_end = rest.find('\n');
        std::string_view line = rest.substr(0, line_end);
        rest = line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 1);
        // Lines without two colons are skipped. The path is everything after the second colon, so
        // "4:cpu,cpuacct:/a/b" gives controllers "cpu,cpuacct" and path "/a/b".
        const std::size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        entries.push_back(
            {std::string(line.substr(first + 1, second - first - 1)), std::string(line.substr(second + 1))});
    }
    return entries;
}

// Matches "cpu" only as a whole comma-separated item, so "cpuacct" alone does not count but
// "cpuacct,cpu" does.
bool lists_cpu_controller(std::string_view controllers) {
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "cpu") return true;
        if (comma == std::string_view::npos) break;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

// The process's cgroup directory below `mount` and each of its ancestors up to `mount`: a
// quota set on any of them limits the process. Inside a container the path in
// /proc/self/cgroup may name the host's hierarchy, which is not mounted here; the walk then
// still reaches the container's own root.
std::vector<std::string> cgroup_directories(const std::string& mount, std::string_view path) {
    std::vector<std::string> directories;
    std::string relative(trim_blanks(path));
    // With mount "/sys/fs/cgroup" and path "/a/b", this yields "/sys/fs/cgroup/a/b", then
    // "/sys/fs/cgroup/a", then the mount itself; a path of "/" yields only the mount.
    while (!relative.empty() && relative != "/") {
        directories.push_back(mount + relative);
        const std::size_t slash = relative.rfind('/');
        relative.resize(slash == std::string::npos ? 0 : slash);
    }
    directories.push_back(mount);
    return directories;
}

void take_smaller(std::optional<std::uint64_t>& limit, std::optional<std::uint64_t> candidate) {
    if (candidate && (!limit || *candidate < *limit)) limit = candidate;
}

std::optional<std::uint64_t> cgroup_cpu_limit() {
    std::optional<std::uint64_t> limit;
    std::vector<CgroupEntry> entries = own_cgroups();
    // With no entries read, the v2 root directory alone is still tried.
    if (entries.empty()) entries.push_back({"", "/"});

    for (const CgroupEntry& entry : entries) {
        // An empty controllers field marks the v2 unified entry.
        if (entry.controllers.empty()) {
            for (const std::string& directory : cgroup_directories("/sys/fs/cgroup", entry.path)) {
                if (const auto text = read_small_file(directory + "/cpu.max")) {
                    take_smaller(limit, cpu_limit_from_cpu_max(*text));
                }
            }
        } else if (lists_cpu_controller(entry.controllers)) {
            // The v1 cpu controller may be mounted under any of these names; directories that do
            // not exist just yield no files.
            for (const char* mount :
                 {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpuacct,cpu"}) {
                for (const std::string& directory : cgroup_directories(mount, entry.path)) {
                    const auto quota = read_small_file(directory + "/cpu.cfs_quota_us");
                    const auto period = read_small_file(directory + "/cpu.cfs_period_us");
                    if (quota && period) take_smaller(limit, cpu_limit_from_cfs(*quota, *period));
                }
            }
        }
    }
    return limit;
}

}  // namespace

std::uint64_t cpus_for_quota(std::uint64_t quota, std::uint64_t period) {
    if (period == 0) return 1;
    // Rounds up: a quota of 150000 per period of 100000 gives 1 + 1 = 2 CPUs. A zero quota gives
    // 1.
    const std::uint64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return cpus > 0 ? cpus : 1;
}

// "50000 100000\n" gives 1 CPU, while "max 100000" gives nothing. The text is split at the first
// space, and the period is trimmed again.
std::optional<std::uint64_t> cpu_limit_from_cpu_max(std::string_view cpu_max) {
    cpu_max = trim_blanks(cpu_max);
    const std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view quota_text = cpu_max.substr(0, space);
    if (quota_text == "max") return std::nullopt;
    const auto quota = parse_whole<std::uint64_t>(quota_text);
    const auto period = parse_whole<std::uint64_t>(trim_blanks(cpu_max.substr(space + 1)));
    if (!quota || !period || *period == 0) return std::nullopt;
    return cpus_for_quota(*quota, *period);
}

std::optional<std::uint64_t> cpu_limit_from_cfs(std::string_view quota_text, std::string_view period_text) {
    // Parsed as signed so that "-1" parses and is then rejected; a zero quota passes and gives 1
    // CPU.
    const auto quota = parse_whole<std::int64_t>(trim_blanks(quota_text));
    const auto period = parse_whole<std::int64_t>(trim_blanks(period_text));
    if (!quota || !period || *quota < 0 || *period <= 0) return std::nullopt;
    return cpus_for_quota(static_cast<std::uint64_t>(*quota), static_cast<std::uint64_t>(*period));
}

std::size_t available_cpus() {
    std::size_t cpus = affinity_cpu_count();
    // The quota only lowers the affinity count. With 8 CPUs in the mask, cpu.max "200000 100000"
    // gives 2, while a quota worth 16 CPUs leaves 8.
    if (const auto limit = cgroup_cpu_limit(); limit && *limit < cpus) {
        cpus = static_cast<std::size_t>(*limit);
    }
    return cpus > 0 ? cpus : 1;
}

}  // namespace velmora::pool
