#pragma once

#include <QString>

namespace parcelo {

// The mail address in a sender text, for answering it: the last blank-separated
// word that holds an "@", less one opening "(", "[", "<" or double quote and one
// closing ")", "]", ">" or double quote ("Ann <ann@site.test>" and
// "ann@site.test (Ann)" give "ann@site.test"). A text without any "@" gives its
// first word, stripped the same way; an empty or blank text gives an empty one.
[[nodiscard]] QString ExtractAddress(const QString& text);

}  // namespace parcelo
