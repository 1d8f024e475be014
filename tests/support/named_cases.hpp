// Parameterised tests whose cases carry a `name`: it names the test and
// stands for the case in gtest's messages.
#pragma once

#include <ostream>
#include <string>

namespace testing_support {

// The name generator: INSTANTIATE_TEST_SUITE_P(Suite, Test, cases, ByName).
inline constexpr auto ByName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace testing_support

// Prints a case by its name in gtest's messages; written beside the case.
#define PRINT_CASES_BY_NAME(Case)                                     \
    [[maybe_unused]] void PrintTo(const Case& c, std::ostream* out) { \
        *out << c.name;                                               \
    }
