#pragma once
// The parameter rows of the suites carry a name (the test's name generator uses it too); with this,
// gtest prints that name for GetParam() instead of the row's raw bytes.
#include <ostream>
#include <string_view>

template <class Row>
requires requires(const Row& row) {
    std::string_view(row.name);
}
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}
