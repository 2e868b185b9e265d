#pragma once

#include <QString>
#include <QStringList>

namespace parcelo {

// One warning line for each of `paths` (files that hold passwords: the site's
// Parcelo.db and Parcelo.ini) that other users of the host can read: read
// permission for its group or for everyone. The line names the file, its mode
// and the remedy. Private and missing files give nothing.
[[nodiscard]] QStringList ExposedSecretFileWarnings(const QStringList& paths);

}  // namespace parcelo
