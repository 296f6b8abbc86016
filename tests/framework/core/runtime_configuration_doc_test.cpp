// docs/runtime-configuration.md against the reader of the configuration asset, so that the
// reference cannot drift from the code: the same fields in the same order, the defaults the reader
// keeps, and the members of each enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/runtime_configuration.hpp"

namespace {

using Framework::RuntimeConfiguration;
using Framework::RuntimeConfigurationError;

// One table row as text. The default stays in JSON form so that it can be pasted into a document
// and parsed.
struct Row {
    std::string field;
    std::string type;
    std::string defaultJson;
};

// The rows of the table under "## Fields".
std::vector<Row> DocumentedFields() {
    std::ifstream in(HOTBOOT_SOURCE_DIR "/docs/runtime-configuration.md");
    EXPECT_TRUE(in) << "docs/runtime-configuration.md";
    // Matches a row such as | `name` | type | `default` | notes |. The backticks around name and
    // default are required, so a separator line of dashes is passed over.
    static const std::regex row(R"(^\| `([^`]+)` \| ([^|]+) \| `([^`]+)` \| .*\|$)");
    std::vector<Row> rows;
    bool inFields = false;
    for (std::string line; std::getline(in, line);) {
        // Each second-level heading switches the flag, so tables in other sections are ignored. A
        // "### " heading does not start with "## " and leaves it as it is.
        if (line.starts_with("## ")) inFields = line == "## Fields";
        std::smatch match;
        if (inFields && std::regex_match(line, match, row)) rows.push_back({match[1], match[2], match[3]});
    }
    return rows;
}

// The member names an enumeration's type column lists ("enumeration: `A` 0, `B` 1").
std::vector<std::string> Members(const std::string& type) {
    std::vector<std::string> names;
    static const std::regex member("`([A-Za-z]+)` [0-9]+");
    for (std::sregex_iterator it(type.begin(), type.end(), member), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

// The members the reader accepts, as its error for an unknown one names them.
std::vector<std::string> AcceptedMembers(const std::string& field) {
    // The reader is given "?", which is no member name, and the list is cut out of its error text.
    // The result is empty if the value is accepted or the message has another form, so the
    // comparison with documented members then fails.
    try {
        RuntimeConfiguration::Parse(R"({")" + field + R"(": "?"})", "doc");
    } catch (const RuntimeConfigurationError& e) {
        const std::string text = e.what();
        const auto from = text.find("expected one of ");
        const auto to = text.find(" or its number");
        if (from == std::string::npos || to == std::string::npos) return {};
        std::vector<std::string> names;
        // 16 is the length of "expected one of ", so the list starts right after it.
        std::stringstream list(text.substr(from + 16, to - from - 16));
        // Splitting "A, B" at the comma gives "A" and " B"; the one leading space is dropped.
        for (std::string name; std::getline(list, name, ',');)
            names.push_back(name.substr(name.front() == ' ' ? 1 : 0));
        return names;
    }
    return {};
}

TEST(RuntimeConfigurationDoc, ListsEveryFieldTheReaderAcceptsWithItsDefault) {
    const auto rows = DocumentedFields();
    std::vector<std::string> documented;
    for (const auto& row : rows) documented.push_back(row.field);
    std::vector<std::string> read;
    for (auto name : RuntimeConfiguration::FieldNames()) read.emplace_back(name);
    // These two only make the failure message useful. The comparison below also fails when the
    // names agree but their order differs.
    std::string missing, extra;
    for (const auto& name : read)
        if (std::find(documented.begin(), documented.end(), name) == documented.end()) missing += " " + name;
    for (const auto& name : documented)
        if (std::find(read.begin(), read.end(), name) == read.end()) extra += " " + name;
    EXPECT_EQ(documented, read)
        << "docs/runtime-configuration.md: the fields table and the reader differ; add a row "
           "for each field the reader takes, in its order (missing:"
        << missing << "; not read:" << extra << ")";

    // Each default is parsed in a document of its own. The other fields then keep the reader's
    // defaults, so a difference from `fresh` can only come from this row.
    const RuntimeConfiguration fresh;
    for (const auto& row : rows) {
        const std::string document = "{\"" + row.field + "\": " + row.defaultJson + "}";
        try {
            EXPECT_TRUE(RuntimeConfiguration::Parse(document, "doc") == fresh)
                << row.field << ": the documented default " << row.defaultJson << " is not the reader's";
        } catch (const RuntimeConfigurationError& e) {
            // A refused default is reported for its row and the loop goes on, so one run shows all
            // the rows that are wrong.
            ADD_FAILURE() << row.field << ": the documented default is refused: " << e.what();
        }
    }
}

TEST(RuntimeConfigurationDoc, ListsEveryMemberOfEachEnumerationWithItsNumber) {
    for (const auto& row : DocumentedFields()) {
        if (!row.type.starts_with("enumeration")) continue;
        // Compares the order as well as the names. The numbers are not part of it; the loop below
        // checks them.
        EXPECT_EQ(Members(row.type), AcceptedMembers(row.field)) << row.field;
        // Each member's documented number reads as the member.
        static const std::regex member("`([A-Za-z]+)` ([0-9]+)");
        for (std::sregex_iterator it(row.type.begin(), row.type.end(), member), end; it != end; ++it) {
            const std::string name = (*it)[1], number = (*it)[2];
            try {
                // For "`A` 0" this parses the field once as "A" and once as 0, and both
                // configurations must be equal.
                EXPECT_TRUE(RuntimeConfiguration::Parse("{\"" + row.field + "\": \"" + name + "\"}", "doc") ==
                            RuntimeConfiguration::Parse("{\"" + row.field + "\": " + number + "}", "doc"))
                    << row.field << " " << name << " " << number;
            } catch (const RuntimeConfigurationError& e) {
                ADD_FAILURE() << row.field << " " << name << " " << number << ": " << e.what();
            }
        }
    }
}

}  // namespace
