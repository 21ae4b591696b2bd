#pragma once
#include <stdexcept>

namespace XMLReadDD {

// A DD query that cannot answer: no DD selected, the file cannot be read or
// is not well-formed XML, or the walk meets a parameter it cannot use.
struct DDError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace XMLReadDD
