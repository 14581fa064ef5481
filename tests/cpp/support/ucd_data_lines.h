#pragma once

// An independent reading of the Unicode data files, so that the tests check the generated tables
// against the data rather than against the generators' own reading of it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

// The fields of every data line of data/unicode/<version>/<name>, comments dropped and each field
// trimmed.
inline std::vector<std::vector<std::string>> ucd_data_lines(std::string_view version, const std::string& name) {
    const std::string path = std::string(VELMORA_SOURCE_DIR) + "/data/unicode/" + std::string(version) + "/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, ';')) {
            const auto begin = field.find_first_not_of(" \t");
            const auto end = field.find_last_not_of(" \t");
            fields.push_back(begin == std::string::npos ? "" : field.substr(begin, end - begin + 1));
        }
        if (fields.size() >= 2 && !fields[0].empty()) lines.push_back(fields);
    }
    return lines;
}

}  // namespace velmora::test
