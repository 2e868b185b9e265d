#pragma once

#include <QString>

namespace parcelo {

// The outcome of a call inside our own code: ok, or an error number and a
// description of what failed. A default-constructed Status is ok; a failure
// always carries a number other than 0. The number is whatever the failing
// layer gives (SQLite's result code, a component's error number, -1 when the
// layer gives none), so log lines can show it as the user has always seen it.
class [[nodiscard]] Status {
public:
    Status() = default;

    [[nodiscard]] static Status success() { return {}; }
    // `number` 0 is not a failure number: it is stored as -1.
    [[nodiscard]] static Status failure(int number, QString description)
    {
        return Status(number == 0 ? -1 : number, std::move(description));
    }

    [[nodiscard]] bool ok() const { return m_number == 0; }
    [[nodiscard]] int number() const { return m_number; }
    [[nodiscard]] const QString& description() const { return m_description; }

private:
    Status(int number, QString description) : m_number(number), m_description(std::move(description)) {}

    int m_number = 0;
    QString m_description;
};

}  // namespace parcelo
