#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <utility>

namespace parcelo {

// The name under which a file named by a message is stored: only its last path
// component (either slash counts as a separator), control characters dropped,
// blanks trimmed, at most 200 bytes of UTF-8 (the extension kept). An empty
// name, or one of dots only ("." or ".."), becomes `fallback`. The result never
// leaves the folder it is joined to.
[[nodiscard]] QString SafeAttachmentName(const QString& name, const QString& fallback = QStringLiteral("attachment"));

// "name(n).ext": the n-th alternative to an existing file name; the number goes
// before the last extension ("same.zip" -> "same(1).zip", "README" -> "README(1)").
[[nodiscard]] QString NumberedName(const QString& name, int n);

// Creates new empty files in one folder under names that do not exist yet:
// for `safeName` the first of safeName, NumberedName(safeName, 1), ... that is
// free (created exclusively, so no existing file is ever overwritten). It
// remembers the number each name last took and goes on from there, so the
// thousandth file of one name costs as much as the first.
class UniqueFiles {
public:
    explicit UniqueFiles(QString dir) : m_dir(std::move(dir)) {}

    // The full path, or nothing when the folder refuses new files or 10,000
    // names in a row were taken by files this object did not create.
    [[nodiscard]] std::optional<QString> create(const QString& safeName);
    // The same choice without creating the file: a name free now and never
    // given out before by this object, for a file to be renamed to it later
    // (a rename that must not replace, since another writer may take it meanwhile).
    [[nodiscard]] std::optional<QString> reserve(const QString& safeName);

private:
    template <typename Take>
    [[nodiscard]] std::optional<QString> firstFree(const QString& safeName, Take take);

    QString m_dir;
    QHash<QString, int> m_nextNumber;  // per name: the first number not yet tried
};

// One file by UniqueFiles, for a caller that creates a single one.
[[nodiscard]] std::optional<QString> CreateUniqueFile(const QString& dir, const QString& safeName);

}  // namespace parcelo
