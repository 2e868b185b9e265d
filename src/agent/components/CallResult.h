#pragma once

#include <QString>

namespace parcelo {

// The outcome of issuing a request to a component. A request that could not
// even be issued (bad arguments, a session in the wrong state) fails at once
// with a number and a description; one that was issued completes later through
// exactly one progress event with status 0 or 1, or the error event.
struct [[nodiscard]] CallResult {
    int number = 0;
    QString description;

    [[nodiscard]] bool ok() const { return number == 0; }
    static CallResult success() { return {}; }
    static CallResult failure(int number, const QString& description) { return {number, description}; }
};

}  // namespace parcelo
