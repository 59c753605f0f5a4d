#pragma once

#include <limits>
#include <mutex>

namespace FeskCore {

// Throttles reports: tells whether an interval has gone by since the last question that passed.
// Reads the replaceable clock; may be asked from any thread.
class Relogio {
public:
    // True when at least `segundos` passed since the last true answer (always the first time).
    bool passou(double segundos);

private:
    std::mutex trava_;
    // When a question last passed; the distant past lets the first one through.
    double ultimo_ = -std::numeric_limits<double>::infinity();
};

}  // namespace FeskCore
