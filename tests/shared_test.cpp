// The error numbers a failed operation on the document ends with, and the
// runtime error report.
#include "viewer/shared.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "named_cases.hpp"

namespace {

struct ErrorCase {
    const char* name;
    int system_error;
    int error_number;
};

PRINT_CASES_BY_NAME(ErrorCase)

// Every row of the table the README and the manual give.
const ErrorCase kErrorCases[] = {
    {"ENOENT", ENOENT, 2},         {"ENOTDIR", ENOTDIR, 3}, {"ENAMETOOLONG", ENAMETOOLONG, 3},
    {"ELOOP", ELOOP, 3},           {"EMFILE", EMFILE, 4},   {"ENFILE", ENFILE, 4},
    {"EACCES", EACCES, 5},         {"EPERM", EPERM, 5},     {"EBADF", EBADF, 6},
    {"ENOMEM", ENOMEM, 8},         {"ENXIO", ENXIO, 152},   {"ENODEV", ENODEV, 152},
    {"ENOMEDIUM", ENOMEDIUM, 152}, {"EIO", EIO, 154},       {"EOVERFLOW", EOVERFLOW, 162},
    {"ESTALE", ESTALE, 162},       {"none", 0, 162},
};

class ErrorNumbers : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorNumbers, EachSystemErrorGivesItsNumber) {
    EXPECT_EQ(GetParam().error_number, viewer::ErrorNumberOf(GetParam().system_error));
}

INSTANTIATE_TEST_SUITE_P(Shared, ErrorNumbers, ::testing::ValuesIn(kErrorCases),
                         testing_support::ByName);

}  // namespace
