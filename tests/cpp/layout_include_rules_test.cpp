// Reads every source under src/ and checks who includes whom, as ARCHITECTURE.md lays it out:
// each folder includes only the layers beneath it, the interpreter's headers come in through
// bindings/python_api.h alone, and the HTML parser is used by the HTML reader alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path source_root = fs::path(VELMORA_SOURCE_DIR) / "src";

// The engine's plain failure types and the check macro, which every layer above unicode and the
// pool may use.
const std::set<std::string> base_headers = {"internal_failure.h", "pending_error.h", "result.h"};

// Which layers each layer may include (its own always included).
const std::map<std::string, std::set<std::string>> allowed_layers = {
    {"unicode", {}},
    {"pool", {}},
    {"base", {}},
    {"engine", {"base", "unicode"}},
    {"html", {"base", "unicode"}},
    {"readers", {"base", "engine", "html", "unicode"}},
    {"workers", {"base", "engine", "readers", "pool"}},
    {"bindings", {"base", "engine", "readers", "pool", "workers", "unicode"}},
};

// The layer of a path relative to src/: a folder of its own, or the engine's top-level files and
// strategies, or the base headers.
std::string layer_of(const fs::path& relative) {
    const std::string text = relative.generic_string();
    if (relative.has_parent_path()) {
        const std::string folder = relative.parent_path().generic_string();
        if (folder == "strategies") return "engine";
        if (folder == "bindings/workers") return "workers";
        return folder;
    }
    return base_headers.contains(text) ? "base" : "engine";
}

// The HTML parser serves the HTML reader, and nothing else outside src/html/.
bool may_include_html(const fs::path& relative) {
    return relative.parent_path() == "readers" && relative.filename().string().starts_with("html");
}

struct Include {
    std::string name;
    bool angled;
    int line;
};

std::vector<Include> includes_of(const fs::path& file) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::ifstream in(file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch match;
        if (std::regex_search(line, match, directive)) {
            found.push_back({match[2].str(), match[1].str() == "<", number});
        }
    }
    return found;
}

std::vector<fs::path> sources() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(source_root)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && (path.extension() == ".h" || path.extension() == ".cpp")) {
            files.push_back(fs::relative(path, source_root));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every broken rule of one file, one line each.
std::vector<std::string> violations_of(const fs::path& relative) {
    std::vector<std::string> violations;
    const std::string file = relative.generic_string();
    const std::string layer = layer_of(relative);
    const auto allowed = allowed_layers.find(layer);
    if (allowed == allowed_layers.end()) {
        violations.push_back(file + ": folder '" + layer + "' has no place in the layer table");
        return violations;
    }
    for (const Include& include : includes_of(source_root / relative)) {
        const std::string where = file + ":" + std::to_string(include.line) + ": ";
        if (include.angled) {
            const bool interpreter_header = include.name == "Python.h" || include.name == "structmember.h";
            if (interpreter_header && file != "bindings/python_api.h") {
                violations.push_back(where + "<" + include.name + "> is included only by bindings/python_api.h");
            }
            continue;
        }
        const fs::path target(include.name);
        if (!fs::exists(source_root / target)) {
            violations.push_back(where + "\"" + include.name + "\" is not a path below src/");
            continue;
        }
        const std::string target_layer = layer_of(target);
        if (target_layer == "html" && layer != "html" && !may_include_html(relative)) {
            violations.push_back(where + "only the HTML reader uses the HTML parser");
        } else if (target_layer != layer && !allowed->second.contains(target_layer)) {
            violations.push_back(where + layer + " may not include " + target_layer + " (\"" + include.name + "\")");
        }
    }
    return violations;
}

TEST(IncludeRules, EveryLayerIncludesOnlyTheLayersBeneathIt) {
    const std::vector<fs::path> files = sources();
    ASSERT_GT(files.size(), 50u) << "sources not found under " << source_root;
    for (const fs::path& file : files) {
        for (const std::string& violation : violations_of(file)) ADD_FAILURE() << violation;
    }
}

}  // namespace
